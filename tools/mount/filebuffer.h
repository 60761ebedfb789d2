#pragma once

// The local copy of one file of the mount: the bytes read from the cartridge so far, or the
// file as it is being written. It lives in an unnamed file in the user's cache folder
// ($XDG_CACHE_HOME/flashkeep, never /tmp, which is often a small RAM disk): unnamed, so that
// nothing is left behind however the mount ends.

#include <QString>

#include <memory>
#include <sys/types.h>

class FileBuffer
{
public:
    // A new empty buffer; null with the errno in ERROR when the cache folder cannot take one.
    static std::unique_ptr<FileBuffer> create(int *error);
    // Where buffers go.
    static QString folder();
    ~FileBuffer();
    FileBuffer(const FileBuffer &) = delete;
    FileBuffer &operator=(const FileBuffer &) = delete;

    // 0 or -errno, as the FUSE operations answer.
    int read(char *data, size_t size, off_t offset, size_t *done) const;
    int write(const char *data, size_t size, off_t offset);
    int resize(quint64 size);
    quint64 size() const { return m_size; }
    // A path that opens this very file, for the device's upload.
    QString path() const;

private:
    explicit FileBuffer(int fd) : m_fd(fd) {}

    int m_fd;
    quint64 m_size = 0;
};
