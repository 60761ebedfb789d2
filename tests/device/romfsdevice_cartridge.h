#pragma once

// Test doubles shared by the device tests: a transport that drives a virtual cartridge in
// process and records every request, a device whose transport the test chooses, and a reader
// that looks at a flash image without going through the device.

#include "romfsbridge.h"
#include "romfsdevice.h"
#include "virtualcartridge.h"

#include <QStringList>

#include <optional>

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
        const sim::CartridgeAck ack = m_cartridge.command(command);
        ack_header scratch{};
        ack_header &out = reply ? *reply : scratch;
        out.type = ack.type;
        out.start = ack.start;
        out.size = ack.size;
        out.version = ack.version;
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
