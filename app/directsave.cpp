/*
 * Carries out the direct-save exchange on X11 through xcb. offerName writes the suggested name as
 * a property on the window that owns XdndSelection. chosenFolder reads back what the drop target
 * left there as a URL and returns that file's folder, and withdraw deletes the property. offeredOn
 * holds that window between these calls, so offerName comes first; the other two do nothing while
 * it is XCB_WINDOW_NONE. Without xcb support, or without an X11 connection, every call does
 * nothing and available() is false.
 */
#include "directsave.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#if FLASHKEEP_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace directsave {

#if FLASHKEEP_HAVE_XCB

namespace {

// xcb replies are allocated for the caller to free; Owned frees them with std::free when it goes
// out of scope.
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_connection_t *connection()
{
    // Null when there is no application or it does not run on X11, which makes available() false.
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    Owned<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    // XCB_ATOM_NONE when the server sent no reply.
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The toolkit's window that owns the drag's data: the drop target reads and writes the name on
// the window that sent it the drag, which is this one.
xcb_window_t dragOwner(xcb_connection_t *c)
{
    Owned<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(c, "XdndSelection")), nullptr), &std::free);
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

// The window the name was put on, kept until withdraw; XCB_WINDOW_NONE means nothing is on offer.
xcb_window_t offeredOn = XCB_WINDOW_NONE;

} // namespace

bool available()
{
    return connection() != nullptr;
}

void offerName(const QString &name)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    offeredOn = dragOwner(c);
    if (offeredOn == XCB_WINDOW_NONE)
        return;
    const QByteArray bytes = name.toUtf8();
    // Format 8 with the byte count as length stores the UTF-8 name byte for byte; REPLACE drops
    // any earlier name.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, offeredOn, atom(c, Type), atom(c, "text/plain"), 8,
                        uint32_t(bytes.size()), bytes.constData());
    xcb_flush(c);
}

QString chosenFolder()
{
    xcb_connection_t *c = connection();
    if (!c || offeredOn == XCB_WINDOW_NONE)
        return {};
    // The length is in 4-byte units, so up to 16384 bytes of any type are read.
    Owned<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, offeredOn, atom(c, Type), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 8)
        return {};
    const QByteArray text(static_cast<const char *>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    // Only a file on this computer: the download cannot write to another one's.
    const QUrl url(QString::fromUtf8(text));
    if (!url.isValid() || !url.isLocalFile())
        return {};
    const QFileInfo folder(QFileInfo(url.toLocalFile()).absolutePath());
    return folder.isDir() ? QDir::cleanPath(folder.absoluteFilePath()) : QString();
}

void withdraw()
{
    xcb_connection_t *c = connection();
    if (!c || offeredOn == XCB_WINDOW_NONE)
        return;
    xcb_delete_property(c, offeredOn, atom(c, Type));
    xcb_flush(c);
    offeredOn = XCB_WINDOW_NONE;
}

#else

bool available()
{
    return false;
}

void offerName(const QString &)
{
}

QString chosenFolder()
{
    return {};
}

void withdraw()
{
}

#endif

} // namespace directsave
