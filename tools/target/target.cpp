/*
 * Connects a Target to its cartridge and adapts the in-process virtual cartridge to the
 * RomfsTransport interface. open chooses by the options' kind: USB and remote use RomfsDevice's
 * own connections. An image is locked, sized, loaded into a VirtualCartridge and wrapped in an
 * ImageTransport, which the device reaches like a remote cartridge. close disconnects the device
 * before it syncs the image, and openRawTransport builds a separate link after the device has let
 * the cartridge go.
 */
#include "target.h"

#include "cartridgedefaults.h"
#include "remotetransport.h"
#include "targettext.h"
#include "tcp.h"
#include "usbtransport.h"

#include <QFileInfo>

ImageTransport::ImageTransport(sim::VirtualCartridge &cartridge, const QString &imagePath, QObject *parent)
    : RomfsTransport(parent), m_cartridge(cartridge)
{
    // Known by its real file, however the command named it.
    const QString real = QFileInfo(imagePath).canonicalFilePath();
    m_name = imageCartridgeName(real.isEmpty() ? QFileInfo(imagePath).absoluteFilePath() : real);
}

bool ImageTransport::connectDevice(QString *)
{
    // The cartridge already lives in this process, so there is nothing to reach.
    return true;
}

bool ImageTransport::sendCommand(quint16 command, ack_header *reply, QString *error)
{
    // beginRequest comes before each command and sector call here, but not before flushWrites.
    m_cartridge.beginRequest();
    const ack_header ack = m_cartridge.command(command);
    if (reply)
        *reply = ack;
    // A reply that is not ACK_OK is still copied to REPLY before the failure returns, so the
    // caller can read its type.
    if (ack.type != ACK_OK)
        return fail(QStringLiteral("Command failed (0x%1)").arg(ack.type, 0, 16), error);
    return true;
}

QString ImageTransport::failure(const QString &what, quint32 offset) const
{
    // A write failing at offset 0x10000 reads "Write failed at 0x10000", with the file's reason
    // appended when it gave one.
    QString message = QStringLiteral("%1 failed at 0x%2").arg(what).arg(offset, 0, 16);
    if (!m_cartridge.fileError().empty())
        message += QStringLiteral(": ") + QString::fromStdString(m_cartridge.fileError());
    return message;
}

bool ImageTransport::eraseSector(quint32 offset, QString *error)
{
    m_cartridge.beginRequest();
    return m_cartridge.erase(offset) ? true : fail(failure(QStringLiteral("Erase"), offset), error);
}

bool ImageTransport::writeSector(quint32 offset, const quint8 *data, QString *error)
{
    m_cartridge.beginRequest();
    return m_cartridge.write(offset, data) ? true : fail(failure(QStringLiteral("Write"), offset), error);
}

bool ImageTransport::flushWrites(QString *error)
{
    std::string reason;
    return m_cartridge.sync(&reason) ? true : fail(QString::fromStdString(reason), error);
}

bool ImageTransport::readSector(quint32 offset, quint8 *buffer, quint32 length, QString *error)
{
    m_cartridge.beginRequest();
    return m_cartridge.read(offset, buffer, length) ? true : fail(failure(QStringLiteral("Read"), offset), error);
}

Target::Target(const TargetOptions &options)
    : m_options(options)
{
}

Target::~Target()
{
    m_device.disconnect();
}

bool Target::open(std::optional<quint32> newImageSize, QString *error)
{
    switch (m_options.kind) {
    case TargetKind::Usb:
        if (!m_device.connectUsb()) {
            *error = m_device.lastError();
            return false;
        }
        break;
    case TargetKind::Remote:
        // A timeout of 0 keeps the link's own limits. Otherwise the seconds become milliseconds
        // for both limits, so 30 becomes 30000.
        if (m_options.timeoutSeconds > 0)
            tcp_set_time_limits(m_options.timeoutSeconds * 1000, m_options.timeoutSeconds * 1000);
        if (!m_device.connectRemote(m_options.host, m_options.port, m_options.timeoutSeconds * 1000)) {
            *error = m_device.lastError();
            return false;
        }
        break;
    case TargetKind::Image: {
        const QString path = m_options.imagePath;
        std::string reason;
        // The lock is taken before the file is inspected or loaded, so a second program using the
        // same lock gets InUse before anything is read.
        switch (m_lock.acquire(path.toStdString(), &reason)) {
        case sim::ImageLock::Result::Locked:
            break;
        case sim::ImageLock::Result::InUse:
            *error = TargetText::tr("Image %1 is in use by another program").arg(path);
            return false;
        case sim::ImageLock::Result::Failed:
            *error = QString::fromStdString(reason);
            return false;
        }
        // The same cartridge as flashkeep-proxy --image makes of the file.
        const QFileInfo file(path);
        sim::CartridgeConfig config;
        if (file.exists()) {
            const quint64 size = quint64(file.size());
            // An existing image must be whole sectors and lie within the allowed flash sizes; a
            // file one byte past a sector boundary is refused.
            if (size % ROMFS_SECTOR_SIZE != 0 || size < sim::MinFlashSize || size > sim::MaxFlashSize) {
                *error = TargetText::tr("%1 holds %2 bytes, which is not a flash size").arg(path).arg(size);
                return false;
            }
            // With --size given, an existing file must already have that size; this code never
            // resizes an image.
            if (newImageSize && *newImageSize != size) {
                *error = TargetText::tr("%1 holds %2 bytes, not the %3 that --size asks for").arg(path).arg(size).arg(*newImageSize);
                return false;
            }
            config.flashSize = quint32(size);
        } else if (newImageSize) {
            config.flashSize = *newImageSize;
        } else {
            *error = TargetText::tr("Image %1 does not exist (format --size BYTES makes a new one)").arg(path);
            return false;
        }
        config.volumeStart = sim::defaultVolumeStart(config.flashSize);
        m_cartridge = std::make_unique<sim::VirtualCartridge>(config);
        if (!m_cartridge->openImage(path.toStdString(), &reason)) {
            *error = QString::fromStdString(reason);
            return false;
        }
        // The transport is handed over as the remote type, so the device treats the image as it
        // treats a proxy.
        if (!m_device.connectTo(std::make_unique<ImageTransport>(*m_cartridge, m_options.imagePath), RomfsDevice::RemoteTransportType)) {
            *error = m_device.lastError();
            return false;
        }
        break;
    }
    }
    // m_info is read only after a connection succeeds; on any failure above it keeps its zeroed
    // value.
    m_info = m_device.info();
    return true;
}

bool Target::close(QString *error)
{
    m_device.disconnect();
    std::string reason;
    // Only an image has anything to flush; with USB or remote, close succeeds once the device is
    // disconnected.
    if (!m_cartridge || m_cartridge->sync(&reason))
        return true;
    *error = TargetText::tr("Cannot write the image %1: %2").arg(m_options.imagePath, QString::fromStdString(reason));
    return false;
}

std::unique_ptr<RomfsTransport> Target::openRawTransport(QString *error)
{
    // The device disconnects first, so the new transport is the only link to the cartridge.
    m_device.disconnect();
    std::unique_ptr<RomfsTransport> transport;
    switch (m_options.kind) {
    case TargetKind::Usb:
        transport = std::make_unique<UsbTransport>();
        break;
    case TargetKind::Remote:
        transport = std::make_unique<RemoteTransport>(m_options.host, m_options.port);
        break;
    case TargetKind::Image:
        // This dereferences m_cartridge, so for an image, open must have loaded it before this
        // call.
        transport = std::make_unique<ImageTransport>(*m_cartridge, m_options.imagePath);
        break;
    }
    // On a failed connect the transport is destroyed on return and null comes back, with ERROR as
    // connectDevice set it.
    if (!transport->connectDevice(error))
        return nullptr;
    return transport;
}
