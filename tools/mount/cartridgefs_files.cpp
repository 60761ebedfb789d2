// The mount's open files: each is copied into a local buffer as far as it is read, written
// there, and uploaded as one change when it is flushed (closed) after a write.

#include "cartridgefs.h"

#include "remotepath.h"
#include "romfs.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/falloc.h>

namespace {

// A file up to this size is read whole at its first read; of a larger one, a read within the
// first part (a ROM's header, a file's magic) reads only that part. The device reads a file
// from its start, so whatever else is read first is read whole: a second pass from the start
// would cost as much again.
constexpr quint64 WholeFileLimit = 1024 * 1024;
constexpr quint64 FirstPart = 256 * 1024;

quint64 sectorsOf(quint64 size)
{
    return (size + ROMFS_SECTOR_SIZE - 1) / ROMFS_SECTOR_SIZE * ROMFS_SECTOR_SIZE;
}

} // namespace

CartridgeFs::Handle *CartridgeFs::handle(quint64 number)
{
    const auto it = m_handles.find(number);
    return it == m_handles.end() ? nullptr : &it.value();
}

quint64 CartridgeFs::addHandle(const std::shared_ptr<OpenFile> &file, bool writable)
{
    ++file->handles;
    m_files.insert(file->path, file);
    m_handles.insert(++m_lastHandle, Handle{file, writable});
    return m_lastHandle;
}

int CartridgeFs::checkSpace(quint64 size, bool newEntry)
{
    VolumeUsage usage;
    if (const int r = m_cache.usage(&usage))
        return r;
    // A replaced file keeps its sectors until the new one is whole, so the new one needs room
    // of its own; and so does its list entry (the replacement's passing name takes one too).
    if (sectorsOf(size) > usage.freeBytes || usage.entriesFree <= 0)
        return -ENOSPC;
    if (newEntry) {
        int waiting = 0;
        for (const std::shared_ptr<OpenFile> &file : std::as_const(m_files))
            waiting += !file->removed && !file->onVolume ? 1 : 0;
        if (waiting > usage.entriesFree)
            return -ENOSPC;
    }
    return 0;
}

int CartridgeFs::create(const QString &path, quint64 *number)
{
    if (const int r = nameCheck(path))
        return r;
    if (const auto existing = openFile(path)) {
        if (const int r = existing->buffer->resize(0))
            return r;
        existing->complete = true;
        existing->dirty = true;
        *number = addHandle(existing, true);
        return 0;
    }
    RomfsEntry parent;
    if (const int r = lookupParent(path, &parent))
        return r;
    VolumeUsage usage;
    if (const int r = m_cache.usage(&usage))
        return r;
    int waiting = 0;
    for (const std::shared_ptr<OpenFile> &file : std::as_const(m_files))
        waiting += !file->removed && !file->onVolume ? 1 : 0;
    if (usage.entriesFree - waiting <= 0)
        return -ENOSPC;
    if (volumeDamaged())
        return -EROFS;
    auto file = std::make_shared<OpenFile>();
    int error = 0;
    file->buffer = FileBuffer::create(&error);
    if (!file->buffer)
        return -error;
    file->path = path;
    file->complete = true;
    // A new file reaches the volume at its flush even when nothing is written: touch makes one.
    file->dirty = true;
    forgetTimes(path);
    *number = addHandle(file, true);
    return 0;
}

int CartridgeFs::open(const QString &path, int flags, quint64 *number)
{
    const bool writable = (flags & O_ACCMODE) != O_RDONLY;
    std::shared_ptr<OpenFile> file = openFile(path);
    if (!file) {
        RomfsEntry entry;
        if (const int r = lookup(path, &entry))
            return r;
        if (entry.isDirectory)
            return -EISDIR;
        if (writable && entry.type < 3)
            return -EACCES;
        file = std::make_shared<OpenFile>();
        int error = 0;
        file->buffer = FileBuffer::create(&error);
        if (!file->buffer)
            return -error;
        file->path = path;
        file->onVolume = true;
        file->volumeSize = entry.size;
        file->complete = entry.size == 0;
    }
    if (writable) {
        if (file->handles == 0 && volumeDamaged())
            return -EROFS;
        if (flags & O_TRUNC) {
            if (const int r = file->buffer->resize(0))
                return r;
            file->complete = true;
            file->dirty = true;
            forgetTimes(path);
        } else if (const int r = load(*file, file->volumeSize)) {
            return r;
        }
    }
    *number = addHandle(file, writable);
    return 0;
}

int CartridgeFs::load(OpenFile &file, quint64 end)
{
    if (file.complete || end <= file.loaded)
        return 0;
    const bool whole = file.volumeSize <= WholeFileLimit || end > FirstPart;
    const quint64 limit = whole ? file.volumeSize : FirstPart;
    quint64 position = 0;
    int writeError = 0;
    QString error;
    const bool read = m_device.readFile(
        file.path, limit,
        [&](QByteArrayView chunk) {
            const quint64 start = position;
            position += quint64(chunk.size());
            if (position <= file.loaded)
                return true;
            const quint64 skip = file.loaded > start ? file.loaded - start : 0;
            writeError = file.buffer->write(chunk.data() + skip, size_t(chunk.size() - qsizetype(skip)), off_t(start + skip));
            return writeError == 0;
        },
        &error);
    if (writeError)
        return writeError;
    if (!read) {
        report(file.path, error);
        return -EIO;
    }
    file.loaded = std::max(file.loaded, position);
    if (whole || file.loaded >= file.volumeSize) {
        // A file that changed size elsewhere since it was listed is as long as it read.
        file.volumeSize = file.loaded;
        file.complete = true;
    }
    return 0;
}

int CartridgeFs::read(quint64 number, char *data, size_t size, off_t offset)
{
    Handle *h = handle(number);
    if (!h)
        return -EBADF;
    OpenFile &file = *h->file;
    if (const int r = load(file, quint64(offset) + size))
        return r;
    size_t done = 0;
    if (const int r = file.buffer->read(data, size, offset, &done))
        return r;
    return int(done);
}

int CartridgeFs::write(quint64 number, const char *data, size_t size, off_t offset)
{
    Handle *h = handle(number);
    if (!h || !h->writable)
        return -EBADF;
    OpenFile &file = *h->file;
    if (file.failure)
        return file.failure;
    const quint64 end = quint64(offset) + size;
    if (end > file.buffer->size()) {
        // Told now rather than at the close, and remembered: a file that did not fit is not
        // uploaded in part.
        if (const int r = checkSpace(end, !file.onVolume)) {
            file.failure = r;
            return r;
        }
    }
    if (const int r = file.buffer->write(data, size, offset))
        return r;
    file.dirty = true;
    forgetTimes(file.path);
    return int(size);
}

int CartridgeFs::truncate(const QString &path, off_t size, const quint64 *number)
{
    if (size < 0)
        return -EINVAL;
    if (!number) {
        // A truncate by name is an open, a truncate and a close of its own.
        quint64 own = 0;
        if (const int r = open(path, O_WRONLY, &own))
            return r;
        int r = truncate(path, size, &own);
        const int flushed = flush(own);
        release(own);
        return r ? r : flushed;
    }
    Handle *h = handle(*number);
    if (!h)
        return -EBADF;
    OpenFile &file = *h->file;
    if (size > 0)
        if (const int r = load(file, file.volumeSize))
            return r;
    if (quint64(size) > file.buffer->size())
        if (const int r = checkSpace(quint64(size), !file.onVolume))
            return r;
    if (const int r = file.buffer->resize(quint64(size)))
        return r;
    file.complete = true;
    file.dirty = true;
    forgetTimes(file.path);
    return 0;
}

int CartridgeFs::allocate(quint64 number, int mode, off_t offset, off_t length)
{
    if (mode & ~FALLOC_FL_KEEP_SIZE)
        return -EOPNOTSUPP;
    Handle *h = handle(number);
    if (!h || !h->writable)
        return -EBADF;
    OpenFile &file = *h->file;
    // The writer says how large the file will be: a file that cannot fit is refused now.
    const quint64 end = quint64(offset) + quint64(length);
    if (const int r = checkSpace(std::max(end, file.buffer->size()), !file.onVolume))
        return r;
    if (!(mode & FALLOC_FL_KEEP_SIZE) && end > file.buffer->size()) {
        if (const int r = file.buffer->resize(end))
            return r;
        file.dirty = true;
    }
    return 0;
}

int CartridgeFs::upload(OpenFile &file)
{
    int r = checkSpace(file.buffer->size(), !file.onVolume);
    QString error;
    if (r == 0) {
        const bool uploaded = file.onVolume
            ? m_device.replaceFile(file.buffer->path(), file.path, false, -1, &error)
            : m_device.uploadFile(file.buffer->path(), file.path, false, -1, &error);
        changed();
        if (uploaded) {
            file.dirty = false;
            file.onVolume = true;
            file.volumeSize = file.buffer->size();
            file.loaded = file.volumeSize;
            return 0;
        }
        report(file.path, error);
        r = changeFailure(EIO);
        // Space that ran out while the upload ran (someone else wrote meanwhile).
        if (r == -EIO && !m_device.linkLost() && checkSpace(file.buffer->size(), !file.onVolume) == -ENOSPC)
            r = -ENOSPC;
    }
    // Reported once by this flush; the changes are dropped rather than tried again unseen.
    file.failure = r;
    file.dirty = false;
    return r;
}

int CartridgeFs::flush(quint64 number)
{
    Handle *h = handle(number);
    if (!h)
        return -EBADF;
    OpenFile &file = *h->file;
    if (file.failure)
        return file.failure;
    if (!file.dirty || file.removed)
        return 0;
    return upload(file);
}

int CartridgeFs::release(quint64 number)
{
    Handle *h = handle(number);
    if (!h)
        return -EBADF;
    const std::shared_ptr<OpenFile> file = h->file;
    m_handles.remove(number);
    // Changes that no flush saw (written through a mapping after the close) still go up.
    if (file->dirty && !file->removed && !file->failure)
        upload(*file);
    if (--file->handles == 0 && m_files.value(file->path) == file)
        m_files.remove(file->path);
    return 0;
}
