#pragma once

// A flash image file read and written by the sector, so that an operation costs what it touches
// and memory stays flat however large the image. No Qt.
//
// A new image is made sparse: its blank sectors are holes in the file, which the system reads as
// zeros, while erased flash reads 0xFF. So the image keeps a record beside its real file,
// REALIMAGE.blank, of the sectors it has never written. A sector reads as erased only when the
// record lists it AND the file still has a hole there: a hole some other tool made (a copy that
// turned zeros into holes) reads as the zeros it stands for, and a listed sector that holds
// bytes after all (a write that a kill cut off before the record heard of it) reads as those
// bytes. A copy of the image without its record reads its holes as zeros, as any tool does.

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The file an image path names once symlinks are resolved; a missing file by its real folder.
std::string realImagePath(const std::string &imagePath);

class ImageFile {
public:
    ImageFile() = default;
    ~ImageFile();
    ImageFile(const ImageFile &) = delete;
    ImageFile &operator=(const ImageFile &) = delete;

    // Opens PATH, or makes it as a blank flash of FLASHSIZE bytes when missing. An existing file
    // must hold exactly FLASHSIZE bytes. ERROR gets the reason of a failure.
    bool open(const std::string &path, uint32_t flashSize, std::string *error);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    bool readOnly() const { return m_readOnly; }
    const std::string &path() const { return m_path; }

    // Any range of the flash; blank sectors and bytes past the file's end read as 0xFF.
    bool read(uint32_t offset, uint8_t *buffer, uint32_t length, std::string *error);
    // One whole sector, in the file before it returns. A blank sector that stays 0xFF is left a
    // hole.
    bool writeSector(uint32_t offset, const uint8_t *bytes, std::string *error);
    // Makes what was written durable: the image first, then the record.
    bool sync(std::string *error);
    bool isDirty() const { return m_dirty; }

    static std::string recordPathFor(const std::string &imagePath) { return realImagePath(imagePath) + ".blank"; }

private:
    bool create(const std::string &path, std::string *error);
    void loadRecord();
    bool listedBlank(uint32_t sector) const;
    bool forgetBlank(uint32_t sector, std::string *error);
    // The end of the hole that OFFSET lies in, or OFFSET when it holds data.
    uint64_t holeEnd(uint64_t offset) const;
    bool readFile(uint64_t offset, uint8_t *buffer, uint64_t length, std::string *error);

    int m_fd = -1;
    int m_recordFd = -1;
    bool m_readOnly = false;
    bool m_dirty = false;
    bool m_recordDirty = false;
    uint32_t m_flashSize = 0;
    uint32_t m_blockSize = 0;  // how much the file system fills when one byte of a hole is written
    std::string m_path;
    std::vector<uint8_t> m_blank;  // one bit per sector: never written since the image was made
};

} // namespace sim
