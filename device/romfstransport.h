#pragma once

#include "cartridgeprotocol.h"

#include <QObject>
#include <QString>

#include <atomic>

// The name of a cartridge kept in an image file, known by the file's real path.
inline QString imageCartridgeName(const QString &realPath)
{
    return QStringLiteral("image ") + realPath;
}
inline bool isImageCartridgeName(const QString &name)
{
    return name.startsWith(QStringLiteral("image "));
}
// Whether something recorded for the cartridge RECORDED belongs to another image file than the
// link named CURRENT reaches: an image is known by its file. Only a link whose name tells one
// cartridge from every other (IDENTIFIES) can say so.
inline bool namesAnotherImage(const QString &recorded, const QString &current, bool identifies)
{
    return identifies && isImageCartridgeName(recorded) && recorded != current;
}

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

    // A barrier: returns once every erase and write acknowledged so far is durable. Nothing to do
    // where the cartridge acknowledges only what is on its flash.
    virtual bool flushWrites(QString *error = nullptr) { Q_UNUSED(error); return true; }

    // How the user would name the cartridge this link reaches ("USB cartridge", "proxy at
    // HOST:PORT", "image FILE"), kept in journal records so that they can say what they belong to.
    virtual QString cartridgeName() const { return QStringLiteral("cartridge"); }
    // The name tells one cartridge from every other (an image file's real path does; a USB port
    // or a proxy may reach another cartridge tomorrow).
    virtual bool nameIdentifiesCartridge() const { return false; }

    // Ends the link's waits soon after *FLAG turns true (null: never); the flag outlives the link.
    virtual void setCancelFlag(const std::atomic<bool> *flag) { Q_UNUSED(flag); }
    // A limit for each wait of the requests that follow, in milliseconds (0: the link's own).
    virtual void setWaitLimit(int milliseconds) { Q_UNUSED(milliseconds); }
    // The longest read one request may ask for.
    virtual quint32 maxReadLength() const { return ROMFS_SECTOR_SIZE; }

    // A use of the link begins (an operation or a command): a link whose other end went away while
    // it lay unused is let go, so that the first request opens it anew rather than fail on it.
    virtual void beginUse() {}

    // The latest failure, so that the device layer can tell the user what the link said.
    QString lastError() const { return m_lastError; }
    // The latest failure since resetLinkState() was the link itself (no answer, a broken
    // connection, no device), not a request the cartridge answered with a refusal.
    bool linkDown() const { return m_linkDown; }
    void resetLinkState() { m_linkDown = false; }

protected:
    // Records a failure and hands it to the caller; always returns false.
    bool fail(const QString &message, QString *error)
    {
        m_lastError = message;
        if (error)
            *error = message;
        return false;
    }
    // The same for a failure of the link itself.
    bool failLink(const QString &message, QString *error)
    {
        m_linkDown = true;
        return fail(message, error);
    }

    QString m_lastError;
    bool m_linkDown = false;
};
