// The file operations on the volume: listings and its figures, the check of an upload batch,
// and the changes to entries (folders made and removed, deletes, renames and moves).
#include "romfsdevice.h"
#include "romfsdevice_private.h"

#include "humansize.h"
#include "remotepath.h"
#include "volumename.h"

#include "romfs.h"

#include <QSet>

#include <algorithm>

namespace {

// Builds a RomfsEntry from one raw listing record. The name field need not end in a zero, so its
// length is capped at the field's size. The low three bits of attr give the mode and the rest give
// the type, so attr 0x0B yields mode 3 and type 1.
RomfsEntry toEntry(const romfs_list_entry &listed, const QString &directory)
{
    RomfsEntry entry;
    const auto *name = reinterpret_cast<const char *>(listed.name);
    entry.name = volumeNameFromBytes(QByteArrayView(name, qstrnlen(name, sizeof(listed.name))));
    entry.path = remoteChild(directory, entry.name);
    entry.mode = listed.attr & 0x07;
    entry.type = listed.attr >> 3;
    entry.isDirectory = entry.type == DirectoryType;
    entry.size = listed.size;
    entry.start = listed.start;
    return entry;
}

// Takes one snapshot of the engine's usage figures. The braced list fills VolumeUsage in
// declaration order, so these six values must stay in the same order as its fields.
VolumeUsage mountedUsage()
{
    romfs_usage usage{};
    romfs_get_usage(&usage);
    return {usage.data_bytes, usage.free_bytes, int(usage.entries_total), int(usage.entries_free),
            int(usage.folders_total), int(usage.folders_free)};
}

} // namespace

// Returns 0 both when the volume is full and when the operation failed; only the error text tells
// the two apart.
quint64 RomfsDevice::freeSpace(QString *error)
{
    return call([&] {
        quint64 freeBytes = 0;
        const bool ok = runRomfsOperation(
            [&](QString *err) {
                if (!requireVolume(err))
                    return false;
                freeBytes = romfs_free();
                return true;
            },
            error);
        return ok ? freeBytes : 0;
    });
}

// On failure the list is cleared, so the caller never sees a partial listing next to an error.
QList<RomfsEntry> RomfsDevice::list(const QString &path, QString *error)
{
    QList<RomfsEntry> result;
    if (!listWithUsage(path, &result, nullptr, error))
        result.clear();
    return result;
}

// Either output may be null. Usage is read only after a successful listing, inside the same frame,
// so both describe the same moment.
bool RomfsDevice::listWithUsage(const QString &path, QList<RomfsEntry> *entries, VolumeUsage *usage, QString *error)
{
    return call([&] {
        const bool ok = runRomfsOperation(
            [&](QString *err) {
                if (!requireVolume(err))
                    return false;
                // A string of our own, so that text the caller left in theirs is not taken for a failure.
                QString listError;
                const QList<RomfsEntry> listed = readDirectory(path, &listError);
                // This runs before the error check, so on failure the caller's list receives what
                // readDirectory returned, which is empty on each of its error paths.
                if (entries)
                    *entries = listed;
                if (!listError.isEmpty()) {
                    *err = listError;
                    return false;
                }
                if (usage)
                    *usage = mountedUsage();
                return true;
            },
            error);
        // When the frame failed without writing any text, the caller still gets a reason, taken
        // from lastError().
        if (!ok && error && error->isEmpty())
            *error = lastError();
        return ok;
    });
}

bool RomfsDevice::volumeUsage(VolumeUsage *usage, QString *error)
{
    return call([&] {
        return runRomfsOperation(
            [&](QString *err) {
                if (!requireVolume(err))
                    return false;
                *usage = mountedUsage();
                return true;
            },
            error);
    });
}

// The same check with nothing removed first.
bool RomfsDevice::checkUploadPlan(const QList<PlannedUpload> &plan, QString *error)
{
    return checkUploadPlan(plan, {}, error);
}

// Replays the batch against counters without touching the volume. The removals are counted first,
// then each upload adds its missing folders and its file. The peak of each counter is then
// compared with the volume's free figures.
bool RomfsDevice::checkUploadPlan(const QList<PlannedUpload> &plan, const QStringList &removals, QString *error)
{
    return call([&] {
        return runRomfsOperation(
            [&](QString *err) {
                if (!requireVolume(err))
                    return false;
                // Rounds a size up to whole chunks: 0 stays 0, 1 byte takes one ChunkSize, and
                // ChunkSize + 1 bytes take two.
                const auto sectorBytes = [](quint64 size) { return qint64((size + ChunkSize - 1) / ChunkSize * ChunkSize); };
                // What the batch holds beyond what the volume holds now, step by step (below zero
                // once the removals have freed more than it took), and the most at any moment.
                qint64 entries = 0;
                qint64 folders = 0;
                qint64 bytes = 0;
                qint64 entriesNeeded = 0;
                qint64 foldersNeeded = 0;
                qint64 bytesNeeded = 0;
                // The peaks start at 0, so a batch that only frees space never needs a negative
                // amount.
                const auto step = [&](qint64 entryCount, qint64 folderCount, qint64 byteCount) {
                    entries += entryCount;
                    folders += folderCount;
                    bytes += byteCount;
                    entriesNeeded = std::max(entriesNeeded, entries);
                    foldersNeeded = std::max(foldersNeeded, folders);
                    bytesNeeded = std::max(bytesNeeded, bytes);
                };

                QList<QByteArray> removed;
                for (const QString &path : removals) {
                    // Folders are walked into, and each path is collected once even when the
                    // removals overlap.
                    if (!collectRemovals(path, &removed, err))
                        return false;
                }
                for (const QByteArray &path : std::as_const(removed)) {
                    romfs_list_entry entry{};
                    // The status is not checked because collectRemovals has just found this path.
                    romfs_get_entry_path(path.constData(), &entry);  // collectRemovals found it
                    const bool folder = (entry.attr >> 3) == DirectoryType;
                    // A removed folder frees one entry and one folder slot; a removed file frees
                    // one entry and its size rounded up to whole chunks.
                    step(-1, folder ? -1 : 0, folder ? 0 : -sectorBytes(entry.size));
                }
                const QSet<QByteArray> gone(removed.cbegin(), removed.cend());

                // Keeps a missing folder shared by several uploads from being counted more than
                // once.
                QSet<QString> newFolders;
                for (const PlannedUpload &item : plan) {
                    const QStringList names = item.remotePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
                    QString folder;
                    for (qsizetype i = 0; i < names.size(); ++i) {
                        // Every component, the file name included, is measured in the volume's
                        // byte encoding against ROMFS_NAME_MAX.
                        const qsizetype length = volumeNameToBytes(names[i]).size();
                        if (length > qsizetype(ROMFS_NAME_MAX)) {
                            setError(tr("The name is too long for the cartridge (%1 bytes, at most %2): %3")
                                         .arg(length).arg(ROMFS_NAME_MAX).arg(item.localPath),
                                     err);
                            return false;
                        }
                        // The last component of a file upload is the file itself and is not a
                        // folder; for a folder upload every component is a folder.
                        if (i == names.size() - 1 && !item.isFolder)
                            break;
                        folder = remoteChild(folder, names[i]);
                        const QByteArray folderBytes = volumeNameToBytes(folder);
                        romfs_dir existing{};
                        // A folder counts as new when it is not yet counted and it is either being
                        // removed by this batch or cannot be opened now. For "a/b/f" where only
                        // "a" exists, only "b" adds one entry and one folder.
                        if (!newFolders.contains(folder)
                            && (gone.contains(folderBytes)
                                || romfs_dir_open_path(folderBytes.constData(), &existing) != ROMFS_NOERR)) {
                            newFolders.insert(folder);
                            step(1, 1, 0);
                        }
                    }
                    if (item.isFolder)
                        continue;
                    // The new file is whole before the old one goes, so both count until then.
                    step(1, 0, sectorBytes(item.size));
                    const QByteArray pathBytes = toPathBytes(item.remotePath);
                    romfs_list_entry old{};
                    // The old file is freed only after the new one is counted, and only when the
                    // removals have not already counted it and it is a file. For example,
                    // replacing a 3-chunk file with a 2-chunk one peaks at +2 chunks and then ends
                    // at -1.
                    if (item.replaces && !gone.contains(pathBytes)
                        && romfs_get_entry_path(pathBytes.constData(), &old) == ROMFS_NOERR
                        && (old.attr >> 3) > DirectoryType)
                        step(-1, 0, -sectorBytes(old.size));
                }
                // The peaks are measured against the figures as they stand before the batch.
                const VolumeUsage usage = mountedUsage();
                // English has no catalogue, so its singular is chosen here; the catalogues' numerus
                // forms of the %n texts cover the other counts.
                if (entriesNeeded > usage.entriesFree) {
                    setError((usage.entriesFree == 1
                                  ? tr("The cartridge has 1 free entry; this upload needs %1.")
                                  : tr("The cartridge has %n free entries; this upload needs %1.", nullptr,
                                       usage.entriesFree))
                                 .arg(entriesNeeded),
                             err);
                    return false;
                }
                if (foldersNeeded > usage.foldersFree) {
                    // This reports the shortfall and not the total. With 2 folder slots free and 5
                    // needed, the message says 3 more.
                    setError((usage.foldersTotal == 1
                                  ? tr("The cartridge holds at most 1 folder; this upload needs %1 more than are free.")
                                  : tr("The cartridge holds at most %n folders; this upload needs %1 more than are "
                                       "free.",
                                       nullptr, usage.foldersTotal))
                                 .arg(foldersNeeded - usage.foldersFree),
                             err);
                    return false;
                }
                // bytesNeeded never drops below zero, so the cast keeps its value.
                if (quint64(bytesNeeded) > usage.freeBytes) {
                    setError(tr("Not enough free space: this upload needs %1, %2 are free.")
                                 .arg(humanSize(quint64(bytesNeeded)), humanSize(usage.freeBytes)),
                             err);
                    return false;
                }
                return true;
            },
            error);
    });
}

// An empty path and "/" open the root. A path with a zero byte in it is treated as missing.
QList<RomfsEntry> RomfsDevice::readDirectory(const QString &path, QString *error)
{
    QList<RomfsEntry> entries;
    romfs_dir dir{};
    uint32_t status = ROMFS_NOERR;
    const QByteArray bytes = toPathBytes(path);
    // The engine's first listing call restarts the cursor. Each later call moves it on to the next
    // entry.
    if (path.isEmpty() || path == QLatin1String("/"))
        status = romfs_dir_root(&dir);
    else if (hasEmbeddedZero(bytes))
        status = ROMFS_ERR_NO_ENTRY;
    else
        status = romfs_dir_open_path(bytes.constData(), &dir);
    if (status != ROMFS_NOERR) {
        setError(tr("Cannot open %1: %2").arg(escapedVolumeName(path), engineText(status)), error);
        return entries;
    }

    romfs_file cursor{};
    status = romfs_list_dir(&cursor, true, &dir, true);
    if (status == ROMFS_ERR_NO_FREE_ENTRIES)  // the listing's "no further entry"
        return entries;
    if (status != ROMFS_NOERR) {
        setError(tr("List failed: %1").arg(engineText(status)), error);
        return entries;
    }
    do {
        entries.append(toEntry(cursor.entry, path));
    } while (romfs_list_dir(&cursor, false, &dir, true) == ROMFS_NOERR);
    return entries;
}

// Runs one engine call as a single change on a volume that passed the damage check.
bool RomfsDevice::runPathOperation(const QString &messageTemplate,
                                   const std::function<uint32_t()> &engineCall, QString *error)
{
    return runRomfsOperation(
        [&](QString *err) {
            if (!requireWritableVolume(err))
                return false;
            // Folders made on the way and the change itself are one table write, or none.
            romfs_begin_change();
            uint32_t status = engineCall();
            // The change is kept only if the call succeeded. An error from the call wins over the
            // commit's status, so a failed call shows its own reason and a failed commit shows the
            // commit's.
            const uint32_t committed = romfs_end_change(status == ROMFS_NOERR);
            if (status == ROMFS_NOERR)
                status = committed;
            if (status == ROMFS_NOERR)
                return true;
            // The template's %1 receives the engine's text for the status.
            setError(messageTemplate.arg(engineText(status)), err);
            return false;
        },
        error);
}

bool RomfsDevice::makeDirectory(const QString &path, QString *error)
{
    return call([&] {
        const QByteArray bytes = toPathBytes(path);
        return runPathOperation(tr("mkdir failed: %1"), [&]() -> uint32_t {
            if (hasEmbeddedZero(bytes))
                return ROMFS_ERR_NO_ENTRY;
            romfs_dir made{};
            return romfs_mkdir_path(bytes.constData(), true, &made);
        }, error);
    });
}

bool RomfsDevice::removeDirectory(const QString &path, QString *error)
{
    return call([&] {
        const QByteArray bytes = toPathBytes(path);
        return runPathOperation(tr("rmdir failed: %1"), [&]() -> uint32_t {
            if (hasEmbeddedZero(bytes))
                return ROMFS_ERR_NO_ENTRY;
            return romfs_rmdir_path(bytes.constData());
        }, error);
    });
}

bool RomfsDevice::removeEntry(const QString &path, QString *error)
{
    return call([&] {
        const QByteArray bytes = toPathBytes(path);
        // A file is deleted here; removeEntries chooses between this call and rmdir for each
        // entry.
        return runPathOperation(tr("Delete failed: %1"), [&]() -> uint32_t {
            if (hasEmbeddedZero(bytes))
                return ROMFS_ERR_NO_ENTRY;
            return romfs_delete_path(bytes.constData());
        }, error);
    });
}

bool RomfsDevice::renameEntry(const QString &sourcePath, const QString &destinationPath,
                              bool createParents, QString *error)
{
    return call([&] {
        const QByteArray from = toPathBytes(sourcePath);
        const QByteArray to = toPathBytes(destinationPath);
        return runPathOperation(tr("rename failed: %1"), [&]() -> uint32_t {
            if (hasEmbeddedZero(from) || hasEmbeddedZero(to))
                return ROMFS_ERR_NO_ENTRY;
            // Parent folders made because of createParents fall inside the same change, so a
            // failed rename leaves none behind.
            return romfs_rename_path(from.constData(), to.constData(), createParents);
        }, error);
    });
}

// Every path is resolved before anything changes, so a missing path stops the call with nothing
// deleted. Entries are then deleted children first, with progress reported for each one.
bool RomfsDevice::removeEntries(const QStringList &paths, QString *error)
{
    return call([&] {
        return runRomfsOperation(
            [&](QString *err) {
                if (!requireWritableVolume(err))
                    return false;
                QList<QByteArray> order;
                for (const QString &path : paths) {
                    if (!collectRemovals(path, &order, err))
                        return false;
                }
                // Every removal is one table write at the end, so a failure or Cancel half way
                // leaves the volume as it was.
                romfs_begin_change();
                beginProgress();
                for (qsizetype i = 0; i < order.size(); ++i) {
                    const QByteArray &bytes = order[i];
                    const QString path = escapedVolumeName(volumeNameFromBytes(bytes));
                    reportProgress(tr("Deleting %1").arg(path), quint64(i + 1), quint64(order.size()));
                    romfs_list_entry entry{};
                    // The entry is read again to choose between rmdir and delete by its type.
                    uint32_t status = romfs_get_entry_path(bytes.constData(), &entry);
                    if (status == ROMFS_NOERR)
                        status = (entry.attr >> 3) == DirectoryType ? romfs_rmdir_path(bytes.constData())
                                                                    : romfs_delete_path(bytes.constData());
                    if (status != ROMFS_NOERR) {
                        romfs_end_change(false);
                        setError(tr("Delete failed for %1: %2").arg(path, engineText(status)), err);
                        return false;
                    }
                    // Cancel is checked after each entry's delete. The deletes so far are dropped
                    // with the change, so none of them reach the tables.
                    if (m_cancelRequested) {
                        romfs_end_change(false);
                        setError(tr("Delete canceled"), err);
                        return false;
                    }
                }
                // tableWriteHook refuses the write when a Cancel came first, so a failed commit
                // with m_cancelRequested set is reported as canceled rather than as an engine
                // error.
                const uint32_t committed = romfs_end_change(true);
                if (committed == ROMFS_NOERR)
                    return true;
                setError(m_cancelRequested ? tr("Delete canceled") : tr("Delete failed: %1").arg(engineText(committed)),
                         err);
                return false;
            },
            error);
    });
}

// Appends PATH to ORDER after everything inside it, each entry once.
bool RomfsDevice::collectRemovals(const QString &path, QList<QByteArray> *order, QString *error)
{
    const QByteArray bytes = toPathBytes(path);
    // A path that was given twice, or that lies inside a folder already collected, is skipped.
    if (order->contains(bytes))
        return true;
    romfs_list_entry entry{};
    const uint32_t status = hasEmbeddedZero(bytes) ? uint32_t(ROMFS_ERR_NO_ENTRY)
                                                   : romfs_get_entry_path(bytes.constData(), &entry);
    if (status != ROMFS_NOERR) {
        setError(tr("Delete failed for %1: %2").arg(escapedVolumeName(path), engineText(status)), error);
        return false;
    }
    // The root is not walked into; only its own path is appended.
    if ((entry.attr >> 3) == DirectoryType && bytes != "/") {
        QString listError;
        const QList<RomfsEntry> children = readDirectory(volumeNameFromBytes(bytes), &listError);
        if (!listError.isEmpty()) {
            setError(listError, error);
            return false;
        }
        for (const RomfsEntry &child : children) {
            // Child paths come from readDirectory, so each child is itself walked into before it
            // is appended.
            if (!collectRemovals(child.path, order, error))
                return false;
        }
    }
    // A path is appended after its contents. For folder a holding file a/x, the order is a/x and
    // then a, so every folder is empty by the time it is removed.
    order->append(bytes);
    return true;
}
