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
    // Out of the program the window downloads, into the folder a file manager named or one it
    // asks for. Kept as rows of the model: that answer may come after the drag has returned.
    QList<QPersistentModelIndex> dragged;
    for (const QModelIndex &index : View::selectedIndexes())
        dragged.append(index);
    entrydrag::runDrag(this, supportedActions, [this, dragged, supportedActions](const QString &folder) {
        QModelIndexList indexes;
        for (const QPersistentModelIndex &index : dragged) {
            if (index.isValid())
                indexes.append(index);
        }
        if (folder.isEmpty())
            emit m_events.startDragRequested(indexes, supportedActions);
        else
            emit m_events.entriesDraggedTo(indexes, folder);
    });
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
