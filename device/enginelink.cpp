#include "enginelink.h"

#include "romfs.h"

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
    return ok || recover(offset, error);
}

bool EngineLink::writeSector(quint32 offset, const quint8 *data, QString *error)
{
    m_readAhead.clear();
    if (alreadyWritten(offset))
        return true;
    const bool ok = m_target->writeSector(offset, data, error);
    if (ok)
        markWritten(offset);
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
    planReads({});
}

bool EngineLink::note(bool ok)
{
    if (!ok && m_firstFailure.isEmpty()) {
        m_firstFailure = m_target->lastError();
        if (m_firstFailure.isEmpty())
            m_firstFailure = QStringLiteral("transport failure");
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
    // One record per cartridge: a change that is not finished blocks the next one.
    if (tableWriteUnfinished() || m_journal->exists(m_flashSize, m_volumeStart))
        return refuse(QStringLiteral("an earlier change is not finished yet (%1)").arg(journalPath()));

    TableWrite write;
    TableJournalRecord &record = write.record;
    record.flashSize = m_flashSize;
    record.volumeStart = m_volumeStart;
    record.tableSectors = romfs_table_sector_count();
    QList<quint32> changed;
    QList<MountedTableSector> onFlash;
    for (uint32_t i = 0; i < record.tableSectors; ++i) {
        romfs_table_sector sector{};
        romfs_table_sector_at(i, &sector);
        // Without a shadow the old bytes are not known; the engine always has one here.
        if (!sector.on_flash)
            return refuse(QStringLiteral("the tables as on flash are not known"));
        onFlash.append({sector.offset, sector.on_flash});
        if (!romfs_table_sector_changed(i))
            continue;
        record.sectors.append({sector.offset, sectorBytes(sector.on_flash), sectorBytes(sector.in_memory)});
        changed.append(sector.offset);
    }
    record.unchangedDigest = tableDigest(onFlash, changed);
    write.written = QList<bool>(record.sectors.size(), false);

    QString error;
    if (!m_journal->write(record, &error))
        return refuse(error);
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
    if (m_tableWrite->finished() && !m_journal->remove(m_flashSize, m_volumeStart, &error))
        qWarning().noquote() << error;  // a finished record is recognised and dropped later
}

bool EngineLink::writeRecordSector(const TableJournalRecord::Sector &sector, QString *error)
{
    return m_target->eraseSector(sector.offset, error)
        && m_target->writeSector(sector.offset, reinterpret_cast<const quint8 *>(sector.newBytes.constData()), error);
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
        if (!writeRecordSector(m_tableWrite->record.sectors[i], error))
            return false;
        markWritten(m_tableWrite->record.sectors[i].offset);
    }
    return true;
}

EngineLink::Recovery EngineLink::finishInterruptedWrite(QString *message)
{
    if (!m_journal->exists(m_flashSize, m_volumeStart))
        return Recovery::None;
    QString error;
    const auto record = m_journal->read(m_flashSize, m_volumeStart, &error);
    const JournalMatch match = record ? matchJournal(*record, m_flashSize, m_volumeStart, mountedTables())
                                      : JournalMatch::Foreign;
    switch (match) {
    case JournalMatch::Done:
        m_journal->remove(m_flashSize, m_volumeStart, nullptr);
        return Recovery::None;
    case JournalMatch::Foreign:
        *message = QStringLiteral("A record of an unfinished change (%1) does not match the cartridge and was "
                                  "not applied. Changes are refused until it is discarded.")
                       .arg(journalPath());
        return Recovery::Stale;
    case JournalMatch::Finish:
        break;
    }
    for (const TableJournalRecord::Sector &sector : record->sectors) {
        if (!writeRecordSector(sector, &error)) {
            note(false);
            *message = QStringLiteral("The last change to the cartridge was interrupted and could not be "
                                      "completed yet: %1").arg(error);
            return Recovery::Failed;
        }
    }
    m_journal->remove(m_flashSize, m_volumeStart, nullptr);
    *message = QStringLiteral("The last change to the cartridge was interrupted and has now been completed.");
    return Recovery::Completed;
}

bool EngineLink::discardJournal(QString *error)
{
    return m_journal->remove(m_flashSize, m_volumeStart, error);
}

bool EngineLink::hasJournal() const
{
    return m_journal->exists(m_flashSize, m_volumeStart);
}

QString EngineLink::journalPath() const
{
    return m_journal->pathFor(m_flashSize, m_volumeStart);
}
