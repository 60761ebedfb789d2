/*
 * Encodes, checks and stores the records of the table journal. serialize and parse turn a
 * TableJournalRecord into the self-checking byte layout and back, and Reader fails softly when the
 * bytes run short. The digest helpers and classifySector give matchJournal what it needs to decide
 * whether the mounted tables show the record's change untouched, part way done or finished.
 * TableJournal names, lists, writes, reads and removes the record files of one folder, flushing
 * both the file and the folder.
 */
#include "tablejournal.h"

#include "volumetexts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char Magic[8] = {'F', 'K', 'J', 'O', 'U', 'R', 'N', 'L'};
constexpr qsizetype SectorSize = 4096;
constexpr qsizetype DigestSize = 32;
// The fixed part before the time: the 8-byte magic, five u32 fields (format, flash size, volume
// start, table sectors, count) and the unchanged digest, so 8 + 20 + 32 = 60 bytes.
constexpr qsizetype HeaderSize = 8 + 5 * 4 + DigestSize;
// One sector entry is a u32 offset followed by the old and the new bytes, 4 + 8192 = 8196 bytes.
constexpr qsizetype EntrySize = 4 + 2 * SectorSize;
// A cartridge's name is a line of text; anything longer is not a record.
constexpr quint32 MaxNameSize = 4096;

void putU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putU64(QByteArray &out, quint64 value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.append(bytes, 8);
}

QByteArray sha256(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Reads the fields of a record in order and notices when the bytes run out.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}

    bool ok() const { return m_ok; }
    qsizetype at() const { return m_at; }
    // A read past the end gives 0 or an empty array and leaves ok() false for good, so a parser
    // can read a run of fields and check once.
    quint32 u32() { return take(4) ? qFromLittleEndian<quint32>(m_bytes.data() + m_at - 4) : 0; }
    quint64 u64() { return take(8) ? qFromLittleEndian<quint64>(m_bytes.data() + m_at - 8) : 0; }
    QByteArray bytes(qsizetype count)
    {
        return take(count) ? QByteArray(m_bytes.data() + m_at - count, count) : QByteArray();
    }

private:
    bool take(qsizetype count)
    {
        // Once it has failed it stays failed; a negative or too large count consumes nothing.
        if (!m_ok || count < 0 || m_bytes.size() - m_at < count)
            return m_ok = false;
        m_at += count;
        return true;
    }

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

// A rename or removal is durable only once the folder that holds the name is flushed too.
void syncDirectory(const QString &directory)
{
    // A folder that cannot be opened or synced is passed over, and the caller's result does not
    // depend on it.
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QByteArray TableJournalRecord::serialize() const
{
    QByteArray out;
    out.reserve(HeaderSize + sectors.size() * EntrySize + 4 * dataSectors.size() + 256);
    out.append(Magic, sizeof Magic);
    putU32(out, CurrentFormat);
    putU32(out, flashSize);
    putU32(out, volumeStart);
    putU32(out, tableSectors);
    putU32(out, quint32(sectors.size()));
    // Digests and sectors are padded or cut to their fixed sizes so that every field has a known
    // length. Digests are padded with zero bytes and sectors with 0xFF.
    out.append(unchangedDigest.leftJustified(DigestSize, '\0', true));
    // An invalid time is stored as 0, which parse reads back as no time.
    putU64(out, quint64(created.isValid() ? created.toMSecsSinceEpoch() : 0));
    // The name is cut at MaxNameSize bytes, the most parse accepts.
    const QByteArray name = cartridge.toUtf8().left(MaxNameSize);
    putU32(out, quint32(name.size()));
    out.append(name);
    for (const Sector &sector : sectors) {
        putU32(out, sector.offset);
        out.append(sector.oldBytes.leftJustified(SectorSize, '\xFF', true));
        out.append(sector.newBytes.leftJustified(SectorSize, '\xFF', true));
    }
    putU32(out, quint32(dataSectors.size()));
    for (quint32 offset : dataSectors)
        putU32(out, offset);
    out.append(dataDigest.leftJustified(DigestSize, '\0', true));
    // The trailing SHA-256 covers every byte before it, the magic included.
    out.append(sha256(out));
    return out;
}

std::optional<TableJournalRecord> TableJournalRecord::parse(const QByteArray &bytes)
{
    // Anything shorter than the fixed header plus the trailing digest, or without the magic, is no
    // record.
    if (bytes.size() < HeaderSize + DigestSize || !bytes.startsWith(QByteArrayView(Magic, sizeof Magic)))
        return std::nullopt;
    const qsizetype body = bytes.size() - DigestSize;
    // A single changed byte or a cut-off file fails here, before any field is used.
    if (sha256(QByteArrayView(bytes.constData(), body)) != bytes.right(DigestSize))
        return std::nullopt;

    Reader in(QByteArrayView(bytes.constData(), body));
    in.bytes(sizeof Magic);
    TableJournalRecord record;
    record.format = in.u32();
    // Format 1 has no time, name or data fields; they are read only for format 2 and stay empty
    // otherwise.
    if (record.format != 1 && record.format != CurrentFormat)
        return std::nullopt;
    record.flashSize = in.u32();
    record.volumeStart = in.u32();
    record.tableSectors = in.u32();
    const quint32 count = in.u32();
    record.unchangedDigest = in.bytes(DigestSize);
    if (record.format >= 2) {
        const quint64 created = in.u64();
        if (created)
            record.created = QDateTime::fromMSecsSinceEpoch(qint64(created), Qt::UTC);
        const quint32 nameSize = in.u32();
        if (nameSize > MaxNameSize)
            return std::nullopt;
        record.cartridge = QString::fromUtf8(in.bytes(nameSize));
    }
    // count is bounded by the bytes left before the loop, so a damaged count cannot make it run
    // on. For example, with 16400 bytes left, at most 2 entries of 8196 bytes fit.
    if (!in.ok() || count > quint32((body - in.at()) / EntrySize))
        return std::nullopt;
    for (quint32 i = 0; i < count; ++i) {
        Sector sector;
        sector.offset = in.u32();
        sector.oldBytes = in.bytes(SectorSize);
        sector.newBytes = in.bytes(SectorSize);
        record.sectors.append(sector);
    }
    if (record.format >= 2) {
        const quint32 dataCount = in.u32();
        // Each data offset takes 4 bytes, which bounds dataCount the same way.
        if (!in.ok() || dataCount > quint32((body - in.at()) / 4))
            return std::nullopt;
        for (quint32 i = 0; i < dataCount; ++i)
            record.dataSectors.append(in.u32());
        record.dataDigest = in.bytes(DigestSize);
    }
    // Bytes left over between the last field and the digest also reject the record.
    if (!in.ok() || in.at() != body)
        return std::nullopt;
    return record;
}

QByteArray sectorDigest(const uchar *bytes)
{
    // Hashes exactly one sector, so the caller must pass 4096 readable bytes.
    return sha256(QByteArrayView(reinterpret_cast<const char *>(bytes), SectorSize));
}

QByteArray dataDigest(const QList<QByteArray> &sectorDigests)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Feeding the digests in turn gives the same result as hashing their concatenation.
    for (const QByteArray &digest : sectorDigests)
        hash.addData(digest);
    return hash.result();
}

QByteArray tableDigest(const QList<MountedTableSector> &sectors, const QList<quint32> &except)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const MountedTableSector &sector : sectors) {
        // Each offset is hashed with its sector, so two tables whose sectors trade places digest
        // differently.
        if (except.contains(sector.offset))
            continue;
        char offset[4];
        qToLittleEndian(sector.offset, offset);
        hash.addData(QByteArrayView(offset, 4));
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(sector.bytes), SectorSize));
    }
    return hash.result();
}

JournaledSectorState classifySector(const uchar *onFlash, const QByteArray &oldBytes, const QByteArray &newBytes)
{
    const auto *old = reinterpret_cast<const uchar *>(oldBytes.constData());
    const auto *made = reinterpret_cast<const uchar *>(newBytes.constData());
    bool isOld = true, isNew = true, erasing = true, programming = true;
    for (qsizetype i = 0; i < SectorSize; ++i) {
        const uchar b = onFlash[i];
        isOld = isOld && b == old[i];
        isNew = isNew && b == made[i];
        // erasing holds while every bit set in the old bytes is also set on flash, and programming
        // holds the same way for the new bytes. For example, with old 0x0F, new 0x03 and flash
        // 0x0B: 0x0B & 0x0F is 0x0B, not 0x0F, so this is not erasing; 0x0B & 0x03 is 0x03, so the
        // result is PartlyProgrammed.
        erasing = erasing && (b & old[i]) == old[i];
        programming = programming && (b & made[i]) == made[i];
    }
    // New is tested first, so a sector whose old and new bytes are equal counts as New. Old is
    // tested before the partial states, and erasing always holds for an Old sector.
    if (isNew)
        return JournaledSectorState::New;
    if (isOld)
        return JournaledSectorState::Old;
    if (erasing)
        return JournaledSectorState::PartlyErased;
    if (programming)
        return JournaledSectorState::PartlyProgrammed;
    return JournaledSectorState::Foreign;
}

JournalMatch matchJournal(const TableJournalRecord &record, quint32 flashSize, quint32 volumeStart,
                          const QList<MountedTableSector> &mounted)
{
    // Another geometry, another table count or an empty record marks a different volume.
    if (record.flashSize != flashSize || record.volumeStart != volumeStart
        || record.tableSectors != quint32(mounted.size()) || record.sectors.isEmpty())
        return JournalMatch::Foreign;
    // Written in the record's order, so at most one sector can be caught half way: everything
    // before it reads new and everything after it old. Any other picture is another volume,
    // however much its bits look like an interrupted erase (a fresh volume's tables do).
    enum class Stage { Written, Boundary, Old } stage = Stage::Written;
    bool anyNew = false, sawBoundary = false;
    QList<quint32> journaled;
    for (const TableJournalRecord::Sector &sector : record.sectors) {
        const auto found = std::find_if(mounted.cbegin(), mounted.cend(),
                                        [&](const MountedTableSector &m) { return m.offset == sector.offset; });
        // A sector missing from the mount, of the wrong size, or listed twice makes the record
        // unusable.
        if (found == mounted.cend() || sector.oldBytes.size() != SectorSize || sector.newBytes.size() != SectorSize
            || journaled.contains(sector.offset))
            return JournalMatch::Foreign;
        journaled.append(sector.offset);
        switch (classifySector(found->bytes, sector.oldBytes, sector.newBytes)) {
        case JournaledSectorState::New:
            // A New sector after a partial or Old one breaks the written-in-order picture.
            if (stage != Stage::Written)
                return JournalMatch::Foreign;
            anyNew = true;
            break;
        case JournaledSectorState::PartlyErased:
        case JournaledSectorState::PartlyProgrammed:
            if (stage != Stage::Written)
                return JournalMatch::Foreign;
            stage = Stage::Boundary;
            sawBoundary = true;
            break;
        // Old may follow any stage; from here on, every remaining sector must stay old.
        case JournaledSectorState::Old:
            stage = Stage::Old;
            break;
        case JournaledSectorState::Foreign:
            return JournalMatch::Foreign;
        }
    }
    // The sectors the record leaves alone must hash exactly as they did when the record was made.
    if (tableDigest(mounted, journaled) != record.unchangedDigest)
        return JournalMatch::Foreign;
    if (stage == Stage::Written)
        return JournalMatch::Written;
    // New, PartlyErased, Old gives Partial, and Old, Old gives Untouched.
    if (!anyNew && !sawBoundary)
        return JournalMatch::Untouched;
    return JournalMatch::Partial;
}

TableJournal::TableJournal()
    : TableJournal(QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                       .filePath(QStringLiteral("journal")))
{
}

TableJournal::TableJournal(const QString &directory)
    : m_directory(directory)
{
}

namespace {

// The start of the names of a geometry's records.
QString journalFilePrefix(quint32 flashSize, quint32 volumeStart)
{
    // Both values become 8 lower-case hex digits padded with zeros: flash size 0x4000000 and start
    // 0x10000 give cartridge-04000000-00010000.
    return QStringLiteral("cartridge-%1-%2").arg(flashSize, 8, 16, QLatin1Char('0')).arg(volumeStart, 8, 16, QLatin1Char('0'));
}

} // namespace

QString TableJournal::newPath(quint32 flashSize, quint32 volumeStart, const QString &suffix) const
{
    // The time and the process make the name unique; a record of another cartridge of the same
    // geometry never stands in the way of this one.
    const QString stamp = QStringLiteral("%1-%2")
                              .arg(QDateTime::currentMSecsSinceEpoch(), 0, 16)
                              .arg(QCoreApplication::applicationPid());
    // Tries the bare stamp first, then adds -1, -2 and so on until the name is free.
    for (int n = 0;; ++n) {
        const QString name = journalFilePrefix(flashSize, volumeStart) + QLatin1Char('-') + stamp
                             + (n ? QStringLiteral("-%1").arg(n) : QString()) + suffix;
        const QString path = QDir(m_directory).filePath(name);
        if (!QFileInfo::exists(path))
            return path;
    }
}

QStringList TableJournal::paths(quint32 flashSize, quint32 volumeStart, const QString &suffix) const
{
    const QString prefix = journalFilePrefix(flashSize, volumeStart);
    QStringList found;
    for (const QString &path : allPaths(suffix)) {
        const QString name = QFileInfo(path).fileName();
        // The name of format 1 had no stamp: cartridge-SIZE-START.journal.
        if (name == prefix + suffix || name.startsWith(prefix + QLatin1Char('-')))
            found.append(path);
    }
    return found;
}

QStringList TableJournal::allPaths(const QString &suffix) const
{
    const QDir folder(m_directory);
    QStringList found;
    // Names come back sorted, and only files starting with cartridge- and ending in the suffix are
    // listed.
    for (const QString &name : folder.entryList({QStringLiteral("cartridge-*") + suffix}, QDir::Files, QDir::Name))
        found.append(folder.filePath(name));
    return found;
}

bool TableJournal::write(const TableJournalRecord &record, QString *path, QString *error)
{
    // The target is chosen before the folder is made, so failWith can name it even when mkpath
    // fails.
    const QString target = newPath(record.flashSize, record.volumeStart, QStringLiteral(".journal"));
    const auto failWith = [&](const QString &reason) {
        if (error)
            *error = DeviceText::tr("Cannot write the journal %1: %2").arg(target, reason);
        return false;
    };
    if (!QDir().mkpath(m_directory))
        return failWith(DeviceText::tr("cannot create the folder"));
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return failWith(file.errorString());
    const QByteArray bytes = record.serialize();
    // On disk before the first table sector is erased: flushed here, then renamed into place.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        const QString reason = file.errorString();
        // cancelWriting drops the temporary file, so no partial record is left behind.
        file.cancelWriting();
        return failWith(reason);
    }
    // commit renames the flushed temporary file to the target name.
    if (!file.commit())
        return failWith(file.errorString());
    // Syncing the folder makes the rename itself durable.
    syncDirectory(m_directory);
    if (path)
        *path = target;
    return true;
}

std::optional<TableJournalRecord> TableJournal::read(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = DeviceText::tr("Cannot read the journal %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // Any damage, a format it does not know included, gets the same message.
    auto record = TableJournalRecord::parse(file.readAll());
    if (!record && error)
        *error = DeviceText::tr("The journal %1 is damaged").arg(path);
    return record;
}

bool TableJournal::remove(const QString &path, QString *error)
{
    QFile file(path);
    // A file that is already gone counts as removed.
    if (file.exists() && !file.remove()) {
        if (error)
            *error = DeviceText::tr("Cannot remove the journal %1: %2").arg(path, file.errorString());
        return false;
    }
    // Syncing the folder makes the removal durable, so a crash does not bring the record back.
    syncDirectory(m_directory);
    return true;
}
