#include "imagefile.h"

#include "cartridgeprotocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr uint32_t SectorSize = ROMFS_SECTOR_SIZE;

// The record: this header, then one bit per sector (bit s % 8 of byte s / 8), set while the
// sector has never been written. The inode ties it to the one file it describes: an image put in
// the name's place by a rename or a copy is another file, and the record then says nothing.
struct RecordHeader {
    char magic[8];
    uint64_t flashSize;
    uint64_t inode;
    uint64_t reserved;
};
constexpr char RecordMagic[8] = {'F', 'K', 'B', 'L', 'A', 'N', 'K', '1'};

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

bool writeAt(int fd, const uint8_t *data, size_t size, uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// The folder's entries (a renamed file) reach the disk too, not just the file's bytes.
void syncFolder(const std::string &path)
{
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string realImagePath(const std::string &imagePath)
{
    if (char *resolved = ::realpath(imagePath.c_str(), nullptr)) {
        std::string real = resolved;
        std::free(resolved);
        return real;
    }
    const size_t slash = imagePath.rfind('/');
    const std::string folder = folderOf(imagePath);
    const std::string name = slash == std::string::npos ? imagePath : imagePath.substr(slash + 1);
    if (char *resolvedFolder = ::realpath(folder.c_str(), nullptr)) {
        const std::string real = std::string(resolvedFolder) + (std::string(resolvedFolder) == "/" ? "" : "/") + name;
        std::free(resolvedFolder);
        return real;
    }
    return imagePath;
}

ImageFile::~ImageFile()
{
    close();
}

void ImageFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_recordFd >= 0)
        ::close(m_recordFd);
    m_fd = m_recordFd = -1;
    m_readOnly = m_dirty = m_recordDirty = false;
    m_path.clear();
    m_blank.clear();
    m_blank.shrink_to_fit();
}

bool ImageFile::open(const std::string &path, uint32_t flashSize, std::string *error)
{
    close();
    m_flashSize = flashSize;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return fail(error, systemError("cannot inspect", path));
        if (!create(path, error))
            return false;
        if (::stat(path.c_str(), &info) != 0)
            return fail(error, systemError("cannot inspect", path));
    }
    if (!S_ISREG(info.st_mode))
        return fail(error, path + " is not a regular file");
    if (uint64_t(info.st_size) != flashSize)
        return fail(error, path + " holds " + std::to_string(info.st_size) + " bytes, expected " + std::to_string(flashSize));

    // Opened in place (never replaced), so a symlink or hard link keeps pointing at the image and
    // the file keeps its owner and permissions. One that may not be written can still be read.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    m_readOnly = fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
    if (m_readOnly)
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, systemError("cannot open", path));
    m_fd = fd;
    m_path = path;
    m_blockSize = SectorSize;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && opened.st_blksize > blksize_t(SectorSize))
        m_blockSize = uint32_t((uint64_t(opened.st_blksize) + SectorSize - 1) / SectorSize * SectorSize);
    loadRecord();
    return true;
}

// A new image: made whole beside the name and renamed onto it, so that the name never holds half
// an image, and its record in place before the name, so that the name never holds holes that
// nothing says are blank.
bool ImageFile::create(const std::string &path, std::string *error)
{
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(error, systemError("cannot create", temporary));
    auto abandon = [&](const std::string &message) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(error, message);
    };
    if (::ftruncate(fd, off_t(m_flashSize)) != 0)
        return abandon(systemError("cannot write", temporary));
    // A file system without holes (or one that will not say where they are) gets the blank
    // written out.
    const bool sparse = ::lseek(fd, 0, SEEK_DATA) < 0 && errno == ENXIO;
    if (!sparse) {
        const std::vector<uint8_t> blank(1024 * 1024, 0xFF);
        for (uint64_t at = 0; at < m_flashSize; at += blank.size()) {
            if (!writeAt(fd, blank.data(), std::min<uint64_t>(blank.size(), m_flashSize - at), at))
                return abandon(systemError("cannot write", temporary));
        }
    }
    if (::fsync(fd) != 0)
        return abandon(systemError("cannot write", temporary));
    if (sparse) {
        struct stat info {};
        if (::fstat(fd, &info) != 0)
            return abandon(systemError("cannot inspect", temporary));
        const std::string record = recordPathFor(path);
        const std::string recordTemporary = record + ".new";
        const int recordFd = ::open(recordTemporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (recordFd < 0)
            return abandon(systemError("cannot create", recordTemporary));
        RecordHeader header {};
        std::memcpy(header.magic, RecordMagic, sizeof header.magic);
        header.flashSize = m_flashSize;
        header.inode = uint64_t(info.st_ino);
        const uint32_t sectors = m_flashSize / SectorSize;
        std::vector<uint8_t> bits((sectors + 7) / 8, 0);
        for (uint32_t s = 0; s < sectors; ++s)
            bits[s / 8] |= uint8_t(1u << (s % 8));
        bool ok = writeAt(recordFd, reinterpret_cast<const uint8_t *>(&header), sizeof header, 0)
                  && writeAt(recordFd, bits.data(), bits.size(), sizeof header) && ::fsync(recordFd) == 0;
        const std::string writeError = systemError("cannot write", recordTemporary);
        ok = ::close(recordFd) == 0 && ok;
        if (!ok || ::rename(recordTemporary.c_str(), record.c_str()) != 0) {
            const std::string message = ok ? systemError("cannot create", record) : writeError;
            ::unlink(recordTemporary.c_str());
            return abandon(message);
        }
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string message = systemError("cannot create", path);
        ::unlink(temporary.c_str());
        return fail(error, message);
    }
    syncFolder(path);
    return true;
}

void ImageFile::loadRecord()
{
    const std::string record = recordPathFor(m_path);
    const int fd = ::open(record.c_str(), (m_readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return;
    const uint32_t sectors = m_flashSize / SectorSize;
    std::vector<uint8_t> bits((sectors + 7) / 8);
    RecordHeader header {};
    struct stat image {}, info {};
    const bool valid = ::pread(fd, &header, sizeof header, 0) == ssize_t(sizeof header)
                       && std::memcmp(header.magic, RecordMagic, sizeof header.magic) == 0
                       && header.flashSize == m_flashSize && ::fstat(m_fd, &image) == 0
                       && header.inode == uint64_t(image.st_ino) && ::fstat(fd, &info) == 0
                       && uint64_t(info.st_size) == sizeof header + bits.size()
                       && ::pread(fd, bits.data(), bits.size(), sizeof header) == ssize_t(bits.size());
    if (!valid) {
        // It describes a file no longer here; left in place it could one day name a new one.
        ::close(fd);
        if (!m_readOnly)
            ::unlink(record.c_str());
        return;
    }
    m_recordFd = fd;
    m_blank = std::move(bits);
}

bool ImageFile::listedBlank(uint32_t sector) const
{
    return sector / 8 < m_blank.size() && (m_blank[sector / 8] >> (sector % 8) & 1);
}

bool ImageFile::forgetBlank(uint32_t sector, std::string *error)
{
    if (!listedBlank(sector))
        return true;
    m_blank[sector / 8] &= uint8_t(~(1u << (sector % 8)));
    m_recordDirty = true;
    if (!writeAt(m_recordFd, &m_blank[sector / 8], 1, sizeof(RecordHeader) + sector / 8))
        return fail(error, systemError("cannot write", recordPathFor(m_path)));
    return true;
}

uint64_t ImageFile::holeEnd(uint64_t offset) const
{
    const off_t data = ::lseek(m_fd, off_t(offset), SEEK_DATA);
    if (data < 0)
        return errno == ENXIO ? std::max<uint64_t>(m_flashSize, offset) : offset;
    return uint64_t(data);
}

bool ImageFile::readFile(uint64_t offset, uint8_t *buffer, uint64_t length, std::string *error)
{
    while (length > 0) {
        const ssize_t n = ::pread(m_fd, buffer, length, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(error, systemError("cannot read", m_path));
        if (n == 0) {
            // Past the file's end the flash was never written.
            std::memset(buffer, 0xFF, length);
            return true;
        }
        buffer += n;
        length -= uint64_t(n);
        offset += uint64_t(n);
    }
    return true;
}

bool ImageFile::read(uint32_t offset, uint8_t *buffer, uint32_t length, std::string *error)
{
    const uint64_t end = uint64_t(offset) + length;
    uint64_t at = offset;
    while (at < end) {
        uint64_t sector = at / SectorSize;
        if (listedBlank(uint32_t(sector))) {
            // Blank sectors read as erased while they are whole inside the hole.
            const uint64_t hole = holeEnd(sector * SectorSize);
            uint64_t runEnd = at;
            while (runEnd < end && listedBlank(uint32_t(sector)) && (sector + 1) * SectorSize <= hole) {
                ++sector;
                runEnd = std::min(end, sector * SectorSize);
            }
            if (runEnd > at) {
                std::memset(buffer + (at - offset), 0xFF, runEnd - at);
                at = runEnd;
                continue;
            }
            // Listed but written after all: its bytes.
            const uint64_t next = std::min(end, (sector + 1) * SectorSize);
            if (!readFile(at, buffer + (at - offset), next - at, error))
                return false;
            at = next;
            continue;
        }
        // Sectors the record does not list are the file's bytes, read in one go.
        while (sector * SectorSize < end && !listedBlank(uint32_t(sector)))
            ++sector;
        const uint64_t next = std::min(end, sector * SectorSize);
        if (!readFile(at, buffer + (at - offset), next - at, error))
            return false;
        at = next;
    }
    return true;
}

// The sector's bytes go to the image before the record forgets that it was blank: a kill in
// between leaves bytes in a listed sector, which the hole test reads as written.
bool ImageFile::writeSector(uint32_t offset, const uint8_t *bytes, std::string *error)
{
    if (m_readOnly)
        return fail(error, m_path + " may only be read");
    const uint32_t sector = offset / SectorSize;
    const bool blank = listedBlank(sector) && holeEnd(offset) >= uint64_t(offset) + SectorSize;
    if (blank && std::all_of(bytes, bytes + SectorSize, [](uint8_t b) { return b == 0xFF; }))
        return true;
    if (blank && m_blockSize > SectorSize) {
        // Writing one sector makes the file system fill the rest of its block with zeros: the
        // blank neighbours there are written out as erased first.
        static const std::vector<uint8_t> erased(SectorSize, 0xFF);
        const uint32_t first = offset / m_blockSize * m_blockSize;
        for (uint64_t at = first; at < uint64_t(first) + m_blockSize && at < m_flashSize; at += SectorSize) {
            const uint32_t neighbour = uint32_t(at / SectorSize);
            if (neighbour == sector || !listedBlank(neighbour))
                continue;
            if (!writeAt(m_fd, erased.data(), SectorSize, at))
                return fail(error, systemError("cannot write", m_path));
            m_dirty = true;
            if (!forgetBlank(neighbour, error))
                return false;
        }
    }
    if (!writeAt(m_fd, bytes, SectorSize, offset))
        return fail(error, systemError("cannot write", m_path));
    m_dirty = true;
    return forgetBlank(sector, error);
}

bool ImageFile::sync(std::string *error)
{
    if (m_fd < 0)
        return true;
    if (m_dirty && ::fsync(m_fd) != 0)
        return fail(error, systemError("cannot flush", m_path));
    m_dirty = false;
    if (m_recordDirty && ::fsync(m_recordFd) != 0)
        return fail(error, systemError("cannot flush", recordPathFor(m_path)));
    m_recordDirty = false;
    return true;
}

} // namespace sim
