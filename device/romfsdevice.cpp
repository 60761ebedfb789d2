#include "romfsdevice.h"

#include "romfsbridge.h"

// Skeleton: the connection bookkeeping is here; the filesystem operations arrive with the engine.

namespace {
const QString notReady = QStringLiteral("ROMFS engine not available in this build");
}

RomfsDevice::RomfsDevice(QObject *parent)
    : QObject(parent)
    , m_ioBuffer(ROMFS_SECTOR_SIZE, '\0')
{
}

RomfsDevice::~RomfsDevice()
{
    disconnect();
}

bool RomfsDevice::connectUsb()
{
    if (m_transportType != NoTransport)
        disconnect();
    m_lastError = notReady;
    return false;
}

bool RomfsDevice::connectRemote(const QHostAddress &, quint16)
{
    if (m_transportType != NoTransport)
        disconnect();
    m_lastError = notReady;
    return false;
}

bool RomfsDevice::connectTransport(std::unique_ptr<RomfsTransport> transport, int type)
{
    if (m_transportType != NoTransport)
        disconnect();
    QString error;
    if (!transport->connectDevice(&error)) {
        m_lastError = error;
        return false;
    }
    m_transport = std::move(transport);
    m_transportType = type;
    registerRomfsTransport(m_transport.get());
    if (!m_transport->sendCommand(CMD_INFO, &m_info, &error)) {
        m_lastError = error;
        tearDown();
        return false;
    }
    emit connectionStateChanged(true);
    return true;
}

void RomfsDevice::disconnect()
{
    if (m_transportType == NoTransport)
        return;
    leaveSpiMode();
    tearDown();
}

void RomfsDevice::tearDown()
{
    if (m_transport)
        m_transport->disconnectDevice();
    m_transport.reset();
    registerRomfsTransport(nullptr);
    m_spiMode = false;
    m_transportType = NoTransport;
    emit connectionStateChanged(false);
}

bool RomfsDevice::isConnected() const { return m_transportType != NoTransport; }
int RomfsDevice::transportType() const { return m_transportType; }
QString RomfsDevice::lastError() const { return m_lastError; }
ack_header RomfsDevice::info() const { return m_info; }

bool RomfsDevice::reboot(QString *error)
{
    return ensureTransport(error) && m_transport->sendCommand(CMD_REBOOT, nullptr, error);
}

bool RomfsDevice::bootloader(QString *error)
{
    return ensureTransport(error) && m_transport->sendCommand(CMD_BOOTLOADER, nullptr, error);
}

quint64 RomfsDevice::freeSpace(QString *error)
{
    setError(notReady, error);
    return 0;
}

bool RomfsDevice::format(QString *error)
{
    setError(notReady, error);
    return false;
}

QList<RomfsEntry> RomfsDevice::list(const QString &path, QString *error)
{
    return readDirectory(path, error);
}

bool RomfsDevice::makeDirectory(const QString &, QString *error)
{
    setError(notReady, error);
    return false;
}

bool RomfsDevice::removeDirectory(const QString &, QString *error)
{
    setError(notReady, error);
    return false;
}

bool RomfsDevice::removeEntry(const QString &, QString *error)
{
    setError(notReady, error);
    return false;
}

bool RomfsDevice::renameEntry(const QString &, const QString &, bool, QString *error)
{
    setError(notReady, error);
    return false;
}

bool RomfsDevice::uploadFile(const QString &, const QString &, bool, int, QString *error)
{
    m_cancelRequested = false;
    setError(notReady, error);
    return false;
}

bool RomfsDevice::downloadFile(const QString &, const QString &, QString *error)
{
    m_cancelRequested = false;
    setError(notReady, error);
    return false;
}

bool RomfsDevice::runRomfsOperation(const std::function<bool(QString *)> &operation, QString *error)
{
    if (!ensureTransport(error) || !enterSpiMode(error))
        return false;
    QString local;
    const bool ok = operation(error ? error : &local);
    leaveSpiMode();
    return ok;
}

void RomfsDevice::requestCancel()
{
    m_cancelRequested = true;
}

bool RomfsDevice::ensureTransport(QString *error)
{
    if (m_transport)
        return true;
    setError(QStringLiteral("No active transport"), error);
    return false;
}

bool RomfsDevice::enterSpiMode(QString *error)
{
    if (m_spiMode)
        return true;
    if (!m_transport->sendCommand(CMD_SPI_MODE, nullptr, error))
        return false;
    if (!restartRomfs(error))
        return false;
    m_spiMode = true;
    return true;
}

bool RomfsDevice::leaveSpiMode()
{
    if (!m_transport || !m_spiMode)
        return true;
    QString error;
    const bool ok = m_transport->sendCommand(CMD_QUAD_MODE, nullptr, &error);
    m_spiMode = false;
    return ok;
}

bool RomfsDevice::restartRomfs(QString *error)
{
    setError(notReady, error);
    return false;
}

void RomfsDevice::setError(const QString &text, QString *error)
{
    m_lastError = text;
    if (error)
        *error = text;
}

QList<RomfsEntry> RomfsDevice::readDirectory(const QString &, QString *error)
{
    setError(notReady, error);
    return {};
}
