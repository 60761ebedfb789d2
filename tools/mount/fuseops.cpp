/*
 * Hands FUSE's C callbacks to a CartridgeFs: each op turns the path bytes into a volume name,
 * takes the CartridgeFs from the context's private data, and returns its 0, count or -errno as it
 * is. Open files travel as numbers in fi->fh: create and open store the number they got, and read,
 * write, fallocate, flush, release and fsync pass it back. cartridgeOperations builds the table
 * from these functions.
 */
#include "fuseops.h"

#include "cartridgefs.h"
#include "volumename.h"

#include <cerrno>

namespace {

CartridgeFs &fs()
{
    return *static_cast<CartridgeFs *>(fuse_get_context()->private_data);
}

QString path(const char *bytes)
{
    return volumeNameFromBytes(bytes);
}

void *opInit(struct fuse_conn_info *, struct fuse_config *config)
{
    // An open file that is removed goes at once, rather than being renamed to a hidden name
    // (which here would be a change on the cartridge of its own).
    config->hard_remove = 1;
    // What init returns becomes the private data of every later call, so the CartridgeFs given at
    // the mount's start is passed on unchanged.
    return fuse_get_context()->private_data;
}

int opGetattr(const char *p, struct stat *st, struct fuse_file_info *)
{
    return fs().getattr(path(p), st);
}

int opReaddir(const char *p, void *buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info *, enum fuse_readdir_flags)
{
    QList<QByteArray> names;
    QList<struct stat> stats;
    if (const int r = fs().readdir(path(p), &names, &stats))
        return r;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags(0));
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A nonzero answer means the reply buffer is full; the remaining entries are dropped,
        // since every entry is given offset 0, and the call still succeeds.
        if (fill(buffer, names[i].constData(), &stats[i], 0, fuse_fill_dir_flags(0)))
            break;
    }
    return 0;
}

int opStatfs(const char *, struct statvfs *st)
{
    return fs().statfs(st);
}

int opMkdir(const char *p, mode_t)
{
    return fs().mkdir(path(p));
}

int opRmdir(const char *p)
{
    return fs().rmdir(path(p));
}

int opUnlink(const char *p)
{
    return fs().unlink(path(p));
}

int opRename(const char *from, const char *to, unsigned int flags)
{
    return fs().rename(path(from), path(to), flags);
}

// The volume keeps no modes and no owners; saying yes lets cp -a and rsync -a go on.
int opChmod(const char *p, mode_t, struct fuse_file_info *)
{
    // The request succeeds exactly when exists does; the mode is dropped.
    return fs().exists(path(p));
}

int opChown(const char *p, uid_t, gid_t, struct fuse_file_info *)
{
    return fs().exists(path(p));
}

int opUtimens(const char *p, const struct timespec times[2], struct fuse_file_info *)
{
    return fs().utimens(path(p), times);
}

// The volume has no links of either kind.
int opLink(const char *, const char *)
{
    return -EPERM;
}

int opMknod(const char *, mode_t, dev_t)
{
    return -EPERM;
}

int opCreate(const char *p, mode_t, struct fuse_file_info *fi)
{
    quint64 handle = 0;
    const int r = fs().create(path(p), &handle);
    // The number is stored whatever the result; on a failure it stays 0, since create and open set
    // it only on success.
    fi->fh = handle;
    return r;
}

int opOpen(const char *p, struct fuse_file_info *fi)
{
    quint64 handle = 0;
    const int r = fs().open(path(p), fi->flags, &handle);
    fi->fh = handle;
    return r;
}

int opRead(const char *, char *data, size_t size, off_t offset, struct fuse_file_info *fi)
{
    return fs().read(fi->fh, data, size, offset);
}

int opWrite(const char *, const char *data, size_t size, off_t offset, struct fuse_file_info *fi)
{
    return fs().write(fi->fh, data, size, offset);
}

int opTruncate(const char *p, off_t size, struct fuse_file_info *fi)
{
    // fi is null for a truncate by path, and the null handle pointer makes CartridgeFs open,
    // truncate, flush and release the file itself.
    const quint64 handle = fi ? fi->fh : 0;
    return fs().truncate(path(p), size, fi ? &handle : nullptr);
}

int opFallocate(const char *, int mode, off_t offset, off_t length, struct fuse_file_info *fi)
{
    return fs().allocate(fi->fh, mode, offset, length);
}

int opFlush(const char *, struct fuse_file_info *fi)
{
    return fs().flush(fi->fh);
}

int opRelease(const char *, struct fuse_file_info *fi)
{
    return fs().release(fi->fh);
}

int opFsync(const char *, int, struct fuse_file_info *fi)
{
    // An fsync uploads as a flush does; the datasync flag is ignored.
    return fs().flush(fi->fh);
}

} // namespace

struct fuse_operations cartridgeOperations()
{
    struct fuse_operations ops {};
    ops.init = opInit;
    ops.getattr = opGetattr;
    ops.readdir = opReaddir;
    ops.statfs = opStatfs;
    ops.mkdir = opMkdir;
    ops.rmdir = opRmdir;
    ops.unlink = opUnlink;
    ops.rename = opRename;
    ops.chmod = opChmod;
    ops.chown = opChown;
    ops.utimens = opUtimens;
    ops.link = opLink;
    // Symbolic links get the same EPERM as hard links.
    ops.symlink = opLink;
    ops.mknod = opMknod;
    ops.create = opCreate;
    ops.open = opOpen;
    ops.read = opRead;
    ops.write = opWrite;
    ops.truncate = opTruncate;
    ops.fallocate = opFallocate;
    ops.flush = opFlush;
    ops.release = opRelease;
    ops.fsync = opFsync;
    return ops;
}
