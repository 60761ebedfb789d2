// put and get: the whole batch is planned and checked before the first byte moves.

#include "commands.h"

#include "cli.h"
#include "convertoption.h"
#include "interrupt.h"
#include "localwalk.h"
#include "target.h"
#include "volumename.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

QFileInfoList sortedByName(QFileInfoList entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() < b.fileName(); });
    return entries;
}

// A batch that ends early says what it completed, so that nobody has to guess what to redo:
// ERROR, then SUMMARY and each completed entry. 130 when a signal stopped it, 1 otherwise.
int stopBatch(const QString &error, const QString &summary, const QStringList &completed)
{
    const int status = failWith(error);
    Output::error(summary);
    for (const QString &entry : completed)
        Output::detail(entry);
    return status;
}

// ---- put ----

struct UploadItem {
    QString local;
    QString remote;
    bool folder = false;
    quint64 size = 0;
    bool convert = false;
    bool replace = false;   // a file of that name is there and goes once the new one is whole
    bool exists = false;    // a folder that is there already
};

class UploadPlanner
{
public:
    UploadPlanner(RomfsDevice &device, Convert convert, bool force)
        : m_device(device), m_convert(convert), m_force(force)
    {
    }

    QList<UploadItem> items;

    // LOCAL goes to the remote path REMOTE (its own name, not the folder it goes into).
    bool add(const QFileInfo &local, const QString &remote, QString *error)
    {
        std::optional<RomfsEntry> existing;
        if (!remoteEntry(remote, &existing, error))
            return false;
        if (local.isDir()) {
            if (existing && !existing->isDirectory) {
                *error = Cli::tr("%1 is a file on the cartridge, not a folder").arg(escapedVolumeName(remote));
                return false;
            }
            items.append({local.absoluteFilePath(), remote, true, 0, false, false, existing.has_value()});
            for (const QFileInfo &child : sortedByName(localFolderEntries(local.absoluteFilePath()))) {
                if (!add(child, remoteChild(remote, child.fileName()), error))
                    return false;
            }
            return true;
        }
        if (existing && existing->isDirectory) {
            *error = Cli::tr("%1 is a folder on the cartridge").arg(escapedVolumeName(remote));
            return false;
        }
        if (existing && !m_force) {
            *error = Cli::tr("%1 exists already on the cartridge (--force replaces it)").arg(escapedVolumeName(remote));
            return false;
        }
        const bool convert = convertsFile(m_convert, local.fileName());
        items.append({local.absoluteFilePath(), remote, false, quint64(local.size()), convert, existing.has_value(), false});
        return true;
    }

private:
    // The entry at PATH, from one listing per folder.
    bool remoteEntry(const QString &path, std::optional<RomfsEntry> *entry, QString *error)
    {
        entry->reset();
        const QString parent = remoteParent(path);
        if (!m_listings.contains(parent)) {
            std::optional<RomfsEntry> folder;
            QList<RomfsEntry> children;
            if (!lookupEntry(m_device, parent, &folder, error))
                return false;
            if (folder && folder->isDirectory) {
                children = m_device.list(parent, error);
                if (!error->isEmpty())
                    return false;
            }
            m_listings.insert(parent, children);
        }
        const QString name = remoteName(path);
        for (const RomfsEntry &child : m_listings.value(parent)) {
            if (child.name == name) {
                *entry = child;
                break;
            }
        }
        return true;
    }

    RomfsDevice &m_device;
    Convert m_convert;
    bool m_force;
    QHash<QString, QList<RomfsEntry>> m_listings;
};

} // namespace

int runPut(CommandContext &c)
{
    RomfsDevice &device = c.target.device();
    const Convert convert = convertFromText(c.parser.value(QStringLiteral("convert")));
    const bool recursive = c.parser.isSet(QStringLiteral("recursive"));
    const bool force = c.parser.isSet(QStringLiteral("force"));
    device.setVerifyUploads(!c.parser.isSet(QStringLiteral("no-verify")));

    const QStringList locals = c.args.mid(0, c.args.size() - 1);
    const QString remote = remotePath(c.args.last());
    // The plan, the checks and every file from one mount.
    RomfsDevice::ActionScope scope(device);
    UploadPlanner planner(device, convert, force);
    for (const QString &local : locals) {
        const QFileInfo info(local);
        if (!info.exists())
            return failWith(Cli::tr("Path does not exist: %1").arg(local));
        if (info.isDir() && !recursive)
            return failWith(Cli::tr("%1 is a folder (-r uploads folders)").arg(local));
    }
    std::optional<RomfsEntry> target;
    QString error;
    if (!lookupEntry(device, remote, &target, &error))
        return failWith(error);
    const bool intoFolder = target && target->isDirectory;
    if (!intoFolder && locals.size() > 1)
        return failWith(Cli::tr("%1 is not a folder on the cartridge").arg(escapedVolumeName(remote)));
    for (const QString &local : locals) {
        const QFileInfo info(QDir::cleanPath(QFileInfo(local).absoluteFilePath()));
        const QString destination = intoFolder ? remoteChild(remote, info.fileName()) : remote;
        if (!planner.add(info, destination, &error))
            return failWith(error);
    }

    QList<PlannedUpload> plan;
    for (const UploadItem &item : std::as_const(planner.items)) {
        if (!item.exists)
            plan.append({item.local, item.remote, item.size, item.folder, item.replace});
    }
    if (!device.checkUploadPlan(plan, &error))
        return failWith(error);

    quint64 totalBytes = 0;
    qsizetype files = 0;
    for (const UploadItem &item : std::as_const(planner.items)) {
        totalBytes += item.size;
        files += item.folder ? 0 : 1;
    }
    c.progress.startBatch(totalBytes);
    QObject::connect(&device, &RomfsDevice::operationProgress, &device,
                     [&c](const QString &, quint64 processed, quint64) { c.progress.update(processed); });
    // A file counts once the device says it is committed, even when a signal came meanwhile: a
    // change past its point of no return is finished, not undone.
    QStringList landed;
    qsizetype filesLanded = 0;
    const auto stop = [&](const QString &error) {
        if (planner.items.size() == 1)
            return failWith(error);
        return stopBatch(error, Cli::tr("The upload stopped after %1 of %2 files; on the cartridge now:").arg(filesLanded).arg(files),
                         landed);
    };
    for (const UploadItem &item : std::as_const(planner.items)) {
        if (Interrupt::requested())
            return stop(Cli::tr("Upload canceled"));
        QString error;
        if (item.folder) {
            if (item.exists)
                continue;
            if (!device.makeDirectory(item.remote, &error))
                return stop(error);
            landed.append(escapedVolumeName(item.remote) + QLatin1Char('/'));
            continue;
        }
        c.progress.startFile(QFileInfo(item.local).fileName(), item.size);
        const bool ok = item.replace ? device.replaceFile(item.local, item.remote, item.convert, -1, &error)
                                     : device.uploadFile(item.local, item.remote, item.convert, -1, &error);
        c.progress.finishFile();
        if (!ok)
            return stop(error);
        landed.append(escapedVolumeName(item.remote));
        ++filesLanded;
    }
    return ExitOk;
}

// ---- get ----

namespace {

QString unsafeNameText(const QString &path)
{
    return Cli::tr("Skipped %1: its name cannot be a local file name (give one in full with get)")
        .arg(escapedVolumeName(path));
}

struct DownloadItem {
    QString remote;
    QString local;
    bool folder = false;
    quint64 size = 0;
};

class DownloadPlanner
{
public:
    DownloadPlanner(RomfsDevice &device, bool force) : m_device(device), m_force(force) {}

    QList<DownloadItem> items;
    QStringList skipped;  // entries left behind for their names

    bool add(const RomfsEntry &entry, const QString &local, int depth, QString *error)
    {
        if (m_targets.contains(local)) {
            *error = Cli::tr("Two entries on the cartridge would be written to %1").arg(local);
            return false;
        }
        m_targets.insert(local);
        const QFileInfo target(local);
        if (entry.isDirectory) {
            if (depth > MaxRemoteDirectoryDepth) {
                *error = Cli::tr("Folders on the cartridge are nested too deeply: %1").arg(escapedVolumeName(entry.path));
                return false;
            }
            // A link in the way could lead the download out of the folder it was given.
            if ((depth > 0 && target.isSymLink()) || (target.exists() && !target.isDir())) {
                *error = Cli::tr("Cannot create directory %1").arg(local);
                return false;
            }
            items.append({entry.path, local, true, 0});
            QList<RomfsEntry> children = m_device.list(entry.path, error);
            if (!error->isEmpty())
                return false;
            std::sort(children.begin(), children.end(), [](const RomfsEntry &a, const RomfsEntry &b) { return a.name < b.name; });
            for (const RomfsEntry &child : std::as_const(children)) {
                // One bad name costs its own entry only; the rest of the tree still comes.
                if (!isSafeLocalName(child.name)) {
                    Output::error(unsafeNameText(child.path));
                    skipped.append(child.path);
                    continue;
                }
                if (!add(child, QDir(local).filePath(child.name), depth + 1, error))
                    return false;
            }
            return true;
        }
        if (target.exists() || target.isSymLink()) {
            if (!m_force) {
                *error = Cli::tr("%1 exists already (--force replaces it)").arg(local);
                return false;
            }
            // The new file is written beside the old one and renamed over it: that needs a plain
            // writable file (not a folder, not a link) in a writable folder.
            if (target.isSymLink() || !target.isFile() || !target.isWritable()
                || !QFileInfo(target.absolutePath()).isWritable()) {
                *error = Cli::tr("Cannot remove existing file %1").arg(local);
                return false;
            }
        }
        items.append({entry.path, local, false, entry.size});
        return true;
    }

private:
    RomfsDevice &m_device;
    bool m_force;
    QSet<QString> m_targets;
};

} // namespace

int runGet(CommandContext &c)
{
    RomfsDevice &device = c.target.device();
    const bool recursive = c.parser.isSet(QStringLiteral("recursive"));
    const bool force = c.parser.isSet(QStringLiteral("force"));
    const QStringList remotes = c.args.mid(0, c.args.size() - 1);
    const QString local = c.args.last();
    const QFileInfo localInfo(local);
    const bool intoFolder = localInfo.isDir();
    if (!intoFolder && remotes.size() > 1)
        return failWith(Cli::tr("%1 is not a folder").arg(local));
    // As cp: the new file (or the top folder of a tree) goes into a folder that is there.
    if (!intoFolder && !QFileInfo(localInfo.absolutePath()).isDir())
        return failWith(Cli::tr("Cannot create %1: the folder %2 does not exist").arg(local, localInfo.absolutePath()));

    // The plan and every file from one mount.
    RomfsDevice::ActionScope scope(device);
    DownloadPlanner planner(device, force);
    for (const QString &text : remotes) {
        const QString path = remotePath(text);
        QString error;
        const std::optional<RomfsEntry> entry = argumentEntry(device, text, &error);
        if (!entry)
            return failWith(error);
        if (entry->isDirectory && !recursive)
            return failWith(Cli::tr("%1 is a folder (-r downloads folders)").arg(escapedVolumeName(path)));
        QString target = local;
        if (intoFolder) {
            // The root has no name of its own: its entries go straight into LOCAL.
            const QString name = path == QLatin1String("/") ? QString() : entry->name;
            if (!name.isEmpty() && !isSafeLocalName(name))
                return failWith(Cli::tr("%1 cannot be a local file name; give one in full").arg(escapedVolumeName(path)));
            target = name.isEmpty() ? QDir(local).absolutePath() : QDir(local).filePath(name);
        }
        if (!planner.add(*entry, QDir::cleanPath(QFileInfo(target).absoluteFilePath()), 0, &error))
            return failWith(error);
    }

    quint64 totalBytes = 0;
    qsizetype files = 0;
    for (const DownloadItem &item : std::as_const(planner.items)) {
        totalBytes += item.size;
        files += item.folder ? 0 : 1;
    }
    c.progress.startBatch(totalBytes);
    QObject::connect(&device, &RomfsDevice::operationProgress, &device,
                     [&c](const QString &, quint64 processed, quint64) { c.progress.update(processed); });
    // Every file here is whole: a download is moved into place only once it is complete.
    QStringList downloaded;
    qsizetype notCopied = 0;
    const auto stop = [&](const QString &error) {
        if (files <= 1)
            return failWith(error);
        return stopBatch(error, Cli::tr("The download stopped after %1 of %2 files; these are complete:").arg(downloaded.size()).arg(files),
                         downloaded);
    };
    for (const DownloadItem &item : std::as_const(planner.items)) {
        if (Interrupt::requested())
            return stop(Cli::tr("Download canceled"));
        if (item.folder) {
            // Folders come before what they hold, and the first one's parent is there (checked
            // above), so one level at a time makes the tree and nothing above it.
            if (!QFileInfo(item.local).isDir() && !QDir().mkdir(item.local))
                return stop(Cli::tr("Cannot create directory %1").arg(item.local));
            continue;
        }
        c.progress.startFile(remoteName(item.remote), item.size);
        QString error;
        const bool ok = device.downloadFile(item.remote, item.local, &error);
        c.progress.finishFile();
        if (!ok) {
            // On a damaged volume one file's sectors may be lost while the others read well, and
            // those still come. A Cancel or a lost link ends the batch.
            if (files <= 1 || Interrupt::requested() || device.linkLost())
                return stop(error);
            Output::error(Cli::tr("Skipped %1: %2").arg(escapedVolumeName(item.remote), error));
            ++notCopied;
            continue;
        }
        downloaded.append(item.local);
    }
    int status = ExitOk;
    if (notCopied > 0)
        status = failWith(Cli::tr("%1 of %2 files could not be copied and were skipped").arg(notCopied).arg(files));
    if (!planner.skipped.isEmpty())
        status = failWith(Cli::tr("Entries skipped for their names: %1").arg(planner.skipped.size()));
    return status;
}
