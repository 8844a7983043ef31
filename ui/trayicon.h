#pragma once

#include "events/event.h"

#include <QDate>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <memory>

class QAbstractNativeEventFilter;

// The widget's icon in the notification area, with today's day of the month on its page as panel
// clocks show it. A click asks for the month view, a double click for the window; the context click
// opens the menu, or asks for the window while there is none. The platform's icon is
// made by the first show(): making it asks the desktop for a tray (several ms), which the window's
// first paint need not wait for. From then on it says whether a tray host is there to show it.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    TrayIcon(const QIcon &icon, QObject *parent = nullptr);
    ~TrayIcon() override;

    void show();
    void hide();
    // The tooltip as shown: the text set, then a line naming today's events ("今天：妈妈生日（六十岁）、…").
    QString toolTip() const;
    void setToolTip(const QString &text);
    // The user's dates, whose today's ones the tooltip names.
    void setEvents(const QList<Event> &events);
    // The day the tooltip's events are today's; until one is set, the clock's date when the tooltip
    // is set.
    void setToday(QDate today);
    // The day of the month the icon shows; 0: none, the plain icon.
    void setDay(int day);
    int day() const { return m_day; }
    // The icon's picture for a day at a size: the calendar icon with the day's figures on its page.
    static QImage DayImage(const QIcon &icon, int day, int size);
    // The menu of the context click; it must outlive the icon's use of it.
    void setMenu(QMenu *menu);
    // Where the icon is on the screen; empty when the tray does not say or it is not shown.
    QRect geometry() const { return m_platformIcon ? m_platformIcon->geometry() : QRect(); }

    // What the icon does with an activation; public for tests, which cannot click a tray.
    void handleActivation(QSystemTrayIcon::ActivationReason reason);

    // Whether a tray host shows the icon; true until show() asked. On X11 the owner of the tray's
    // selection is watched, so a tray host that ends or starts later is seen (Qt says neither).
    bool hostAvailable() const { return m_hostAvailable; }
    // Asks whether a tray host is there now, and says when that changed.
    void checkHost();

signals:
    void windowRequested();
    void monthViewRequested();
    // A tray host came or went.
    void hostChanged(bool available);

private:
    // The icon as shown: the plain one with the day drawn on it.
    QIcon shownIcon() const;
    // Names today's events anew when the day or the events changed (or always), and shows the tooltip.
    void showToolTip(bool always);

    QIcon m_image;
    int m_day = 0;
    QString m_toolTip = QStringLiteral("zavu日历");
    QList<Event> m_events;
    QDate m_today;        // invalid: the clock's
    QString m_eventsLine; // of m_eventsDay
    QDate m_eventsDay;
    QPointer<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_platformIcon; // made by the first show()
    bool m_hostAvailable = true;
    std::unique_ptr<QAbstractNativeEventFilter> m_hostWatch; // started by the first show(), X11 only
    QTimer m_hostCheck; // asks again shortly after the tray's owner changed
};
