// The mount's operations on names: attributes, listings, the volume's figures, folders,
// removals, renames and remembered times.

#include "cartridgefs.h"

#include "remotepath.h"
#include "renamereplacing.h"
#include "volumename.h"

#include "romfs.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// PATH is BASE or inside it.
bool within(const QString &path, const QString &base)
{
    // The slash added to BASE keeps sibling names apart: within("/a/b", "/a") is true,
    // within("/ab", "/a") is false.
    return path == base || path.startsWith(base + QLatin1Char('/'));
}

// The firmware area and the two tables: live entries of the root, read-only to the mount.
bool isReserved(const RomfsEntry &entry)
{
    // Any non-folder whose type is below 3 counts as reserved: getattr shows it as 0444, and
    // unlink and rename refuse it with EPERM.
    return !entry.isDirectory && entry.type < 3;
}

} // namespace

// Every entry is reported as owned by the user who started the mount, and m_started is the time
// shown for any path with no remembered time.
CartridgeFs::CartridgeFs(RomfsDevice &device)
    : m_device(device), m_cache(device), m_uid(getuid()), m_gid(getgid())
{
    clock_gettime(CLOCK_REALTIME, &m_started);
}

CartridgeFs::~CartridgeFs() = default;

void CartridgeFs::report(const QString &path, const QString &error) const
{
    std::fprintf(stderr, "flashkeep-mount: %s: %s\n", qPrintable(escapedVolumeName(path)), qPrintable(error));
}

// Passes on the parent's lookup error, or gives -ENOTDIR when the parent is a file, as for
// "/a.txt/b" when a.txt is a file.
int CartridgeFs::lookupParent(const QString &path, RomfsEntry *parent)
{
    if (const int r = lookup(remoteParent(path), parent))
        return r;
    return parent->isDirectory ? 0 : -ENOTDIR;
}

// The root has no parent listing, so it is made up here as a folder. Any other path looks up its
// parent first, which recurses up to the root, and then scans the parent's cached listing for an
// exact name match.
int CartridgeFs::lookup(const QString &path, RomfsEntry *entry)
{
    if (path == QLatin1String("/")) {
        *entry = RomfsEntry{};
        entry->path = path;
        entry->isDirectory = true;
        entry->type = 3;
        return 0;
    }
    RomfsEntry parent;
    if (const int r = lookupParent(path, &parent))
        return r;
    QList<RomfsEntry> entries;
    if (const int r = m_cache.entries(parent.path, &entries))
        return r;
    const QString name = remoteName(path);
    for (const RomfsEntry &child : std::as_const(entries)) {
        if (child.name == name) {
            *entry = child;
            return 0;
        }
    }
    return -ENOENT;
}

// A file marked removed is hidden, so an unlinked file that is still open looks absent to every
// caller.
std::shared_ptr<CartridgeFs::OpenFile> CartridgeFs::openFile(const QString &path) const
{
    const std::shared_ptr<OpenFile> file = m_files.value(path);
    return file && !file->removed ? file : nullptr;
}

// st_blocks counts 512-byte units whatever st_blksize is; a size of 1000 gives (1000+511)/512 = 2.
// All three times are one value, m_started unless one was remembered.
void CartridgeFs::fillStat(const QString &path, bool directory, quint64 size, bool readOnly, struct stat *st) const
{
    *st = {};
    st->st_mode = directory ? (S_IFDIR | 0755) : (S_IFREG | (readOnly ? 0444 : 0644));
    st->st_nlink = directory ? 2 : 1;
    st->st_uid = m_uid;
    st->st_gid = m_gid;
    st->st_size = off_t(size);
    st->st_blksize = ROMFS_SECTOR_SIZE;
    st->st_blocks = blkcnt_t((size + 511) / 512);
    const struct timespec time = m_times.value(path, m_started);
    st->st_atim = time;
    st->st_mtim = time;
    st->st_ctim = time;
}

int CartridgeFs::getattr(const QString &path, struct stat *st)
{
    // An open file answers first: its buffer size once complete, otherwise the size it has on the
    // volume. That way a file being written shows up before the volume holds it, always as
    // writable.
    if (const auto file = openFile(path)) {
        fillStat(path, false, file->complete ? file->buffer->size() : file->volumeSize, false, st);
        return 0;
    }
    RomfsEntry entry;
    if (const int r = lookup(path, &entry))
        return r;
    fillStat(path, entry.isDirectory, entry.size, isReserved(entry), st);
    return 0;
}

int CartridgeFs::exists(const QString &path)
{
    struct stat st;
    return getattr(path, &st);
}

int CartridgeFs::readdir(const QString &path, QList<QByteArray> *names, QList<struct stat> *stats)
{
    RomfsEntry folder;
    if (const int r = lookup(path, &folder))
        return r;
    if (!folder.isDirectory)
        return -ENOTDIR;
    QList<RomfsEntry> entries;
    if (const int r = m_cache.entries(path, &entries))
        return r;
    QSet<QString> listed;
    struct stat st;
    for (const RomfsEntry &entry : std::as_const(entries)) {
        listed.insert(entry.name);
        // Going through getattr lets an open file's size override the listing; if it fails, the
        // listing's own figures are used.
        if (getattr(entry.path, &st) != 0)
            fillStat(entry.path, entry.isDirectory, entry.size, isReserved(entry), &st);
        names->append(volumeNameToBytes(entry.name));
        stats->append(st);
    }
    // Files being written that the volume does not hold yet.
    for (const std::shared_ptr<OpenFile> &file : std::as_const(m_files)) {
        // Skips removed files, files in other folders and names the volume listed already, so each
        // name appears once.
        if (file->removed || remoteParent(file->path) != path || listed.contains(remoteName(file->path)))
            continue;
        getattr(file->path, &st);
        names->append(volumeNameToBytes(remoteName(file->path)));
        stats->append(st);
    }
    return 0;
}

int CartridgeFs::statfs(struct statvfs *st)
{
    VolumeUsage usage;
    if (const int r = m_cache.usage(&usage))
        return r;
    *st = {};
    st->f_bsize = ROMFS_SECTOR_SIZE;
    st->f_frsize = ROMFS_SECTOR_SIZE;
    // Integer division drops any partial sector, and all free space is reported as available to
    // unprivileged users.
    st->f_blocks = usage.totalBytes / ROMFS_SECTOR_SIZE;
    st->f_bfree = usage.freeBytes / ROMFS_SECTOR_SIZE;
    st->f_bavail = st->f_bfree;
    st->f_files = fsfilcnt_t(usage.entriesTotal);
    st->f_ffree = fsfilcnt_t(usage.entriesFree);
    st->f_favail = st->f_ffree;
    st->f_namemax = ROMFS_NAME_MAX;
    return 0;
}

int CartridgeFs::nameCheck(const QString &path) const
{
    // The limit counts the name's encoded bytes on the volume, not its characters.
    return volumeNameToBytes(remoteName(path)).size() > qsizetype(ROMFS_NAME_MAX) ? -ENAMETOOLONG : 0;
}

bool CartridgeFs::volumeDamaged()
{
    bool damaged = false;
    QString error;
    m_device.runRomfsOperation(
        [&](QString *) {
            // An unformatted volume never counts as damaged. If the operation cannot run, damaged
            // stays false.
            damaged = romfs_is_formatted() && romfs_check(nullptr, nullptr) != 0;
            return true;
        },
        &error);
    return damaged;
}

// The order decides the error: a lost link gives -EIO, then a damaged volume gives -EROFS,
// otherwise the negated FALLBACK is returned.
int CartridgeFs::changeFailure(int fallback)
{
    if (m_device.linkLost())
        return -EIO;
    if (volumeDamaged())
        return -EROFS;
    return -fallback;
}

int CartridgeFs::mkdir(const QString &path)
{
    if (const int r = nameCheck(path))
        return r;
    RomfsEntry entry;
    int r = lookup(path, &entry);
    // The name may be taken by a volume entry or by a pending open file. Lookup errors other than
    // -ENOENT pass through unchanged.
    if (r == 0 || openFile(path))
        return -EEXIST;
    if (r != -ENOENT)
        return r;
    if ((r = lookupParent(path, &entry)))
        return r;
    VolumeUsage usage;
    if ((r = m_cache.usage(&usage)))
        return r;
    // The folder limit is checked first, so -EMLINK is returned when no folders are left even if
    // entries remain.
    if (usage.foldersFree <= 0)
        return -EMLINK;
    if (usage.entriesFree <= 0)
        return -ENOSPC;
    QString error;
    if (!m_device.makeDirectory(path, &error)) {
        report(path, error);
        // changed() runs on the failure path too, before changeFailure inspects the link and the
        // volume.
        changed();
        return changeFailure(EIO);
    }
    changed();
    // Drops any time remembered for an earlier entry of the same name.
    forgetTimes(path);
    return 0;
}

int CartridgeFs::rmdir(const QString &path)
{
    RomfsEntry entry;
    if (const int r = lookup(path, &entry))
        return r;
    if (!entry.isDirectory)
        return -ENOTDIR;
    if (path == QLatin1String("/"))
        return -EBUSY;
    QList<QByteArray> names;
    QList<struct stat> stats;
    // Emptiness is judged through readdir, so files still pending in the folder count as contents
    // and give -ENOTEMPTY.
    if (const int r = readdir(path, &names, &stats))
        return r;
    if (!names.isEmpty())
        return -ENOTEMPTY;
    QString error;
    const bool removed = m_device.removeDirectory(path, &error);
    changed();
    if (!removed) {
        report(path, error);
        return changeFailure(EIO);
    }
    forgetTimes(path);
    return 0;
}

int CartridgeFs::unlink(const QString &path)
{
    const std::shared_ptr<OpenFile> open = openFile(path);
    // No device call is made here: marking the file removed hides it from getattr, readdir and
    // openFile.
    if (open && !open->onVolume) {
        // Written through the mount, still open and not uploaded: it never reaches the volume.
        open->removed = true;
        forgetTimes(path);
        return 0;
    }
    RomfsEntry entry;
    if (const int r = lookup(path, &entry))
        return r;
    if (entry.isDirectory)
        return -EISDIR;
    if (isReserved(entry))
        return -EPERM;
    QString error;
    const bool removed = m_device.removeEntry(path, &error);
    changed();
    if (!removed) {
        report(path, error);
        return changeFailure(EIO);
    }
    // A handle still open on the removed volume file is marked, so later lookups through openFile
    // skip it.
    if (open)
        open->removed = true;
    forgetTimes(path);
    return 0;
}

int CartridgeFs::rename(const QString &from, const QString &to, unsigned int flags)
{
    if (flags & RENAME_EXCHANGE)
        return -EINVAL;
    if (const int r = nameCheck(to))
        return r;
    if (from == to)
        return 0;
    // Checked after the from == to case, so moving "/a" to "/a/b" gives -EINVAL while "/a" to "/a"
    // succeeds as a no-op.
    if (within(to, from))
        return -EINVAL;
    RomfsEntry source;
    int r = lookup(from, &source);
    const std::shared_ptr<OpenFile> pending = openFile(from);
    // This path is taken only when the volume has no FROM and the open file has not reached it
    // yet.
    if (r == -ENOENT && pending && !pending->onVolume) {
        // Only the mount holds this file so far: it takes its new name before it is uploaded.
        RomfsEntry target;
        const int t = lookup(to, &target);
        if (t == 0 && (flags & RENAME_NOREPLACE))
            return -EEXIST;
        if (t == 0 && target.isDirectory)
            return -EISDIR;
        if (t != 0 && t != -ENOENT)
            return t;
        if (const auto replaced = openFile(to))
            replaced->removed = true;
        m_files.remove(from);
        pending->path = to;
        // If TO already names a volume file, the pending file is marked as on the volume with that
        // file's size, so getattr and unlink then treat it as that entry.
        pending->onVolume = t == 0;
        pending->volumeSize = t == 0 ? target.size : 0;
        m_files.insert(to, pending);
        moveTimes(from, to);
        return 0;
    }
    if (r)
        return r;
    if (isReserved(source))
        return -EPERM;
    RomfsEntry target;
    r = lookup(to, &target);
    if (r != 0 && r != -ENOENT)
        return r;
    const bool replacing = r == 0;
    if (replacing) {
        if (flags & RENAME_NOREPLACE)
            return -EEXIST;
        // The type mismatches follow rename(2): a file over a folder gives -EISDIR, a folder over
        // a file gives -ENOTDIR.
        if (target.isDirectory && !source.isDirectory)
            return -EISDIR;
        if (!target.isDirectory && source.isDirectory)
            return -ENOTDIR;
        if (isReserved(target))
            return -EPERM;
        if (target.isDirectory) {
            QList<QByteArray> names;
            QList<struct stat> stats;
            if ((r = readdir(to, &names, &stats)))
                return r;
            if (!names.isEmpty())
                return -ENOTEMPTY;
        }
    } else {
        RomfsEntry parent;
        if ((r = lookupParent(to, &parent)))
            return r;
    }
    QString error;
    // An existing target goes through renameReplacing, which is given whether it is a folder; a
    // free name goes through a plain renameEntry.
    const bool renamed = replacing ? renameReplacing(m_device, from, to, target.isDirectory, &error)
                                   : m_device.renameEntry(from, to, false, &error);
    changed();
    if (!renamed) {
        report(from, error);
        return changeFailure(EIO);
    }
    // Open files go with their names; one that was replaced is gone.
    QList<std::shared_ptr<OpenFile>> moved;
    // Entries under TO were replaced, so they are marked and dropped. Entries under FROM are set
    // aside and put back after the loop, so re-keying never touches the hash while it is being
    // walked.
    for (auto it = m_files.begin(); it != m_files.end();) {
        if (within(it.key(), to)) {
            it.value()->removed = true;
            it = m_files.erase(it);
        } else if (within(it.key(), from)) {
            moved.append(it.value());
            it = m_files.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::shared_ptr<OpenFile> &file : std::as_const(moved)) {
        // The prefix is rewritten: with FROM "/a" and TO "/b", "/a/x" becomes "/b/x".
        file->path = to + file->path.mid(from.size());
        m_files.insert(file->path, file);
    }
    moveTimes(from, to);
    return 0;
}

int CartridgeFs::utimens(const QString &path, const struct timespec times[2])
{
    if (const int r = exists(path))
        return r;
    // Only the modification time is kept; times[0] is ignored, and UTIME_OMIT leaves any
    // remembered time as it was.
    const struct timespec modified = times[1];
    if (modified.tv_nsec == UTIME_OMIT)
        return 0;
    if (modified.tv_nsec == UTIME_NOW) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        m_times.insert(path, now);
    } else {
        m_times.insert(path, modified);
    }
    return 0;
}

void CartridgeFs::forgetTimes(const QString &path)
{
    m_times.remove(path);
}

// The same prefix rewrite as in rename: times under TO are discarded first, so a replaced target's
// times do not survive.
void CartridgeFs::moveTimes(const QString &from, const QString &to)
{
    QHash<QString, struct timespec> moved;
    for (auto it = m_times.begin(); it != m_times.end();) {
        if (within(it.key(), to)) {
            it = m_times.erase(it);
        } else if (within(it.key(), from)) {
            moved.insert(to + it.key().mid(from.size()), it.value());
            it = m_times.erase(it);
        } else {
            ++it;
        }
    }
    // Inserted only after the loop, so a re-keyed path is never met again while erasing.
    m_times.insert(moved);
}
