#include "ui/trayicon.h"

#include <QPixmap>

#include <gtest/gtest.h>

namespace {

TEST(TrayIcon, NamesTheProductAndAsksForTheWindowOnClicks)
{
    TrayIcon tray{QIcon{}};
    EXPECT_EQ(tray.toolTip(), QStringLiteral("zavu日历"));
    int requests = 0;
    QObject::connect(&tray, &TrayIcon::windowRequested, [&] { ++requests; });
    const struct
    {
        QSystemTrayIcon::ActivationReason reason;
        bool asks;
    } cases[] = {
        {QSystemTrayIcon::Trigger, true},  {QSystemTrayIcon::DoubleClick, true},
        {QSystemTrayIcon::Context, true},  {QSystemTrayIcon::MiddleClick, false},
        {QSystemTrayIcon::Unknown, false},
    };
    for (const auto &c : cases) {
        const int before = requests;
        tray.handleActivation(c.reason);
        EXPECT_EQ(requests - before, c.asks ? 1 : 0) << c.reason;
    }
    // With a menu the context click is the menu's.
    QMenu menu;
    tray.setMenu(&menu);
    const int before = requests;
    tray.handleActivation(QSystemTrayIcon::Context);
    tray.handleActivation(QSystemTrayIcon::Trigger);
    EXPECT_EQ(requests - before, 1);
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
