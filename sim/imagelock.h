#pragma once

// An advisory lock on a flash image file, taken by every program that writes images (the proxy
// and the command-line program), so that two of them never write one image at once. No Qt.
//
// The lock lives on a sibling of the image's real file (symlinks resolved), REALIMAGE.lock, so
// that a program reaching the image through a link takes the same lock as one naming it.

#include <string>

namespace sim {

class ImageLock {
public:
    ImageLock() = default;
    ~ImageLock();
    ImageLock(const ImageLock &) = delete;
    ImageLock &operator=(const ImageLock &) = delete;

    enum class Result { Locked, InUse, Failed };
    // Never waits: InUse when another process holds the lock of IMAGEPATH. ERROR gets the reason
    // of a failure.
    Result acquire(const std::string &imagePath, std::string *error);
    // Removes the lock file and lets the lock go; also done by the destructor.
    void release();
    bool held() const { return m_fd >= 0; }

    // What to tell the user when the image is locked.
    static std::string inUseMessage(const std::string &imagePath)
    {
        return "Image " + imagePath + " is in use by another program";
    }
    static std::string lockPathFor(const std::string &imagePath);

private:
    int m_fd = -1;
    std::string m_path;
};

} // namespace sim
