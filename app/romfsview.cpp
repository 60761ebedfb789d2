#include "romfsview.h"

#include "entrydrag.h"

#include <QDropEvent>

template <class View>
EntryView<View>::EntryView(QWidget *parent)
    : View(parent)
{
    View::setAcceptDrops(true);
    View::setDragEnabled(true);
    View::setDropIndicatorShown(true);
    View::setDragDropMode(QAbstractItemView::DragDrop);
}

template <class View>
void EntryView<View>::startDrag(Qt::DropActions supportedActions)
{
    // Out of the program the window asks for a folder and downloads there.
    if (entrydrag::runDrag(this, supportedActions))
        emit m_events.startDragRequested(View::selectedIndexes(), supportedActions);
}

template <class View>
void EntryView<View>::dragEnterEvent(QDragEnterEvent *event)
{
    if (!entrydrag::acceptEnter(event))
        QAbstractItemView::dragEnterEvent(event);
}

template <class View>
void EntryView<View>::dragMoveEvent(QDragMoveEvent *event)
{
    if (!entrydrag::acceptMove(this, event))
        View::dragMoveEvent(event);
}

template <class View>
void EntryView<View>::dropEvent(QDropEvent *event)
{
    const auto entries = [this](const QStringList &paths, const QString &folder) {
        emit m_events.entriesDropped(paths, folder);
    };
    const auto files = [this](const QList<QUrl> &urls) { emit m_events.urlsDropped(urls); };
    // Any other drop goes to the model, in both views: the icon view's own fallback also moved
    // icons about by hand, out of the grid the window keeps sorted.
    if (!entrydrag::takeDrop(this, event, entries, files))
        QAbstractItemView::dropEvent(event);
}

template class EntryView<QTreeView>;
template class EntryView<QListView>;
