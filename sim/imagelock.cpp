#include "imagelock.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

std::string ImageLock::lockPathFor(const std::string &imagePath)
{
    // A missing image (about to be made) is named by its real folder.
    std::string real = imagePath;
    if (char *resolved = ::realpath(imagePath.c_str(), nullptr)) {
        real = resolved;
        std::free(resolved);
    } else {
        const size_t slash = imagePath.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : imagePath.substr(0, slash == 0 ? 1 : slash);
        const std::string name = slash == std::string::npos ? imagePath : imagePath.substr(slash + 1);
        if (char *resolvedFolder = ::realpath(folder.c_str(), nullptr)) {
            real = std::string(resolvedFolder) + (std::string(resolvedFolder) == "/" ? "" : "/") + name;
            std::free(resolvedFolder);
        }
    }
    return real + ".lock";
}

ImageLock::~ImageLock()
{
    release();
}

ImageLock::Result ImageLock::acquire(const std::string &imagePath, std::string *error)
{
    release();
    const std::string path = lockPathFor(imagePath);
    // A holder removes the file as it lets go, so the file locked here may already be gone from
    // the folder by the time the lock is granted; then the lock guards nothing and is taken anew.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (error)
                *error = "cannot create " + path + ": " + std::strerror(errno);
            return Result::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int reason = errno;
            ::close(fd);
            if (reason == EWOULDBLOCK)
                return Result::InUse;
            if (error)
                *error = "cannot lock " + path + ": " + std::strerror(reason);
            return Result::Failed;
        }
        struct stat locked {}, named {};
        if (::fstat(fd, &locked) == 0 && ::stat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev
            && locked.st_ino == named.st_ino) {
            m_fd = fd;
            m_path = path;
            return Result::Locked;
        }
        ::close(fd);
    }
    if (error)
        *error = "cannot lock " + path + ": it keeps changing";
    return Result::Failed;
}

void ImageLock::release()
{
    if (m_fd < 0)
        return;
    // Unlinked while still held, so that no one can lock the old file after it is gone.
    ::unlink(m_path.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

} // namespace sim
