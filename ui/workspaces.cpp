#include "workspaces.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr quint32 kAllDesktops = 0xFFFFFFFF;

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::strlen(name), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply); // NOLINT(cppcoreguidelines-no-malloc): xcb's replies are malloc'ed
    return atom;
}

} // namespace

void SetOnAllWorkspaces(QWidget *window, bool on)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window)
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_atom_t desktop = Atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t current = Atom(connection, "_NET_CURRENT_DESKTOP");
    if (desktop == XCB_ATOM_NONE)
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;

    // The desktop to stay on when no longer on all: the current one (0 when the window manager says none).
    quint32 target = kAllDesktops;
    if (!on) {
        target = 0;
        const auto cookie = xcb_get_property(connection, 0, screen->root, current, XCB_ATOM_CARDINAL, 0, 1);
        if (xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr)) {
            if (xcb_get_property_value_length(reply) == 4)
                std::memcpy(&target, xcb_get_property_value(reply), 4);
            free(reply); // NOLINT(cppcoreguidelines-no-malloc)
        }
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &target);
    // A mapped window moves only when the window manager is asked (EWMH _NET_WM_DESKTOP message).
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = desktop;
    message.data.data32[0] = target;
    message.data.data32[1] = 1; // from a normal application
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}
