/*
 * Keeps the state of a restore in a JSON file named through the TableJournal. describe builds a
 * record from the backup image and the table sectors on flash, hashing each with SHA-256. write
 * saves it under a new journal path, flushed and synced before it is renamed into place. read
 * parses one back and refuses a record without a backup, a flash size or tables. matches decides
 * whether the flash now attached is the one the record's restore was writing, and remove deletes
 * the file once the restore is over.
 */
#include "restorerecord.h"

#include "cli.h"
#include "tablejournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

#include <unistd.h>

namespace {

const QString Suffix = QStringLiteral(".restore");

QByteArray sha256(QByteArrayView bytes)
{
    // The raw 32-byte digest; write stores it as hex and read decodes it back.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

RestoreRecord RestoreRecord::describe(const QString &backup, const QByteArray &image, quint32 from,
                                      const ack_header &info, const QString &cartridge,
                                      const QList<TableSectorBytes> &onFlash)
{
    RestoreRecord record;
    // Absolute, so the record names the same backup whatever folder a later run starts in.
    record.backup = QFileInfo(backup).absoluteFilePath();
    record.backupDigest = sha256(image);
    record.flashSize = info.size;
    record.volumeStart = info.start;
    record.from = from;
    record.started = QDateTime::currentDateTimeUtc();
    record.cartridge = cartridge;
    for (const TableSectorBytes &sector : onFlash) {
        // Sectors before FROM are not rewritten, so they are left out, as is any sector reaching
        // past the image. The sum is taken in 64 bits so an offset near 4 GiB cannot wrap around
        // to a small one.
        if (sector.offset < from || quint64(sector.offset) + ROMFS_SECTOR_SIZE > quint64(image.size()))
            continue;
        record.tables.append({sector.offset, sha256(sector.bytes),
                              sha256(QByteArrayView(image.constData() + sector.offset, ROMFS_SECTOR_SIZE))});
    }
    return record;
}

std::optional<RestoreRecord> RestoreRecord::read(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = Cli::tr("Cannot read the record %1").arg(path);
        return std::nullopt;
    }
    // Text that is not a JSON object gives an empty object, so every field below reads empty or 0
    // and the check after the loop calls the record damaged.
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    RestoreRecord record;
    record.path = path;
    record.backup = json.value(QStringLiteral("backup")).toString();
    record.backupDigest = QByteArray::fromHex(json.value(QStringLiteral("sha256")).toString().toLatin1());
    record.flashSize = quint32(json.value(QStringLiteral("flash_size")).toInteger());
    record.volumeStart = quint32(json.value(QStringLiteral("volume_start")).toInteger());
    record.from = quint32(json.value(QStringLiteral("from")).toInteger());
    record.started = QDateTime::fromString(json.value(QStringLiteral("started")).toString(), Qt::ISODate);
    record.cartridge = json.value(QStringLiteral("cartridge")).toString();
    const QJsonArray tables = json.value(QStringLiteral("tables")).toArray();
    for (const QJsonValue &value : tables) {
        const QJsonObject sector = value.toObject();
        // An entry with a missing field gets offset 0 or an empty digest, and no SHA-256 result
        // equals an empty digest.
        record.tables.append({quint32(sector.value(QStringLiteral("offset")).toInteger()),
                              QByteArray::fromHex(sector.value(QStringLiteral("old")).toString().toLatin1()),
                              QByteArray::fromHex(sector.value(QStringLiteral("new")).toString().toLatin1())});
    }
    // Without its tables a record cannot tell its cartridge from another (a record of an earlier
    // version has none): it is called damaged rather than allowed to block every cartridge.
    if (record.backup.isEmpty() || record.flashSize == 0 || record.tables.isEmpty()) {
        *error = Cli::tr("The record %1 is damaged").arg(path);
        return std::nullopt;
    }
    return record;
}

QStringList RestoreRecord::pathsFor(const TableJournal &journal, quint32 flashSize, quint32 volumeStart)
{
    return journal.paths(flashSize, volumeStart, Suffix);
}

QStringList RestoreRecord::allPaths(const TableJournal &journal)
{
    return journal.allPaths(Suffix);
}

bool RestoreRecord::write(const TableJournal &journal, QString *error)
{
    // The path is kept even when the write fails, so the error message names it.
    path = journal.newPath(flashSize, volumeStart, Suffix);
    QJsonObject json;
    json.insert(QStringLiteral("backup"), backup);
    json.insert(QStringLiteral("sha256"), QString::fromLatin1(backupDigest.toHex()));
    json.insert(QStringLiteral("flash_size"), qint64(flashSize));
    json.insert(QStringLiteral("volume_start"), qint64(volumeStart));
    json.insert(QStringLiteral("from"), qint64(from));
    json.insert(QStringLiteral("started"), started.toString(Qt::ISODate));
    json.insert(QStringLiteral("cartridge"), cartridge);
    QJsonArray sectors;
    for (const TableSector &sector : tables) {
        sectors.append(QJsonObject{{QStringLiteral("offset"), qint64(sector.offset)},
                                   {QStringLiteral("old"), QString::fromLatin1(sector.oldDigest.toHex())},
                                   {QStringLiteral("new"), QString::fromLatin1(sector.newDigest.toHex())}});
    }
    json.insert(QStringLiteral("tables"), sectors);
    // On disk before the first sector changes: a record only half written would hide the restore.
    QSaveFile file(path);
    const QByteArray bytes = QJsonDocument(json).toJson();
    // flush moves Qt's buffer into the temporary file, and fsync puts it on disk before commit
    // renames it into place. On any failure the uncommitted QSaveFile is discarded and no record
    // appears.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly)
        || file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0 || !file.commit()) {
        *error = Cli::tr("Cannot write the record %1").arg(path);
        return false;
    }
    return true;
}

bool RestoreRecord::remove(QString *error) const
{
    // A record that is already gone counts as removed.
    if (!QFileInfo::exists(path) || QFile::remove(path))
        return true;
    *error = Cli::tr("Cannot remove the record %1").arg(path);
    return false;
}

bool RestoreRecord::madeForAnotherImage(const QString &cartridgeName, bool nameIdentifies) const
{
    return namesAnotherImage(cartridge, cartridgeName, nameIdentifies);
}

bool RestoreRecord::matches(const QString &cartridgeName, bool nameIdentifies, const QList<TableSectorBytes> &onFlash) const
{
    if (madeForAnotherImage(cartridgeName, nameIdentifies))
        return false;
    // The restore writes in ascending order, so the sectors before the one it was writing when it
    // stopped hold the backup, that one may hold neither, and those after it are as they were.
    QList<TableSector> ordered = tables;
    // Sorted by offset, because the walk below relies on ascending order while TABLES and ONFLASH
    // may come in any order.
    std::sort(ordered.begin(), ordered.end(), [](const TableSector &x, const TableSector &y) { return x.offset < y.offset; });
    bool restoring = true;
    for (const TableSector &sector : std::as_const(ordered)) {
        const auto found = std::find_if(onFlash.cbegin(), onFlash.cend(),
                                        [&](const TableSectorBytes &s) { return s.offset == sector.offset; });
        // A table sector that is not among those on flash means another layout, so there is no
        // match.
        if (found == onFlash.cend())
            return false;
        const QByteArray digest = sha256(found->bytes);
        // Example with three sectors in offset order: new, new, old matches; new, neither, old
        // matches, with the middle one caught half way; new, old, new fails at the third sector;
        // neither, neither fails at the second. A sector whose old and new digests are equal is
        // taken as new.
        if (restoring && digest == sector.newDigest)
            continue;
        if (digest == sector.oldDigest) {
            restoring = false;
            continue;
        }
        if (!restoring)
            return false;
        restoring = false;  // the sector caught half way
    }
    // With no table sectors this is true for any cartridge the name check lets through.
    return true;
}
