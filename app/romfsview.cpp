#include "romfsview.h"

#include "entrydrag.h"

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
    // Out of the program the window asks for a folder and downloads there.
    if (entrydrag::runDrag(this, supportedActions))
        emit startDragRequested(selectedIndexes(), supportedActions);
}

void RomfsView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!entrydrag::acceptEnter(event))
        QAbstractItemView::dragEnterEvent(event);
}

void RomfsView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!entrydrag::acceptMove(this, event))
        QTreeView::dragMoveEvent(event);
}

void RomfsView::dropEvent(QDropEvent *event)
{
    const auto entries = [this](const QStringList &paths, const QString &folder) { emit entriesDropped(paths, folder); };
    const auto files = [this](const QList<QUrl> &urls) { emit urlsDropped(urls); };
    if (!entrydrag::takeDrop(this, event, entries, files))
        QAbstractItemView::dropEvent(event);
}
