#include "httpserver.h"

#include "net/http.h"

#include <QSocketNotifier>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace {

using namespace std::chrono_literals;

constexpr qsizetype kLongestRequestHead = 8192;
// An answer the connection's owner cannot take by then is dropped, with the connection.
constexpr auto kSendDeadline = 5s;
// Connections taken from the listening socket at a time, so that the heads of those already taken are
// read before a burst of new ones can displace them.
constexpr int kAcceptedAtOnce = 16;
// How long the listening socket is left alone when the process has no descriptor left for a new
// connection and none of the server's own can be given up: asking again at once would spin.
constexpr auto kOutOfFilesPause = 200ms;

HttpAnswer Refusal(int status, const QByteArray &text)
{
    return {status, "text/plain; charset=utf-8", text + '\n'};
}

// The whole response: status line, head and body. A status out of the range a final answer may
// have is sent as 500; one of no reason known here, with an empty reason, as HTTP allows.
QByteArray Response(const HttpAnswer &answer)
{
    static const std::map<int, QByteArray> kReasons = {{200, "OK"},
                                                       {400, "Bad Request"},
                                                       {404, "Not Found"},
                                                       {405, "Method Not Allowed"},
                                                       {408, "Request Timeout"},
                                                       {421, "Misdirected Request"},
                                                       {431, "Request Header Fields Too Large"},
                                                       {500, "Internal Server Error"},
                                                       {503, "Service Unavailable"},
                                                       {505, "HTTP Version Not Supported"}};
    const int status = answer.status >= 200 && answer.status <= 599 ? answer.status : 500;
    const auto reason = kReasons.find(status);
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' +
           (reason != kReasons.end() ? reason->second : QByteArray()) +
           "\r\nContent-Type: " + answer.contentType +
           "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
           (status == 405 ? "\r\nAllow: GET" : "") + "\r\nConnection: close\r\n\r\n" + answer.body;
}

// Where the head ends, after its blank line, or -1 while it is incomplete. Lines end in CR LF or,
// as some clients send them, in a bare LF.
qsizetype HeadEnd(const QByteArray &data)
{
    qsizetype lineStart = 0;
    for (qsizetype lf = data.indexOf('\n'); lf >= 0; lf = data.indexOf('\n', lineStart)) {
        const qsizetype length = lf - lineStart - (lf > lineStart && data[lf - 1] == '\r' ? 1 : 0);
        if (length == 0)
            return lf + 1;
        lineStart = lf + 1;
    }
    return -1;
}

bool IsVisibleAscii(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// Every byte is compared, so that the time taken tells nothing of how much of a guess was right.
bool SameSecret(QByteArrayView given, QByteArrayView secret)
{
    unsigned difference = given.size() == secret.size() ? 0 : 1;
    for (qsizetype i = 0; i < secret.size(); ++i)
        difference |= uchar(secret[i]) ^ uchar(i < given.size() ? given[i] : 0);
    return difference == 0;
}

// Whether the start of a request head asks for a path under the secret: its client was given the
// base URL. Known from the request line's first bytes, before the head is complete.
bool ShowsSecret(const QByteArray &head, const QByteArray &secret)
{
    if (secret.isEmpty())
        return false;
    const QByteArray start = "GET /" + secret + '/';
    return head.size() >= start.size() && SameSecret(QByteArrayView(head).first(start.size()), start);
}

// The address a connection comes from, as bytes (no port): the server shares its room among them.
QByteArray PeerOf(int fd)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return {};
    if (peer.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&peer);
        return QByteArray(reinterpret_cast<const char *>(&in6->sin6_addr), sizeof in6->sin6_addr);
    }
    const auto *in4 = reinterpret_cast<const sockaddr_in *>(&peer);
    return QByteArray(reinterpret_cast<const char *>(&in4->sin_addr), sizeof in4->sin_addr);
}

// How many connections the process can hold besides the descriptors it has open now, keeping a
// quarter of its open-files limit (at most 16) for its threads, its upstream requests and its files:
// a thread that cannot get a descriptor aborts the whole process.
int DescriptorsForConnections()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > 1 << 20)
        return 1 << 20;
    const int files = int(limit.rlim_cur);
    int open = 0;
    if (DIR *directory = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(directory))
            open += entry->d_name[0] != '.';
        ::closedir(directory);
        --open; // the directory's own
    }
    return std::max(1, files - std::min(16, files / 4) - open);
}

// Reads and forgets what a client sent and was not read, at most a few blocks, so that closing does
// not reset the connection and take the answer with it.
void DrainUnread(int fd)
{
    char buffer[4096];
    for (int i = 0; i < 16 && ::recv(fd, buffer, sizeof buffer, 0) > 0; ++i) {
    }
}

// Tells a connection given up for room why, as far as its socket takes it at once.
void SendBusy(int fd)
{
    const QByteArray busy = Response(Refusal(503, "too many connections"));
    [[maybe_unused]] const ssize_t sent = ::send(fd, busy.constData(), size_t(busy.size()), MSG_NOSIGNAL);
}

// An IP address to listen on, as the socket layer takes it.
struct ListenAddress
{
    sockaddr_storage socket{};
    socklen_t length = 0;
    bool v6 = false;
    bool any = false; // 0.0.0.0 or ::
    QByteArray text;  // canonical: 127.0.0.1, ::1
};

std::optional<ListenAddress> ReadAddress(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    ListenAddress a;
    auto *in4 = reinterpret_cast<sockaddr_in *>(&a.socket);
    auto *in6 = reinterpret_cast<sockaddr_in6 *>(&a.socket);
    char canonical[INET6_ADDRSTRLEN] = {};
    if (::inet_pton(AF_INET, bytes.constData(), &in4->sin_addr) == 1) {
        in4->sin_family = AF_INET;
        a.length = sizeof *in4;
        a.any = in4->sin_addr.s_addr == htonl(INADDR_ANY);
        ::inet_ntop(AF_INET, &in4->sin_addr, canonical, sizeof canonical);
    } else if (::inet_pton(AF_INET6, bytes.constData(), &in6->sin6_addr) == 1) {
        in6->sin6_family = AF_INET6;
        a.length = sizeof *in6;
        a.v6 = true;
        a.any = IN6_IS_ADDR_UNSPECIFIED(&in6->sin6_addr);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, canonical, sizeof canonical);
    } else {
        return std::nullopt;
    }
    a.text = canonical;
    return a;
}

// The address as a URL names it: IPv6 in brackets.
QByteArray UrlHost(const ListenAddress &address)
{
    return address.v6 ? '[' + address.text + ']' : address.text;
}

// The Host values that name the server: the address it listens on, localhost and, when it listens on
// every address, the loopback one, each with its port (or without it, for port 80).
QList<QByteArray> AcceptedHosts(const ListenAddress &address, quint16 port)
{
    QList<QByteArray> names = {"localhost", UrlHost(address)};
    if (address.any)
        names += address.v6 ? "[::1]" : "127.0.0.1";
    QList<QByteArray> hosts;
    for (const QByteArray &name : names) {
        hosts += name + ':' + QByteArray::number(port);
        if (port == 80)
            hosts += name;
    }
    return hosts;
}

// A complete request head read: the target to ask the handler for, or the answer that refuses it.
struct Request
{
    QByteArray target;
    std::optional<HttpAnswer> refusal;
};

Request ReadHead(const QByteArray &head, const QList<QByteArray> &hosts, const QByteArray &secret)
{
    QList<QByteArray> lines = head.split('\n');
    lines.resize(std::max<qsizetype>(lines.size() - 2, 0)); // the blank line and what split finds after it
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    const QList<QByteArray> requestLine = lines.value(0).split(' ');
    if (requestLine.size() != 3 || !requestLine[1].startsWith('/') || !IsVisibleAscii(requestLine[1]))
        return {{}, Refusal(400, "bad request line")};
    const QByteArray &version = requestLine[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        const bool http = version.size() == 8 && version.startsWith("HTTP/") && version[6] == '.' &&
                          std::isdigit(uchar(version[5])) && std::isdigit(uchar(version[7]));
        return {{}, http ? Refusal(505, "only HTTP/1.0 and HTTP/1.1") : Refusal(400, "bad request line")};
    }
    QList<QByteArray> host;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        const QByteArrayView name = QByteArrayView(lines[i]).first(std::max<qsizetype>(colon, 0));
        if (colon <= 0 || !IsVisibleAscii(name))
            return {{}, Refusal(400, "bad header line")};
        if (name.compare("Host", Qt::CaseInsensitive) == 0)
            host += lines[i].mid(colon + 1).trimmed();
    }
    if (host.size() > 1 || (host.isEmpty() && version == "HTTP/1.1"))
        return {{}, Refusal(400, "one Host header needed")};
    if (!host.isEmpty() && std::none_of(hosts.begin(), hosts.end(), [&](const QByteArray &accepted) {
            return host[0].compare(accepted, Qt::CaseInsensitive) == 0;
        }))
        return {{}, Refusal(421, "not this server's host")};
    if (requestLine[0] != "GET")
        return {{}, Refusal(405, "only GET")};
    QByteArray target = requestLine[1];
    if (!secret.isEmpty()) {
        const qsizetype slash = target.indexOf('/', 1);
        if (slash < 0 || !SameSecret(QByteArrayView(target).sliced(1, slash - 1), secret))
            return {{}, HttpAnswer{}}; // not found, as any unknown path
        target.remove(0, slash);
    }
    return {target, std::nullopt};
}

// A listening TCP socket whose connections go, as descriptors, to a callback on the thread it lives
// on. They are served on plain sockets, since a QTcpSocket closes a connection as soon as its client
// has sent all it will send (a half close), and could no longer answer it; plain sockets also keep
// Qt Network, and the libraries it loads, out of the widget's start.
class Listener : public QObject
{
public:
    // outOfFiles is called when a connection waits but the process has no descriptor left for it:
    // true when it gave one up, so that the connection can be taken.
    Listener(std::function<void(int)> accepted, std::function<bool()> outOfFiles, QObject *parent)
        : QObject(parent), m_accepted(std::move(accepted)), m_outOfFiles(std::move(outOfFiles))
    {
    }
    ~Listener() override
    {
        delete m_notifier;
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    // Listens on address and port (0: a free one); false, with errorString() saying why, when it cannot.
    bool listen(const ListenAddress &address, quint16 port)
    {
        ListenAddress at = address;
        if (at.v6)
            reinterpret_cast<sockaddr_in6 *>(&at.socket)->sin6_port = htons(port);
        else
            reinterpret_cast<sockaddr_in *>(&at.socket)->sin_port = htons(port);
        m_fd = ::socket(at.v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int on = 1;
        if (m_fd < 0 || ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            (at.v6 && ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) ||
            ::bind(m_fd, reinterpret_cast<const sockaddr *>(&at.socket), at.length) != 0 ||
            ::listen(m_fd, SOMAXCONN) != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&bound), &length);
        m_port = ntohs(at.v6 ? reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port
                             : reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { acceptWaiting(); });
        m_pause = new QTimer(this);
        m_pause->setSingleShot(true);
        QObject::connect(m_pause, &QTimer::timeout, this, [this] { m_notifier->setEnabled(true); });
        return true;
    }
    quint16 serverPort() const { return m_port; }
    const QString &errorString() const { return m_error; }

private:
    void acceptWaiting()
    {
        for (int i = 0; i < kAcceptedAtOnce; ++i) {
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                m_accepted(fd);
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if ((errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) &&
                !m_outOfFiles()) {
                m_notifier->setEnabled(false);
                m_pause->start(kOutOfFilesPause);
            }
            return; // EAGAIN: none waits
        }
    }

    std::function<void(int)> m_accepted;
    std::function<bool()> m_outOfFiles;
    int m_fd = -1;
    quint16 m_port = 0;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_pause = nullptr; // while the process is out of descriptors
    QString m_error;
};

} // namespace

// The server: a listener on its own thread reads request heads and sends answers, and a pool of
// threads makes the answers. A connection is held from its acceptance until its answer is sent and
// its client closes, or until the room it takes is needed (makeRoom).
struct HttpServer::Server
{
    enum class Stage { Head, Answering, Sending, Closing };
    struct Connection
    {
        int fd = -1;
        QObject *holder = nullptr; // owns the notifiers and the timer
        QSocketNotifier *readable = nullptr;
        QSocketNotifier *writable = nullptr;
        QTimer *deadline = nullptr;
        Stage stage = Stage::Head;
        QByteArray head;
        QByteArray unsent;
        bool clientDone = false; // it sends nothing more
        QByteArray peer;         // PeerOf
        bool showedSecret = false;
    };

    HttpHandler &handler;
    QByteArray secret;
    QThread thread;
    QObject *anchor = nullptr; // lives on thread, as do the listener and the connections
    Listener *listener = nullptr;
    QList<QByteArray> hosts; // the Host values answered
    std::map<quint64, Connection> connections;
    quint64 lastId = 0;
    int descriptorsForConnections = 2 * kHttpMostConnections; // DescriptorsForConnections, at start
    // At most one thread per connection: an answer never waits for a free thread.
    QThreadPool answering;

    explicit Server(HttpHandler &answers) : handler(answers)
    {
        answering.setMaxThreadCount(2 * kHttpMostConnections); // also those that showed the secret
    }

    void accept(int fd)
    {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        if (connections.size() >= std::size_t(descriptorsForConnections) && !giveUpOne()) {
            DrainUnread(fd);
            SendBusy(fd);
            ::close(fd);
            return;
        }
        const quint64 id = ++lastId;
        Connection &connection = connections[id];
        connection.fd = fd;
        connection.peer = PeerOf(fd);
        connection.holder = new QObject(anchor);
        connection.readable = new QSocketNotifier(fd, QSocketNotifier::Read, connection.holder);
        connection.writable = new QSocketNotifier(fd, QSocketNotifier::Write, connection.holder);
        connection.writable->setEnabled(false);
        connection.deadline = new QTimer(connection.holder);
        connection.deadline->setSingleShot(true);
        QObject::connect(connection.readable, &QSocketNotifier::activated, connection.holder,
                         [this, id] { read(id); });
        QObject::connect(connection.writable, &QSocketNotifier::activated, connection.holder,
                         [this, id] { write(id); });
        QObject::connect(connection.deadline, &QTimer::timeout, connection.holder,
                         [this, id] { expire(id); });
        connection.deadline->start(kHttpHeadDeadline);
        // A client mostly sends its head with its connection: read at once, a connection that shows
        // the secret is known as such before room is made.
        read(id);
        makeRoom();
    }

    // Brings the connections that have not shown the secret back to the limit, one dropped at a time.
    void makeRoom()
    {
        for (quint64 id; (id = toDrop(Room::OverTheLimit)) != 0;)
            drop(id);
    }

    // With few descriptors left, or none, for a new connection, one is given up as if the limit were
    // reached, though never one being answered; false when there is none to give up.
    bool giveUpOne()
    {
        const quint64 id = toDrop(Room::OutOfFiles);
        drop(id);
        return id != 0;
    }

    enum class Room { OverTheLimit, OutOfFiles };
    // The connection to drop, or 0: over the limit, only while more than the limit have not shown
    // the secret. First one already answered (it only waits for its client to close); then the
    // oldest of those still waiting for their head, from the peer that holds the most connections,
    // so that a flood displaces its own connections before anyone else's, and a slow head before a
    // new one. Over the limit, one being answered goes when nothing else can: then the newest.
    quint64 toDrop(Room why) const
    {
        std::map<QByteArray, int> held; // by peer
        quint64 answered = 0;
        for (const auto &[id, connection] : connections) {
            if (connection.showedSecret)
                continue;
            ++held[connection.peer];
            if (!answered && connection.stage == Stage::Closing)
                answered = id;
        }
        int counted = 0;
        for (const auto &[peer, count] : held)
            counted += count;
        if (why == Room::OverTheLimit && counted <= kHttpMostConnections)
            return 0;
        if (answered)
            return answered;
        quint64 waiting = 0;
        int most = 0;
        for (const auto &[id, connection] : connections) {
            if (!connection.showedSecret && connection.stage == Stage::Head && held[connection.peer] > most) {
                most = held[connection.peer];
                waiting = id;
            }
        }
        if (waiting || why == Room::OutOfFiles)
            return waiting;
        for (auto it = connections.rbegin(); it != connections.rend(); ++it) {
            if (!it->second.showedSecret)
                return it->first;
        }
        return 0;
    }

    // Closes a connection to make room; one that has had no answer is told why, as far as its
    // socket takes it at once.
    void drop(quint64 id)
    {
        const auto found = connections.find(id);
        if (found == connections.end())
            return;
        Connection &connection = found->second;
        DrainUnread(connection.fd);
        if (connection.stage == Stage::Head || connection.stage == Stage::Answering)
            SendBusy(connection.fd);
        close(id);
    }

    // Connections that showed the secret are not counted against the limit, and never dropped to
    // make room: those given the base URL are served whatever else fills the server. Only so many
    // are set apart, for a client that holds on to the secret's connections.
    void noteSecret(Connection &connection)
    {
        if (connection.showedSecret || connection.stage != Stage::Head ||
            !ShowsSecret(connection.head, secret))
            return;
        const auto apart = std::count_if(connections.begin(), connections.end(),
                                         [](const auto &entry) { return entry.second.showedSecret; });
        connection.showedSecret = apart < kHttpMostConnections;
    }

    void read(quint64 id)
    {
        const auto found = connections.find(id);
        if (found == connections.end())
            return;
        Connection &connection = found->second;
        char buffer[4096];
        // A client that never stops sending gets its turn with the others.
        for (qsizetype budget = 16 * qsizetype(sizeof buffer); budget > 0;) {
            const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                budget -= got;
                if (connection.stage == Stage::Head && connection.head.size() <= kLongestRequestHead)
                    connection.head.append(buffer, got); // what follows the head is not used
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else { // the end of what it sends, or of the connection
                connection.clientDone = true;
                connection.readable->setEnabled(false);
                break;
            }
        }
        noteSecret(connection);
        if (connection.stage == Stage::Head)
            headRead(id, connection);
        else if (connection.stage == Stage::Closing && connection.clientDone)
            close(id);
    }

    void headRead(quint64 id, Connection &connection)
    {
        const qsizetype end = HeadEnd(connection.head);
        if (end < 0 || end > kLongestRequestHead) {
            if (connection.head.size() > kLongestRequestHead)
                send(id, Refusal(431, "request head too long"));
            else if (connection.clientDone)
                send(id, Refusal(400, "request head incomplete"));
            return;
        }
        connection.deadline->stop();
        connection.stage = Stage::Answering;
        Request request = ReadHead(connection.head.left(end), hosts, secret);
        connection.head.clear();
        if (request.refusal) {
            send(id, *request.refusal);
            return;
        }
        answering.start([this, id, target = std::move(request.target)] {
            HttpAnswer answer = handler.answer(target);
            QMetaObject::invokeMethod(
                anchor, [this, id, answer = std::move(answer)] { send(id, answer); }, Qt::QueuedConnection);
        });
    }

    void send(quint64 id, const HttpAnswer &answer)
    {
        const auto found = connections.find(id);
        if (found == connections.end())
            return; // the server is closing
        found->second.stage = Stage::Sending;
        found->second.unsent = Response(answer);
        found->second.deadline->start(kSendDeadline);
        write(id);
    }

    void write(quint64 id)
    {
        const auto found = connections.find(id);
        if (found == connections.end())
            return;
        Connection &connection = found->second;
        while (!connection.unsent.isEmpty()) {
            const ssize_t sent = ::send(connection.fd, connection.unsent.constData(),
                                        size_t(connection.unsent.size()), MSG_NOSIGNAL);
            if (sent > 0) {
                connection.unsent.remove(0, sent);
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                connection.writable->setEnabled(true);
                return;
            } else {
                close(id); // the client has gone
                return;
            }
        }
        connection.writable->setEnabled(false);
        // The answer is complete: the client is told so, and what it still sends is read until it
        // closes, since closing with unread data would reset the connection and could lose the answer.
        ::shutdown(connection.fd, SHUT_WR);
        connection.stage = Stage::Closing;
        if (connection.clientDone)
            close(id);
    }

    void expire(quint64 id)
    {
        const auto found = connections.find(id);
        if (found == connections.end())
            return;
        if (found->second.stage == Stage::Head)
            send(id, Refusal(408, "request head not received in time"));
        else
            close(id); // the client does not take its answer
    }

    void close(quint64 id)
    {
        const auto found = connections.find(id);
        if (found == connections.end())
            return;
        Connection &connection = found->second;
        connection.readable->setEnabled(false);
        connection.writable->setEnabled(false);
        connection.deadline->stop();
        ::close(connection.fd);
        connection.holder->deleteLater(); // this may run in one of its notifiers' handlers
        connections.erase(found);
    }

    void closeAll()
    {
        while (!connections.empty())
            close(connections.begin()->first);
    }
};

HttpServer::HttpServer(HttpHandler &handler) : m_server(std::make_unique<Server>(handler)) {}

HttpServer::~HttpServer()
{
    if (!m_server->anchor)
        return;
    // The server and its connections go on the thread they live on, then the answers being made
    // finish, then the thread ends.
    QMetaObject::invokeMethod(
        m_server->anchor,
        [this] {
            delete m_server->listener;
            m_server->listener = nullptr;
            m_server->closeAll();
        },
        Qt::BlockingQueuedConnection);
    m_server->answering.waitForDone();
    m_server->thread.quit();
    m_server->thread.wait();
    delete m_server->anchor;
}

bool HttpServer::IsValidSecret(const QByteArray &secret)
{
    return !secret.isEmpty() && secret.size() <= 256 && std::all_of(secret.begin(), secret.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.' || c == '_' || c == '~';
    });
}

bool HttpServer::requireSecret(const QByteArray &secret)
{
    if (m_server->anchor || !IsValidSecret(secret))
        return false;
    m_server->secret = secret;
    return true;
}

bool HttpServer::IsIpAddress(const QString &text)
{
    return ReadAddress(text).has_value();
}

bool HttpServer::IsLoopbackAddress(const QString &text)
{
    const std::optional<ListenAddress> address = ReadAddress(text);
    if (!address)
        return false;
    if (!address->v6)
        return (ntohl(reinterpret_cast<const sockaddr_in *>(&address->socket)->sin_addr.s_addr) >> 24) == 127;
    const in6_addr &in6 = reinterpret_cast<const sockaddr_in6 *>(&address->socket)->sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&in6) || (IN6_IS_ADDR_V4MAPPED(&in6) && in6.s6_addr[12] == 127);
}

QString HttpServer::start(const QString &addressText, quint16 port, QString *error)
{
    if (m_server->anchor)
        return {};
    const std::optional<ListenAddress> address = ReadAddress(addressText);
    if (!address) {
        if (error)
            *error = QStringLiteral("'%1' is not an IP address").arg(addressText);
        return {};
    }
    m_server->anchor = new QObject;
    m_server->anchor->moveToThread(&m_server->thread);
    m_server->thread.setObjectName(QStringLiteral("http server"));
    m_server->thread.start();
    QString base;
    QString why;
    QMetaObject::invokeMethod(
        m_server->anchor,
        [&] {
            m_server->listener = new Listener([this](int fd) { m_server->accept(fd); },
                                              [this] { return m_server->giveUpOne(); }, m_server->anchor);
            if (m_server->listener->listen(*address, port)) {
                m_server->descriptorsForConnections =
                    std::min(2 * kHttpMostConnections, DescriptorsForConnections());
                m_server->hosts = AcceptedHosts(*address, m_server->listener->serverPort());
                base = QStringLiteral("http://%1:%2")
                           .arg(QString::fromLatin1(UrlHost(*address)))
                           .arg(m_server->listener->serverPort());
            } else {
                why = m_server->listener->errorString();
            }
        },
        Qt::BlockingQueuedConnection);
    if (base.isEmpty()) {
        if (error)
            *error = why;
        return base;
    }
    if (m_server->secret.isEmpty())
        return base;
    HideInOutput(m_server->secret);
    return base + u'/' + QString::fromLatin1(m_server->secret);
}
