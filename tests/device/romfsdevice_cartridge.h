#pragma once

// Test doubles shared by the device tests: a transport that drives a virtual cartridge in
// process and records every request, a device whose transport the test chooses, and a reader
// that looks at a flash image without going through the device.

#include "romfsbridge.h"
#include "romfsdevice.h"
#include "virtualcartridge.h"

#include "romfs.h"

#include <QFile>
#include <QStringList>

#include <optional>
#include <vector>

// Speaks to the virtual cartridge directly and logs "open", "close", the command names and
// "erase"/"write"/"read" for sector requests.
class CartridgeTransport : public RomfsTransport
{
public:
    CartridgeTransport(sim::VirtualCartridge &cartridge, QStringList *log = nullptr, QObject *parent = nullptr)
        : RomfsTransport(parent), m_cartridge(cartridge), m_log(log)
    {
    }

    bool failOpen = false;

    bool connectDevice(QString *error) override
    {
        record(QStringLiteral("open"));
        if (failOpen)
            return fail(QStringLiteral("Test cartridge is unplugged"), error);
        return true;
    }
    void disconnectDevice() override { record(QStringLiteral("close")); }

    bool sendCommand(quint16 command, ack_header *reply, QString *error) override
    {
        record(commandName(command));
        ack_header scratch{};
        ack_header &ack = reply ? *reply : scratch;
        ack = m_cartridge.command(command);
        if (ack.type != ACK_OK)
            return fail(QStringLiteral("Device reported error (0x%1)").arg(ack.type, 0, 16), error);
        return true;
    }
    bool eraseSector(quint32 offset, QString *error) override
    {
        record(QStringLiteral("erase"));
        return m_cartridge.erase(offset) || fail(QStringLiteral("Flash erase returned error"), error);
    }
    bool writeSector(quint32 offset, const quint8 *data, QString *error) override
    {
        record(QStringLiteral("write"));
        return m_cartridge.write(offset, data) || fail(QStringLiteral("Flash write rejected"), error);
    }
    bool readSector(quint32 offset, quint8 *buffer, quint32 length, QString *error) override
    {
        record(QStringLiteral("read"));
        return m_cartridge.read(offset, buffer, length) || fail(QStringLiteral("Flash read refused"), error);
    }

    static QString commandName(quint16 command)
    {
        switch (command) {
        case CMD_INFO: return QStringLiteral("INFO");
        case CMD_SPI_MODE: return QStringLiteral("SPI");
        case CMD_QUAD_MODE: return QStringLiteral("QUAD");
        case CMD_REBOOT: return QStringLiteral("REBOOT");
        case CMD_BOOTLOADER: return QStringLiteral("BOOTLOADER");
        default: return QStringLiteral("0x%1").arg(command, 0, 16);
        }
    }

private:
    void record(const QString &what)
    {
        if (m_log)
            m_log->append(what);
    }

    sim::VirtualCartridge &m_cartridge;
    QStringList *m_log;
};

// A device whose transport the test hands in.
class TestDevice : public RomfsDevice
{
public:
    using RomfsDevice::RomfsDevice;
    using RomfsDevice::connectTransport;

    bool connectCartridge(sim::VirtualCartridge &cartridge, QStringList *log = nullptr)
    {
        return connectTransport(std::make_unique<CartridgeTransport>(cartridge, log), RemoteTransportType);
    }
};

// Mounts a flash image with the engine, apart from any device or link, to see what landed.
// Registers its own transport only while it works and puts the previous one back.
class VolumeImage
{
public:
    // A copy of the image as it is now, in memory: a cartridge on the file itself would follow
    // whatever changes the file later, and a checkpoint must not.
    VolumeImage(const QString &imagePath, const sim::CartridgeConfig &config)
        : m_cartridge(config)
    {
        QFile file(imagePath);
        std::vector<uint8_t> &flash = m_cartridge.flash();
        if (!file.open(QIODevice::ReadOnly) || file.size() != qint64(flash.size())
            || file.read(reinterpret_cast<char *>(flash.data()), qint64(flash.size())) != qint64(flash.size())) {
            m_error = QStringLiteral("cannot read the image %1 of %2 bytes").arg(imagePath).arg(flash.size());
            return;
        }
        m_cartridge.command(CMD_SPI_MODE);
        uint32_t mapSize = 0;
        uint32_t listSize = 0;
        romfs_get_buffers_sizes(config.flashSize, &mapSize, &listSize);
        m_map.resize(mapSize);
        m_list.resize(listSize);
        Registered guard(m_transport);
        if (!mount())
            m_error = QStringLiteral("cannot mount the image");
        m_tables = m_list + m_map;
    }

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    bool isFormatted()
    {
        Registered guard(m_transport);
        return mount() && romfs_is_formatted();
    }

    // Both tables as they were read from the image.
    QByteArray tables() const { return m_tables; }

    std::optional<QByteArray> file(const QString &path)
    {
        Registered guard(m_transport);
        if (!mount())
            return std::nullopt;
        romfs_file file{};
        QByteArray sector(ROMFS_SECTOR_SIZE, '\0');
        if (romfs_open_path(path.toUtf8().constData(), &file, reinterpret_cast<uint8_t *>(sector.data())) != 0)
            return std::nullopt;
        QByteArray content;
        QByteArray chunk(ROMFS_SECTOR_SIZE, '\0');
        uint32_t n = 0;
        while ((n = romfs_read_file(chunk.data(), uint32_t(chunk.size()), &file)) > 0)
            content.append(chunk.constData(), n);
        const bool clean = file.status == ROMFS_NOERR || file.status == ROMFS_ERR_EOF;
        romfs_close_file(&file);
        if (!clean)
            return std::nullopt;
        return content;
    }

    // Names in a directory, directories with a trailing slash; nothing when it does not exist.
    std::optional<QStringList> names(const QString &path)
    {
        Registered guard(m_transport);
        if (!mount())
            return std::nullopt;
        romfs_dir dir{};
        const uint32_t opened = path == QLatin1String("/") ? romfs_dir_root(&dir)
                                                           : romfs_dir_open_path(path.toUtf8().constData(), &dir);
        if (opened != 0)
            return std::nullopt;
        QStringList result;
        romfs_file cursor{};
        for (bool restart = true; romfs_list_dir(&cursor, restart, &dir, true) == 0; restart = false) {
            const auto *name = reinterpret_cast<const char *>(cursor.entry.name);
            QString text = QString::fromUtf8(name, qstrnlen(name, sizeof(cursor.entry.name)));
            if ((cursor.entry.attr >> 3) == 3)
                text += QLatin1Char('/');
            result << text;
        }
        return result;
    }

    quint64 freeBytes()
    {
        Registered guard(m_transport);
        return mount() ? romfs_free() : 0;
    }

    sim::VirtualCartridge &cartridge() { return m_cartridge; }

private:
    // The engine holds one volume; the device may have mounted its own since the last call.
    bool mount()
    {
        const sim::CartridgeConfig &config = m_cartridge.config();
        return romfs_start(config.volumeStart, config.flashSize, reinterpret_cast<uint16_t *>(m_map.data()),
                           reinterpret_cast<uint8_t *>(m_list.data()));
    }

    struct Registered {
        explicit Registered(RomfsTransport &transport)
            : previous(currentRomfsTransport())
        {
            registerRomfsTransport(&transport);
        }
        ~Registered() { registerRomfsTransport(previous); }
        RomfsTransport *previous;
    };

    sim::VirtualCartridge m_cartridge;
    CartridgeTransport m_transport{m_cartridge};
    QByteArray m_map;
    QByteArray m_list;
    QByteArray m_tables;
    QString m_error;
};
