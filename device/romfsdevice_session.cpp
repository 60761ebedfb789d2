// The volume session: the frame every filesystem operation runs in (SPI mode, the mount, the
// interrupted change settled first), the actions that keep the volume mounted between calls,
// the hook at the point of no return of a table write, and the journal calls.
#include "romfsdevice.h"
#include "romfsdevice_private.h"

#include "enginelink.h"
#include "volumename.h"
#include "volumetexts.h"

#include "romfs.h"

#include <utility>

bool RomfsDevice::tableWriteHook(void *device)
{
    auto *self = static_cast<RomfsDevice *>(device);
    if (self->m_pendingVerify && !self->verifyPendingUpload())
        return false;
    {
        // The point of no return: a Cancel asked for before it stops the change with nothing
        // written to the tables; one asked for after it would cut a table write in half.
        const QMutexLocker locker(&self->m_cancelMutex);
        if (self->m_cancelRequested)
            return false;
        self->m_committing = true;
    }
    return self->m_engineLink && self->m_engineLink->beginTableWrite();
}

QString RomfsDevice::sectorFailure() const
{
    return m_engineLink ? m_engineLink->firstFailure() : QString();
}

bool RomfsDevice::tableSectors(QList<TableSectorBytes> *sectors, QString *error)
{
    return call([&] {
        return runRomfsOperation(
            [&](QString *) {
                sectors->clear();
                const uint32_t count = romfs_table_sector_count();
                for (uint32_t i = 0; i < count; ++i) {
                    romfs_table_sector sector{};
                    romfs_table_sector_at(i, &sector);
                    const uint8_t *bytes = sector.on_flash ? sector.on_flash : sector.in_memory;
                    sectors->append({sector.offset, QByteArray(reinterpret_cast<const char *>(bytes), int(ROMFS_SECTOR_SIZE))});
                }
                return true;
            },
            error);
    });
}

bool RomfsDevice::hasStaleJournal() const
{
    // The record belongs to the link, which only the device's thread touches.
    return const_cast<RomfsDevice *>(this)->call([&] {
        return m_engineLink && m_engineLink->hasJournal();
    });
}

bool RomfsDevice::discardJournal(QString *error)
{
    return call([&] {
        if (!m_engineLink)
            return true;
        QString message;
        if (m_engineLink->discardJournal(&message))
            return true;
        setError(message, error);
        return false;
    });
}

bool RomfsDevice::runRomfsOperation(const std::function<bool(QString *)> &operation, QString *error)
{
    return call([&] { return runFrame(operation, error); });
}

bool RomfsDevice::runFrame(const std::function<bool(QString *)> &operation, QString *error)
{
    if (!ensureTransport(error))
        return false;
    m_engineLink->beginFrame();
    m_transport->beginUse();
    m_transport->resetLinkState();
    if (!openFrame(error)) {
        m_linkLost = m_transport && m_transport->linkDown();
        return false;
    }
    QString local;
    QString *err = error ? error : &local;
    bool ok = operation(err);
    {
        const QMutexLocker locker(&m_cancelMutex);
        m_committing = false;
    }
    if (m_engineLink->tableWriteUnfinished()) {
        // The record on this computer finishes the change at the next frame that reaches the
        // cartridge; until then the volume on flash is half written, which the user must know.
        ok = false;
        const QString reason = err->isEmpty() ? tr("Writing to the cartridge failed") : *err;
        setError(tr("%1. The change is kept on this computer and will be completed the next time the "
                    "cartridge is reached (or undone, if its data is not there).")
                     .arg(reason),
                 err);
    }
    // A failed operation may have left the tables unmounted or ahead of the flash.
    if (!ok)
        m_mounted = false;
    if (m_actionDepth == 0)
        leaveSpiMode();
    m_linkLost = !ok && m_transport->linkDown();
    return ok;
}

// Switches the flash over and mounts the volume, unless an action holds it mounted already.
bool RomfsDevice::openFrame(QString *error)
{
    if (m_spiMode && m_mounted)
        return true;
    if (!enterSpiMode(error))
        return false;
    if ((!m_mounted && !restartRomfs(error)) || !settleInterruptedChange(error) || !removeStrayParts(error)) {
        leaveSpiMode();
        return false;
    }
    return true;
}

RomfsDevice::ActionScope::ActionScope(RomfsDevice &device)
    : m_device(device)
{
    m_device.call([this] { ++m_device.m_actionDepth; });
}

RomfsDevice::ActionScope::~ActionScope()
{
    m_device.call([this] { m_device.endAction(); });
}

void RomfsDevice::endAction()
{
    // A disconnect in between has ended every action already.
    if (m_actionDepth > 0 && --m_actionDepth == 0)
        leaveSpiMode();
}

// A change that an earlier frame left half written is finished (or undone, when its data is not
// there) before anything else is done; a record that belongs to no change of this cartridge is
// reported once and left alone.
bool RomfsDevice::settleInterruptedChange(QString *error)
{
    if (m_formatting)
        return true;
    QString message;
    switch (m_engineLink->finishInterruptedWrite(&message)) {
    case EngineLink::Recovery::None:
        return true;
    case EngineLink::Recovery::Completed:
    case EngineLink::Recovery::Undone:
        notify([this, message] { emit volumeNotice(message); });
        return restartRomfs(error);
    case EngineLink::Recovery::Stale:
        if (!std::exchange(m_staleJournalReported, true))
            notify([this, message] { emit staleJournalFound(message); });
        return true;
    case EngineLink::Recovery::Failed:
        break;
    }
    setError(message, error);
    return false;
}

bool RomfsDevice::removeStrayParts(QString *error)
{
    if (m_formatting || m_strayPartsChecked)
        return true;
    // Nothing is written onto tables that are not whole; a repair comes first.
    if (!romfs_is_formatted() || romfs_check(nullptr, nullptr) != 0) {
        m_strayPartsChecked = true;
        return true;
    }
    QList<QByteArray> paths;
    romfs_file cursor{};
    for (bool restart = true; romfs_list(&cursor, restart) == ROMFS_NOERR; restart = false) {
        const auto *name = reinterpret_cast<const char *>(cursor.entry.name);
        if ((cursor.entry.attr >> 3) <= DirectoryType
            || !isPassingName(QByteArrayView(name, qstrnlen(name, sizeof(cursor.entry.name)))))
            continue;
        char path[1024];
        if (romfs_entry_path(cursor.index - 1, path, sizeof path) == ROMFS_NOERR)
            paths.append(QByteArray(path));
    }
    QStringList names;
    // All of them go in one table write, or none.
    romfs_begin_change();
    uint32_t status = ROMFS_NOERR;
    for (const QByteArray &path : std::as_const(paths)) {
        names.append(escapedVolumeName(volumeNameFromBytes(path)));
        status = romfs_delete_path(path.constData());
        if (status != ROMFS_NOERR)
            break;
    }
    const uint32_t committed = romfs_end_change(status == ROMFS_NOERR);
    if (status == ROMFS_NOERR)
        status = committed;
    const QString list = names.join(QStringLiteral(", "));
    if (status != ROMFS_NOERR) {
        setError(tr("Cannot remove %1, left by an interrupted replace: %2").arg(list, engineText(status)), error);
        return false;
    }
    m_strayPartsChecked = true;
    if (!paths.isEmpty()) {
        const QString message =
            tr("Removed %1, left on the cartridge by an earlier version when replacing a file was interrupted.").arg(list);
        notify([this, message] { emit volumeNotice(message); });
    }
    return true;
}

bool RomfsDevice::enterSpiMode(QString *error)
{
    if (m_spiMode)
        return true;
    if (!m_transport->sendCommand(CMD_SPI_MODE, nullptr, error))
        return false;
    m_spiMode = true;
    return true;
}

bool RomfsDevice::leaveSpiMode()
{
    if (!m_transport || !m_spiMode)
        return true;
    // A link that answers does so at once; one that just timed out must not hold the caller
    // for a second full limit.
    constexpr int SwitchBackLimitMs = 2000;
    QString error;
    m_transport->setWaitLimit(SwitchBackLimitMs);
    const bool ok = m_transport->sendCommand(CMD_QUAD_MODE, nullptr, &error);
    m_transport->setWaitLimit(0);
    // Not reported: a link that cannot switch back is gone, and the next call that reaches
    // for it says so; the operation's own result (and lastError) must stay the caller's.
    m_spiMode = false;
    // Once the cartridge has its flash back, the volume may change behind our tables.
    m_mounted = false;
    return ok;
}

bool RomfsDevice::restartRomfs(QString *error)
{
    uint32_t mapSize = 0;
    uint32_t listSize = 0;
    romfs_get_buffers_sizes(m_info.size, &mapSize, &listSize);
    if (m_mapBuffer.size() != qsizetype(mapSize))
        m_mapBuffer.resize(mapSize);
    if (m_listBuffer.size() != qsizetype(listSize))
        m_listBuffer.resize(listSize);
    // data() detaches, so the engine gets memory of its own.
    if (m_mapShadow.size() != qsizetype(mapSize))
        m_mapShadow.resize(mapSize);
    if (m_listShadow.size() != qsizetype(listSize))
        m_listShadow.resize(listSize);
    romfs_set_table_shadow(reinterpret_cast<uint16_t *>(m_mapShadow.data()), mapSize,
                           reinterpret_cast<uint8_t *>(m_listShadow.data()), listSize);
    // The tables lie in one run of sectors: one long read where the link takes it.
    QList<quint32> tableSectors;
    const quint64 firstTableSector = romfs_tables_offset(m_info.start) / ChunkSize;
    for (quint64 i = 0; i < (quint64(mapSize) + listSize) / ChunkSize; ++i)
        tableSectors.append(quint32(firstTableSector + i));
    m_engineLink->planReads(tableSectors);
    auto *map = reinterpret_cast<uint16_t *>(m_mapBuffer.data());
    auto *list = reinterpret_cast<uint8_t *>(m_listBuffer.data());
    m_mounted = false;
    if (!romfs_start(m_info.start, m_info.size, map, list)) {
        setError(withTransportReason(tr("Cannot start ROMFS")), error);
        return false;
    }
    m_mounted = true;
    return true;
}

bool RomfsDevice::requireVolume(QString *error)
{
    if (romfs_is_formatted())
        return true;
    setError(noVolumeText(), error);
    return false;
}

// A change written onto damaged tables could spread the damage (a chain that another file
// shares is freed, a loop is followed), so a damaged volume is only read until it is repaired.
bool RomfsDevice::requireWritableVolume(QString *error)
{
    if (!requireVolume(error))
        return false;
    if (romfs_check(nullptr, nullptr) == 0)
        return true;
    setError(tr("The volume on the cartridge is damaged; run Check Volume to see what is wrong."), error);
    return false;
}

QString RomfsDevice::withTransportReason(const QString &message) const
{
    const QString failure = sectorFailure();
    if (failure.isEmpty())
        return message;
    return message + QStringLiteral(" (") + failure + QLatin1Char(')');
}

QString RomfsDevice::engineText(uint32_t status) const
{
    // The engine words its statuses in English and knows nothing of Qt: they are marked here
    // for the catalogues and looked up by the engine's words, so that one it rewords shows in
    // English rather than in a translation of something else.
    [[maybe_unused]] static constexpr const char *EngineTexts[] = {
        QT_TRANSLATE_NOOP("RomfsDevice", "No error"),
        QT_TRANSLATE_NOOP("RomfsDevice", "No io buffer"),
        QT_TRANSLATE_NOOP("RomfsDevice", "No list entry"),
        QT_TRANSLATE_NOOP("RomfsDevice", "No free list entries"),
        QT_TRANSLATE_NOOP("RomfsDevice", "No free space"),
        QT_TRANSLATE_NOOP("RomfsDevice", "File exists"),
        QT_TRANSLATE_NOOP("RomfsDevice", "File data too long"),
        QT_TRANSLATE_NOOP("RomfsDevice", "Buffer too small"),
        QT_TRANSLATE_NOOP("RomfsDevice", "End of file"),
        QT_TRANSLATE_NOOP("RomfsDevice", "Operation error"),
        QT_TRANSLATE_NOOP("RomfsDevice", "Directory limit reached"),
        QT_TRANSLATE_NOOP("RomfsDevice", "Invalid directory"),
        QT_TRANSLATE_NOOP("RomfsDevice", "Directory not empty"),
        QT_TRANSLATE_NOOP("RomfsDevice", "Unknown"),
    };
    const QString text = tr(romfs_strerror(status));
    if (status != ROMFS_ERR_OPERATION)
        return text;
    return withTransportReason(text);
}
