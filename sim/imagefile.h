#pragma once

// A flash image file, read and written in place by the range it is asked for, so that the work
// and the memory follow what a command touches rather than the flash's size. The file is a plain
// dump of the flash, byte for byte (erased flash is 0xFF), so it can be copied and compared as it
// is. No Qt.

#include <cstdint>
#include <string>

namespace sim {

class ImageFile {
public:
    ImageFile() = default;
    ~ImageFile();
    ImageFile(const ImageFile &) = delete;
    ImageFile &operator=(const ImageFile &) = delete;

    // Opens PATH, or creates it as a blank flash of SIZE bytes when missing. An existing file must
    // hold exactly SIZE bytes; it is written in place (through a symlink or a hard link, keeping
    // its permissions), or only read when it may not be written. False with ERROR set otherwise,
    // and then no file is open.
    bool open(const std::string &path, uint32_t size, std::string *error);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // LENGTH bytes at OFFSET; the range must lie inside the image. False with ERROR set when the
    // file cannot be read or has become shorter than the image.
    bool read(uint32_t offset, uint8_t *buffer, uint32_t length, std::string *error) const;
    // Puts LENGTH bytes at OFFSET in the file (not yet on the disk: see sync). False with ERROR set
    // when the file may only be read or the write fails.
    bool write(uint32_t offset, const uint8_t *bytes, uint32_t length, std::string *error);
    // Makes every write so far durable (fsync); does nothing when there is none.
    bool sync(std::string *error);
    // Writes reached the file since it was opened or last synced.
    bool isDirty() const { return m_dirty; }

private:
    std::string m_path;
    int m_fd = -1;
    uint32_t m_size = 0;
    bool m_readOnly = false;
    bool m_dirty = false;
};

} // namespace sim
