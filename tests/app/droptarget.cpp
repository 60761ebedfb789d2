// A drop target of another program, the way a file manager is one: an X window that speaks the
// drag-and-drop protocol to the sender by hand, so that the window's drags are tested across
// programs and not only inside its own toolkit.
//
// droptarget X Y W H MODE [FOLDER_URI]
//   MODE  save     takes the drop and, if the sender offers it, asks it to save into FOLDER_URI
//                  (the sender's suggested name is added to it, as a file manager does)
//         refuse   tells the sender it would not take the drop
//         plain    takes the drop but never asks the sender to save anything
//
// It prints one line per step on standard output ("ready", "status accepted", "drop",
// "name NAME", "reply S", "finished"), which is what the test waits for.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Atoms
{
    xcb_atom_t aware, enter, position, status, drop, leave, finished, selection, typeList, actionCopy,
        directSave, textPlain;
};

xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    const auto cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                         &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string propertyText(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property)
{
    const auto cookie = xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                          &std::free);
    if (!reply || reply->format != 8)
        return {};
    return std::string(static_cast<const char *>(xcb_get_property_value(reply.get())),
                       size_t(xcb_get_property_value_length(reply.get())));
}

std::vector<xcb_atom_t> propertyAtoms(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property)
{
    const auto cookie = xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                          &std::free);
    if (!reply || reply->format != 32)
        return {};
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    return std::vector<xcb_atom_t>(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
}

void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void sendMessage(xcb_connection_t *c, xcb_window_t to, xcb_atom_t type, const uint32_t (&data)[5])
{
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = to;
    message.type = type;
    std::memcpy(message.data.data32, data, sizeof data);
    xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    xcb_flush(c);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: droptarget X Y W H save|refuse|plain [FOLDER_URI]\n");
        return 2;
    }
    const std::string mode = argv[5];
    const std::string folderUri = argc > 6 ? argv[6] : "";

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "droptarget: no X display\n");
        return 1;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const Atoms atoms{intern(c, "XdndAware"),       intern(c, "XdndEnter"),      intern(c, "XdndPosition"),
                      intern(c, "XdndStatus"),      intern(c, "XdndDrop"),       intern(c, "XdndLeave"),
                      intern(c, "XdndFinished"),    intern(c, "XdndSelection"),  intern(c, "XdndTypeList"),
                      intern(c, "XdndActionCopy"),  intern(c, "XdndDirectSave0"), intern(c, "text/plain")};

    const xcb_window_t window = xcb_generate_id(c);
    // Override-redirect: where the test put it, whatever window manager there is.
    const uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(std::atoi(argv[1])),
                      int16_t(std::atoi(argv[2])), uint16_t(std::atoi(argv[3])), uint16_t(std::atoi(argv[4])), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const uint32_t version = 5;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.aware, XCB_ATOM_ATOM, 32, 1, &version);
    xcb_map_window(c, window);
    // A round trip: the window is on the screen before the test is told so.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    say("ready");

    xcb_window_t source = XCB_WINDOW_NONE;
    bool offersSave = false;
    bool saidStatus = false;
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        const uint8_t kind = event->response_type & 0x7F;
        if (kind == XCB_SELECTION_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
            const std::string reply = notify->property == XCB_ATOM_NONE
                                          ? std::string("none")
                                          : propertyText(c, window, notify->property);
            say("reply " + reply);
            sendMessage(c, source, atoms.finished, {window, reply == "S" ? 1u : 0u, atoms.actionCopy, 0, 0});
            say("finished");
            continue;
        }
        if (kind != XCB_CLIENT_MESSAGE)
            continue;
        const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
        const uint32_t *data = message->data.data32;
        if (message->type == atoms.enter) {
            source = data[0];
            std::vector<xcb_atom_t> types;
            if (data[1] & 1)
                types = propertyAtoms(c, source, atoms.typeList);
            else
                types = {data[2], data[3], data[4]};
            offersSave = false;
            for (xcb_atom_t type : types)
                offersSave = offersSave || type == atoms.directSave;
            say(offersSave ? "enter offers save" : "enter");
        } else if (message->type == atoms.position) {
            const bool accept = mode != "refuse";
            sendMessage(c, source, atoms.status,
                        {window, accept ? 3u : 0u, 0, 0, accept ? atoms.actionCopy : uint32_t(XCB_ATOM_NONE)});
            if (!saidStatus)
                say(accept ? "status accepted" : "status refused");
            saidStatus = true;
        } else if (message->type == atoms.leave) {
            say("leave");
        } else if (message->type == atoms.drop) {
            say("drop");
            if (mode == "save" && offersSave) {
                // As a file manager does: the sender's suggested name, in the folder dropped on.
                const std::string name = propertyText(c, source, atoms.directSave);
                say("name " + name);
                const std::string uri = folderUri + "/" + name;
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, source, atoms.directSave, atoms.textPlain, 8,
                                    uint32_t(uri.size()), uri.data());
                xcb_convert_selection(c, window, atoms.selection, atoms.directSave, atoms.directSave, data[2]);
                xcb_flush(c);
            } else {
                sendMessage(c, source, atoms.finished, {window, 1, atoms.actionCopy, 0, 0});
                say("finished");
            }
        }
    }
    return 0;
}
