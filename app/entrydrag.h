#pragma once

// Drags of the window's own entries, shared by both views: the entries travel as their volume
// paths under a type of their own, so that no other program takes them for files.

#include <QList>
#include <QStringList>
#include <QUrl>
#include <Qt>

#include <functional>

class QAbstractItemView;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QModelIndex;
class QPoint;

namespace entrydrag {

// The volume paths a drag of ours carries; empty for any other drag.
QStringList pathsOf(const QMimeData *mime);
QMimeData *mimeFor(const QStringList &paths);

// The folder under POS that may take the dragged PATHS (not one of them), or an empty path.
QString targetFolder(const QAbstractItemView *view, const QPoint &pos, const QStringList &paths);

// Runs a drag of the selected entries of VIEW. DOWNLOAD is called when a place outside the window
// took the drop, where only a download can serve it: with the folder a file manager named, or
// with an empty string when the place named none, for the window to ask. It may come after this
// returns, once the other program has answered. Escape and a drop nothing took do nothing.
void runDrag(QAbstractItemView *view, Qt::DropActions supportedActions,
             const std::function<void(const QString &folder)> &download);

// What both views do with drags over them and drops on them: entries of ours go onto a folder
// (a move), files from the desktop anywhere (an upload). Each returns false for a drag that is
// neither, which the view's own base class handles.
bool acceptEnter(QDragEnterEvent *event);
bool acceptMove(const QAbstractItemView *view, QDragMoveEvent *event);
bool takeDrop(const QAbstractItemView *view, QDropEvent *event,
              const std::function<void(const QStringList &paths, const QString &folder)> &onEntries,
              const std::function<void(const QList<QUrl> &urls)> &onFiles);

} // namespace entrydrag
