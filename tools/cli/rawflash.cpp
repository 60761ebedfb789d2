#include "rawflash.h"

#include "cli.h"
#include "interrupt.h"
#include "progress.h"
#include "tablejournal.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Large reads keep a proxy link busy; progress and Ctrl+C are looked at between them.
constexpr quint32 ReadChunk = 64 * 1024;

} // namespace

RawFlash::RawFlash(RomfsTransport &transport, quint32 flashSize)
    : m_transport(transport), m_flashSize(flashSize)
{
}

RawFlash::~RawFlash()
{
    leave();
}

bool RawFlash::enter(QString *error)
{
    if (!m_transport.sendCommand(CMD_SPI_MODE, nullptr, error))
        return false;
    m_spi = true;
    return true;
}

void RawFlash::leave()
{
    if (!m_spi)
        return;
    m_spi = false;
    QString error;
    if (!m_transport.sendCommand(CMD_QUAD_MODE, nullptr, &error))
        qWarning().noquote() << "Failed to switch flash back to quad mode:" << error;
}

bool RawFlash::backup(const QString &file, Progress &progress, QString *error)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = Cli::tr("Cannot open %1 for writing").arg(file);
        return false;
    }
    QByteArray chunk(ReadChunk, '\0');
    progress.startBatch(m_flashSize);
    progress.startFile(QFileInfo(file).fileName(), m_flashSize);
    for (quint32 offset = 0; offset < m_flashSize; offset += ReadChunk) {
        const quint32 length = qMin(ReadChunk, m_flashSize - offset);
        if (!m_transport.readSector(offset, reinterpret_cast<quint8 *>(chunk.data()), length, error)) {
            out.cancelWriting();
            progress.finishFile();
            return false;
        }
        if (out.write(chunk.constData(), length) != qint64(length)) {
            *error = Cli::tr("Cannot write %1").arg(file);
            out.cancelWriting();
            progress.finishFile();
            return false;
        }
        progress.update(offset + length);
        if (Interrupt::requested()) {
            out.cancelWriting();
            progress.finishFile();
            *error = Cli::tr("Backup canceled");
            return false;
        }
    }
    progress.finishFile();
    if (!out.commit()) {
        *error = Cli::tr("Cannot write %1").arg(file);
        return false;
    }
    return true;
}

bool RawFlash::restore(const QByteArray &image, quint32 from, Progress &progress, RestoreResult *result, QString *error)
{
    QByteArray current(ROMFS_SECTOR_SIZE, '\0');
    auto *buffer = reinterpret_cast<quint8 *>(current.data());
    const QByteArray blank(ROMFS_SECTOR_SIZE, char(0xFF));
    progress.startBatch(m_flashSize - from);
    progress.startFile(Cli::tr("flash"), m_flashSize - from);
    *result = {};
    for (quint32 offset = from; offset < m_flashSize; offset += ROMFS_SECTOR_SIZE) {
        const QByteArray wanted = QByteArray::fromRawData(image.constData() + offset, ROMFS_SECTOR_SIZE);
        if (!m_transport.readSector(offset, buffer, ROMFS_SECTOR_SIZE, error))
            return false;
        ++result->sectorsChecked;
        if (current != wanted) {
            if (!m_transport.eraseSector(offset, error))
                return false;
            // An erased sector already reads as a blank one.
            if (wanted != blank
                && !m_transport.writeSector(offset, reinterpret_cast<const quint8 *>(wanted.constData()), error))
                return false;
            if (!m_transport.readSector(offset, buffer, ROMFS_SECTOR_SIZE, error))
                return false;
            if (current != wanted) {
                *error = Cli::tr("The sector at 0x%1 does not read back as written").arg(offset, 0, 16);
                return false;
            }
            ++result->sectorsWritten;
        }
        progress.update(offset + ROMFS_SECTOR_SIZE - from);
        if (Interrupt::requested()) {
            *error = Cli::tr("Restore canceled");
            return false;
        }
    }
    progress.finishFile();
    return true;
}

RestoreRecord::RestoreRecord(quint32 flashSize, quint32 volumeStart)
    : m_flashSize(flashSize), m_volumeStart(volumeStart)
{
    // Named like the table journal's record of the same cartridge, with an ending of its own.
    QString name = QFileInfo(TableJournal().pathFor(flashSize, volumeStart)).fileName();
    name.replace(QStringLiteral(".journal"), QStringLiteral(".restore"));
    m_path = QDir(TableJournal().directory()).filePath(name);
}

bool RestoreRecord::exists() const
{
    return QFileInfo::exists(m_path);
}

std::optional<QString> RestoreRecord::backupFile() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    const QString backup = record.value(QStringLiteral("backup")).toString();
    if (backup.isEmpty())
        return std::nullopt;
    return backup;
}

bool RestoreRecord::write(const QString &backupFile, const QByteArray &digest, quint32 from, QString *error)
{
    QJsonObject record;
    record.insert(QStringLiteral("backup"), QFileInfo(backupFile).absoluteFilePath());
    record.insert(QStringLiteral("sha256"), QString::fromLatin1(digest.toHex()));
    record.insert(QStringLiteral("flash_size"), qint64(m_flashSize));
    record.insert(QStringLiteral("volume_start"), qint64(m_volumeStart));
    record.insert(QStringLiteral("from"), qint64(from));
    record.insert(QStringLiteral("started"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    // On disk before the first sector changes: a record only half written would hide the restore.
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        *error = Cli::tr("Cannot write the record %1").arg(m_path);
        return false;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(record).toJson()) < 0 || !file.commit()) {
        *error = Cli::tr("Cannot write the record %1").arg(m_path);
        return false;
    }
    return true;
}

bool RestoreRecord::remove(QString *error)
{
    if (!exists() || QFile::remove(m_path))
        return true;
    *error = Cli::tr("Cannot remove the record %1").arg(m_path);
    return false;
}
