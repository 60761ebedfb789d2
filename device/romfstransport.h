#pragma once

#include "cartridgeprotocol.h"

#include <QObject>
#include <QString>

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
