#pragma once

// The mount's file operations on the cartridge's volume. Every member answers as a FUSE
// operation does: 0 (or a count) on success, -errno on a failure.
//
// All of them run on the thread of the FUSE loop, one at a time, and call the device's blocking
// calls from there: the device has one thread and one cartridge, so requests could only queue
// behind each other anyway, and a single thread keeps the cache, the open files and the
// remembered times free of locks.

#include "filebuffer.h"
#include "listingcache.h"
#include "romfsdevice.h"

#include <QHash>
#include <QString>

#include <ctime>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>

class CartridgeFs
{
public:
    explicit CartridgeFs(RomfsDevice &device);
    ~CartridgeFs();

    int getattr(const QString &path, struct stat *st);
    int readdir(const QString &path, QList<QByteArray> *names, QList<struct stat> *stats);
    int statfs(struct statvfs *st);
    int mkdir(const QString &path);
    int rmdir(const QString &path);
    int unlink(const QString &path);
    int rename(const QString &from, const QString &to, unsigned int flags);
    int exists(const QString &path);
    int utimens(const QString &path, const struct timespec times[2]);

    // Open files: HANDLE is the number FUSE keeps for the caller.
    int create(const QString &path, quint64 *handle);
    int open(const QString &path, int flags, quint64 *handle);
    int read(quint64 handle, char *data, size_t size, off_t offset);
    int write(quint64 handle, const char *data, size_t size, off_t offset);
    int truncate(const QString &path, off_t size, const quint64 *handle);
    int allocate(quint64 handle, int mode, off_t offset, off_t length);
    int flush(quint64 handle);
    int release(quint64 handle);

private:
    // One file of the mount that is open: shared by every handle on its path.
    struct OpenFile {
        QString path;
        std::unique_ptr<FileBuffer> buffer;
        bool onVolume = false;     // the volume has a file at PATH (an upload replaces it)
        quint64 volumeSize = 0;    // its size there
        quint64 loaded = 0;        // bytes of it copied into the buffer
        bool complete = false;     // the buffer holds the whole file (read, or written anew)
        bool dirty = false;        // differs from the volume: uploaded at the next flush
        int failure = 0;           // the error of a failed write, reported again by the flush
        bool removed = false;      // unlinked or replaced meanwhile: never uploaded
        int handles = 0;
    };
    struct Handle {
        std::shared_ptr<OpenFile> file;
        bool writable = false;
    };

    int lookup(const QString &path, RomfsEntry *entry);
    // The folder PATH would be in: -ENOTDIR when that is a file.
    int lookupParent(const QString &path, RomfsEntry *parent);
    void fillStat(const QString &path, bool directory, quint64 size, bool readOnly, struct stat *st) const;
    std::shared_ptr<OpenFile> openFile(const QString &path) const;
    Handle *handle(quint64 number);
    quint64 addHandle(const std::shared_ptr<OpenFile> &file, bool writable);
    // Copies the file from the volume into its buffer up to END at least.
    int load(OpenFile &file, quint64 end);
    // Uploads a dirty file: 0 or why not.
    int upload(OpenFile &file);
    // Whether the volume can take a file of SIZE bytes beside what it holds (a new one: NEWENTRY).
    int checkSpace(quint64 size, bool newEntry);
    // The errno for a change the device refused with nothing else known: the link, the
    // volume's damage, or FALLBACK.
    int changeFailure(int fallback);
    bool volumeDamaged();
    int nameCheck(const QString &path) const;
    // The volume changed through the mount: every listing is stale.
    void changed() { m_cache.clear(); }
    void forgetTimes(const QString &path);
    void moveTimes(const QString &from, const QString &to);
    void report(const QString &path, const QString &error) const;

    RomfsDevice &m_device;
    ListingCache m_cache;
    QHash<QString, std::shared_ptr<OpenFile>> m_files;
    QHash<quint64, Handle> m_handles;
    quint64 m_lastHandle = 0;
    // The volume stores no times: every entry has the mount's, or one set while it is mounted.
    struct timespec m_started {};
    QHash<QString, struct timespec> m_times;  // modification times; access times follow them
    uid_t m_uid;
    gid_t m_gid;
};
