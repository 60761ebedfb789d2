#include "romfsiconview.h"

#include "entrydrag.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

RomfsIconView::RomfsIconView(QWidget *parent)
    : QListView(parent)
{
    setAcceptDrops(true);
    setDragEnabled(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

void RomfsIconView::startDrag(Qt::DropActions supportedActions)
{
    // Out of the program the window asks for a folder and downloads there.
    if (entrydrag::runDrag(this, supportedActions))
        emit startDragRequested(selectedIndexes(), supportedActions);
}

void RomfsIconView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls() || !entrydrag::pathsOf(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QAbstractItemView::dragEnterEvent(event);
}

void RomfsIconView::dragMoveEvent(QDragMoveEvent *event)
{
    const QStringList paths = entrydrag::pathsOf(event->mimeData());
    if (!paths.isEmpty()) {
        // Only a folder takes entries; anywhere else the drag shows that it would do nothing.
        if (entrydrag::targetFolder(this, event->position().toPoint(), paths).isEmpty()) {
            event->ignore();
        } else {
            event->setDropAction(Qt::MoveAction);
            event->accept();
        }
        return;
    }
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        return;
    }
    QListView::dragMoveEvent(event);
}

void RomfsIconView::dropEvent(QDropEvent *event)
{
    const QStringList paths = entrydrag::pathsOf(event->mimeData());
    if (!paths.isEmpty()) {
        const QString folder = entrydrag::targetFolder(this, event->position().toPoint(), paths);
        if (folder.isEmpty()) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        emit entriesDropped(paths, folder);
        return;
    }
    if (event->mimeData()->hasUrls()) {
        // The upload runs inside this call; the drop is accepted only once it is over.
        emit urlsDropped(event->mimeData()->urls());
        event->acceptProposedAction();
        return;
    }
    QListView::dropEvent(event);
}
