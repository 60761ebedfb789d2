/*
 * Plans and runs a batch of uploads to, or downloads from, the cartridge volume. Planning walks
 * the local or remote tree into a parent-first list; startUpload or startDownload turn it into
 * Steps for begin, and runNextStep starts one device job at a time, whose completion comes back
 * through whenDone into stepDone, which counts it and calls runNextStep again. m_jobId is nonzero
 * only while a job runs, which is how requestCancel knows whether to stop one. Questions to the
 * host about ROM byte order and overwriting are asked between jobs, and their time is left out of
 * the transfer rate.
 */
#include "transferbatch.h"

#include "jobwatch.h"
#include "localwalk.h"
#include "remotepath.h"
#include "romimage.h"
#include "romreport.h"
#include "volumename.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// A step that moves no file.
constexpr quint64 NoFile = quint64(-1);

// A download and whether its failure was the file's own: it could not be read from the volume,
// while the link and the local side were fine. Such a file is skipped.
struct DownloadOutcome : CommandOutcome {
    // Set inside the job, where the device can still be asked whether it was cancelled or lost its
    // link.
    bool unreadable = false;
};

// Counts the slashes of the remote path: "a/b/c" holds two. Checked only on folders, before they
// are listed, so the walk never goes deeper than MaxRemoteDirectoryDepth allows.
bool tooDeep(const RomfsEntry &entry)
{
    return entry.path.count(QLatin1Char('/')) > MaxRemoteDirectoryDepth;
}

// Always false, so a caller can write return fail(...); the message is dropped when ERROR is null.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

// The checks run in order of precedence: a name without a ROM extension is never converted,
// alwaysFix beats asking, ask off leaves the file, and an answer already given in this batch is
// reused. With ask on and a remembered false, the file is left without a question.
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

TransferBatch::TransferBatch(RomfsDevice &device, TransferHost &host, const FixRomSettings &fixRom,
                             FinishedHandler onFinished)
    : m_device(device)
    , m_host(host)
    , m_fixRom(fixRom)
    , m_onFinished(std::move(onFinished))
{
}

// ---- Planning ----

bool TransferBatch::planPath(const QString &localPath, const QString &remoteDirectory, QList<PlannedUpload> *plan,
                             QString *error)
{
    // cleanPath drops a trailing slash, so "/tmp/roms/" still yields the name "roms" rather than
    // an empty one.
    const QFileInfo info(QDir::cleanPath(localPath));
    if (!info.exists())
        return fail(error, tr("Path does not exist: %1").arg(localPath));
    const QString remote = remoteChild(remoteDirectory, info.fileName());
    if (!info.isDir()) {
        // The size is taken now for the plan; uploadFile reads it again when the file is sent.
        plan->append(PlannedUpload{info.absoluteFilePath(), remote, quint64(info.size()), false});
        return true;
    }
    // The folder goes in before its contents, so every plan is parent-first; the first failing
    // entry below it ends the whole walk.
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
    // Filled apart and copied out only on success, so a failure leaves the caller's PLAN as it
    // was.
    QList<PlannedUpload> items;
    for (const QString &path : localPaths) {
        if (!planPath(path, remoteDirectory, &items, error))
            return false;
    }
    *plan = items;
    return true;
}

DownloadPlan TransferBatch::planDownload(RomfsDevice &device, const QList<RomfsEntry> &entries,
                                         const QString &localDirectory)
{
    // The whole tree is walked before anything is written, in one mount, so an unsafe name
    // anywhere in it stops the batch before the first file arrives.
    DownloadPlan plan;
    const RomfsDevice::ActionScope scope(device);
    for (const RomfsEntry &entry : entries) {
        if (!planEntry(device, entry, localDirectory, &plan.items, &plan.error)) {
            // A failed plan carries only its error, never a partial list to run.
            plan.items.clear();
            settleLostLink(device);
            return plan;
        }
    }
    plan.ok = true;
    return plan;
}

bool TransferBatch::planEntry(RomfsDevice &device, const RomfsEntry &entry, const QString &localDirectory,
               QList<PlannedDownload> *items, QString *error)
{
    if (!isSafeLocalName(entry.name))
        return fail(error, tr("Unsafe name on the cartridge: %1").arg(escapedVolumeName(entry.path)));
    // The children are placed under this target, so the local tree mirrors the remote one.
    const QString target = QDir(localDirectory).filePath(entry.name);
    items->append(PlannedDownload{entry, target});
    if (!entry.isDirectory)
        return true;
    if (tooDeep(entry))
        return fail(error, tr("Folders on the cartridge are nested too deeply: %1")
                               .arg(escapedVolumeName(entry.path)));
    QString listError;
    const QList<RomfsEntry> children = device.list(entry.path, &listError);
    // The error text, not the returned list, tells a failed listing from an empty folder.
    if (!listError.isEmpty())
        return fail(error, listError);
    for (const RomfsEntry &child : children) {
        if (!planEntry(device, child, target, items, error))
            return false;
    }
    return true;
}


// ---- Running ----

void TransferBatch::startUpload(const QList<PlannedUpload> &plan, const QString &listedFolder,
                                const QSet<QString> &replacing)
{
    // m_upload only picks the wording of the cancel message.
    m_upload = true;
    m_listedFolder = listedFolder;
    // A folder that will hold a file is made with its first file, in that file's one table write
    // (see RomfsDevice::uploadFile), so that a batch stopped before any of its files arrived
    // leaves no folder behind. Folders that hold no file come after every file.
    QList<Step> files;
    QList<Step> emptyFolders;
    for (const PlannedUpload &item : plan) {
        if (!item.isFolder) {
            files.append(Step{Step::Upload, item.localPath, item.remotePath, item.size,
                              replacing.contains(item.remotePath)});
            continue;
        }
        const QString inside = item.remotePath + QLatin1Char('/');
        // The appended slash keeps a sibling such as "a/bc" from counting as inside "a/b". A
        // folder that holds a file gets no step of its own.
        const bool holdsAFile = std::any_of(plan.cbegin(), plan.cend(), [&](const PlannedUpload &other) {
            return !other.isFolder && other.remotePath.startsWith(inside);
        });
        if (!holdsAFile)
            emptyFolders.append(Step{Step::MakeFolder, item.localPath, item.remotePath, 0});
    }
    begin(files + emptyFolders);
}

void TransferBatch::startDownload(const DownloadPlan &plan)
{
    m_upload = false;
    QList<Step> steps;
    for (const PlannedDownload &item : plan.items) {
        // Plan order is parent-first, so each LocalFolder step runs before the files inside it.
        steps.append(Step{item.entry.isDirectory ? Step::LocalFolder : Step::Download, item.localPath,
                          item.entry.path, item.entry.size});
    }
    begin(steps);
}

void TransferBatch::begin(QList<Step> steps)
{
    m_steps = std::move(steps);
    m_nextStep = 0;
    quint64 files = 0;
    // Only file steps count toward the countdown and the byte total; folder steps add nothing.
    for (const Step &step : std::as_const(m_steps)) {
        if (step.kind == Step::Upload || step.kind == Step::Download) {
            ++files;
            m_byteTotal += step.size;
        }
    }
    m_countdown = {files, files};
    // The clock starts with the first step and feeds the rate and the elapsed time of the progress
    // text.
    m_clock.start();
    runNextStep();
}

void TransferBatch::requestCancel()
{
    m_cancelRequested = true;
    // Between jobs nothing runs: the next step sees the request before it starts.
    if (m_jobId != 0)
        m_device.cancelJob(m_jobId);
}

QString TransferBatch::canceledText() const
{
    return m_upload ? tr("Upload canceled") : tr("Download canceled");
}

void TransferBatch::runNextStep()
{
    // A cancel is honoured before the end check, so a request made during the last job still
    // reports as cancelled.
    if (m_cancelRequested) {
        finish(false, canceledText());
        return;
    }
    if (m_nextStep >= m_steps.size()) {
        // A folder made since the last listing costs one more job, which reads the listing before
        // the batch ends.
        if (m_listingStale)
            listAndFinish();
        else
            finish(true, QString());
        return;
    }
    // The index moves on before the step starts, so the next call takes the following step.
    const Step step = m_steps.at(m_nextStep++);
    switch (step.kind) {
    case Step::MakeFolder:
        makeRemoteFolder(step);
        return;
    case Step::Upload:
        uploadFile(step);
        return;
    case Step::LocalFolder:
        // mkpath also succeeds for a folder that already exists, which merges into it. This step
        // runs at once, with no device job.
        if (!QDir().mkpath(step.localPath)) {
            finish(false, tr("Cannot create directory %1").arg(step.localPath));
            return;
        }
        runNextStep();
        return;
    case Step::Download:
        downloadFile(step);
        return;
    }
}

void TransferBatch::finish(bool ok, const QString &error)
{
    m_jobId = 0;
    // The handler may end the batch's life: nothing of it is touched after.
    const FinishedHandler handler = m_onFinished;
    handler(ok, error);
}

void TransferBatch::stepDone(const CommandOutcome &outcome, quint64 fileSize)
{
    m_jobId = 0;
    // A listing that came back clears the stale flag even when it failed; only a good one reaches
    // the host.
    if (outcome.listing) {
        m_listingStale = false;
        if (outcome.listing->ok)
            m_host.volumeChanged(*outcome.listing);
    }
    if (!outcome.ok) {
        // After a cancel request the job's own error gives way to the cancel message.
        finish(false, m_cancelRequested ? canceledText() : outcome.error);
        return;
    }
    // Folder steps pass NoFile and leave the counters alone; the guard keeps remaining from
    // wrapping below zero.
    if (fileSize != NoFile) {
        m_bytesDone += fileSize;
        ++m_filesDone;
        if (m_countdown.remaining > 0)
            --m_countdown.remaining;
    }
    runNextStep();
}

// ---- Upload ----

void TransferBatch::uploadFile(const Step &step)
{
    // May show a question to the user and return only once it is answered.
    const std::optional<bool> convert = decideFixRom(step.localPath);
    // Checked again: the question may have taken a while.
    if (!convert || m_cancelRequested) {
        finish(false, tr("Upload canceled"));
        return;
    }
    // Read again now; this size is what stepDone adds to the bytes done.
    const quint64 size = quint64(QFileInfo(step.localPath).size());
    RomReport report;
    // Only the header is read, to name the game in the progress text; when no report can be read
    // the title stays empty.
    m_uploadTitle = readLocalRomReport(step.localPath, RomReader::Header, gameDatabase(m_gameDatabasePath), &report)
        ? romTitle(report)
        : QString();
    // The file and the listing after it share one mount.
    const auto job = m_device.start([device = &m_device, local = step.localPath, remote = step.remotePath,
                                     folder = m_listedFolder, convert = *convert, replace = step.replace] {
        return runCommand(
            *device, folder,
            [&](CommandOutcome &outcome) {
                return replace ? device->replaceFile(local, remote, convert, -1, &outcome.error)
                               : device->uploadFile(local, remote, convert, -1, &outcome.error);
            },
            true);
    });
    // Kept so that requestCancel can stop this job while it runs.
    m_jobId = job.id;
    whenDone<CommandOutcome>(&m_jobContext, job, [this, size](const CommandOutcome &outcome) { stepDone(outcome, size); });
}

void TransferBatch::makeRemoteFolder(const Step &step)
{
    // The listing waits for the next file (or the batch's end): a folder alone is not worth one.
    m_listingStale = true;
    // The listed folder travels with the job so that a failure can return a fresh listing.
    const auto job = m_device.start([device = &m_device, remote = step.remotePath, folder = m_listedFolder] {
        const RomfsDevice::ActionScope scope(*device);
        return runAlone(*device, [&](CommandOutcome &outcome) {
            QString makeError;
            if (device->makeDirectory(remote, &makeError))
                return true;
            // Making an existing folder fails; merging into it is what the user wants.
            QString listError;
            // A folder that lists without error already exists, and the step counts as done.
            device->list(remote, &listError);
            if (listError.isEmpty())
                return true;
            // The make error is preferred; the list error stands in only when the make gave no
            // text.
            outcome.error = makeError.isEmpty() ? listError : makeError;
            outcome.listing = readListing(*device, folder);
            return false;
        });
    });
    m_jobId = job.id;
    whenDone<CommandOutcome>(&m_jobContext, job, [this](const CommandOutcome &outcome) { stepDone(outcome, NoFile); });
}

void TransferBatch::listAndFinish()
{
    const auto job = m_device.start([device = &m_device, folder = m_listedFolder] {
        CommandOutcome outcome;
        outcome.listing = readListing(*device, folder);
        // The batch ends as done even if this listing fails; only a good listing reaches the host.
        outcome.ok = true;
        return outcome;
    });
    m_jobId = job.id;
    whenDone<CommandOutcome>(&m_jobContext, job, [this](const CommandOutcome &outcome) {
        m_jobId = 0;
        m_listingStale = false;
        if (outcome.listing && outcome.listing->ok)
            m_host.volumeChanged(*outcome.listing);
        finish(true, QString());
    });
}

// Whether to convert; nothing when the user cancelled.
std::optional<bool> TransferBatch::decideFixRom(const QString &localPath)
{
    // A fixed setting or an earlier answer settles the case without asking.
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
    // Time spent on the question is kept apart so that batchBytes can leave it out of the rate.
    m_askingMilliseconds += asking.elapsed();
    if (answer == TransferHost::FixRomAnswer::Cancel) {
        m_answeredCancel = true;
        return std::nullopt;
    }
    const bool convert = answer == TransferHost::FixRomAnswer::Fix;
    // Remembered for the rest of this batch, so fixRomStep gives later ROM files the same answer.
    m_rememberedFixChoice = convert;
    if (dontAskAgain) {
        // With don't-ask-again the batch's own settings change too, and the host is asked to keep
        // the answer beyond this batch.
        m_fixRom = FixRomSettings{convert, false};
        m_host.keepFixRomAnswer(convert);
    }
    return convert;
}

// ---- Download ----

void TransferBatch::downloadFile(const Step &step)
{
    QString error;
    // Any overwrite question is answered before the job starts, so the job never waits on the
    // user.
    switch (mayReplace(step.localPath, &error)) {
    case Replace::Stop:
        finish(false, error);
        return;
    case Replace::Skip:
        // The file stays as it is and leaves the batch's figures.
        m_byteTotal -= std::min(m_byteTotal, step.size);
        if (m_countdown.remaining > 0)
            --m_countdown.remaining;
        runNextStep();
        return;
    case Replace::Yes:
        break;
    }
    // Checked again: the question may have taken a while.
    if (m_cancelRequested) {
        finish(false, tr("Download canceled"));
        return;
    }
    const auto job = m_device.start([device = &m_device, remote = step.remotePath, local = step.localPath] {
        return runAlone<DownloadOutcome>(*device, [&](DownloadOutcome &outcome) {
            const bool ok = device->downloadFile(remote, local, &outcome.error);
            // Told before a lost link is settled. A failure of the local side names the local file.
            outcome.unreadable =
                !ok && !device->cancelRequested() && !device->linkLost() && !outcome.error.contains(local);
            return ok;
        });
    });
    m_jobId = job.id;
    // STEP is captured by value: the reference points at runNextStep's local copy, gone by the
    // time the job ends.
    whenDone<DownloadOutcome>(&m_jobContext, job, [this, step](const DownloadOutcome &outcome) {
        // Only a file the volume could not read is skipped; a cancel, a lost link or a local
        // failure goes through stepDone and ends the batch.
        if (!outcome.ok && outcome.unreadable && !m_cancelRequested)
            skipFile(step, outcome.error);
        else
            stepDone(outcome, step.size);
    });
}

void TransferBatch::skipFile(const Step &step, const QString &error)
{
    m_jobId = 0;
    m_skipped.append(tr("%1: %2").arg(escapedVolumeName(step.remotePath), error));
    // The bar counts what will arrive.
    m_byteTotal -= std::min(m_byteTotal, step.size);
    if (m_countdown.remaining > 0)
        --m_countdown.remaining;
    runNextStep();
}

TransferBatch::Replace TransferBatch::mayReplace(const QString &target, QString *error)
{
    const QFileInfo existing(target);
    // isSymLink catches a dangling link, which exists() reports as missing.
    if (!existing.exists() && !existing.isSymLink())
        return Replace::Yes;
    // A YesToAll or SkipAll given earlier is reused without asking.
    Replace answer = m_replaceAll.value_or(Replace::Stop);
    if (!m_replaceAll) {
        QElapsedTimer asking;
        asking.start();
        const TransferHost::OverwriteAnswer asked = m_host.askOverwrite(target);
        m_askingMilliseconds += asking.elapsed();
        switch (asked) {
        case TransferHost::OverwriteAnswer::Cancel:
            m_answeredCancel = true;
            // Cancel stops the batch with the cancel message rather than skipping the file.
            fail(error, tr("Download canceled"));
            return Replace::Stop;
        case TransferHost::OverwriteAnswer::Skip:
        case TransferHost::OverwriteAnswer::SkipAll:
            answer = Replace::Skip;
            break;
        case TransferHost::OverwriteAnswer::Yes:
        case TransferHost::OverwriteAnswer::YesToAll:
            answer = Replace::Yes;
            break;
        }
        // Only the to-all answers stick, for every later file of the batch.
        if (asked == TransferHost::OverwriteAnswer::YesToAll || asked == TransferHost::OverwriteAnswer::SkipAll)
            m_replaceAll = answer;
    }
    if (answer == Replace::Skip)
        return Replace::Skip;
    // The device writes beside the old file and swaps it in only once the new one is whole;
    // that needs a writable file (not a folder) in a writable folder.
    const bool replaceable =
        existing.isFile() && existing.isWritable() && QFileInfo(existing.absolutePath()).isWritable();
    // Checked after any Yes, including one remembered from YesToAll; a failing check stops the
    // batch rather than skipping the file.
    if (!replaceable) {
        fail(error, tr("Cannot remove existing file %1").arg(target));
        return Replace::Stop;
    }
    return Replace::Yes;
}

// ---- Progress ----

BatchBytes TransferBatch::batchBytes() const
{
    // Time spent waiting for answers comes off the elapsed time, so the rate counts only transfer
    // time.
    return BatchBytes{m_byteTotal, m_bytesDone, elapsed() - m_askingMilliseconds};
}

QString TransferBatch::progressText(const QString &description, quint64 processed, quint64 total) const
{
    // Before begin the clock is invalid and the text gets no time.
    const std::optional<qint64> clock = m_clock.isValid() ? std::optional<qint64>(elapsed()) : std::nullopt;
    // The game title from the header, when one was read, follows the description.
    const QString what = m_uploadTitle.isEmpty() ? description : tr("%1: %2").arg(description, m_uploadTitle);
    return ::progressText(what, m_countdown, clock, processed, total, batchBytes());
}

int TransferBatch::progressPercent(quint64 processed, quint64 total) const
{
    quint64 batchProcessed = 0;
    quint64 batchTotal = 0;
    // batchFigures places the current file's progress within the batch's bytes; a zero batch total
    // yields 0 rather than a division by zero.
    batchFigures(batchBytes(), processed, total, &batchProcessed, &batchTotal);
    return batchTotal == 0 ? 0 : ::progressPercent(batchProcessed, batchTotal);
}
