// Upload and download through the window, drag and drop in and out of the views, and the
// window's answers to a running batch.

#include "mainwindow.h"

#include "humansize.h"
#include "romfsmodel.h"
#include "romfsview.h"
#include "statuspanel.h"
#include "transferprogress.h"
#include "uploadcheck.h"
#include "usermessages.h"
#include "volumename.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>

// ---- Upload ----

void MainWindow::uploadFiles()
{
    if (refuseWhileRunning() || !ensureConnected())
        return;

    // Files only: Enter on a typed folder opens it in the dialog instead of uploading all of it.
    QFileDialog dialog(this, tr("Select files to upload"));
    // ExistingFiles lets several files be picked at once, each of which must already exist; a
    // canceled dialog or an empty choice uploads nothing.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList paths = dialog.selectedFiles();
    if (!paths.isEmpty())
        uploadLocalPaths(paths);
}

void MainWindow::uploadFolder()
{
    if (refuseWhileRunning() || !ensureConnected())
        return;
    // An empty result means the folder dialog was canceled; the folder itself goes on as a
    // one-item list, and the planner below takes folders as well as files.
    const QString folder = chooseDirectory(tr("Select a folder to upload"), QString());
    if (!folder.isEmpty())
        uploadLocalPaths({folder});
}

// The upload runs in four steps. The paths are planned locally, then the whole plan is checked
// against the volume in a job. The user is asked about names that are already there, and what is
// left is measured again if needed. Only then is the batch started.
void MainWindow::uploadLocalPaths(const QStringList &paths)
{
    // This guard is repeated here because drops reach this method directly, not only through the
    // two menu actions.
    if (refuseWhileRunning() || !ensureConnected())
        return;
    // The batch goes where it was measured: the folder on show cannot change while it runs.
    const QString destination = m_currentPath;
    QList<PlannedUpload> plan;
    QString error;
    // A plan that fails is shown before beginOperation, so no endOperation is owed on this path.
    if (!TransferBatch::planUpload(paths, destination, &plan, &error)) {
        showError(error);
        return;
    }
    // From here on, each exit must end the operation, either through endUploadCheck or through
    // finishBatch once the batch stops.
    beginOperation(tr("Uploading"), true);
    // New data may start at a sector that a file of the same name and size left free.
    m_model->forgetRomSummaries();
    // The whole batch is looked at against the volume before its first byte is written.
    runJob([device = &m_device, plan, destination] { return checkUpload(*device, destination, plan); },
           [this, plan, destination](const UploadCheck &check) {
               // An empty error tells endUploadCheck that the user canceled, so a cancel pressed
               // during a check that succeeded ends as a notice, not as a failure.
               if (!check.ok || m_operation.cancelPressed) {
                   endUploadCheck(check.ok ? QString() : check.error, destination);
                   return;
               }
               QSet<QString> replacing;
               QSet<QString> skipped;
               // A false answer means Cancel in the dialog: it ends as a canceled upload, and the
               // answers already given are dropped.
               if (!check.existing.isEmpty() && !askAboutExisting(check.existing, &replacing, &skipped)) {
                   endUploadCheck(QString(), destination);
                   return;
               }
               // Skipped names leave the plan here, so the batch never touches them; replacing is
               // passed on to startUpload as it stands.
               const QList<PlannedUpload> kept = withoutSkipped(plan, skipped);
               const auto start = [this, kept, destination, replacing] {
                   runBatch([=](TransferBatch &batch) { batch.startUpload(kept, destination, replacing); }, true);
               };
               if (check.fits) {
                   // What is left of a batch that fits fits as well.
                   start();
                   return;
               }
               // With nothing skipped the plan is exactly the one that was measured and did not
               // fit, so its fitError is final.
               if (skipped.isEmpty()) {
                   endUploadCheck(check.fitError, destination);
                   return;
               }
               // Smaller by the files skipped: measured again.
               runJob(
                   [device = &m_device, kept] {
                       // Only the reduced plan is checked, on the device with nothing else
                       // running; for example, ten files that did not fit may fit once three of
                       // them are skipped.
                       return runAlone(*device,
                                       [&](CommandOutcome &outcome) { return device->checkUploadPlan(kept, &outcome.error); });
                   },
                   [this, start, destination](const CommandOutcome &fits) {
                       if (!fits.ok || m_operation.cancelPressed)
                           endUploadCheck(fits.ok ? QString() : fits.error, destination);
                       else
                           start();
                   });
           });
}

void MainWindow::endUploadCheck(const QString &error, const QString &destination)
{
    // Callers pass an empty error only for a cancel, so emptiness alone picks the notice.
    const bool canceled = error.isEmpty();
    endOperation();
    if (canceled)
        showNotice(tr("Upload canceled"));
    else if (const FailureKind kind = failureKind(error); kind == FailureKind::NoEntry || kind == FailureKind::NotAFolder)
        showFailure({FailedAction::OpenFolder, destination}, error);
    else
        showFailure({FailedAction::Other}, error);
}

// Each box asks about the first unanswered name and lists up to five of the names left. For
// example, with 7 existing files the first box shows 5 names and "…"; answering Replace without
// Apply to all moves on to the second name, with 6 left.
bool MainWindow::askAboutExisting(const QList<PlannedUpload> &existing, QSet<QString> *replacing,
                                  QSet<QString> *skipped)
{
    // Asked before anything is written; "Apply to all" answers for the rest at once.
    constexpr qsizetype NamesShown = 5;
    qsizetype next = 0;
    while (next < existing.size()) {
        const qsizetype left = existing.size() - next;
        QStringList names;
        for (qsizetype i = next; i < std::min(existing.size(), next + NamesShown); ++i)
            names << escapedVolumeName(existing.at(i).remotePath);
        // The ellipsis appears only when more names are left than are listed.
        if (left > NamesShown)
            names << QStringLiteral("…");
        const QString current = escapedVolumeName(existing.at(next).remotePath);
        // English has no catalogue, so its singular is chosen here.
        const QString count = left == 1 ? tr("1 file already exists on the cartridge.")
                                        : tr("%n files already exist on the cartridge.", nullptr, int(left));
        const QString text = count + QStringLiteral("\n\n") + names.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
            + tr("Replace %1?").arg(current);
        QMessageBox box(QMessageBox::Question, tr("Replace Files?"), text, QMessageBox::NoButton, this);
        QPushButton *replace = box.addButton(tr("Replace"), QMessageBox::AcceptRole);
        QPushButton *skip = box.addButton(tr("Skip"), QMessageBox::RejectRole);
        QPushButton *cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(skip);
        box.setEscapeButton(cancel);
        QCheckBox *all = nullptr;
        // Apply to all is offered only when at least one other name is still waiting for an
        // answer.
        if (left > 1) {
            all = new QCheckBox(tr("Apply to all"), &box);
            box.setCheckBox(all);
        }
        box.exec();
        // Cancel or Escape stops the loop; the answers already put into the two sets stay there,
        // but the caller discards them.
        if (box.clickedButton() != replace && box.clickedButton() != skip)
            return false;
        QSet<QString> *answer = box.clickedButton() == replace ? replacing : skipped;
        // Apply to all marks every remaining name with the same answer, which ends the loop;
        // otherwise only the current name is answered.
        const qsizetype answered = all && all->isChecked() ? existing.size() : next + 1;
        for (; next < answered; ++next)
            answer->insert(existing.at(next).remotePath);
    }
    return true;
}

// ---- Download ----

void MainWindow::downloadSelection()
{
    if (refuseWhileRunning() || !ensureConnected())
        return;
    // Nothing is downloaded without a selection, so the user is told instead of being shown an
    // empty dialog.
    const QList<RomfsEntry> entries = selectedEntries();
    if (entries.isEmpty()) {
        showInfo(tr("Select at least one file"));
        return;
    }
    const QString directory = chooseDirectory(tr("Select destination"), QString());
    if (directory.isEmpty())
        return;
    downloadEntriesToDirectory(entries, directory);
}

// Planning, which reads from the device, runs in a job; the batch starts only once planning has
// succeeded and no cancel was pressed.
void MainWindow::downloadEntriesToDirectory(const QList<RomfsEntry> &entries, const QString &localDirectory)
{
    if (refuseWhileRunning())
        return;
    beginOperation(tr("Downloading"), true);
    runJob([device = &m_device, entries, localDirectory] {
               return TransferBatch::planDownload(*device, entries, localDirectory);
           },
           [this, first = entries.value(0).path, count = int(entries.size())](const DownloadPlan &plan) {
               if (!plan.ok || m_operation.cancelPressed) {
                   // cancelPressed is read before endOperation, and that reading alone decides
                   // between the cancel notice and the failure.
                   const bool canceled = m_operation.cancelPressed;
                   endOperation();
                   if (canceled)
                       showNotice(tr("Download canceled"));
                   else
                       showFailure({FailedAction::Download, first, QString(), count}, plan.error);
                   return;
               }
               runBatch([plan](TransferBatch &batch) { batch.startDownload(plan); }, false);
           });
}

// ---- The batch ----

void MainWindow::runBatch(const std::function<void(TransferBatch &)> &start, bool upload)
{
    // The window itself is handed to the batch as its host, so the batch's questions, such as
    // askFixRom and askOverwrite, are answered here.
    TransferHost &host = *this;
    m_batch = std::make_unique<TransferBatch>(m_device, host, fixRomSettings(),
                                              [this, upload](bool ok, const QString &error) { finishBatch(ok, error, upload); });
    m_batch->setGameDatabasePath(m_settings.gameDatabasePath);
    // The start step runs only after the game database path is set, so the batch has it from its
    // first file on.
    start(*m_batch);
}

void MainWindow::finishBatch(bool ok, const QString &error, bool upload)
{
    // The batch is still on the stack that called this: it goes when the next one comes.
    m_endedBatch = std::move(m_batch);
    // This reference points into m_endedBatch, which stays alive for the rest of this method.
    const TransferBatch &batch = *m_endedBatch;
    endOperation();
    // A failure with an empty error shows nothing at all.
    if (!ok && !error.isEmpty()) {
        // A stop the user asked for is no error: the status bar says it for a moment.
        if (batch.canceled())
            showNotice(error);
        else
            showFailure({upload ? FailedAction::Upload : FailedAction::Download, batch.currentPath()}, error);
    }
    // Files that could not be read were left out; the rest arrived.
    if (const int skipped = int(batch.skippedFiles().size()); skipped > 0) {
        // English has no catalogue, so its singular is chosen here.
        const QString heading = skipped == 1 ? tr("1 file could not be read and was skipped:")
                                             : tr("%n files could not be read and were skipped:", nullptr, skipped);
        // The heading is followed by one line per skipped file, each holding the text that
        // failureKind reads below.
        showError(heading + QLatin1Char('\n') + batch.skippedFiles().join(QLatin1Char('\n')));
        // A file that is gone was removed by another program: the listing is out of date.
        const QStringList &reasons = batch.skippedFiles();
        if (std::any_of(reasons.cbegin(), reasons.cend(),
                        [](const QString &reason) { return failureKind(reason) == FailureKind::NoEntry; }))
            QMetaObject::invokeMethod(this, &MainWindow::reloadForChangesElsewhere, Qt::QueuedConnection);
    }
    const quint64 files = batch.filesDone();
    // The summary appears only for a batch that succeeded and moved at least one file; for
    // example, 3 uploaded files give "Uploaded 3 files, size, in duration".
    if (!ok || files == 0)
        return;
    const QString size = humanSize(batch.bytesDone());
    const QString duration = formatDuration(batch.elapsed());
    if (upload) {
        showNotice(files == 1 ? tr("Uploaded 1 file, %1, in %2").arg(size, duration)
                              : tr("Uploaded %n files, %1, in %2", nullptr, int(files)).arg(size, duration));
    } else {
        showNotice(files == 1 ? tr("Downloaded 1 file, %1, in %2").arg(size, duration)
                              : tr("Downloaded %n files, %1, in %2", nullptr, int(files)).arg(size, duration));
    }
}

// Nothing is shown when no batch runs; the questions call this so the bar names the file being
// asked about while the dialog is open.
void MainWindow::showBatchStep(const QString &description)
{
    // The bar stays busy until the batch's first bytes have moved.
    if (m_batch)
        m_status->showProgress(m_batch->progressText(description, 0, 0),
                               m_batch->filesDone() == 0 ? -1 : m_batch->progressPercent(0, 0));
}

void MainWindow::volumeChanged(const FolderListing &listing)
{
    applyListing(listing);
}

// ---- Drag and drop ----

void MainWindow::handleDroppedUrls(const QList<QUrl> &urls)
{
    if (refuseWhileRunning() || !ensureConnected())
        return;

    // Files and folders alike, as Upload and Upload Folder take them.
    QStringList paths;
    for (const QUrl &url : urls) {
        // URLs that are not local files are dropped without a word; if none are left, nothing is
        // uploaded.
        if (url.isLocalFile())
            paths.append(QFileInfo(url.toLocalFile()).absoluteFilePath());
    }
    if (!paths.isEmpty())
        uploadLocalPaths(paths);
}

// Only column 0 counts, so a row selected across several columns gives one entry. Entries with an
// empty path, or a path already seen, are left out, and the first order is kept.
QList<RomfsEntry> MainWindow::draggedEntries(const QModelIndexList &indexes) const
{
    QSet<QString> seen;
    QList<RomfsEntry> entries;
    for (const QModelIndex &index : indexes) {
        if (!index.isValid() || index.column() != 0)
            continue;
        // Indexes from m_model are read by row; indexes from any other model go through entryAt.
        const RomfsEntry entry = index.model() == m_model ? m_model->entryAt(index.row()) : entryAt(index);
        if (!entry.path.isEmpty() && !seen.contains(entry.path)) {
            seen.insert(entry.path);
            entries.append(entry);
        }
    }
    return entries;
}

void MainWindow::handleStartDrag(const QModelIndexList &indexes, Qt::DropActions actions)
{
    // The offered drop actions do not matter: dragging out asks for a destination folder and then
    // downloads there.
    Q_UNUSED(actions);
    if (refuseWhileRunning())
        return;
    const QList<RomfsEntry> entries = draggedEntries(indexes);
    if (entries.isEmpty())
        return;
    const QString directory = chooseDirectory(tr("Select destination"), QString());
    if (directory.isEmpty())
        return;
    downloadEntriesToDirectory(entries, directory);
}

void MainWindow::downloadDraggedEntries(const QModelIndexList &indexes, const QString &folder)
{
    // Here the folder comes from the drop target, so no dialog is opened.
    if (refuseWhileRunning())
        return;
    const QList<RomfsEntry> entries = draggedEntries(indexes);
    if (!entries.isEmpty())
        downloadEntriesToDirectory(entries, folder);
}

// ---- The running batch's questions ----

MainWindow::FixRomAnswer MainWindow::askFixRom(const QString &fileName, bool *dontAskAgain)
{
    // The step text is translated in the RomfsDevice context, the same context as the device's own
    // step texts.
    showBatchStep(QCoreApplication::translate("RomfsDevice", "Uploading %1").arg(escapedVolumeName(fileName)));
    QMessageBox box(QMessageBox::Question, tr("Fix ROM byte order?"),
                    tr("File %1 appears to be a ROM. Convert to Z64 before uploading?").arg(fileName),
                    QMessageBox::NoButton, this);
    QPushButton *fixButton = box.addButton(tr("Fix ROM"), QMessageBox::AcceptRole);
    box.addButton(tr("Leave As-Is"), QMessageBox::DestructiveRole);
    QPushButton *cancelButton = box.addButton(QMessageBox::Cancel);
    auto *checkBox = new QCheckBox(tr("Don't ask again"), &box);
    box.setCheckBox(checkBox);
    box.exec();

    // The checkbox is reported whatever the answer, Cancel included.
    if (dontAskAgain)
        *dontAskAgain = checkBox->isChecked();
    if (box.clickedButton() == cancelButton)
        return FixRomAnswer::Cancel;
    if (box.clickedButton() == fixButton)
        return FixRomAnswer::Fix;
    return FixRomAnswer::Leave;
}

MainWindow::OverwriteAnswer MainWindow::askOverwrite(const QString &localPath)
{
    if (m_batch)
        showBatchStep(QCoreApplication::translate("RomfsDevice", "Downloading %1")
                          .arg(escapedVolumeName(m_batch->currentPath())));
    QMessageBox box(QMessageBox::Warning, tr("Overwrite File?"), tr("File %1 already exists. Overwrite it?").arg(localPath),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    // No is relabeled Skip, so exec still returns No for it.
    box.button(QMessageBox::No)->setText(tr("Skip"));
    // Enter keeps the file that is there.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::Cancel);
    auto *all = new QCheckBox(tr("Apply to all"), &box);
    box.setCheckBox(all);
    const int answer = box.exec();
    if (answer == QMessageBox::Yes)
        return all->isChecked() ? OverwriteAnswer::YesToAll : OverwriteAnswer::Yes;
    if (answer == QMessageBox::No)
        return all->isChecked() ? OverwriteAnswer::SkipAll : OverwriteAnswer::Skip;
    // Any other result, Cancel or Escape, stops the batch.
    return OverwriteAnswer::Cancel;
}

void MainWindow::keepFixRomAnswer(bool convert)
{
    // The answer is saved at once, so later batches take the stored choice instead of asking
    // again.
    m_settings.askFixRom = false;
    m_settings.fixRomEnabled = convert;
    m_settings.save();
}
