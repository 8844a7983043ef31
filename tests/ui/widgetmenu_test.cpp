/*
 * Checks the widget's menu from both ends: the state it displays and the requests it sends. The
 * first test hands the menu callbacks that read local flags, changes the flags and compares item
 * texts, check marks and enabled states after a refresh. The second triggers items and records
 * which signal each one emits.
 */
#include "ui/widgetmenu.h"

#include <gtest/gtest.h>

namespace {

using Item = WidgetMenu::Item;

TEST(WidgetMenu, ItemsInOrderAndTheirState)
{
    // The callbacks capture these flags by reference, so a later assignment changes what the menu
    // reads at its next refresh.
    bool shown = true;
    bool autostart = false;
    bool tray = true;
    WidgetMenu menu({[&] { return shown; }, [&] { return autostart; }, [&] { return tray; }});
    QStringList texts;
    for (const QAction *action : menu.menu()->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    // No refresh has been asked for yet, so the hide wording must already be there for a shown
    // widget.
    EXPECT_EQ(texts, QStringList({"隐藏日历", "月历", "立即更新天气", "设置…", "重置位置", "开机时启动",
                                  "关于 zavu", "退出"}));

    shown = false;
    autostart = true;
    menu.refresh(); // as opening it does
    EXPECT_EQ(menu.action(Item::ToggleWindow)->text(), u"显示日历");
    EXPECT_TRUE(menu.action(Item::Autostart)->isChecked());
    shown = true;
    autostart = false;
    // Emitting the signal by hand stands for opening the menu; no direct refresh() call follows,
    // so the signal alone must bring the texts up to date.
    emit menu.menu()->aboutToShow();
    EXPECT_EQ(menu.action(Item::ToggleWindow)->text(), u"隐藏日历");
    EXPECT_FALSE(menu.action(Item::Autostart)->isChecked());

    // Without a tray the shown widget is not offered to hide: nothing could show it again.
    const struct
    {
        bool shown, tray, enabled;
    } cases[] = {{true, true, true}, {true, false, false}, {false, false, true}, {false, true, true}};
    // The item is enabled when tray || !shown: a hidden widget without a tray (false, false) can
    // still be shown.
    for (const auto &c : cases) {
        shown = c.shown;
        tray = c.tray;
        menu.refresh();
        EXPECT_EQ(menu.action(Item::ToggleWindow)->isEnabled(), c.enabled) << c.shown << c.tray;
    }
    WidgetMenu unsaid({[] { return true; }, {}, {}});
    unsaid.refresh();
    EXPECT_TRUE(unsaid.action(Item::ToggleWindow)->isEnabled()) << "unset: it may hide";
}

TEST(WidgetMenu, EachItemAsksForItsAction)
{
    WidgetMenu menu({});
    QStringList asked;
    QObject::connect(&menu, &WidgetMenu::toggleWindowRequested, [&] { asked << "toggle"; });
    QObject::connect(&menu, &WidgetMenu::monthViewRequested, [&] { asked << "month"; });
    QObject::connect(&menu, &WidgetMenu::updateRequested, [&] { asked << "update"; });
    QObject::connect(&menu, &WidgetMenu::settingsRequested, [&] { asked << "settings"; });
    QObject::connect(&menu, &WidgetMenu::resetPositionRequested, [&] { asked << "reset"; });
    QObject::connect(&menu, &WidgetMenu::autostartToggled,
                     [&](bool on) { asked << (on ? "autostart on" : "autostart off"); });
    QObject::connect(&menu, &WidgetMenu::aboutRequested, [&] { asked << "about"; });
    QObject::connect(&menu, &WidgetMenu::quitRequested, [&] { asked << "quit"; });
    // Autostart comes twice because each trigger flips its check mark: from unchecked it reports
    // on, then off.
    for (const Item item : {Item::ToggleWindow, Item::MonthView, Item::UpdateWeather, Item::Settings,
                            Item::ResetPosition, Item::Autostart, Item::Autostart, Item::About, Item::Quit})
        menu.action(item)->trigger();
    EXPECT_EQ(asked, QStringList({"toggle", "month", "update", "settings", "reset", "autostart on",
                                  "autostart off", "about", "quit"}));
}

} // namespace
