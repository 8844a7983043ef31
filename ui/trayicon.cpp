#include "trayicon.h"

#include "eventmarks.h"

#include <QAbstractNativeEventFilter>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <functional>
#include <utility>

namespace {

// Calls back when the owner of the X11 tray selection (_NET_SYSTEM_TRAY_S<screen>) changes: a tray
// host started or ended. The X server reports it (XFixes selection events): nothing is polled.
class TraySelectionWatch : public QAbstractNativeEventFilter
{
public:
    // None where the display is not X11 or has no XFixes.
    static std::unique_ptr<TraySelectionWatch> Start(std::function<void()> changed)
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        if (!connection || QGuiApplication::platformName() != u"xcb")
            return nullptr;
        const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (!xfixes || !xfixes->present)
            return nullptr;
        // A client states the version it speaks before its first request of XFixes.
        free(xcb_xfixes_query_version_reply( // NOLINT(cppcoreguidelines-no-malloc): xcb's replies are
                                             // malloc'ed
            connection,
            xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr));
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(ScreenNumber());
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
        if (!atom)
            return nullptr;
        auto watch = std::unique_ptr<TraySelectionWatch>(
            new TraySelectionWatch(atom->atom, xfixes->first_event, std::move(changed)));
        free(atom); // NOLINT(cppcoreguidelines-no-malloc)
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_xfixes_select_selection_input(connection, screen->root, watch->m_selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(connection);
        qGuiApp->installNativeEventFilter(watch.get());
        return watch;
    }

    ~TraySelectionWatch() override
    {
        if (qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) == m_firstEvent + XCB_XFIXES_SELECTION_NOTIFY &&
            reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event)->selection == m_selection)
            m_changed();
        return false; // Qt may want it too
    }

private:
    TraySelectionWatch(xcb_atom_t selection, quint8 firstEvent, std::function<void()> changed)
        : m_selection(selection), m_firstEvent(firstEvent), m_changed(std::move(changed))
    {
    }

    // The screen of DISPLAY (":0.1" is screen 1), whose tray the desktop's panel holds.
    static int ScreenNumber()
    {
        const QByteArray display = qgetenv("DISPLAY");
        const qsizetype dot = display.indexOf('.', display.lastIndexOf(':') + 1);
        return dot < 0 ? 0 : display.mid(dot + 1).toInt();
    }

    xcb_atom_t m_selection;
    quint8 m_firstEvent;
    std::function<void()> m_changed;
};

// How long after a change of the tray's owner Qt is asked about the tray: its own watch of the tray
// host's window gets the same news from the X server and must have taken it in.
constexpr int kHostSettleMs = 250;

} // namespace

TrayIcon::TrayIcon(const QIcon &icon, QObject *parent) : QObject(parent), m_image(icon)
{
    m_hostCheck.setSingleShot(true);
    m_hostCheck.setInterval(kHostSettleMs);
    connect(&m_hostCheck, &QTimer::timeout, this, &TrayIcon::checkHost);
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::show()
{
    if (!m_platformIcon) {
        m_platformIcon = std::make_unique<QSystemTrayIcon>(shownIcon());
        m_platformIcon->setToolTip(toolTip());
        m_platformIcon->setContextMenu(m_menu);
        connect(m_platformIcon.get(), &QSystemTrayIcon::activated, this, &TrayIcon::handleActivation);
    }
    m_platformIcon->show();
    if (!m_hostWatch) {
        m_hostWatch = TraySelectionWatch::Start([this] { m_hostCheck.start(); });
        checkHost();
    }
}

void TrayIcon::checkHost()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available != std::exchange(m_hostAvailable, available))
        emit hostChanged(available);
}

void TrayIcon::hide()
{
    if (m_platformIcon)
        m_platformIcon->hide();
}

void TrayIcon::setToolTip(const QString &text)
{
    m_toolTip = text;
    showToolTip(false);
}

void TrayIcon::setEvents(const QList<Event> &events)
{
    m_events = events;
    showToolTip(true);
}

void TrayIcon::setToday(QDate today)
{
    m_today = today;
    showToolTip(false);
}

QString TrayIcon::toolTip() const
{
    return m_eventsLine.isEmpty() ? m_toolTip : m_toolTip + u'\n' + m_eventsLine;
}

void TrayIcon::showToolTip(bool always)
{
    const QDate today = m_today.isValid() ? m_today : QDate::currentDate();
    if (always || today != m_eventsDay) {
        m_eventsDay = today;
        const QString names = EventNamesOn(m_events, today);
        m_eventsLine = names.isEmpty() ? QString() : QStringLiteral("今天：") + names;
    }
    if (m_platformIcon)
        m_platformIcon->setToolTip(toolTip());
}

void TrayIcon::setDay(int day)
{
    if (day == m_day)
        return;
    m_day = day;
    if (m_platformIcon)
        m_platformIcon->setIcon(shownIcon());
}

QIcon TrayIcon::shownIcon() const
{
    if (m_day <= 0)
        return m_image;
    QIcon icon;
    // The sizes trays ask for, so that none is scaled from another.
    for (const int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(DayImage(m_image, m_day, size)));
    return icon;
}

QImage TrayIcon::DayImage(const QIcon &icon, int day, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    icon.paint(&painter, image.rect());
    // The page below the icon's red band: blank paper for the figures, which must read at 16 pixels.
    const QRectF page(size * 0.12, size * 0.38, size * 0.76, size * 0.52);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xfb, 0xfa, 0xf8));
    painter.drawRoundedRect(page, size * 0.04, size * 0.04);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(qMax(8, int(page.height() * 0.95)));
    if (day >= 10)
        font.setStretch(QFont::SemiCondensed);
    painter.setFont(font);
    painter.setPen(QColor(0x22, 0x22, 0x22));
    painter.drawText(page, Qt::AlignCenter, QString::number(day));
    return image;
}

void TrayIcon::setMenu(QMenu *menu)
{
    m_menu = menu;
    if (m_platformIcon)
        m_platformIcon->setContextMenu(menu);
}

void TrayIcon::handleActivation(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger)
        emit monthViewRequested();
    else if (reason == QSystemTrayIcon::DoubleClick || (reason == QSystemTrayIcon::Context && !m_menu))
        emit windowRequested();
}
