#include "romfsview.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

RomfsView::RomfsView(QWidget *parent)
    : QTreeView(parent)
{
    setAcceptDrops(true);
    setDragEnabled(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

void RomfsView::startDrag(Qt::DropActions supportedActions)
{
    // No drag object: the window asks for a folder and downloads there instead.
    emit startDragRequested(selectedIndexes(), supportedActions);
}

void RomfsView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        return;
    }
    QAbstractItemView::dragEnterEvent(event);
}

void RomfsView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        return;
    }
    QTreeView::dragMoveEvent(event);
}

void RomfsView::dropEvent(QDropEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        // The upload runs inside this call; the drop is accepted only once it is over.
        emit urlsDropped(event->mimeData()->urls());
        event->acceptProposedAction();
        return;
    }
    QAbstractItemView::dropEvent(event);
}
