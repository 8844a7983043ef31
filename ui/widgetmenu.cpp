/*
 * Builds one menu whose clicks leave as this object's signals, so the receivers carry out the
 * actions. The constructor fills the item map once; refresh() then pulls texts, enabled state and
 * check mark from the State callbacks before each opening.
 */
#include "widgetmenu.h"

WidgetMenu::WidgetMenu(State state, QObject *parent) : QObject(parent), m_state(std::move(state))
{
    const auto add = [this](Item item, const QString &text, auto signal) {
        QAction *action = m_menu.addAction(text);
        m_actions[item] = action;
        connect(action, &QAction::triggered, this, signal);
        return action;
    };
    add(Item::ToggleWindow, QStringLiteral("隐藏日历"), &WidgetMenu::toggleWindowRequested);
    add(Item::MonthView, QStringLiteral("月历"), &WidgetMenu::monthViewRequested);
    add(Item::UpdateWeather, QStringLiteral("立即更新天气"), &WidgetMenu::updateRequested);
    m_menu.addSeparator();
    add(Item::Settings, QStringLiteral("设置…"), &WidgetMenu::settingsRequested);
    add(Item::ResetPosition, QStringLiteral("重置位置"), &WidgetMenu::resetPositionRequested);
    QAction *autostart = m_menu.addAction(QStringLiteral("开机时启动"));
    autostart->setCheckable(true);
    m_actions[Item::Autostart] = autostart;
    // Connected to triggered, not toggled: the setChecked() in refresh() emits only toggled, so
    // syncing the mark never requests a change.
    connect(autostart, &QAction::triggered, this, &WidgetMenu::autostartToggled);
    add(Item::About, QStringLiteral("关于 zavu"), &WidgetMenu::aboutRequested);
    m_menu.addSeparator();
    add(Item::Quit, QStringLiteral("退出"), &WidgetMenu::quitRequested);
    connect(&m_menu, &QMenu::aboutToShow, this, &WidgetMenu::refresh);
}

QAction *WidgetMenu::action(Item item) const
{
    // at() throws for an item missing from the map, so the constructor must register each new
    // Item.
    return m_actions.at(item);
}

void WidgetMenu::refresh()
{
    // An unset callback counts as hidden, which leaves the entry enabled.
    const bool shown = m_state.windowShown && m_state.windowShown();
    action(Item::ToggleWindow)->setText(shown ? QStringLiteral("隐藏日历") : QStringLiteral("显示日历"));
    // Without a tray a hidden widget could not be shown again.
    action(Item::ToggleWindow)->setEnabled(!shown || !m_state.canHide || m_state.canHide());
    action(Item::Autostart)->setChecked(m_state.autostartOn && m_state.autostartOn());
}
