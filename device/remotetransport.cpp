#include "remotetransport.h"

#include "tcp.h"
#include "volumetexts.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

// The link library moves at most an int's worth of bytes per call.
constexpr quint64 LargestCall = INT_MAX;
// A proxy serves one operation at a time and holds every other client's request until its turn,
// however long the current operation runs: the first byte of a reply may be this late.
constexpr int TurnWaitLimitMs = 10 * 60 * 1000;

} // namespace

RemoteTransport::RemoteTransport(const QHostAddress &address, quint16 port, QObject *parent)
    : RemoteTransport(address.toString(), port, parent)
{
}

RemoteTransport::RemoteTransport(const QString &host, quint16 port, QObject *parent)
    : RomfsTransport(parent), m_host(host), m_port(port)
{
}

RemoteTransport::~RemoteTransport()
{
    disconnectDevice();
}

bool RemoteTransport::connectDevice(QString *error)
{
    if (m_link)
        return true;
    const QByteArray hostText = m_host.toUtf8();
    m_link = tcp_open(TCP_CLIENT, hostText.constData(), m_port, 0);
    if (!m_link)
        return failLink(DeviceText::tr("Cannot connect to ROMFS proxy at %1:%2 (%3)")
                            .arg(m_host, QString::number(m_port), QString::fromLocal8Bit(tcp_last_error())),
                        error);
    m_link->cancel = m_cancel;
    m_link->io_limit_ms = m_waitLimitMs;
    m_heardFromProxy = false;
    return true;
}

void RemoteTransport::beginUse()
{
    // Only a link that has worked: one turned away at once is told apart by its first request.
    if (m_link && m_heardFromProxy && tcp_peer_closed(m_link))
        disconnectDevice();
}

QString RemoteTransport::linkFailure(const QString &message, int result, int cause) const
{
    // A proxy from before turn-taking accepts a second client and closes it at once: a
    // connection that ends or is reset before its first reply was turned away.
    const bool turnedAway = !m_heardFromProxy && (result == 0 || cause == ECONNRESET || cause == EPIPE);
    if (!turnedAway)
        return message;
    const QString host = m_host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(m_host) : m_host;
    return DeviceText::tr("The proxy at %1 is serving another program; try again when it has finished.")
        .arg(host + QLatin1Char(':') + QString::number(m_port));
}

void RemoteTransport::setCancelFlag(const std::atomic<bool> *flag)
{
    m_cancel = flag;
    if (m_link)
        m_link->cancel = flag;
}

void RemoteTransport::setWaitLimit(int milliseconds)
{
    m_waitLimitMs = milliseconds > 0 ? milliseconds : m_callerLimitMs;
    if (m_link)
        m_link->io_limit_ms = m_waitLimitMs;
}

void RemoteTransport::setCallerLimit(int milliseconds)
{
    m_callerLimitMs = std::max(milliseconds, 0);
    setWaitLimit(0);
}

void RemoteTransport::disconnectDevice()
{
    if (m_link) {
        tcp_close(m_link);
        m_link = nullptr;
    }
}

bool RemoteTransport::writeAll(const void *data, quint64 count, QString *error)
{
    if (!m_link) {
        if (error)
            *error = DeviceText::tr("Remote channel is not connected");
        return false;
    }
    const auto *bytes = static_cast<const char *>(data);
    quint64 sent = 0;
    while (sent < count) {
        const int chunk = int(std::min(count - sent, LargestCall));
        errno = 0;
        const int n = tcp_write(m_link, bytes + sent, chunk);
        if (n <= 0) {
            const int cause = errno;
            const QString message = linkFailure(DeviceText::tr("TCP write error"), -1, cause);
            disconnectDevice();
            return failLink(message, error);
        }
        sent += quint64(n);
    }
    return true;
}

bool RemoteTransport::readAll(void *buffer, quint64 count, QString *error)
{
    if (!m_link) {
        if (error)
            *error = DeviceText::tr("Remote channel is not connected");
        return false;
    }
    auto *bytes = static_cast<char *>(buffer);
    quint64 received = 0;
    while (received < count) {
        const int chunk = int(std::min(count - received, LargestCall));
        // Waiting for another program's operation to end is not a stall; once the reply has
        // begun, the usual limit applies again. A limit the caller set stands.
        const bool awaitingTurn = received == 0 && m_waitLimitMs == 0;
        if (awaitingTurn)
            m_link->io_limit_ms = TurnWaitLimitMs;
        errno = 0;
        const int n = tcp_read(m_link, bytes + received, chunk);
        const int cause = errno;
        if (awaitingTurn)
            m_link->io_limit_ms = m_waitLimitMs;
        if (n <= 0) {
            const QString message = linkFailure(DeviceText::tr("TCP read error"), n, cause);
            disconnectDevice();
            return failLink(message, error);
        }
        m_heardFromProxy = true;
        received += quint64(n);
    }
    return true;
}

bool RemoteTransport::sendSectorHeader(quint16 kind, quint32 offset, quint32 length, QString *error)
{
    uint8_t header[PROXY_SECTOR_HEADER_SIZE];
    wire::put_be16(header, kind);
    wire::put_be32(header + 2, offset);
    wire::put_be32(header + 6, length);
    return writeAll(header, sizeof header, error);
}

bool RemoteTransport::readStatus(const QString &refusal, QString *error)
{
    quint8 status = 0;
    if (!readAll(&status, 1, error))
        return false;
    return status != 0 ? true : fail(refusal, error);
}

bool RemoteTransport::sendCommand(quint16 command, ack_header *reply, QString *error)
{
    if (!connectDevice(error))
        return false;
    uint8_t request[PROXY_COMMAND_REQUEST_SIZE];
    wire::put_be16(request, PROXY_OP_COMMAND);
    wire::put_be16(request + 2, command);
    wire::put_be32(request + 4, 0);
    if (!writeAll(request, sizeof request, error))
        return false;

    // Only a complete reply reaches the caller's record.
    uint8_t raw[sizeof(ack_header)];
    if (!readAll(raw, sizeof raw, error))
        return false;
    ack_header scratch;
    ack_header &ack = reply ? *reply : scratch;
    ack = wire::get_ack_be(raw);
    if (ack.type != ACK_OK)
        return fail(DeviceText::tr("Remote command failed (0x%1)").arg(ack.type, 0, 16), error);
    return true;
}

QString RemoteTransport::cartridgeName() const
{
    // Not translated: records of unfinished changes keep the name and compare it later.
    const QString host = m_host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(m_host) : m_host;
    return QStringLiteral("proxy at %1:%2").arg(host).arg(m_port);
}

bool RemoteTransport::flushWrites(QString *error)
{
    ack_header ack{0, 0, 0, 0};
    QString reason;
    if (sendCommand(CMD_PROXY_SYNC, &ack, &reason))
        return true;
    // A proxy from before the barrier refuses it as an unknown command: it has nothing to offer.
    if (ack.type != 0 && ack.type != ACK_NOT_FLUSHED)
        return true;
    return fail(ack.type == ACK_NOT_FLUSHED ? DeviceText::tr("The proxy could not flush its image") : reason, error);
}

bool RemoteTransport::eraseSector(quint32 offset, QString *error)
{
    return connectDevice(error) && sendSectorHeader(PROXY_OP_ERASE, offset, 0, error)
           && readStatus(DeviceText::tr("Remote erase command failed"), error);
}

bool RemoteTransport::writeSector(quint32 offset, const quint8 *data, QString *error)
{
    return connectDevice(error) && sendSectorHeader(PROXY_OP_WRITE, offset, ROMFS_SECTOR_SIZE, error)
           && writeAll(data, ROMFS_SECTOR_SIZE, error)
           && readStatus(DeviceText::tr("Remote write command failed"), error);
}

bool RemoteTransport::readSector(quint32 offset, quint8 *buffer, quint32 length, QString *error)
{
    return connectDevice(error) && sendSectorHeader(PROXY_OP_READ, offset, length, error)
           && readAll(buffer, length, error);
}
