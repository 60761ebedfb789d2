#include "transferbatch.h"

#include "localwalk.h"
#include "romimage.h"
#include "volumename.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool tooDeep(const RomfsEntry &entry)
{
    return entry.path.count(QLatin1Char('/')) > MaxRemoteDirectoryDepth;
}

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

FixRomStep fixRomStep(const QString &localPath, const FixRomSettings &settings, std::optional<bool> remembered)
{
    // Only the name counts here; the device looks at the content.
    if (!hasRomExtension(QFileInfo(localPath).fileName().toStdString()))
        return FixRomStep::Leave;
    if (settings.alwaysFix)
        return FixRomStep::Convert;
    if (!settings.ask)
        return FixRomStep::Leave;
    if (remembered)
        return *remembered ? FixRomStep::Convert : FixRomStep::Leave;
    return FixRomStep::Ask;
}

QString childPath(const QString &directory, const QString &name)
{
    if (directory.isEmpty() || directory == QLatin1String("/"))
        return QLatin1Char('/') + name;
    if (directory.endsWith(QLatin1Char('/')))
        return directory + name;
    return directory + QLatin1Char('/') + name;
}

TransferBatch::TransferBatch(RomfsDevice &device, TransferHost &host, const FixRomSettings &fixRom)
    : m_device(device)
    , m_host(host)
    , m_fixRom(fixRom)
{
}

// ---- Counting ----

bool TransferBatch::countLocalPath(const QString &localPath, quint64 *count, QString *error)
{
    const QFileInfo info(localPath);
    if (!info.exists())
        return fail(error, tr("Path does not exist: %1").arg(localPath));
    if (!info.isDir()) {
        ++*count;
        return true;
    }
    for (const QFileInfo &entry : localFolderEntries(info.absoluteFilePath())) {
        if (!countLocalPath(entry.absoluteFilePath(), count, error))
            return false;
    }
    return true;
}

bool TransferBatch::countLocalSelection(const QStringList &localPaths, quint64 *count, QString *error)
{
    if (!count)
        return true;
    quint64 sum = 0;
    for (const QString &path : localPaths) {
        if (!countLocalPath(path, &sum, error))
            return false;
    }
    *count = sum;
    return true;
}

bool TransferBatch::countRemoteEntries(const QList<RomfsEntry> &entries, quint64 *count, QString *error,
                                       quint64 *bytes)
{
    if (!count)
        return true;
    quint64 sum = 0;
    quint64 byteSum = 0;
    for (const RomfsEntry &entry : entries) {
        if (!countRemoteEntry(entry, &sum, &byteSum, error))
            return false;
    }
    *count = sum;
    if (bytes)
        *bytes = byteSum;
    return true;
}

bool TransferBatch::planPath(const QString &localPath, const QString &remoteDirectory, QList<PlannedUpload> *plan,
                             QString *error)
{
    const QFileInfo info(QDir::cleanPath(localPath));
    if (!info.exists())
        return fail(error, tr("Path does not exist: %1").arg(localPath));
    const QString remote = childPath(remoteDirectory, info.fileName());
    if (!info.isDir()) {
        plan->append(PlannedUpload{info.absoluteFilePath(), remote, quint64(info.size()), false});
        return true;
    }
    plan->append(PlannedUpload{info.absoluteFilePath(), remote, 0, true});
    for (const QFileInfo &entry : localFolderEntries(info.absoluteFilePath())) {
        if (!planPath(entry.absoluteFilePath(), remote, plan, error))
            return false;
    }
    return true;
}

bool TransferBatch::planUpload(const QStringList &localPaths, const QString &remoteDirectory,
                               QList<PlannedUpload> *plan, QString *error)
{
    QList<PlannedUpload> items;
    for (const QString &path : localPaths) {
        if (!planPath(path, remoteDirectory, &items, error))
            return false;
    }
    *plan = items;
    return true;
}

// Counting walks the whole tree before anything is written, so an unsafe name anywhere in it
// stops the batch before the first file arrives.
bool TransferBatch::countRemoteEntry(const RomfsEntry &entry, quint64 *count, quint64 *bytes, QString *error)
{
    if (!isSafeLocalName(entry.name))
        return fail(error, tr("Unsafe name on the cartridge: %1").arg(escapedVolumeName(entry.path)));
    if (!entry.isDirectory) {
        ++*count;
        *bytes += entry.size;
        return true;
    }
    if (tooDeep(entry))
        return fail(error, tr("Folders on the cartridge are nested too deeply: %1").arg(escapedVolumeName(entry.path)));
    QString listError;
    const QList<RomfsEntry> children = m_device.list(entry.path, &listError);
    if (!listError.isEmpty())
        return fail(error, listError);
    for (const RomfsEntry &child : children) {
        if (!countRemoteEntry(child, count, bytes, error))
            return false;
    }
    return true;
}

// ---- Running ----

void TransferBatch::start(quint64 fileCount, quint64 byteCount)
{
    m_clock.start();
    if (fileCount != 0)
        m_countdown = {fileCount, fileCount};
    m_byteTotal = byteCount;
}

void TransferBatch::requestCancel()
{
    m_cancelRequested = true;
    // The device forgets this when its next transfer begins; that one is never begun, since every
    // file checks m_cancelRequested first.
    m_device.requestCancel();
}

BatchBytes TransferBatch::batchBytes() const
{
    return BatchBytes{m_byteTotal, m_bytesDone, elapsed() - m_askingMilliseconds};
}

QString TransferBatch::progressText(const QString &description, quint64 processed, quint64 total) const
{
    const std::optional<qint64> clock = m_clock.isValid() ? std::optional<qint64>(elapsed()) : std::nullopt;
    return ::progressText(description, m_countdown, clock, processed, total, batchBytes());
}

int TransferBatch::progressPercent(quint64 processed, quint64 total) const
{
    quint64 batchProcessed = 0;
    quint64 batchTotal = 0;
    batchFigures(batchBytes(), processed, total, &batchProcessed, &batchTotal);
    return batchTotal == 0 ? 0 : ::progressPercent(batchProcessed, batchTotal);
}

void TransferBatch::fileDone(quint64 size)
{
    m_bytesDone += size;
    ++m_filesDone;
    // Without a countdown nothing was counted, and nothing is reloaded.
    if (m_countdown.total == 0)
        return;
    if (m_countdown.remaining > 0)
        --m_countdown.remaining;
    m_host.fileTransferred();
    m_listingCurrent = true;
}

// ---- Upload ----

bool TransferBatch::uploadPaths(const QStringList &localPaths, const QString &remoteDirectory, QString *error)
{
    for (const QString &path : localPaths) {
        if (!uploadPath(path, remoteDirectory, error))
            return false;
    }
    return true;
}

bool TransferBatch::uploadFiles(const QStringList &localFiles, const QString &remoteDirectory, QString *error)
{
    for (const QString &file : localFiles) {
        if (!uploadFile(file, childPath(remoteDirectory, QFileInfo(file).fileName()), error))
            return false;
    }
    return true;
}

bool TransferBatch::uploadPath(const QString &localPath, const QString &remoteDirectory, QString *error)
{
    if (m_cancelRequested)
        return fail(error, tr("Upload canceled"));
    const QFileInfo info(QDir::cleanPath(localPath));
    if (!info.exists())
        return fail(error, tr("Path does not exist: %1").arg(localPath));

    const QString remote = childPath(remoteDirectory, info.fileName());
    if (!info.isDir())
        return uploadFile(info.absoluteFilePath(), remote, error);

    if (!ensureRemoteDirectory(remote, error))
        return false;
    for (const QFileInfo &entry : localFolderEntries(info.absoluteFilePath())) {
        if (!uploadPath(entry.absoluteFilePath(), remote, error))
            return false;
    }
    return true;
}

bool TransferBatch::uploadFile(const QString &localPath, const QString &remotePath, QString *error)
{
    if (m_cancelRequested)
        return fail(error, tr("Upload canceled"));
    const std::optional<bool> convert = decideFixRom(localPath);
    // Checked again: the question may have taken a while.
    if (!convert || m_cancelRequested)
        return fail(error, tr("Upload canceled"));

    // The file and the reload after it share one mount.
    RomfsDevice::ActionScope scope(m_device);
    m_listingCurrent = false;
    QString uploadError;
    if (!m_device.uploadFile(localPath, remotePath, *convert, -1, &uploadError))
        return fail(error, m_cancelRequested ? tr("Upload canceled") : uploadError);
    fileDone(quint64(QFileInfo(localPath).size()));
    return true;
}

// Whether to convert; nothing when the user cancelled.
std::optional<bool> TransferBatch::decideFixRom(const QString &localPath)
{
    switch (fixRomStep(localPath, m_fixRom, m_rememberedFixChoice)) {
    case FixRomStep::Leave:
        return false;
    case FixRomStep::Convert:
        return true;
    case FixRomStep::Ask:
        break;
    }
    bool dontAskAgain = false;
    QElapsedTimer asking;
    asking.start();
    const TransferHost::FixRomAnswer answer = m_host.askFixRom(QFileInfo(localPath).fileName(), &dontAskAgain);
    m_askingMilliseconds += asking.elapsed();
    if (answer == TransferHost::FixRomAnswer::Cancel) {
        m_answeredCancel = true;
        return std::nullopt;
    }
    const bool convert = answer == TransferHost::FixRomAnswer::Fix;
    m_rememberedFixChoice = convert;
    if (dontAskAgain) {
        m_fixRom = FixRomSettings{convert, false};
        m_host.keepFixRomAnswer(convert);
    }
    return convert;
}

bool TransferBatch::ensureRemoteDirectory(const QString &remotePath, QString *error)
{
    m_listingCurrent = false;
    QString makeError;
    if (m_device.makeDirectory(remotePath, &makeError))
        return true;
    // Making an existing folder fails; merging into it is what the user wants.
    QString listError;
    m_device.list(remotePath, &listError);
    if (listError.isEmpty())
        return true;
    return fail(error, makeError.isEmpty() ? listError : makeError);
}

// ---- Download ----

bool TransferBatch::downloadEntries(const QList<RomfsEntry> &entries, const QString &localDirectory, QString *error)
{
    for (const RomfsEntry &entry : entries) {
        if (!downloadEntry(entry, localDirectory, error))
            return false;
    }
    return true;
}

bool TransferBatch::downloadEntry(const RomfsEntry &entry, const QString &localDirectory, QString *error)
{
    if (m_cancelRequested)
        return fail(error, tr("Download canceled"));
    // Checked here as well as while counting: the listing may have changed in between.
    if (!isSafeLocalName(entry.name))
        return fail(error, tr("Unsafe name on the cartridge: %1").arg(escapedVolumeName(entry.path)));

    const QString target = QDir(localDirectory).filePath(entry.name);
    if (entry.isDirectory) {
        if (tooDeep(entry))
            return fail(error, tr("Folders on the cartridge are nested too deeply: %1").arg(escapedVolumeName(entry.path)));
        if (!QDir().mkpath(target))
            return fail(error, tr("Cannot create directory %1").arg(target));
        QString listError;
        const QList<RomfsEntry> children = m_device.list(entry.path, &listError);
        if (!listError.isEmpty())
            return fail(error, listError);
        for (const RomfsEntry &child : children) {
            if (!downloadEntry(child, target, error))
                return false;
        }
        return true;
    }

    if (!mayReplace(target, error))
        return false;
    // Checked again: the question may have taken a while.
    if (m_cancelRequested)
        return fail(error, tr("Download canceled"));
    RomfsDevice::ActionScope scope(m_device);
    QString downloadError;
    if (!m_device.downloadFile(entry.path, target, &downloadError))
        return fail(error, m_cancelRequested ? tr("Download canceled") : downloadError);
    fileDone(entry.size);
    return true;
}

// Whether the file at TARGET may be replaced; asks unless "Yes to All" was chosen before.
bool TransferBatch::mayReplace(const QString &target, QString *error)
{
    const QFileInfo existing(target);
    if (!existing.exists() && !existing.isSymLink())
        return true;
    if (!m_overwriteAll) {
        QElapsedTimer asking;
        asking.start();
        const TransferHost::OverwriteAnswer answer = m_host.askOverwrite(target);
        m_askingMilliseconds += asking.elapsed();
        if (answer == TransferHost::OverwriteAnswer::Cancel) {
            m_answeredCancel = true;
            return fail(error, tr("Download canceled"));
        }
        m_overwriteAll = answer == TransferHost::OverwriteAnswer::YesToAll;
    }
    // The device writes beside the old file and swaps it in only once the new one is whole;
    // that needs a writable file (not a folder) in a writable folder.
    const bool replaceable =
        existing.isFile() && existing.isWritable() && QFileInfo(existing.absolutePath()).isWritable();
    if (!replaceable)
        return fail(error, tr("Cannot remove existing file %1").arg(target));
    return true;
}
