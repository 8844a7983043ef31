#include "ui/trayicon.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

TEST(TrayIcon, ClicksAskForTheMonthViewOrTheWindow)
{
    TrayIcon tray{QIcon{}};
    EXPECT_EQ(tray.toolTip(), QStringLiteral("zavu日历"));
    int windowRequests = 0;
    int monthViewRequests = 0;
    QObject::connect(&tray, &TrayIcon::windowRequested, [&] { ++windowRequests; });
    QObject::connect(&tray, &TrayIcon::monthViewRequested, [&] { ++monthViewRequests; });
    const struct
    {
        QSystemTrayIcon::ActivationReason reason;
        int window;
        int monthView;
    } cases[] = {
        {QSystemTrayIcon::Trigger, 0, 1}, {QSystemTrayIcon::DoubleClick, 1, 0},
        {QSystemTrayIcon::Context, 1, 0}, {QSystemTrayIcon::MiddleClick, 0, 0},
        {QSystemTrayIcon::Unknown, 0, 0},
    };
    for (const auto &c : cases) {
        const int windowBefore = windowRequests;
        const int viewBefore = monthViewRequests;
        tray.handleActivation(c.reason);
        EXPECT_EQ(windowRequests - windowBefore, c.window) << c.reason;
        EXPECT_EQ(monthViewRequests - viewBefore, c.monthView) << c.reason;
    }
    // With a menu the context click is the menu's.
    QMenu menu;
    tray.setMenu(&menu);
    const int before = windowRequests;
    tray.handleActivation(QSystemTrayIcon::Context);
    EXPECT_EQ(windowRequests, before);
}

// The day's figures are drawn dark on the icon's light page, inside the icon, at every size a tray
// asks for; another day draws other figures.
TEST(TrayIcon, TheIconShowsTheDayOfTheMonth)
{
    const QIcon plain(QStringLiteral(ZAVU_SOURCE_DIR "/res/image/zavu.png"));
    ASSERT_FALSE(plain.isNull());
    for (const int size : {16, 22, 32, 64}) {
        SCOPED_TRACE(size);
        const QImage sixteen = TrayIcon::DayImage(plain, 16, size);
        ASSERT_EQ(sixteen.size(), QSize(size, size));
        // Dark ink on the page: the figures.
        int dark = 0;
        for (int y = size * 2 / 5; y < size * 9 / 10; ++y)
            for (int x = 0; x < size; ++x)
                dark += qGray(sixteen.pixel(x, y)) < 100 && qAlpha(sixteen.pixel(x, y)) > 200 ? 1 : 0;
        EXPECT_GT(dark, size * size / 40);
        EXPECT_NE(TrayIcon::DayImage(plain, 17, size), sixteen);
        EXPECT_NE(TrayIcon::DayImage(plain, 31, size), TrayIcon::DayImage(plain, 28, size));
    }
}

// Until it is shown the icon takes a tray host to be there; showing it asks, and says when the answer
// differs (the off-screen platform has no tray).
TEST(TrayIcon, SaysWhetherATrayHostIsThere)
{
    QPixmap image(16, 16);
    image.fill(Qt::red);
    TrayIcon tray{QIcon(image)};
    EXPECT_TRUE(tray.hostAvailable());
    QList<bool> said;
    QObject::connect(&tray, &TrayIcon::hostChanged, [&](bool available) { said << available; });
    tray.show();
    EXPECT_EQ(tray.hostAvailable(), QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_EQ(said, QSystemTrayIcon::isSystemTrayAvailable() ? QList<bool>() : QList<bool>{false});
    tray.checkHost();
    EXPECT_EQ(said.size(), QSystemTrayIcon::isSystemTrayAvailable() ? 0 : 1) << "said once, when it changed";
    tray.hide();
}

} // namespace
