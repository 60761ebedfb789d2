#include "enginelink.h"

#include "volumetexts.h"

#include "romfs.h"

#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <cstring>

namespace {

QList<MountedTableSector> mountedTables()
{
    QList<MountedTableSector> sectors;
    const uint32_t count = romfs_table_sector_count();
    for (uint32_t i = 0; i < count; ++i) {
        romfs_table_sector sector{};
        romfs_table_sector_at(i, &sector);
        sectors.append({sector.offset, sector.in_memory});
    }
    return sectors;
}

QByteArray sectorBytes(const uint8_t *bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes), int(ROMFS_SECTOR_SIZE));
}

} // namespace

qsizetype EngineLink::TableWrite::indexOf(quint32 offset) const
{
    for (qsizetype i = 0; i < record.sectors.size(); ++i) {
        if (record.sectors[i].offset == offset)
            return i;
    }
    return -1;
}

bool EngineLink::TableWrite::finished() const
{
    return std::all_of(written.cbegin(), written.cend(), [](bool w) { return w; });
}

EngineLink::EngineLink(RomfsTransport *target, TableJournal *journal, quint32 flashSize, quint32 volumeStart,
                       QObject *parent)
    : RomfsTransport(parent)
    , m_target(target)
    , m_journal(journal)
    , m_flashSize(flashSize)
    , m_volumeStart(volumeStart)
{
}

bool EngineLink::connectDevice(QString *error)
{
    return m_target->connectDevice(error);
}

void EngineLink::disconnectDevice()
{
    m_target->disconnectDevice();
}

bool EngineLink::sendCommand(quint16 command, ack_header *reply, QString *error)
{
    return m_target->sendCommand(command, reply, error);
}

bool EngineLink::eraseSector(quint32 offset, QString *error)
{
    m_readAhead.clear();
    if (alreadyWritten(offset))
        return true;
    const bool ok = m_target->eraseSector(offset, error);
    if (ok)
        noteData(offset, nullptr);
    return ok || recover(offset, error);
}

bool EngineLink::writeSector(quint32 offset, const quint8 *data, QString *error)
{
    m_readAhead.clear();
    if (alreadyWritten(offset))
        return true;
    // Each table sector is durable before the next one is erased, so that the order the journal's
    // match relies on holds even when the computer that keeps an image loses power.
    const bool ok = m_target->writeSector(offset, data, error) && (!isJournaled(offset) || m_target->flushWrites(error));
    if (ok) {
        markWritten(offset);
        noteData(offset, data);
    }
    return ok || recover(offset, error);
}

// A failed table sector is retried at once; the frame keeps the first reason only when the
// retry cannot save the change either.
bool EngineLink::recover(quint32 offset, QString *error)
{
    const QString before = m_firstFailure;
    note(false);
    if (!isJournaled(offset) || !retryTableWrite(error))
        return false;
    m_firstFailure = before;
    if (error)
        error->clear();
    return true;
}

bool EngineLink::readSector(quint32 offset, quint8 *buffer, quint32 length, QString *error)
{
    if (!readAheadCovers(offset, length)) {
        const quint32 runStart = offset - offset % ROMFS_SECTOR_SIZE;
        const quint32 run = plannedRunAt(offset / ROMFS_SECTOR_SIZE);
        if (run <= ROMFS_SECTOR_SIZE || offset + quint64(length) > runStart + quint64(run))
            return note(m_target->readSector(offset, buffer, length, error));
        m_readAhead.resize(run);
        m_readAheadOffset = runStart;
        if (!note(m_target->readSector(runStart, reinterpret_cast<quint8 *>(m_readAhead.data()), run, error))) {
            m_readAhead.clear();
            return false;
        }
    }
    std::memcpy(buffer, m_readAhead.constData() + (offset - m_readAheadOffset), length);
    return true;
}

bool EngineLink::readAheadCovers(quint32 offset, quint32 length) const
{
    return !m_readAhead.isEmpty() && offset >= m_readAheadOffset
           && quint64(offset) + length <= quint64(m_readAheadOffset) + quint64(m_readAhead.size());
}

void EngineLink::planReads(QList<quint32> sectors)
{
    m_readPlan = std::move(sectors);
    m_planCursor = 0;
    m_readAhead.clear();
}

// Bytes of the run of consecutive planned sectors that starts at SECTOR, capped at the link's
// longest read; 0 when SECTOR is not planned.
quint32 EngineLink::plannedRunAt(quint32 sector)
{
    qsizetype at = m_readPlan.indexOf(sector, m_planCursor);
    if (at < 0)
        at = m_readPlan.indexOf(sector);
    if (at < 0)
        return 0;
    const quint32 longest = std::max(m_target->maxReadLength(), ROMFS_SECTOR_SIZE) / ROMFS_SECTOR_SIZE;
    qsizetype end = at + 1;
    while (end < m_readPlan.size() && quint32(end - at) < longest && m_readPlan[end] == m_readPlan[end - 1] + 1)
        ++end;
    m_planCursor = end;
    return quint32(end - at) * ROMFS_SECTOR_SIZE;
}

void EngineLink::beginFrame()
{
    m_firstFailure.clear();
    // What a frame left unfinished is now only the record on disk.
    m_tableWrite.reset();
    m_recordPath.clear();
    m_dataWritten.clear();
    planReads({});
}

bool EngineLink::isTableSector(quint32 offset) const
{
    const uint32_t count = romfs_table_sector_count();
    for (uint32_t i = 0; i < count; ++i) {
        romfs_table_sector sector{};
        if (romfs_table_sector_at(i, &sector) && sector.offset == offset)
            return true;
    }
    return false;
}

// A data sector's bytes as the change left them (null: just erased). The engine erases right
// before it writes, so what it writes is what the sector holds.
void EngineLink::noteData(quint32 offset, const quint8 *bytes)
{
    if (offset % ROMFS_SECTOR_SIZE != 0 || isTableSector(offset))
        return;
    static const QByteArray blank(int(ROMFS_SECTOR_SIZE), char(0xFF));
    m_dataWritten[offset] = sectorDigest(bytes ? bytes : reinterpret_cast<const uchar *>(blank.constData()));
}

bool EngineLink::note(bool ok)
{
    if (!ok && m_firstFailure.isEmpty()) {
        m_firstFailure = m_target->lastError();
        if (m_firstFailure.isEmpty())
            m_firstFailure = DeviceText::tr("transport failure");
    }
    return ok;
}

bool EngineLink::beginTableWrite()
{
    const auto refuse = [this](const QString &reason) {
        if (m_firstFailure.isEmpty())
            m_firstFailure = reason;
        return false;
    };
    // One change at a time: a table write of this frame that is not finished blocks the next.
    if (tableWriteUnfinished())
        return refuse(DeviceText::tr("an earlier change is not finished yet (%1)").arg(m_recordPath));

    TableWrite write;
    TableJournalRecord &record = write.record;
    record.flashSize = m_flashSize;
    record.volumeStart = m_volumeStart;
    record.tableSectors = romfs_table_sector_count();
    record.created = QDateTime::currentDateTimeUtc();
    record.cartridge = m_target->cartridgeName();
    QList<quint32> changed;
    QList<MountedTableSector> onFlash;
    for (uint32_t i = 0; i < record.tableSectors; ++i) {
        romfs_table_sector sector{};
        romfs_table_sector_at(i, &sector);
        // Without a shadow the old bytes are not known; the engine always has one here.
        if (!sector.on_flash)
            return refuse(DeviceText::tr("the tables as on flash are not known"));
        onFlash.append({sector.offset, sector.on_flash});
        if (!romfs_table_sector_changed(i))
            continue;
        // In the order the engine writes them, which is the order the match relies on.
        record.sectors.append({sector.offset, sectorBytes(sector.on_flash), sectorBytes(sector.in_memory)});
        changed.append(sector.offset);
    }
    record.unchangedDigest = tableDigest(onFlash, changed);
    QList<QByteArray> digests;
    for (const auto &[offset, digest] : m_dataWritten) {
        record.dataSectors.append(offset);
        digests.append(digest);
    }
    record.dataDigest = dataDigest(digests);
    write.written = QList<bool>(record.sectors.size(), false);

    QString error;
    // The data the new tables point at is durable before the record that commits it exists.
    if (!m_target->flushWrites(&error))
        return refuse(error);
    if (!m_journal->write(record, &m_recordPath, &error))
        return refuse(error);
    m_dataWritten.clear();
    m_tableWrite = std::move(write);
    return true;
}

bool EngineLink::tableWriteUnfinished() const
{
    return m_tableWrite && !m_tableWrite->finished();
}

bool EngineLink::isJournaled(quint32 offset) const
{
    return m_tableWrite && m_tableWrite->indexOf(offset) >= 0;
}

bool EngineLink::alreadyWritten(quint32 offset) const
{
    if (!m_tableWrite)
        return false;
    const qsizetype i = m_tableWrite->indexOf(offset);
    return i >= 0 && m_tableWrite->written[i];
}

void EngineLink::markWritten(quint32 offset)
{
    if (!m_tableWrite)
        return;
    const qsizetype i = m_tableWrite->indexOf(offset);
    if (i < 0 || m_tableWrite->written[i])
        return;
    m_tableWrite->written[i] = true;
    QString error;
    // A record left behind is recognised as written (or as another volume's) and reported later.
    if (m_tableWrite->finished())
        m_journal->remove(m_recordPath, &error);
}

bool EngineLink::writeRecordSector(quint32 offset, const QByteArray &bytes, QString *error)
{
    return m_target->eraseSector(offset, error)
        && m_target->writeSector(offset, reinterpret_cast<const quint8 *>(bytes.constData()), error)
        && m_target->flushWrites(error);
}

// The link is opened afresh (a failed request may have left it out of step or closed) and the
// sectors not yet written are written from the record, once.
bool EngineLink::retryTableWrite(QString *error)
{
    if (!m_tableWrite || m_tableWrite->retried)
        return false;
    m_tableWrite->retried = true;
    m_target->disconnectDevice();
    if (!m_target->connectDevice(error) || !m_target->sendCommand(CMD_SPI_MODE, nullptr, error))
        return false;
    for (qsizetype i = 0; i < m_tableWrite->record.sectors.size(); ++i) {
        if (m_tableWrite->written[i])
            continue;
        const TableJournalRecord::Sector &sector = m_tableWrite->record.sectors[i];
        if (!writeRecordSector(sector.offset, sector.newBytes, error))
            return false;
        markWritten(sector.offset);
    }
    return true;
}

bool EngineLink::dataIntact(const TableJournalRecord &record, bool *intact, QString *error)
{
    QList<QByteArray> digests;
    QByteArray run;
    const quint32 longest = std::max(m_target->maxReadLength(), ROMFS_SECTOR_SIZE) / ROMFS_SECTOR_SIZE;
    for (qsizetype i = 0; i < record.dataSectors.size();) {
        // Consecutive sectors in one request each, as far as the link reads at once.
        qsizetype end = i + 1;
        while (end < record.dataSectors.size() && quint32(end - i) < longest
               && record.dataSectors[end] == record.dataSectors[end - 1] + ROMFS_SECTOR_SIZE)
            ++end;
        const quint32 length = quint32(end - i) * ROMFS_SECTOR_SIZE;
        if (quint64(record.dataSectors[i]) + length > m_flashSize) {
            *intact = false;
            return true;
        }
        run.resize(length);
        if (!m_target->readSector(record.dataSectors[i], reinterpret_cast<quint8 *>(run.data()), length, error))
            return false;
        for (qsizetype k = 0; k < end - i; ++k)
            digests.append(sectorDigest(reinterpret_cast<const uchar *>(run.constData()) + k * ROMFS_SECTOR_SIZE));
        i = end;
    }
    *intact = dataDigest(digests) == record.dataDigest;
    return true;
}

bool EngineLink::madeForAnotherImage(const TableJournalRecord &record) const
{
    return namesAnotherImage(record.cartridge, m_target->cartridgeName(), m_target->nameIdentifiesCartridge());
}

std::optional<QString> EngineLink::unusableReason(const std::optional<TableJournalRecord> &record,
                                                  const QString &path, const QString &readError,
                                                  JournalMatch *match) const
{
    if (!record)
        return DeviceText::tr("A record of an unfinished change, %1, is damaged and cannot be used (%2). It was "
                              "left alone.").arg(path, readError);
    if (record->format < TableJournalRecord::CurrentFormat)
        return DeviceText::tr("A record of an unfinished change, %1, was made by an earlier version of Flashkeep "
                              "that did not record its data, so it is not applied. It was left alone.").arg(path);
    const QString made = DeviceText::tr("A record of an unfinished change made on %1 for %2 (%3) does not match "
                                        "this cartridge and was not applied.")
                             .arg(record->created.toLocalTime().toString(Qt::ISODate), record->cartridge, path);
    if (madeForAnotherImage(*record))
        return made;
    *match = matchJournal(*record, m_flashSize, m_volumeStart, mountedTables());
    if (*match == JournalMatch::Foreign)
        return made;
    return std::nullopt;
}

EngineLink::Recovery EngineLink::finishInterruptedWrite(QString *message)
{
    QStringList stale, reported;
    for (const QString &path : m_journal->paths(m_flashSize, m_volumeStart, QStringLiteral(".journal"))) {
        QString readError;
        const auto record = TableJournal::read(path, &readError);
        JournalMatch match = JournalMatch::Foreign;
        if (const auto reason = unusableReason(record, path, readError, &match)) {
            if (!m_staleRecords.contains(path)) {
                m_staleRecords.append(path);
                reported.append(path);
                stale.append(*reason);
            }
            continue;
        }
        // One change at a time, and its notice alone: the records found unusable on the way are
        // told at the next frame.
        for (const QString &later : std::as_const(reported))
            m_staleRecords.removeAll(later);
        return settle(path, *record, match, message);
    }
    if (stale.isEmpty())
        return Recovery::None;
    *message = stale.join(QLatin1Char('\n'));
    return Recovery::Stale;
}

// Forward when the data is there (the sectors are written in the record's order, so a cut
// leaves the match's picture), backward when it is not (in the reverse order, for the same
// reason). A change cut before its first table sector is finished too: its record proves it.
EngineLink::Recovery EngineLink::settle(const QString &path, const TableJournalRecord &record, JournalMatch match,
                                        QString *message)
{
    QString error;
    const auto failed = [&] {
        note(false);
        *message = DeviceText::tr("The last change to the cartridge was interrupted and could not be "
                                  "completed yet: %1").arg(error);
        return Recovery::Failed;
    };
    bool intact = false;
    if (!dataIntact(record, &intact, &error))
        return failed();
    if (intact && match == JournalMatch::Written) {
        m_journal->remove(path, nullptr);
        return Recovery::None;
    }
    const QList<MountedTableSector> mounted = mountedTables();
    const auto onFlash = [&](quint32 offset) -> const uchar * {
        for (const MountedTableSector &sector : mounted) {
            if (sector.offset == offset)
                return sector.bytes;
        }
        return nullptr;
    };
    const qsizetype count = record.sectors.size();
    for (qsizetype k = 0; k < count; ++k) {
        const TableJournalRecord::Sector &sector = record.sectors[intact ? k : count - 1 - k];
        const QByteArray &wanted = intact ? sector.newBytes : sector.oldBytes;
        const uchar *bytes = onFlash(sector.offset);
        if (bytes && std::memcmp(bytes, wanted.constData(), ROMFS_SECTOR_SIZE) == 0)
            continue;
        if (!writeRecordSector(sector.offset, wanted, &error))
            return failed();
    }
    m_journal->remove(path, nullptr);
    *message = intact ? DeviceText::tr("The last change to the cartridge was interrupted and has now been completed.")
                      : DeviceText::tr("The last change to the cartridge was interrupted and has been undone.");
    return intact ? Recovery::Completed : Recovery::Undone;
}

bool EngineLink::discardJournal(QString *error)
{
    for (const QString &path : std::as_const(m_staleRecords)) {
        if (!m_journal->remove(path, error))
            return false;
    }
    m_staleRecords.clear();
    return true;
}

void EngineLink::dropRecordsAfterFormat()
{
    for (const QString &path : m_journal->paths(m_flashSize, m_volumeStart, QStringLiteral(".journal"))) {
        const auto record = TableJournal::read(path, nullptr);
        if (!record || !madeForAnotherImage(*record))
            m_journal->remove(path, nullptr);
    }
    m_staleRecords.clear();
}

bool EngineLink::hasJournal() const
{
    for (const QString &path : m_staleRecords) {
        if (QFileInfo::exists(path))
            return true;
    }
    return false;
}
