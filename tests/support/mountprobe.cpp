/*
 * Finds out whether a FUSE mount works here by making one: /dev/fuse must open, then a session
 * with no operations is mounted on a temporary folder and unmounted at once. The first step that
 * fails names the reason, and an empty string means mounting works.
 */
#include "mountprobe.h"

#define FUSE_USE_VERSION 31
#include <fuse_lowlevel.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

QString whyNoMount()
{
    const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("/dev/fuse cannot be opened: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    close(fd);
    QTemporaryDir dir;
    char name[] = "flashkeep-probe";
    char *argv[] = {name};
    struct fuse_args args = FUSE_ARGS_INIT(1, argv);
    // Empty handlers are enough, since nothing is ever served.
    const struct fuse_lowlevel_ops ops {};
    struct fuse_session *session = fuse_session_new(&args, &ops, sizeof ops, nullptr);
    fuse_opt_free_args(&args);
    if (!session)
        return QStringLiteral("libfuse cannot start a session");
    const bool ok = fuse_session_mount(session, QFile::encodeName(dir.path()).constData()) == 0;
    if (ok)
        fuse_session_unmount(session);
    fuse_session_destroy(session);
    return ok ? QString() : QStringLiteral("this user may not mount (root, or fusermount3 for a user, is needed)");
}
