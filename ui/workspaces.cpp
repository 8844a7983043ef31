#include "workspaces.h"

#include <QGuiApplication>
#include <QList>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr quint32 kAllDesktops = 0xFFFFFFFF;

// The display's connection where the windows are X11 windows (the off-screen platform may have an
// X11 connection of its own, for other uses).
xcb_connection_t *X11Connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && QGuiApplication::platformName() == u"xcb" ? x11->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::strlen(name), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply); // NOLINT(cppcoreguidelines-no-malloc): xcb's replies are malloc'ed
    return atom;
}

// A property's 32-bit values; empty when it is not set or not of that type.
QList<quint32> Property32(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                          xcb_atom_t type)
{
    QList<quint32> values;
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1024);
    if (xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == type) {
            values.resize(xcb_get_property_value_length(reply) / 4);
            if (!values.isEmpty()) // an empty list has no storage to copy into
                std::memcpy(values.data(), xcb_get_property_value(reply), values.size() * 4);
        }
        free(reply); // NOLINT(cppcoreguidelines-no-malloc)
    }
    return values;
}

// The source of a request that the window manager is asked: a normal application.
constexpr quint32 kNormalSource = 1;

// Asks the window manager to change a shown window (an EWMH client message to the root window); a
// window manager ignores it for a window it does not manage.
void AskWindowManager(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t type,
                      std::initializer_list<quint32> data)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.begin() + std::min<std::size_t>(data.size(), 5), message.data.data32);
    xcb_send_event(connection, 0, Root(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
}

} // namespace

bool HasX11Desktop()
{
    return X11Connection() != nullptr;
}

void SetOnAllWorkspaces(QWidget *window, bool on)
{
    xcb_connection_t *connection = X11Connection();
    if (!connection || !window)
        return;
    const xcb_atom_t desktop = Atom(connection, "_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE)
        return;
    const auto id = xcb_window_t(window->winId());

    // The desktop to stay on when no longer on all: the current one (0 when the window manager says none).
    quint32 target = kAllDesktops;
    if (!on) {
        const QList<quint32> current = Property32(
            connection, Root(connection), Atom(connection, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
        target = current.value(0, 0);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &target);
    AskWindowManager(connection, id, desktop, {target, kNormalSource});
    xcb_flush(connection);
}

void SetBelowOthers(QWidget *window, bool below)
{
    xcb_connection_t *connection = X11Connection();
    if (!connection || !window)
        return;
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t belowAtom = Atom(connection, "_NET_WM_STATE_BELOW");
    if (state == XCB_ATOM_NONE || belowAtom == XCB_ATOM_NONE)
        return;
    const auto id = xcb_window_t(window->winId());
    // Read by the window manager when it maps the window, and by Qt, which adds its own states to it.
    QList<quint32> states = Property32(connection, id, state, XCB_ATOM_ATOM);
    states.removeAll(belowAtom);
    if (below)
        states << belowAtom;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, states.size(),
                        states.constData());
    constexpr quint32 kRemove = 0;
    constexpr quint32 kAdd = 1;
    AskWindowManager(connection, id, state, {below ? kAdd : kRemove, belowAtom, 0, kNormalSource});
    xcb_flush(connection);
}

std::optional<QPoint> WindowPlace(const QWidget *window)
{
    xcb_connection_t *connection = X11Connection();
    if (!connection || !window || !window->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    const auto cookie =
        xcb_translate_coordinates(connection, xcb_window_t(window->winId()), Root(connection), 0, 0);
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(connection, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint native(reply->dst_x, reply->dst_y);
    free(reply); // NOLINT(cppcoreguidelines-no-malloc)
    // The X server counts device pixels; Qt places windows in device-independent ones, scaled about
    // the screen's top left.
    const QScreen *on = window->screen();
    const qreal ratio = window->devicePixelRatioF();
    if (!on || ratio == 1.0)
        return native;
    const QPoint origin = on->geometry().topLeft();
    return origin + (native - origin) / ratio;
}
