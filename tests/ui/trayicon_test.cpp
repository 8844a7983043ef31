#include "ui/trayicon.h"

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

} // namespace
