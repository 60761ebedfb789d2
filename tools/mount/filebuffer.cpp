/*
 * Keeps a buffer's bytes in a temporary file with no name, reached only through its descriptor:
 * create makes it, read and write loop over pread and pwrite at absolute offsets, and resize
 * truncates or extends it. m_size tracks the furthest end written or the last resize, so size
 * answers without a system call, and path gives this process a name to reopen the file by.
 */
#include "filebuffer.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

QString FileBuffer::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/flashkeep");
}

std::unique_ptr<FileBuffer> FileBuffer::create(int *error)
{
    const QString dir = folder();
    if (!QDir().mkpath(dir)) {
        *error = EACCES;
        return nullptr;
    }
    const QByteArray dirBytes = QFile::encodeName(dir);
    int fd = open(dirBytes.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only these three codes fall back to a named file, since they are what a kernel or file
    // system without O_TMPFILE reports; any other error is returned as it is.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, unlinked at once.
        QByteArray name = dirBytes + "/buffer-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        // Unlinking at once leaves only the descriptor, so the file vanishes at its close just as
        // an unnamed one would.
        if (fd >= 0)
            unlink(name.constData());
    }
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    return std::unique_ptr<FileBuffer>(new FileBuffer(fd));
}

FileBuffer::~FileBuffer()
{
    close(m_fd);
}

int FileBuffer::read(char *data, size_t size, off_t offset, size_t *done) const
{
    *done = 0;
    while (*done < size) {
        const ssize_t n = pread(m_fd, data + *done, size - *done, offset + off_t(*done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -errno;
        // End of file ends the loop early, so DONE counts only the bytes that exist: 4096 asked
        // 100 bytes before the end give 100.
        if (n == 0)
            break;
        *done += size_t(n);
    }
    return 0;
}

int FileBuffer::write(const char *data, size_t size, off_t offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(m_fd, data + done, size - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -errno;
        done += size_t(n);
    }
    m_size = std::max<quint64>(m_size, quint64(offset) + size);
    return 0;
}

int FileBuffer::resize(quint64 size)
{
    if (ftruncate(m_fd, off_t(size)) != 0)
        return -errno;
    m_size = size;
    return 0;
}

QString FileBuffer::path() const
{
    return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
}
