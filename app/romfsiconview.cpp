#include "romfsiconview.h"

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
    // No drag object: the window asks for a folder and downloads there instead.
    emit startDragRequested(selectedIndexes(), supportedActions);
}

void RomfsIconView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        return;
    }
    QAbstractItemView::dragEnterEvent(event);
}

void RomfsIconView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        return;
    }
    QListView::dragMoveEvent(event);
}

void RomfsIconView::dropEvent(QDropEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        // The upload runs inside this call; the drop is accepted only once it is over.
        emit urlsDropped(event->mimeData()->urls());
        event->acceptProposedAction();
        return;
    }
    QListView::dropEvent(event);
}
