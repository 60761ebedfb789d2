#include "transportbackend.h"

#include "romfstransport.h"

#include <cstdio>

ack_header TransportBackend::command(uint16_t code)
{
    // A type of 0 tells the client that the cartridge could not be reached at all.
    ack_header ack{0, 0, 0, 0};
    QString error;
    // Answered here: it means nothing to a cartridge, whose acknowledged writes are durable.
    if (code == CMD_PROXY_SYNC) {
        ack.type = settle(m_transport.flushWrites(&error), error) ? ACK_OK : ACK_NOT_FLUSHED;
        return ack;
    }
    settle(m_transport.sendCommand(code, &ack, &error), error);
    return ack;
}

bool TransportBackend::start(std::string *error)
{
    ack_header info{0, 0, 0, 0};
    QString message;
    if (!m_transport.connectDevice(&message) || !m_transport.sendCommand(CMD_INFO, &info, &message)) {
        *error = message.toStdString();
        return false;
    }
    m_flashSize = info.size;
    return true;
}

bool TransportBackend::erase(uint32_t offset)
{
    QString error;
    return settle(m_transport.eraseSector(offset, &error), error);
}

bool TransportBackend::write(uint32_t offset, const uint8_t *data)
{
    QString error;
    return settle(m_transport.writeSector(offset, data, &error), error);
}

bool TransportBackend::read(uint32_t offset, uint8_t *buffer, uint32_t length)
{
    QString error;
    return settle(m_transport.readSector(offset, buffer, length, &error), error);
}

bool TransportBackend::settle(bool ok, const QString &error)
{
    if (!ok) {
        std::fprintf(stderr, "flashkeep-proxy: cartridge: %s\n", qPrintable(error));
        // Start the next request on a fresh link rather than one that may be out of step.
        m_transport.disconnectDevice();
    }
    return ok;
}
