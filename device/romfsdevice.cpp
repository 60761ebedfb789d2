#include "romfsdevice.h"

#include "enginelink.h"
#include "humansize.h"
#include "remotetransport.h"
#include "romfsbridge.h"
#include "romimage.h"
#include "usbtransport.h"
#include "volumename.h"
#include "volumetexts.h"

#include "romfs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <QThread>

#include <array>
#include <vector>
#include <optional>
#include <utility>

namespace {

constexpr qsizetype ChunkSize = ROMFS_SECTOR_SIZE;
constexpr uint32_t FileType = 31;
constexpr uint16_t DirectoryType = 3;

const char *const DamagedVolumeMessage =
    "The volume on the cartridge is damaged; run Check Volume to see what is wrong.";

// Path bytes for the engine: empty means the root, one trailing slash is dropped.
QByteArray toPathBytes(const QString &path)
{
    if (path.isEmpty())
        return QByteArrayLiteral("/");
    if (path == QLatin1String("/"))
        return QByteArrayLiteral("/");
    QString trimmed = path;
    if (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return volumeNameToBytes(trimmed);
}

// The engine takes C strings; a path with a zero byte in it would silently name another entry.
bool hasEmbeddedZero(const QByteArray &bytes)
{
    return bytes.contains('\0');
}

RomfsEntry toEntry(const romfs_list_entry &listed, const QString &directory)
{
    RomfsEntry entry;
    const auto *name = reinterpret_cast<const char *>(listed.name);
    entry.name = volumeNameFromBytes(QByteArrayView(name, qstrnlen(name, sizeof(listed.name))));
    if (directory.isEmpty() || directory == QLatin1String("/"))
        entry.path = QLatin1Char('/') + entry.name;
    else if (directory.endsWith(QLatin1Char('/')))
        entry.path = directory + entry.name;
    else
        entry.path = directory + QLatin1Char('/') + entry.name;
    entry.mode = listed.attr & 0x07;
    entry.type = listed.attr >> 3;
    entry.isDirectory = entry.type == DirectoryType;
    entry.size = listed.size;
    return entry;
}

// Fills the chunk as far as the file allows, so that every chunk but the last is whole.
// Returns the number of bytes read, or -1 on a read error.
qint64 readChunk(QFile &file, QByteArray &chunk)
{
    qint64 filled = 0;
    while (filled < chunk.size()) {
        const qint64 n = file.read(chunk.data() + filled, chunk.size() - filled);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        filled += n;
    }
    return filled;
}

// The sectors of FILE in reading order, so that its consecutive ones can come in long reads.
// Leaves the record as it was; a chain that cannot be followed plans nothing.
QList<quint32> fileChain(romfs_file *file)
{
    const uint32_t status = file->status;
    std::vector<uint16_t> chain((quint64(file->entry.size) + ChunkSize - 1) / ChunkSize);
    const uint32_t n = chain.empty() ? 0 : romfs_read_map_table(chain.data(), uint32_t(chain.size()), file);
    file->status = status;
    return n == chain.size() ? QList<quint32>(chain.begin(), chain.end()) : QList<quint32>();
}

} // namespace

// ---- connection ----

bool RomfsDevice::connectUsb()
{
    return call([&] {
        if (m_transportType != NoTransport)
            disconnect();
        return connectTransport(std::make_unique<UsbTransport>(), UsbTransportType);
    });
}

bool RomfsDevice::connectRemote(const QHostAddress &address, quint16 port)
{
    return connectRemote(address.toString(), port);
}

bool RomfsDevice::connectRemote(const QString &host, quint16 port)
{
    return call([&] {
        if (m_transportType != NoTransport)
            disconnect();
        return connectTransport(std::make_unique<RemoteTransport>(host, port), RemoteTransportType);
    });
}

bool RomfsDevice::connectTransport(std::unique_ptr<RomfsTransport> transport, int type)
{
    // The link is used on the device's thread only.
    if (!transport->parent() && transport->thread() == QThread::currentThread())
        transport->moveToThread(m_thread);
    return call([&] { return connectTransportNow(std::move(transport), type); });
}

bool RomfsDevice::connectTransportNow(std::unique_ptr<RomfsTransport> transport, int type)
{
    if (m_transportType != NoTransport)
        disconnectNow();

    QString error;
    if (!transport->connectDevice(&error)) {
        setError(error, nullptr);
        return false;
    }

    m_transport = std::move(transport);
    m_transportType = type;
    ack_header info{};
    if (!m_transport->sendCommand(CMD_INFO, &info, &error)) {
        setError(error, nullptr);
        tearDown();
        return false;
    }
    {
        const QMutexLocker locker(&m_stateMutex);
        m_info = info;
    }
    m_transport->setCancelFlag(&m_cancelRequested);
    // Copies: the reply record is packed, and a reference into it would be misaligned.
    const quint32 flashSize = info.size, volumeStart = info.start;
    m_engineLink = std::make_unique<EngineLink>(m_transport.get(), &m_journal, flashSize, volumeStart);
    m_staleJournalReported = false;
    registerRomfsTransport(m_engineLink.get());
    romfs_set_table_write_hook(&RomfsDevice::tableWriteHook, this);
    notify([this] { emit connectionStateChanged(true); });
    return true;
}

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

QString RomfsDevice::cartridgeName() const
{
    return const_cast<RomfsDevice *>(this)->call([&] { return m_transport ? m_transport->cartridgeName() : QString(); });
}

bool RomfsDevice::nameIdentifiesCartridge() const
{
    return const_cast<RomfsDevice *>(this)->call([&] { return m_transport && m_transport->nameIdentifiesCartridge(); });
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

void RomfsDevice::disconnect()
{
    call([this] { disconnectNow(); });
}

void RomfsDevice::disconnectNow()
{
    if (m_transportType == NoTransport)
        return;
    leaveSpiMode();
    tearDown();
}

void RomfsDevice::tearDown()
{
    if (m_transport)
        m_transport->disconnectDevice();
    registerRomfsTransport(nullptr);
    // The engine keeps pointers to these buffers; no later mount may write into them.
    romfs_set_table_write_hook(nullptr, nullptr);
    romfs_set_table_shadow(nullptr, 0, nullptr, 0);
    m_engineLink.reset();
    m_transport.reset();
    m_spiMode = false;
    m_mounted = false;
    m_actionDepth = 0;
    m_transportType = NoTransport;
    notify([this] { emit connectionStateChanged(false); });
}

bool RomfsDevice::isConnected() const
{
    return m_transportType != NoTransport;
}

int RomfsDevice::transportType() const
{
    return m_transportType;
}

QString RomfsDevice::lastError() const
{
    const QMutexLocker locker(&m_stateMutex);
    return m_lastError;
}

ack_header RomfsDevice::info() const
{
    const QMutexLocker locker(&m_stateMutex);
    return m_info;
}

// ---- cartridge commands and volume-wide operations ----

bool RomfsDevice::reboot(QString *error)
{
    return call([&] { return sendCartridgeCommand(CMD_REBOOT, error); });
}

bool RomfsDevice::bootloader(QString *error)
{
    return call([&] { return sendCartridgeCommand(CMD_BOOTLOADER, error); });
}

bool RomfsDevice::sendCartridgeCommand(quint16 command, QString *error)
{
    if (!ensureTransport(error))
        return false;
    m_transport->resetLinkState();
    const bool ok = m_transport->sendCommand(command, nullptr, error);
    m_linkLost = !ok && m_transport->linkDown();
    return ok;
}

quint64 RomfsDevice::freeSpace(QString *error)
{
    return call([&] {
        quint64 freeBytes = 0;
        const bool ok = runRomfsOperation(
            [&](QString *err) {
                if (!requireVolume(err))
                    return false;
                freeBytes = romfs_free();
                return true;
            },
            error);
        return ok ? freeBytes : 0;
    });
}

bool RomfsDevice::format(QString *error)
{
    return call([&] {
        // Nothing a record could finish or undo survives a format, so none may stand in its way.
        m_formatting = true;
        const bool ok = runRomfsOperation(
            [&](QString *err) {
                if (romfs_format() != 0)
                    return true;
                setError(withTransportReason(QStringLiteral("Format failed")), err);
                return false;
            },
            error);
        m_formatting = false;
        if (ok)
            m_engineLink->dropRecordsAfterFormat();
        return ok;
    });
}

// ---- the frame ----

bool RomfsDevice::runRomfsOperation(const std::function<bool(QString *)> &operation, QString *error)
{
    return call([&] { return runFrame(operation, error); });
}

bool RomfsDevice::runFrame(const std::function<bool(QString *)> &operation, QString *error)
{
    if (!ensureTransport(error))
        return false;
    m_engineLink->beginFrame();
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
        const QString reason = err->isEmpty() ? QStringLiteral("Writing to the cartridge failed") : *err;
        setError(reason + QStringLiteral(". The change is kept on this computer and will be completed the next "
                                         "time the cartridge is reached (or undone, if its data is not there)."),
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
    if ((!m_mounted && !restartRomfs(error)) || !settleInterruptedChange(error)) {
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

bool RomfsDevice::ensureTransport(QString *error)
{
    if (m_transport)
        return true;
    setError(QStringLiteral("No active transport"), error);
    return false;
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
        setError(withTransportReason(QStringLiteral("Cannot start ROMFS")), error);
        return false;
    }
    m_mounted = true;
    return true;
}

void RomfsDevice::setError(const QString &text, QString *error)
{
    {
        const QMutexLocker locker(&m_stateMutex);
        m_lastError = text;
    }
    if (error)
        *error = text;
}

bool RomfsDevice::requireVolume(QString *error)
{
    if (romfs_is_formatted())
        return true;
    setError(QString::fromLatin1(NoVolumeMessage), error);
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
    setError(QString::fromLatin1(DamagedVolumeMessage), error);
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
    const QString text = QString::fromUtf8(romfs_strerror(status));
    if (status != ROMFS_ERR_OPERATION)
        return text;
    return withTransportReason(text);
}

// ---- listing and entry operations ----

QList<RomfsEntry> RomfsDevice::list(const QString &path, QString *error)
{
    QList<RomfsEntry> result;
    if (!listWithUsage(path, &result, nullptr, error))
        result.clear();
    return result;
}

namespace {

VolumeUsage mountedUsage()
{
    romfs_usage usage{};
    romfs_get_usage(&usage);
    return {usage.data_bytes, usage.free_bytes, int(usage.entries_total), int(usage.entries_free),
            int(usage.folders_total), int(usage.folders_free)};
}

} // namespace

bool RomfsDevice::listWithUsage(const QString &path, QList<RomfsEntry> *entries, VolumeUsage *usage, QString *error)
{
    return call([&] {
        const bool ok = runRomfsOperation(
            [&](QString *err) {
                if (!requireVolume(err))
                    return false;
                // A string of our own, so that text the caller left in theirs is not taken for a failure.
                QString listError;
                const QList<RomfsEntry> listed = readDirectory(path, &listError);
                if (entries)
                    *entries = listed;
                if (!listError.isEmpty()) {
                    *err = listError;
                    return false;
                }
                if (usage)
                    *usage = mountedUsage();
                return true;
            },
            error);
        if (!ok && error && error->isEmpty())
            *error = lastError();
        return ok;
    });
}

bool RomfsDevice::volumeUsage(VolumeUsage *usage, QString *error)
{
    return call([&] {
        return runRomfsOperation(
            [&](QString *err) {
                if (!requireVolume(err))
                    return false;
                *usage = mountedUsage();
                return true;
            },
            error);
    });
}

bool RomfsDevice::checkUploadPlan(const QList<PlannedUpload> &plan, QString *error)
{
    return call([&] {
        return runRomfsOperation(
            [&](QString *err) {
                if (!requireVolume(err))
                    return false;
                QSet<QString> newFolders;
                int newFiles = 0;
                quint64 bytesNeeded = 0;
                for (const PlannedUpload &item : plan) {
                    const QStringList names = item.remotePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
                    QString folder;
                    for (qsizetype i = 0; i < names.size(); ++i) {
                        const qsizetype length = volumeNameToBytes(names[i]).size();
                        if (length > qsizetype(ROMFS_NAME_MAX)) {
                            setError(tr("The name is too long for the cartridge (%1 bytes, at most %2): %3")
                                         .arg(length).arg(ROMFS_NAME_MAX).arg(item.localPath),
                                     err);
                            return false;
                        }
                        if (i == names.size() - 1 && !item.isFolder)
                            break;
                        folder += QLatin1Char('/') + names[i];
                        romfs_dir existing{};
                        if (!newFolders.contains(folder)
                            && romfs_dir_open_path(volumeNameToBytes(folder).constData(), &existing) != ROMFS_NOERR)
                            newFolders.insert(folder);
                    }
                    if (!item.isFolder) {
                        ++newFiles;
                        bytesNeeded += (item.size + ChunkSize - 1) / ChunkSize * ChunkSize;
                    }
                }
                const VolumeUsage usage = mountedUsage();
                const int entriesNeeded = newFiles + int(newFolders.size());
                if (entriesNeeded > usage.entriesFree) {
                    setError(tr("The cartridge has %1 free entries; this upload needs %2.")
                                 .arg(usage.entriesFree).arg(entriesNeeded),
                             err);
                    return false;
                }
                if (newFolders.size() > usage.foldersFree) {
                    setError(tr("The cartridge holds at most %1 folders; this upload needs %2 more than are free.")
                                 .arg(usage.foldersTotal).arg(newFolders.size() - usage.foldersFree),
                             err);
                    return false;
                }
                if (bytesNeeded > usage.freeBytes) {
                    setError(tr("Not enough free space: this upload needs %1, %2 are free.")
                                 .arg(humanSize(bytesNeeded), humanSize(usage.freeBytes)),
                             err);
                    return false;
                }
                return true;
            },
            error);
    });
}

QList<RomfsEntry> RomfsDevice::readDirectory(const QString &path, QString *error)
{
    QList<RomfsEntry> entries;
    romfs_dir dir{};
    uint32_t status = ROMFS_NOERR;
    const QByteArray bytes = toPathBytes(path);
    if (path.isEmpty() || path == QLatin1String("/"))
        status = romfs_dir_root(&dir);
    else if (hasEmbeddedZero(bytes))
        status = ROMFS_ERR_NO_ENTRY;
    else
        status = romfs_dir_open_path(bytes.constData(), &dir);
    if (status != ROMFS_NOERR) {
        setError(QStringLiteral("Cannot open %1: %2").arg(escapedVolumeName(path), engineText(status)), error);
        return entries;
    }

    romfs_file cursor{};
    status = romfs_list_dir(&cursor, true, &dir, true);
    if (status == ROMFS_ERR_NO_FREE_ENTRIES)  // the listing's "no further entry"
        return entries;
    if (status != ROMFS_NOERR) {
        setError(QStringLiteral("List failed: %1").arg(engineText(status)), error);
        return entries;
    }
    do {
        entries.append(toEntry(cursor.entry, path));
    } while (romfs_list_dir(&cursor, false, &dir, true) == ROMFS_NOERR);
    return entries;
}

bool RomfsDevice::runPathOperation(const QString &messageTemplate,
                                   const std::function<uint32_t()> &engineCall, QString *error)
{
    return runRomfsOperation(
        [&](QString *err) {
            if (!requireWritableVolume(err))
                return false;
            // Folders made on the way and the change itself are one table write, or none.
            romfs_begin_change();
            uint32_t status = engineCall();
            const uint32_t committed = romfs_end_change(status == ROMFS_NOERR);
            if (status == ROMFS_NOERR)
                status = committed;
            if (status == ROMFS_NOERR)
                return true;
            setError(messageTemplate.arg(engineText(status)), err);
            return false;
        },
        error);
}

bool RomfsDevice::makeDirectory(const QString &path, QString *error)
{
    return call([&] {
        const QByteArray bytes = toPathBytes(path);
        return runPathOperation(QStringLiteral("mkdir failed: %1"), [&]() -> uint32_t {
            if (hasEmbeddedZero(bytes))
                return ROMFS_ERR_NO_ENTRY;
            romfs_dir made{};
            return romfs_mkdir_path(bytes.constData(), true, &made);
        }, error);
    });
}

bool RomfsDevice::removeDirectory(const QString &path, QString *error)
{
    return call([&] {
        const QByteArray bytes = toPathBytes(path);
        return runPathOperation(QStringLiteral("rmdir failed: %1"), [&]() -> uint32_t {
            if (hasEmbeddedZero(bytes))
                return ROMFS_ERR_NO_ENTRY;
            return romfs_rmdir_path(bytes.constData());
        }, error);
    });
}

bool RomfsDevice::removeEntry(const QString &path, QString *error)
{
    return call([&] {
        const QByteArray bytes = toPathBytes(path);
        return runPathOperation(QStringLiteral("Delete failed: %1"), [&]() -> uint32_t {
            if (hasEmbeddedZero(bytes))
                return ROMFS_ERR_NO_ENTRY;
            return romfs_delete_path(bytes.constData());
        }, error);
    });
}

bool RomfsDevice::renameEntry(const QString &sourcePath, const QString &destinationPath,
                              bool createParents, QString *error)
{
    return call([&] {
        const QByteArray from = toPathBytes(sourcePath);
        const QByteArray to = toPathBytes(destinationPath);
        return runPathOperation(QStringLiteral("rename failed: %1"), [&]() -> uint32_t {
            if (hasEmbeddedZero(from) || hasEmbeddedZero(to))
                return ROMFS_ERR_NO_ENTRY;
            return romfs_rename_path(from.constData(), to.constData(), createParents);
        }, error);
    });
}

bool RomfsDevice::removeEntries(const QStringList &paths, QString *error)
{
    return call([&] {
        return runRomfsOperation(
            [&](QString *err) {
                if (!requireWritableVolume(err))
                    return false;
                QList<QByteArray> order;
                for (const QString &path : paths) {
                    if (!collectRemovals(path, &order, err))
                        return false;
                }
                // Every removal is one table write at the end, so a failure or Cancel half way
                // leaves the volume as it was.
                romfs_begin_change();
                beginProgress();
                for (qsizetype i = 0; i < order.size(); ++i) {
                    const QByteArray &bytes = order[i];
                    const QString path = escapedVolumeName(volumeNameFromBytes(bytes));
                    reportProgress(tr("Deleting %1").arg(path), quint64(i + 1), quint64(order.size()));
                    romfs_list_entry entry{};
                    uint32_t status = romfs_get_entry_path(bytes.constData(), &entry);
                    if (status == ROMFS_NOERR)
                        status = (entry.attr >> 3) == DirectoryType ? romfs_rmdir_path(bytes.constData())
                                                                    : romfs_delete_path(bytes.constData());
                    if (status != ROMFS_NOERR) {
                        romfs_end_change(false);
                        setError(tr("Delete failed for %1: %2").arg(path, engineText(status)), err);
                        return false;
                    }
                    if (m_cancelRequested) {
                        romfs_end_change(false);
                        setError(tr("Delete canceled"), err);
                        return false;
                    }
                }
                const uint32_t committed = romfs_end_change(true);
                if (committed == ROMFS_NOERR)
                    return true;
                setError(m_cancelRequested ? tr("Delete canceled") : QStringLiteral("Delete failed: %1").arg(engineText(committed)), err);
                return false;
            },
            error);
    });
}

// Appends PATH to ORDER after everything inside it, each entry once.
bool RomfsDevice::collectRemovals(const QString &path, QList<QByteArray> *order, QString *error)
{
    const QByteArray bytes = toPathBytes(path);
    if (order->contains(bytes))
        return true;
    romfs_list_entry entry{};
    const uint32_t status = hasEmbeddedZero(bytes) ? uint32_t(ROMFS_ERR_NO_ENTRY)
                                                   : romfs_get_entry_path(bytes.constData(), &entry);
    if (status != ROMFS_NOERR) {
        setError(tr("Delete failed for %1: %2").arg(escapedVolumeName(path), engineText(status)), error);
        return false;
    }
    if ((entry.attr >> 3) == DirectoryType && bytes != "/") {
        QString listError;
        const QList<RomfsEntry> children = readDirectory(volumeNameFromBytes(bytes), &listError);
        if (!listError.isEmpty()) {
            setError(listError, error);
            return false;
        }
        for (const RomfsEntry &child : children) {
            if (!collectRemovals(child.path, order, error))
                return false;
        }
    }
    order->append(bytes);
    return true;
}

// ---- upload ----

bool RomfsDevice::uploadFile(const QString &localPath, const QString &remotePath, bool convertByteOrder,
                             int piBusFix, QString *error)
{
    return call([&] {
        const QFileInfo localInfo(localPath);
        if (!localInfo.exists()) {
            setError(QStringLiteral("Local file does not exist: %1").arg(localPath), error);
            return false;
        }
        return runRomfsOperation(
            [&](QString *err) {
                return uploadBody(localPath, localInfo, remotePath, convertByteOrder, piBusFix, err);
            },
            error);
    });
}

// Nothing reaches the volume's tables unless the whole file was read, checked and written: a
// stopped upload abandons the file (the engine's close commits nothing while the record holds a
// nonzero status) and removes the directories it created for it.
bool RomfsDevice::uploadBody(const QString &localPath, const QFileInfo &localInfo, const QString &remotePath,
                             bool convert, int piBusFix, QString *err)
{
    // Unbuffered: the chunks are whole sectors already, and a file that changes under the
    // upload is seen at once rather than from a stale read-ahead.
    QFile local(localPath);
    if (!local.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        setError(QStringLiteral("Cannot open %1 for reading").arg(localPath), err);
        return false;
    }
    if (!requireWritableVolume(err))
        return false;

    const QString cannotRead = QStringLiteral("Cannot read %1").arg(localPath);
    const quint64 total = quint64(localInfo.size());
    QByteArray chunk(ChunkSize, '\0');
    auto *data = reinterpret_cast<uchar *>(chunk.data());
    RomChunker rom(convert, piBusFix);
    // The chunk as the cartridge stores it, or why it cannot be stored.
    const auto prepareChunk = [&](qint64 length) -> std::optional<QString> {
        const RomError romError = rom.prepare(data, size_t(length));
        if (romError == RomError::None)
            return std::nullopt;
        return QString::fromLatin1(romErrorText(romError));
    };

    // The first chunk is read and checked before anything is created, so that a file that
    // cannot be stored leaves the volume untouched.
    qint64 n = readChunk(local, chunk);
    if (n < 0 || (n == 0 && total > 0)) {
        setError(cannotRead, err);
        return false;
    }
    if (n > 0) {
        if (const auto stop = prepareChunk(n)) {
            setError(*stop, err);
            return false;
        }
    }
    // What the size alone tells is told now: a ROM that will end unaligned, a file that cannot fit.
    if (convert && total % 4 != 0) {
        setError(QString::fromLatin1(romErrorText(RomError::Unaligned)), err);
        return false;
    }
    if ((total + ChunkSize - 1) / ChunkSize * ChunkSize > romfs_free()) {
        setError(QStringLiteral("Write failed: %1").arg(engineText(ROMFS_ERR_NO_SPACE)), err);
        return false;
    }

    const QByteArray remoteBytes = toPathBytes(remotePath);
    if (hasEmbeddedZero(remoteBytes)) {
        setError(QStringLiteral("ROMFS create failed: %1").arg(engineText(ROMFS_ERR_NO_ENTRY)), err);
        return false;
    }
    // The folders made for the file and the file itself reach flash in one table write, after
    // the file's data: either all of them or none.
    romfs_begin_change();
    // The engine's close commits nothing for a record whose status is not 0.
    const auto abandonFile = [&](romfs_file *file) {
        if (file->status == ROMFS_NOERR || file->status == ROMFS_ERR_EOF)
            file->status = ROMFS_ERR_OPERATION;
        romfs_close_file(file);
        romfs_end_change(false);
    };
    // What was written, for the read-back check before the file is committed.
    const bool verify = m_verifyUploads;
    QCryptographicHash written(QCryptographicHash::Sha256);
    romfs_file file{};
    const uint32_t created = romfs_create_path(remoteBytes.constData(), &file, 0, FileType,
                                               reinterpret_cast<uint8_t *>(m_ioBuffer.data()), true);
    if (created != ROMFS_NOERR) {
        setError(QStringLiteral("ROMFS create failed: %1").arg(engineText(created)), err);
        romfs_end_change(false);
        return false;
    }

    const QString description = convert
        ? tr("Uploading %1").arg(escapedVolumeName(localInfo.fileName())) + tr(" (%1)").arg(QString::fromLatin1(romOrderName(rom.order())))
        : tr("Uploading %1").arg(escapedVolumeName(localInfo.fileName()));
    quint64 count = 0;
    std::optional<QString> stop;
    beginProgress();
    while (n > 0) {
        if (romfs_write_file(data, uint32_t(n), &file) == 0) {
            // A refused write must never end in a commit, whatever the record says.
            if (file.status == ROMFS_NOERR || file.status == ROMFS_ERR_EOF)
                file.status = ROMFS_ERR_OPERATION;
            break;
        }
        if (verify)
            written.addData(QByteArrayView(chunk.constData(), n));
        count += quint64(n);
        reportProgress(description, count, total);
        if (m_cancelRequested) {
            stop = QStringLiteral("Upload canceled");
            break;
        }
        n = readChunk(local, chunk);
        // A file that ends before its size said has changed under us; its copy would be short.
        if (n < 0 || (n == 0 && count < total)) {
            stop = cannotRead;
            break;
        }
        if (n > 0)
            stop = prepareChunk(n);
        if (stop)
            break;
    }

    // A write that failed because Cancel ended a wait on the link is a cancel too.
    if (!stop && m_cancelRequested)
        stop = QStringLiteral("Upload canceled");
    if (stop) {
        setError(*stop, err);
        abandonFile(&file);
        return false;
    }
    if (file.status != ROMFS_NOERR && file.status != ROMFS_ERR_EOF) {
        setError(QStringLiteral("Write failed: %1").arg(engineText(file.status)), err);
        abandonFile(&file);
        return false;
    }
    const uint32_t closed = romfs_close_file(&file);
    if (closed != ROMFS_NOERR) {
        romfs_end_change(false);
        setError(withTransportReason(QStringLiteral("Unable to close remote file")), err);
        return false;
    }
    // The read-back runs from the table-write hook: after the last data sector is on flash,
    // before anything links to it.
    if (verify && total > 0)
        m_pendingVerify = PendingVerify{remoteBytes, localInfo.fileName(), total, written.result(), {}};
    const uint32_t committed = romfs_end_change(true);
    const std::optional<PendingVerify> verified = std::exchange(m_pendingVerify, std::nullopt);
    if (verified && !verified->failure.isEmpty()) {
        setError(verified->failure, err);
        return false;
    }
    if (committed != ROMFS_NOERR) {
        // A Cancel that came before the table write stopped the commit.
        setError(m_cancelRequested ? QStringLiteral("Upload canceled")
                                   : withTransportReason(QStringLiteral("Unable to close remote file")),
                 err);
        return false;
    }
    return true;
}

// Reads a file that is about to be committed back from flash and compares it with what was
// written. False (with the reason kept) stops the commit.
bool RomfsDevice::verifyPendingUpload()
{
    PendingVerify &pending = *m_pendingVerify;
    const QString remotePath = escapedVolumeName(volumeNameFromBytes(pending.remotePath));
    const auto mismatch = [&] {
        pending.failure = QStringLiteral("Verify failed: %1 does not read back as written").arg(remotePath);
        return false;
    };
    romfs_file reader{};
    QByteArray buffer(ChunkSize, '\0');
    if (romfs_open_path(pending.remotePath.constData(), &reader, reinterpret_cast<uint8_t *>(buffer.data()))
        != ROMFS_NOERR)
        return mismatch();
    m_engineLink->planReads(fileChain(&reader));
    beginProgress();
    const QString description = tr("Verifying %1").arg(pending.fileName);
    QCryptographicHash readBack(QCryptographicHash::Sha256);
    QByteArray chunk(ChunkSize, '\0');
    quint64 done = 0;
    for (;;) {
        const uint32_t n = romfs_read_file(chunk.data(), uint32_t(ChunkSize), &reader);
        if (reader.status != ROMFS_NOERR && reader.status != ROMFS_ERR_EOF)
            return mismatch();
        if (n == 0)
            break;
        readBack.addData(QByteArrayView(chunk.constData(), n));
        done += n;
        reportProgress(description, done, pending.size);
    }
    romfs_close_file(&reader);
    return done == pending.size && readBack.result() == pending.digest ? true : mismatch();
}

// ---- download ----

bool RomfsDevice::downloadFile(const QString &remotePath, const QString &localPath, QString *error)
{
    return call([&] {
        return runRomfsOperation([&](QString *err) { return downloadBody(remotePath, localPath, err); }, error);
    });
}

// The local file is written beside its final place and only moved there once the remote file
// was read to its end, so a failure never leaves a partial file nor harms an existing one.
bool RomfsDevice::downloadBody(const QString &remotePath, const QString &localPath, QString *err)
{
    if (!requireVolume(err))
        return false;
    QSaveFile local(localPath);
    if (!local.open(QIODevice::WriteOnly)) {
        setError(QStringLiteral("Cannot open %1 for writing").arg(localPath), err);
        return false;
    }

    const QByteArray remoteBytes = toPathBytes(remotePath);
    romfs_file file{};
    const uint32_t opened = hasEmbeddedZero(remoteBytes)
        ? (file.status = ROMFS_ERR_NO_ENTRY)
        : romfs_open_path(remoteBytes.constData(), &file, reinterpret_cast<uint8_t *>(m_ioBuffer.data()));
    if (opened != ROMFS_NOERR) {
        setError(QStringLiteral("Cannot open %1: %2").arg(escapedVolumeName(remotePath), engineText(opened)), err);
        return false;
    }

    m_engineLink->planReads(fileChain(&file));
    beginProgress();
    const QString description = tr("Downloading %1").arg(escapedVolumeName(remotePath));
    QByteArray chunk(ChunkSize, '\0');
    std::optional<QString> stop;
    for (;;) {
        const uint32_t n = romfs_read_file(chunk.data(), uint32_t(ChunkSize), &file);
        // A failed read may still hand over the bytes before it; the copy is lost either way.
        if (n == 0 || (file.status != ROMFS_NOERR && file.status != ROMFS_ERR_EOF))
            break;
        if (local.write(chunk.constData(), n) != qint64(n)) {
            stop = QStringLiteral("Cannot write %1").arg(localPath);
            break;
        }
        reportProgress(description, file.position, file.entry.size);
        if (m_cancelRequested) {
            stop = QStringLiteral("Download canceled");
            break;
        }
    }

    if (!stop && file.status != ROMFS_NOERR && file.status != ROMFS_ERR_EOF)
        stop = m_cancelRequested ? QStringLiteral("Download canceled")
                                 : QStringLiteral("Read failed: %1").arg(engineText(file.status));
    romfs_close_file(&file);
    if (stop) {
        setError(*stop, err);
        local.cancelWriting();
        return false;
    }
    if (!local.commit()) {
        setError(QStringLiteral("Cannot write %1").arg(localPath), err);
        return false;
    }
    return true;
}
