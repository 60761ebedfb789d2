#include "tablejournal.h"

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
constexpr quint32 FormatVersion = 1;
constexpr qsizetype SectorSize = 4096;
constexpr qsizetype DigestSize = 32;
constexpr qsizetype HeaderSize = 8 + 5 * 4 + DigestSize;
constexpr qsizetype EntrySize = 4 + 2 * SectorSize;

void putU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

quint32 getU32(const char *at)
{
    return qFromLittleEndian<quint32>(at);
}

QByteArray sha256(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// A rename or removal is durable only once the folder that holds the name is flushed too.
void syncDirectory(const QString &directory)
{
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
    out.reserve(HeaderSize + sectors.size() * EntrySize + DigestSize);
    out.append(Magic, sizeof Magic);
    putU32(out, FormatVersion);
    putU32(out, flashSize);
    putU32(out, volumeStart);
    putU32(out, tableSectors);
    putU32(out, quint32(sectors.size()));
    out.append(unchangedDigest.leftJustified(DigestSize, '\0', true));
    for (const Sector &sector : sectors) {
        putU32(out, sector.offset);
        out.append(sector.oldBytes.leftJustified(SectorSize, '\xFF', true));
        out.append(sector.newBytes.leftJustified(SectorSize, '\xFF', true));
    }
    out.append(sha256(out));
    return out;
}

std::optional<TableJournalRecord> TableJournalRecord::parse(const QByteArray &bytes)
{
    if (bytes.size() < HeaderSize + DigestSize || !bytes.startsWith(QByteArrayView(Magic, sizeof Magic)))
        return std::nullopt;
    const char *p = bytes.constData();
    if (getU32(p + 8) != FormatVersion)
        return std::nullopt;
    const quint32 count = getU32(p + 24);
    if (bytes.size() != HeaderSize + qsizetype(count) * EntrySize + DigestSize)
        return std::nullopt;
    const qsizetype body = bytes.size() - DigestSize;
    if (sha256(QByteArrayView(p, body)) != bytes.right(DigestSize))
        return std::nullopt;

    TableJournalRecord record;
    record.flashSize = getU32(p + 12);
    record.volumeStart = getU32(p + 16);
    record.tableSectors = getU32(p + 20);
    record.unchangedDigest = bytes.mid(28, DigestSize);
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype at = HeaderSize + qsizetype(i) * EntrySize;
        Sector sector;
        sector.offset = getU32(p + at);
        sector.oldBytes = bytes.mid(at + 4, SectorSize);
        sector.newBytes = bytes.mid(at + 4 + SectorSize, SectorSize);
        record.sectors.append(sector);
    }
    return record;
}

QByteArray tableDigest(const QList<MountedTableSector> &sectors, const QList<quint32> &except)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const MountedTableSector &sector : sectors) {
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
        erasing = erasing && (b & old[i]) == old[i];
        programming = programming && (b & made[i]) == made[i];
    }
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
    if (record.flashSize != flashSize || record.volumeStart != volumeStart
        || record.tableSectors != quint32(mounted.size()) || record.sectors.isEmpty())
        return JournalMatch::Foreign;
    QList<quint32> journaled;
    bool allNew = true;
    for (const TableJournalRecord::Sector &sector : record.sectors) {
        const auto found = std::find_if(mounted.cbegin(), mounted.cend(),
                                        [&](const MountedTableSector &m) { return m.offset == sector.offset; });
        if (found == mounted.cend() || sector.oldBytes.size() != SectorSize || sector.newBytes.size() != SectorSize)
            return JournalMatch::Foreign;
        const JournaledSectorState state = classifySector(found->bytes, sector.oldBytes, sector.newBytes);
        if (state == JournaledSectorState::Foreign)
            return JournalMatch::Foreign;
        allNew = allNew && state == JournaledSectorState::New;
        journaled.append(sector.offset);
    }
    if (tableDigest(mounted, journaled) != record.unchangedDigest)
        return JournalMatch::Foreign;
    return allNew ? JournalMatch::Done : JournalMatch::Finish;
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

QString TableJournal::pathFor(quint32 flashSize, quint32 volumeStart) const
{
    return QDir(m_directory).filePath(QStringLiteral("cartridge-%1-%2.journal")
                                          .arg(flashSize, 8, 16, QLatin1Char('0'))
                                          .arg(volumeStart, 8, 16, QLatin1Char('0')));
}

bool TableJournal::write(const TableJournalRecord &record, QString *error)
{
    const QString path = pathFor(record.flashSize, record.volumeStart);
    const auto failWith = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("Cannot write the journal %1: %2").arg(path, reason);
        return false;
    };
    if (!QDir().mkpath(m_directory))
        return failWith(QStringLiteral("cannot create the folder"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failWith(file.errorString());
    const QByteArray bytes = record.serialize();
    // On disk before the first table sector is erased: flushed here, then renamed into place.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failWith(reason);
    }
    if (!file.commit())
        return failWith(file.errorString());
    syncDirectory(m_directory);
    return true;
}

std::optional<TableJournalRecord> TableJournal::read(quint32 flashSize, quint32 volumeStart, QString *error) const
{
    const QString path = pathFor(flashSize, volumeStart);
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read the journal %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    auto record = TableJournalRecord::parse(file.readAll());
    if (!record && error)
        *error = QStringLiteral("The journal %1 is damaged").arg(path);
    return record;
}

bool TableJournal::exists(quint32 flashSize, quint32 volumeStart) const
{
    return QFileInfo::exists(pathFor(flashSize, volumeStart));
}

bool TableJournal::remove(quint32 flashSize, quint32 volumeStart, QString *error)
{
    const QString path = pathFor(flashSize, volumeStart);
    QFile file(path);
    if (file.exists() && !file.remove()) {
        if (error)
            *error = QStringLiteral("Cannot remove the journal %1: %2").arg(path, file.errorString());
        return false;
    }
    syncDirectory(m_directory);
    return true;
}
