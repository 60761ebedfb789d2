/*
 * A list view that passes drag and drop on to the entrydrag helpers and turns what they accept
 * into signals for the window. Each handler falls back to the view's own behaviour only when the
 * helper declines the event.
 */
#include "romfsiconview.h"

#include "entrydrag.h"

RomfsIconView::RomfsIconView(QWidget *parent)
    : QListView(parent)
{
    setAcceptDrops(true);
    setDragEnabled(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

// The signal carries the selection at the moment runDrag returns, and is sent only when runDrag
// returns true.
void RomfsIconView::startDrag(Qt::DropActions supportedActions)
{
    // Out of the program the window asks for a folder and downloads there.
    if (entrydrag::runDrag(this, supportedActions))
        emit startDragRequested(selectedIndexes(), supportedActions);
}

void RomfsIconView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!entrydrag::acceptEnter(event))
        QAbstractItemView::dragEnterEvent(event);
}

void RomfsIconView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!entrydrag::acceptMove(this, event))
        QListView::dragMoveEvent(event);
}

// Entries of this window and outside URLs go out as different signals; anything takeDrop refuses
// gets the list view's normal handling.
void RomfsIconView::dropEvent(QDropEvent *event)
{
    const auto entries = [this](const QStringList &paths, const QString &folder) { emit entriesDropped(paths, folder); };
    const auto files = [this](const QList<QUrl> &urls) { emit urlsDropped(urls); };
    if (!entrydrag::takeDrop(this, event, entries, files))
        QListView::dropEvent(event);
}
