#include "imagefile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

// A new image is written in pieces of this size, so that making one takes no memory of its size.
constexpr size_t BlankChunk = 1024 * 1024;

std::string systemError(const std::string &what, const std::string &path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

bool fail(std::string *error, const std::string &message)
{
    if (error)
        *error = message;
    return false;
}

bool writeAll(int fd, const uint8_t *data, size_t size, off_t at)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
        at += n;
    }
    return true;
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A blank flash is all ones. The file gets every byte written rather than left as a hole,
// because a hole reads as zeros, which is programmed flash; and it is made whole beside the name
// and renamed onto it, so that the name never holds half an image.
bool createBlank(const std::string &path, uint32_t size, std::string *error)
{
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(error, systemError("cannot create", temporary));
    const std::vector<uint8_t> blank(std::min<size_t>(size, BlankChunk), 0xFF);
    bool ok = true;
    for (uint64_t at = 0; ok && at < size; at += blank.size())
        ok = writeAll(fd, blank.data(), std::min<uint64_t>(blank.size(), size - at), off_t(at));
    ok = ok && ::fsync(fd) == 0;
    const std::string writeError = systemError("cannot write", temporary);
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string message = ok ? systemError("cannot create", path) : writeError;
        ::unlink(temporary.c_str());
        return fail(error, message);
    }
    // The new name is durable too, or a power cut could take the image away with the changes
    // already flushed into it.
    const std::string folder = folderOf(path);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return fail(error, systemError("cannot open", folder));
    ok = ::fsync(dir) == 0 || errno == EINVAL;
    const std::string flushError = systemError("cannot flush", folder);
    ::close(dir);
    return ok || fail(error, flushError);
}

} // namespace

ImageFile::~ImageFile()
{
    close();
}

void ImageFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    m_size = 0;
    m_readOnly = false;
    m_dirty = false;
}

bool ImageFile::open(const std::string &path, uint32_t size, std::string *error)
{
    close();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return fail(error, systemError("cannot inspect", path));
        if (!createBlank(path, size, error))
            return false;
        if (::stat(path.c_str(), &info) != 0)
            return fail(error, systemError("cannot inspect", path));
    }
    if (!S_ISREG(info.st_mode))
        return fail(error, path + " is not a regular file");
    if (uint64_t(info.st_size) != size)
        return fail(error, path + " holds " + std::to_string(info.st_size) + " bytes, expected "
                               + std::to_string(size));

    // Opened in place (never replaced), so a symlink or hard link keeps pointing at the image and
    // the file keeps its owner and permissions. One that may not be written can still be read.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    const bool readOnly = fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
    if (readOnly)
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, systemError("cannot open", path));
    m_fd = fd;
    m_path = path;
    m_size = size;
    m_readOnly = readOnly;
    return true;
}

bool ImageFile::read(uint32_t offset, uint8_t *buffer, uint32_t length, std::string *error) const
{
    uint64_t at = offset;
    const uint64_t end = at + length;
    while (at < end) {
        const ssize_t n = ::pread(m_fd, buffer, size_t(end - at), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(error, systemError("cannot read", m_path));
        // Something else cut the file short while it was open: what it held is gone, and reading
        // the rest as blank would pass off lost data as erased flash.
        if (n == 0)
            return fail(error, m_path + " ended before " + std::to_string(m_size) + " bytes");
        buffer += n;
        at += uint64_t(n);
    }
    return true;
}

bool ImageFile::write(uint32_t offset, const uint8_t *bytes, uint32_t length, std::string *error)
{
    if (m_readOnly)
        return fail(error, m_path + " may only be read");
    // Past the end of a file that something else cut short, a write would grow it back with a
    // hole before it, which reads as zeros: programmed flash that nobody wrote.
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        return fail(error, systemError("cannot inspect", m_path));
    if (uint64_t(info.st_size) < uint64_t(offset) + length)
        return fail(error, m_path + " ended before " + std::to_string(m_size) + " bytes");
    // Dirty before the write: one that fails half way may still have changed the file.
    m_dirty = true;
    return writeAll(m_fd, bytes, length, off_t(offset)) || fail(error, systemError("cannot write", m_path));
}

bool ImageFile::sync(std::string *error)
{
    if (m_fd < 0 || !m_dirty)
        return true;
    if (::fsync(m_fd) != 0)
        return fail(error, systemError("cannot flush", m_path));
    m_dirty = false;
    return true;
}

} // namespace sim
