#pragma once

// The cartridge a command works on: on USB, behind a proxy, or a flash image file run by the
// virtual cartridge in this process. Owns the device, and the image with its lock.

#include "imagelock.h"
#include "targetoptions.h"
#include "romfsdevice.h"
#include "virtualcartridge.h"

#include <memory>
#include <optional>

// The virtual cartridge in this process, reached as the device reaches any cartridge.
class ImageTransport : public RomfsTransport
{
    Q_OBJECT
public:
    ImageTransport(sim::VirtualCartridge &cartridge, const QString &imagePath, QObject *parent = nullptr);

    bool connectDevice(QString *error = nullptr) override;
    void disconnectDevice() override {}
    bool sendCommand(quint16 command, ack_header *reply, QString *error = nullptr) override;
    bool eraseSector(quint32 offset, QString *error = nullptr) override;
    bool writeSector(quint32 offset, const quint8 *data, QString *error = nullptr) override;
    bool readSector(quint32 offset, quint8 *buffer, quint32 length, QString *error = nullptr) override;
    bool flushWrites(QString *error = nullptr) override;
    QString cartridgeName() const override { return m_name; }
    bool nameIdentifiesCartridge() const override { return true; }

private:
    // The reason the image file gave for a failed sector request, when it gave one.
    QString failure(const QString &what, quint32 offset) const;

    sim::VirtualCartridge &m_cartridge;
    QString m_name;
};

// RomfsDevice with its transport seam open, for the in-process cartridge.
class CliDevice : public RomfsDevice
{
    Q_OBJECT
public:
    using RomfsDevice::RomfsDevice;
    bool connectTo(std::unique_ptr<RomfsTransport> transport, int type)
    {
        return connectTransport(std::move(transport), type);
    }
};

class Target
{
public:
    explicit Target(const TargetOptions &options);
    ~Target();

    // Locks and loads the image (NEWIMAGESIZE: make a new one of that size when it is missing)
    // or reaches the cartridge, and connects the device.
    bool open(std::optional<quint32> newImageSize, QString *error);
    // Disconnects and flushes the image file to the disk.
    bool close(QString *error);

    RomfsDevice &device() { return m_device; }
    const ack_header &info() const { return m_info; }
    bool isImage() const { return m_options.kind == TargetKind::Image; }

    // A link of its own for raw sector work, once the device has let the cartridge go.
    std::unique_ptr<RomfsTransport> openRawTransport(QString *error);

private:
    const TargetOptions &m_options;
    CliDevice m_device;
    ack_header m_info{};
    sim::ImageLock m_lock;
    std::unique_ptr<sim::VirtualCartridge> m_cartridge;
};
