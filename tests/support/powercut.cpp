// A power cut for a real program, preloaded with LD_PRELOAD: it watches what the program puts on
// disk and kills it with SIGKILL right after a chosen step, so the product needs no test hooks.
//
// The steps counted, in the order the process makes them:
//   write OFFSET LENGTH erase|data   a write to the image file (pwrite, pwrite64, write);
//                                    "erase" when every byte is 0xFF
//   fsync                            fsync or fdatasync of the image file
//   record                           a rename or link that puts a journal record (*.journal) in place
//   image                            a rename or link that puts a whole new file in the image's place
//   record-removed                   an unlink of a journal record: the change is finished
//
// Environment:
//   POWERCUT_IMAGE  the image file (required; without it nothing is counted)
//   POWERCUT_LOG    appends one line per step, "TAG N STEP", and "TAG N cut" before a kill
//   POWERCUT_TAG    names the process in the log (default "process")
//   POWERCUT_AT     kills the process right after step N (1-based), or after the first step
//                   named so ("record-removed")
//   POWERCUT_PID    kills that process instead (another program on the same image), and
//                   carries on
//
// Built without the sanitizers: it runs before their runtime in the library order.

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using WriteFn = ssize_t (*)(int, const void *, size_t);
using PwriteFn = ssize_t (*)(int, const void *, size_t, off_t);
using Pwrite64Fn = ssize_t (*)(int, const void *, size_t, off64_t);
using SyncFn = int (*)(int);
using RenameFn = int (*)(const char *, const char *);
using RenameatFn = int (*)(int, const char *, int, const char *);
using Renameat2Fn = int (*)(int, const char *, int, const char *, unsigned int);
using LinkatFn = int (*)(int, const char *, int, const char *, int);
using UnlinkFn = int (*)(const char *);
using UnlinkatFn = int (*)(int, const char *, int);

template <typename Fn>
Fn real(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

std::atomic<unsigned long> steps{0};

const char *env(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The image's real path, looked up until it exists (a program may create it).
bool imagePath(char *out)
{
    const char *image = env("POWERCUT_IMAGE");
    return image && realpath(image, out) != nullptr;
}

bool isImageFd(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    char image[PATH_MAX];
    return imagePath(image) && std::strcmp(path, image) == 0;
}

// PATH as an absolute path, taken relative to DIRFD (or the working folder) when it is relative.
bool absoluteAt(int dirfd, const char *path, char *out)
{
    if (path[0] == '/')
        return std::snprintf(out, PATH_MAX, "%s", path) < PATH_MAX;
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            return false;
    } else {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const ssize_t n = readlink(link, base, sizeof base - 1);
        if (n <= 0)
            return false;
        base[n] = '\0';
    }
    return std::snprintf(out, PATH_MAX, "%s/%s", base, path) < PATH_MAX;
}

bool isRecord(const char *path)
{
    static const char Suffix[] = ".journal";
    const size_t length = path ? std::strlen(path) : 0;
    return length >= sizeof Suffix - 1 && std::strcmp(path + length - (sizeof Suffix - 1), Suffix) == 0;
}

// What a rename or link to NEWPATH (relative to DIRFD) means, or nothing.
const char *placedStep(int dirfd, const char *newPath)
{
    if (!env("POWERCUT_IMAGE") || !newPath)
        return nullptr;
    if (isRecord(newPath))
        return "record";
    // The image's folder resolved, its name kept: the name may not exist yet.
    char absolute[PATH_MAX];
    char image[PATH_MAX];
    if (!absoluteAt(dirfd, newPath, absolute) || !imagePath(image))
        return nullptr;
    char *slash = std::strrchr(absolute, '/');
    *slash = '\0';
    char folder[PATH_MAX];
    if (!realpath(absolute[0] ? absolute : "/", folder))
        return nullptr;
    char resolved[PATH_MAX];
    if (std::snprintf(resolved, sizeof resolved, "%s/%s", std::strcmp(folder, "/") == 0 ? "" : folder, slash + 1)
        >= int(sizeof resolved))
        return nullptr;
    return std::strcmp(resolved, image) == 0 ? "image" : nullptr;
}

void logLine(unsigned long number, const char *text)
{
    const char *log = env("POWERCUT_LOG");
    if (!log)
        return;
    const char *tag = env("POWERCUT_TAG");
    char line[256];
    const int length = std::snprintf(line, sizeof line, "%s %lu %s\n", tag ? tag : "process", number, text);
    // One write with O_APPEND keeps the lines of several processes whole and in order.
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    real<WriteFn>("write")(fd, line, size_t(length));
    close(fd);
}

// Called after a step has been done; the cut comes before the program hears that it succeeded.
void step(const char *format, ...)
{
    char text[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const unsigned long number = ++steps;
    logLine(number, text);
    const char *at = env("POWERCUT_AT");
    if (!at)
        return;
    char *end = nullptr;
    const unsigned long wanted = std::strtoul(at, &end, 10);
    static std::atomic<bool> cut{false};
    if ((*end ? std::strcmp(at, text) == 0 : wanted == number) && !cut.exchange(true)) {
        logLine(number, "cut");
        const char *pid = env("POWERCUT_PID");
        if (pid)
            kill(pid_t(std::strtol(pid, nullptr, 10)), SIGKILL);
        else
            raise(SIGKILL);
    }
}

void wrote(int fd, const void *data, ssize_t written, long long offset)
{
    if (written <= 0 || !env("POWERCUT_IMAGE") || !isImageFd(fd))
        return;
    const auto *bytes = static_cast<const unsigned char *>(data);
    bool erase = true;
    for (ssize_t i = 0; i < written && erase; ++i)
        erase = bytes[i] == 0xFF;
    step("write %lld %zd %s", offset, written, erase ? "erase" : "data");
}

void synced(int fd, int result)
{
    if (result == 0 && env("POWERCUT_IMAGE") && isImageFd(fd))
        step("fsync");
}

void removed(int result, const char *path)
{
    if (result == 0 && env("POWERCUT_IMAGE") && isRecord(path))
        step("record-removed");
}

void placed(int result, int dirfd, const char *newPath)
{
    if (result != 0)
        return;
    if (const char *what = placedStep(dirfd, newPath))
        step("%s", what);
}

} // namespace

extern "C" {

ssize_t write(int fd, const void *data, size_t size)
{
    static const WriteFn next = real<WriteFn>("write");
    // The position before the write: the cut log names where the bytes went.
    const int saved = errno;
    const off_t position = lseek(fd, 0, SEEK_CUR);
    errno = saved;
    const ssize_t n = next(fd, data, size);
    if (n > 0) {
        const int kept = errno;
        wrote(fd, data, n, position);
        errno = kept;
    }
    return n;
}

ssize_t pwrite(int fd, const void *data, size_t size, off_t offset)
{
    static const PwriteFn next = real<PwriteFn>("pwrite");
    const ssize_t n = next(fd, data, size, offset);
    const int kept = errno;
    wrote(fd, data, n, offset);
    errno = kept;
    return n;
}

ssize_t pwrite64(int fd, const void *data, size_t size, off64_t offset)
{
    static const Pwrite64Fn next = real<Pwrite64Fn>("pwrite64");
    const ssize_t n = next(fd, data, size, offset);
    const int kept = errno;
    wrote(fd, data, n, offset);
    errno = kept;
    return n;
}

int fsync(int fd)
{
    static const SyncFn next = real<SyncFn>("fsync");
    const int result = next(fd);
    const int kept = errno;
    synced(fd, result);
    errno = kept;
    return result;
}

int fdatasync(int fd)
{
    static const SyncFn next = real<SyncFn>("fdatasync");
    const int result = next(fd);
    const int kept = errno;
    synced(fd, result);
    errno = kept;
    return result;
}

int rename(const char *oldPath, const char *newPath)
{
    static const RenameFn next = real<RenameFn>("rename");
    const int result = next(oldPath, newPath);
    const int kept = errno;
    placed(result, AT_FDCWD, newPath);
    errno = kept;
    return result;
}

int renameat(int oldDir, const char *oldPath, int newDir, const char *newPath)
{
    static const RenameatFn next = real<RenameatFn>("renameat");
    const int result = next(oldDir, oldPath, newDir, newPath);
    const int kept = errno;
    placed(result, newDir, newPath);
    errno = kept;
    return result;
}

int renameat2(int oldDir, const char *oldPath, int newDir, const char *newPath, unsigned int flags)
{
    static const Renameat2Fn next = real<Renameat2Fn>("renameat2");
    const int result = next(oldDir, oldPath, newDir, newPath, flags);
    const int kept = errno;
    placed(result, newDir, newPath);
    errno = kept;
    return result;
}

int linkat(int oldDir, const char *oldPath, int newDir, const char *newPath, int flags)
{
    static const LinkatFn next = real<LinkatFn>("linkat");
    const int result = next(oldDir, oldPath, newDir, newPath, flags);
    const int kept = errno;
    placed(result, newDir, newPath);
    errno = kept;
    return result;
}

int unlink(const char *path)
{
    static const UnlinkFn next = real<UnlinkFn>("unlink");
    const int result = next(path);
    const int kept = errno;
    removed(result, path);
    errno = kept;
    return result;
}

int unlinkat(int dir, const char *path, int flags)
{
    static const UnlinkatFn next = real<UnlinkatFn>("unlinkat");
    const int result = next(dir, path, flags);
    const int kept = errno;
    removed(result, path);
    errno = kept;
    return result;
}

} // extern "C"
