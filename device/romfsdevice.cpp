// The connection to the cartridge (USB, the network proxy, or a test's transport), its
// commands (reboot, bootloader) and the device's one error convention.
#include "romfsdevice.h"

#include "enginelink.h"
#include "remotetransport.h"
#include "romfsbridge.h"
#include "usbtransport.h"

#include "address.h"

#include "romfs.h"

#include <QThread>

bool RomfsDevice::connectUsb()
{
    // Runs on the device's thread; when the calls below run there too, call() just runs them in
    // place. An existing connection is dropped first, so a failed connect leaves the device
    // unconnected.
    return call([&] {
        if (m_transportType != NoTransport)
            disconnect();
        return connectTransport(std::make_unique<UsbTransport>(), UsbTransportType);
    });
}

bool RomfsDevice::connectRemote(const QHostAddress &address, quint16 port)
{
    return connectRemote(address.toString(), port);
}

bool RomfsDevice::connectRemote(const QString &host, quint16 port, int limitMs)
{
    return call([&] {
        if (m_transportType != NoTransport)
            disconnect();
        // Known before the window hears of the connection.
        setRemoteAddress(QString::fromStdString(tcp_format_address(host.toStdString(), port)));
        auto transport = std::make_unique<RemoteTransport>(host, port);
        // A limit of 0 keeps the link's own limits.
        transport->setCallerLimit(limitMs);
        if (connectTransport(std::move(transport), RemoteTransportType))
            return true;
        // Not done by the failure path of connectTransportNow when connectDevice itself fails,
        // since tearDown is not reached there.
        setRemoteAddress(QString());
        return false;
    });
}

bool RomfsDevice::connectTransport(std::unique_ptr<RomfsTransport> transport, int type)
{
    // The link is used on the device's thread only.
    if (!transport->parent() && transport->thread() == QThread::currentThread())
        transport->moveToThread(m_thread);
    return call([&] { return connectTransportNow(std::move(transport), type); });
}

bool RomfsDevice::connectTransportNow(std::unique_ptr<RomfsTransport> transport, int type)
{
    if (m_transportType != NoTransport)
        disconnectNow();

    QString error;
    if (!transport->connectDevice(&error)) {
        setError(error, nullptr);
        return false;
    }

    // Adopted before CMD_INFO, so that tearDown can disconnect and release it if the query fails.
    m_transport = std::move(transport);
    m_transportType = type;
    ack_header info{};
    if (!m_transport->sendCommand(CMD_INFO, &info, &error)) {
        setError(error, nullptr);
        tearDown();
        return false;
    }
    {
        const QMutexLocker locker(&m_stateMutex);
        m_info = info;
    }
    // Only from here on do the transport's waits observe Cancel; the INFO query above cannot be
    // stopped by it.
    m_transport->setCancelFlag(&m_cancelRequested);
    // Copies: the reply record is packed, and a reference into it would be misaligned.
    const quint32 flashSize = info.size, volumeStart = info.start;
    // The engine learns the flash size and the volume start from the INFO reply; EngineLink wraps
    // m_transport and journals into m_journal.
    m_engineLink = std::make_unique<EngineLink>(m_transport.get(), &m_journal, flashSize, volumeStart);
    m_staleJournalReported = false;
    m_strayPartsChecked = false;
    // The engine's sector functions go through the EngineLink, never straight to the transport.
    registerRomfsTransport(m_engineLink.get());
    romfs_set_table_write_hook(&RomfsDevice::tableWriteHook, this);
    notify([this] { emit connectionStateChanged(true); });
    return true;
}

QString RomfsDevice::cartridgeName() const
{
    // call() is not const; the transport may only be touched on the device's thread.
    return const_cast<RomfsDevice *>(this)->call([&] { return m_transport ? m_transport->cartridgeName() : QString(); });
}

bool RomfsDevice::nameIdentifiesCartridge() const
{
    return const_cast<RomfsDevice *>(this)->call([&] { return m_transport && m_transport->nameIdentifiesCartridge(); });
}

void RomfsDevice::disconnect()
{
    call([this] { disconnectNow(); });
}

void RomfsDevice::disconnectNow()
{
    if (m_transportType == NoTransport)
        return;
    // Tried while the transport still exists, before tearDown releases it.
    leaveSpiMode();
    tearDown();
}

void RomfsDevice::tearDown()
{
    if (m_transport)
        m_transport->disconnectDevice();
    // Unregistered before m_engineLink is destroyed, so the bridge functions see no transport
    // rather than a deleted one.
    registerRomfsTransport(nullptr);
    // The engine keeps pointers to these buffers; no later mount may write into them.
    romfs_set_table_write_hook(nullptr, nullptr);
    romfs_set_table_shadow(nullptr, 0, nullptr, 0);
    m_engineLink.reset();
    m_transport.reset();
    m_spiMode = false;
    m_mounted = false;
    // The next connection starts unmounted, outside SPI mode and with no ActionScope open.
    m_actionDepth = 0;
    m_transportType = NoTransport;
    setRemoteAddress(QString());
    notify([this] { emit connectionStateChanged(false); });
}

bool RomfsDevice::isConnected() const
{
    // Reads the atomic directly, without waiting for the device's thread.
    return m_transportType != NoTransport;
}

int RomfsDevice::transportType() const
{
    return m_transportType;
}

QString RomfsDevice::lastError() const
{
    const QMutexLocker locker(&m_stateMutex);
    return m_lastError;
}

QString RomfsDevice::remoteAddress() const
{
    const QMutexLocker locker(&m_stateMutex);
    return m_remoteAddress;
}

void RomfsDevice::setRemoteAddress(const QString &address)
{
    const QMutexLocker locker(&m_stateMutex);
    m_remoteAddress = address;
}

ack_header RomfsDevice::info() const
{
    const QMutexLocker locker(&m_stateMutex);
    return m_info;
}

bool RomfsDevice::reboot(QString *error)
{
    return call([&] { return sendCartridgeCommand(CMD_REBOOT, error); });
}

bool RomfsDevice::bootloader(QString *error)
{
    return call([&] { return sendCartridgeCommand(CMD_BOOTLOADER, error); });
}

bool RomfsDevice::sendCartridgeCommand(quint16 command, QString *error)
{
    if (!ensureTransport(error))
        return false;
    m_transport->beginUse();
    m_transport->resetLinkState();
    const bool ok = m_transport->sendCommand(command, nullptr, error);
    // A success clears the flag; a failure sets it only when the transport reports its link down,
    // not when a command was refused.
    m_linkLost = !ok && m_transport->linkDown();
    return ok;
}

bool RomfsDevice::ensureTransport(QString *error)
{
    if (m_transport)
        return true;
    setError(tr("No active transport"), error);
    return false;
}

void RomfsDevice::setError(const QString &text, QString *error)
{
    {
        const QMutexLocker locker(&m_stateMutex);
        // lastError is always updated; the caller's string only when one was given.
        m_lastError = text;
    }
    if (error)
        *error = text;
}
