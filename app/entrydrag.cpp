#include "entrydrag.h"

#include "directsave.h"
#include "remotepath.h"
#include "romfsmodel.h"
#include "volumename.h"

#include <QAbstractItemView>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QDrag>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

const QString MimeType = QStringLiteral("application/x-flashkeep-entries");

// A drag's data. A file manager that takes the drop asks it, under the direct-save type, to save
// into the folder it names. It wants its answer at once, so the download only starts afterwards.
class EntryMime : public QMimeData
{
public:
    // Called once, with the folder named.
    mutable std::function<void(const QString &folder)> savedInto;

    // The drag whose name is on offer; an older drag's data may outlive a newer drag.
    static inline const EntryMime *offering = nullptr;

    ~EntryMime() override
    {
        if (offering == this) {
            directsave::withdraw();
            offering = nullptr;
        }
    }

protected:
    QVariant retrieveData(const QString &format, QMetaType type) const override
    {
        if (format != QLatin1String(directsave::Type))
            return QMimeData::retrieveData(format, type);
        const QString folder = directsave::chosenFolder();
        // "E" tells the file manager that nothing was saved, "S" that the file is the sender's
        // business now: the window reports how the download went.
        if (folder.isEmpty() || !savedInto)
            return QByteArray("E");
        std::exchange(savedInto, nullptr)(folder);
        return QByteArray("S");
    }
};

EntryMime *entryMime(const QStringList &paths)
{
    // In the escaped form: it holds no line break and no byte that UTF-8 cannot carry, so every
    // name comes back as it was.
    QStringList lines;
    for (const QString &path : paths)
        lines.append(escapedVolumeName(path));
    auto *mime = new EntryMime;
    mime->setData(MimeType, lines.join(QLatin1Char('\n')).toUtf8());
    return mime;
}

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
    return entryMime(paths);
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

void runDrag(QAbstractItemView *view, Qt::DropActions supportedActions,
             const std::function<void(const QString &folder)> &download)
{
    QStringList paths;
    const QModelIndexList indexes = view->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : indexes) {
        const QString path = index.data(RomfsModel::PathRole).toString();
        if (index.column() == 0 && !paths.contains(path))
            paths << path;
    }
    if (paths.isEmpty())
        return;

    // Shared with the drag's data, which outlives this call while another program answers.
    struct Outcome
    {
        bool takenOutside = false;
        bool saved = false;
    };
    const auto outcome = std::make_shared<Outcome>();
    const QPointer<QAbstractItemView> guard(view);
    // From the main loop, not from inside the toolkit's handling of the other program's request.
    const auto downloadLater = [guard, download](const QString &folder) {
        if (guard)
            QTimer::singleShot(0, guard, [download, folder] { download(folder); });
    };

    EntryMime *mime = entryMime(paths);
    if (directsave::available()) {
        mime->setData(QLatin1String(directsave::Type), QByteArray());
        mime->savedInto = [outcome, downloadLater](const QString &folder) {
            outcome->saved = true;
            downloadLater(folder);
        };
        EntryMime::offering = mime;
        // Once the drag is under way: the name goes on the window that owns it.
        const QString name = remoteName(paths.first());
        QTimer::singleShot(0, view, [name] { directsave::offerName(name); });
    }
    // The other program is done with the drop (its data goes then) without naming a folder.
    QObject::connect(mime, &QObject::destroyed, view, [outcome, downloadLater] {
        if (outcome->takenOutside && !outcome->saved)
            downloadLater(QString());
    });

    auto *drag = new QDrag(view);
    drag->setMimeData(mime);
    const Qt::DropAction done = drag->exec(supportedActions | Qt::MoveAction, Qt::MoveAction);
    // Escape, or a drop on a place that did not take it (empty space, a spot that takes no
    // entries), does nothing. A drop the window took has done what it means.
    if (done == Qt::IgnoreAction)
        return;
    const auto *target = qobject_cast<const QWidget *>(drag->target());
    if (target && target->window() == view->window())
        return;
    // Another window of ours names no folder; another program may still name one.
    if (target)
        download(QString());
    else
        outcome->takenOutside = true;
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
