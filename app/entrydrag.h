#pragma once

// Drags of the window's own entries, shared by both views: the entries travel as their volume
// paths under a type of their own, so that no other program takes them for files.

#include <QStringList>
#include <Qt>

class QAbstractItemView;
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

// Runs a drag of the selected entries of VIEW. True when it ended outside the program, where
// only a download can take it.
bool runDrag(QAbstractItemView *view, Qt::DropActions supportedActions);

} // namespace entrydrag
