#pragma once

#include <QMenu>
#include <QObject>

#include <functional>

// The menu of the tray icon and of the widget (one menu for both): show or hide the widget, the month
// view, a weather update now, the settings, the widget back to its default place, autostart, about,
// quit. What it shows is asked for each time it opens, so that it never shows a stale state.
class WidgetMenu : public QObject
{
    Q_OBJECT

public:
    enum class Item {
        ToggleWindow,
        MonthView,
        UpdateWeather,
        Settings,
        ResetPosition,
        Autostart,
        About,
        Quit
    };

    // The state the menu shows, asked when it opens.
    struct State
    {
        std::function<bool()> windowShown;
        std::function<bool()> autostartOn;
        // Whether the shown widget may hide (a tray brings it back); unset: it may.
        std::function<bool()> canHide;
    };

    explicit WidgetMenu(State state, QObject *parent = nullptr);

    QMenu *menu() { return &m_menu; }
    QAction *action(Item item) const;
    // Brings the texts and the check mark up to date, as opening the menu does.
    void refresh();

signals:
    void toggleWindowRequested();
    void monthViewRequested();
    void updateRequested();
    void settingsRequested();
    void resetPositionRequested();
    void autostartToggled(bool on);
    void aboutRequested();
    void quitRequested();

private:
    State m_state;
    QMenu m_menu;
    std::map<Item, QAction *> m_actions;
};
