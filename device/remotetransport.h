#pragma once

#include "romfstransport.h"

#include <QHostAddress>

struct tcp_connection;

// Reaches a cartridge through the network proxy over one TCP connection.
//
// A proxy may be serving another program's operation: a reply may take as long as that operation
// to begin (see TurnWaitLimitMs), and a proxy too old to take turns is recognised and named.
//
// After any failed send or receive the connection is closed: the byte stream can no longer be
// trusted to be in step with the proxy (a leftover data byte could pass for the status of the next
// write), so the next operation reconnects and starts clean.
class RemoteTransport : public RomfsTransport
{
    Q_OBJECT
public:
    RemoteTransport(const QHostAddress &address, quint16 port, QObject *parent = nullptr);
    // HOST is an address or a name, looked up on every connect.
    RemoteTransport(const QString &host, quint16 port, QObject *parent = nullptr);
    ~RemoteTransport() override;

    bool connectDevice(QString *error = nullptr) override;
    void disconnectDevice() override;
    bool sendCommand(quint16 command, ack_header *reply, QString *error = nullptr) override;
    bool eraseSector(quint32 offset, QString *error = nullptr) override;
    bool writeSector(quint32 offset, const quint8 *data, QString *error = nullptr) override;
    bool readSector(quint32 offset, quint8 *buffer, quint32 length, QString *error = nullptr) override;
    bool flushWrites(QString *error = nullptr) override;
    QString cartridgeName() const override;

    // A proxy that was stopped, or restarted, while the link lay unused has closed its end.
    void beginUse() override;
    void setCancelFlag(const std::atomic<bool> *flag) override;
    void setWaitLimit(int milliseconds) override;
    // A limit the user chose for every wait on the link, a turn behind another program
    // included; a wait limit of 0 then means this one. 0: the link's own limits.
    void setCallerLimit(int milliseconds);
    // The proxy serves reads of up to a mebibyte.
    quint32 maxReadLength() const override { return PROXY_MAX_READ_LENGTH; }

    bool isConnected() const { return m_link != nullptr; }

private:
    bool writeAll(const void *data, quint64 count, QString *error);
    bool readAll(void *buffer, quint64 count, QString *error);
    bool sendSectorHeader(quint16 kind, quint32 offset, quint32 length, QString *error);
    bool readStatus(const QString &refusal, QString *error);
    // MESSAGE, or the words for a proxy that turned this client away. RESULT is what the link
    // call returned, CAUSE its errno.
    QString linkFailure(const QString &message, int result, int cause) const;

    QString m_host;
    quint16 m_port = 0;
    tcp_connection *m_link = nullptr;
    const std::atomic<bool> *m_cancel = nullptr;
    int m_waitLimitMs = 0;
    int m_callerLimitMs = 0;
    bool m_heardFromProxy = false;  // a reply byte has arrived on this connection
};
