#include "app/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "support/coreapplication.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

// An application object for the sockets' events, and a runtime directory of the test's own.
class SingleInstanceTest : public testing::Test
{
protected:
    SingleInstanceTest() { m_oldRuntime = qgetenv("XDG_RUNTIME_DIR"); }
    ~SingleInstanceTest() override { qputenv("XDG_RUNTIME_DIR", m_oldRuntime); }

    // A 0700 directory under the test's own, its path padded to length characters when asked.
    QString runtimeDir(int length = 0)
    {
        QString dir = m_dir.path() + QStringLiteral("/runtime");
        if (length > dir.size())
            dir += u'-' + QString(length - dir.size() - 1, u'r');
        EXPECT_TRUE(QDir().mkpath(dir));
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
        return dir;
    }

private:
    std::unique_ptr<QCoreApplication> m_app = EnsureCoreApplication();
    QByteArray m_oldRuntime;
    QTemporaryDir m_dir;
};

// The second start reaches the first, whether the socket's path fits a socket address or not.
TEST_F(SingleInstanceTest, SecondStartActivatesTheFirst)
{
    for (const int length : {0, 200}) {
        const QString dir = runtimeDir(length);
        bool abstract = false;
        SingleInstance::SocketName(dir, &abstract);
        EXPECT_EQ(abstract, length > 0) << dir.size();

        SingleInstance first;
        ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
        ASSERT_TRUE(first.listen()) << first.error().toStdString();
        int activations = 0;
        QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });

        SingleInstance second;
        EXPECT_EQ(second.claim(), SingleInstance::Claim::AnotherRuns);
        EXPECT_TRUE(second.activateFirst());
        QElapsedTimer waited;
        waited.start();
        while (activations == 0 && waited.elapsed() < 5'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(activations, 1) << dir.size();
    }
}

// What a peer sends to the socket: only the activation value, however it arrives, shows the window;
// anything else, or too much, is dropped. A socket file left by an unclean end is replaced, and the
// new one is the user's alone.
TEST_F(SingleInstanceTest, OnlyTheActivationValueActivates)
{
    const QString dir = runtimeDir();
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/zavu.socket"));
    ASSERT_TRUE(QFile(QString::fromLocal8Bit(path)).open(QIODevice::WriteOnly)) << "a stale file";
    SingleInstance first;
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    ASSERT_TRUE(first.listen()) << first.error().toStdString();
    struct stat status
    {
    };
    ASSERT_EQ(::stat(path.constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });
    const struct
    {
        const char *name;
        QByteArray sent;
        int activations;
    } cases[] = {
        {"the value", "231\n", 1},
        {"without a line end", "231", 1},
        {"another value", "232\n", 0},
        {"nothing", "", 0},
        {"too much", QByteArray(100, '2'), 0},
        {"the value after too much", QByteArray(100, ' ') + "231\n", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = activations;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(::send(fd, c.sent.constData(), size_t(c.sent.size()), MSG_NOSIGNAL), c.sent.size());
        ::shutdown(fd, SHUT_WR);
        // The connection is closed once it is read: then its verdict is in.
        QElapsedTimer waited;
        waited.start();
        char byte = 0;
        while (::recv(fd, &byte, 1, MSG_DONTWAIT) != 0 && waited.elapsed() < 5'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ::close(fd);
        EXPECT_EQ(activations - before, c.activations);
    }
}

// Only a live zavu's lock means another instance; a lock that cannot be made is an error.
TEST_F(SingleInstanceTest, ALockThatCannotBeMadeIsAnError)
{
    const QString dir = runtimeDir();
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/zavu.lock/inside")));
    SingleInstance instance;
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::Failed);
    EXPECT_TRUE(instance.error().contains(QStringLiteral("zavu.lock"))) << instance.error().toStdString();
}

// Nobody listening: a second start says so instead of reporting success.
TEST_F(SingleInstanceTest, NobodyAnswers)
{
    runtimeDir();
    SingleInstance lonely;
    EXPECT_FALSE(lonely.activateFirst());
}

} // namespace
