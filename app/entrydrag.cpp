#include "entrydrag.h"

#include "romfsmodel.h"
#include "volumename.h"

#include <QAbstractItemView>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QDrag>
#include <QMimeData>

namespace {

const QString MimeType = QStringLiteral("application/x-flashkeep-entries");

} // namespace

namespace entrydrag {

QStringList pathsOf(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(MimeType))
        return {};
    QStringList paths;
    for (const QString &line : QString::fromUtf8(mime->data(MimeType)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        paths.append(unescapedVolumeName(line));
    return paths;
}

QMimeData *mimeFor(const QStringList &paths)
{
    // In the escaped form: it holds no line break and no byte that UTF-8 cannot carry, so every
    // name comes back as it was.
    QStringList lines;
    for (const QString &path : paths)
        lines.append(escapedVolumeName(path));
    auto *mime = new QMimeData;
    mime->setData(MimeType, lines.join(QLatin1Char('\n')).toUtf8());
    return mime;
}

QString targetFolder(const QAbstractItemView *view, const QPoint &pos, const QStringList &paths)
{
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid() || !index.data(RomfsModel::IsDirectoryRole).toBool())
        return {};
    const QString folder = index.data(RomfsModel::PathRole).toString();
    for (const QString &path : paths) {
        // Neither onto itself nor into a folder inside itself.
        if (folder == path || folder.startsWith(path + QLatin1Char('/')))
            return {};
    }
    return folder;
}

bool runDrag(QAbstractItemView *view, Qt::DropActions supportedActions)
{
    QStringList paths;
    const QModelIndexList indexes = view->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : indexes) {
        const QString path = index.data(RomfsModel::PathRole).toString();
        if (index.column() == 0 && !paths.contains(path))
            paths << path;
    }
    if (paths.isEmpty())
        return false;
    auto *drag = new QDrag(view);
    drag->setMimeData(mimeFor(paths));
    const Qt::DropAction done = drag->exec(supportedActions | Qt::MoveAction, Qt::MoveAction);
    // Escape, or a drop on a place that did not take it (empty space, a spot that takes no
    // entries), does nothing. A drop the window took has done what it means; one that something
    // else took asks for the files.
    if (done == Qt::IgnoreAction)
        return false;
    const auto *target = qobject_cast<const QWidget *>(drag->target());
    return target == nullptr || target->window() != view->window();
}

bool acceptEnter(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasUrls() && pathsOf(event->mimeData()).isEmpty())
        return false;
    event->acceptProposedAction();
    return true;
}

bool acceptMove(const QAbstractItemView *view, QDragMoveEvent *event)
{
    const QStringList paths = pathsOf(event->mimeData());
    if (!paths.isEmpty()) {
        // Only a folder takes entries; anywhere else the drag shows that it would do nothing.
        if (targetFolder(view, event->position().toPoint(), paths).isEmpty()) {
            event->ignore();
        } else {
            event->setDropAction(Qt::MoveAction);
            event->accept();
        }
        return true;
    }
    if (!event->mimeData()->hasUrls())
        return false;
    event->acceptProposedAction();
    return true;
}

bool takeDrop(const QAbstractItemView *view, QDropEvent *event,
              const std::function<void(const QStringList &paths, const QString &folder)> &onEntries,
              const std::function<void(const QList<QUrl> &urls)> &onFiles)
{
    const QStringList paths = pathsOf(event->mimeData());
    if (!paths.isEmpty()) {
        const QString folder = targetFolder(view, event->position().toPoint(), paths);
        if (folder.isEmpty()) {
            event->ignore();
            return true;
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        onEntries(paths, folder);
        return true;
    }
    if (!event->mimeData()->hasUrls())
        return false;
    // Taken at once: the sender (a file manager) must not wait for the upload, which the window
    // starts after this call has returned.
    event->acceptProposedAction();
    onFiles(event->mimeData()->urls());
    return true;
}

} // namespace entrydrag
