#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

// Reply to every cartridge command: 14 bytes, no padding, host order in memory.
#pragma pack(push, 1)
struct ack_header {
    uint16_t type;
    uint32_t start;
    uint32_t size;
    uint32_t version;
};
#pragma pack(pop)
static_assert(sizeof(ack_header) == 14);

enum : uint16_t {
    ACK_OK = 0x5432,

    CMD_INFO = 0x2345,
    CMD_FLASH_READ = 0x2346,
    CMD_FLASH_READ_NEXT = 0x2347,
    CMD_FLASH_WRITE = 0x2348,
    CMD_FLASH_ERASE = 0x234A,
    CMD_SPI_MODE = 0x234C,
    CMD_QUAD_MODE = 0x234D,
    CMD_BOOTLOADER = 0x234E,
    CMD_REBOOT = 0x234F,
};

constexpr uint32_t ROMFS_SECTOR_SIZE = 4096;

// A link to the cartridge's flash. Every failing operation keeps its message in m_lastError
// and copies it into the caller's string when one is given.
class RomfsTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~RomfsTransport() override = default;

    virtual bool connectDevice(QString *error = nullptr) = 0;
    virtual void disconnectDevice() = 0;
    virtual bool sendCommand(quint16 command, ack_header *reply, QString *error = nullptr) = 0;
    virtual bool eraseSector(quint32 offset, QString *error = nullptr) = 0;
    virtual bool writeSector(quint32 offset, const quint8 *data, QString *error = nullptr) = 0;
    virtual bool readSector(quint32 offset, quint8 *buffer, quint32 length, QString *error = nullptr) = 0;

    // The latest failure, so that the device layer can tell the user what the link said.
    QString lastError() const { return m_lastError; }

protected:
    // Records a failure and hands it to the caller; always returns false.
    bool fail(const QString &message, QString *error)
    {
        m_lastError = message;
        if (error)
            *error = message;
        return false;
    }

    QString m_lastError;
};
