// Upload and download through the window, drag and drop in and out of the views, and the
// window's answers to a running batch.

#include "mainwindow.h"

#include "humansize.h"
#include "romfsiconview.h"
#include "romfsmodel.h"
#include "romfsview.h"
#include "statuspanel.h"
#include "transferprogress.h"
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
    QFileDialog dialog(this, tr("Select files or folders to upload"));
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
    const QString folder = chooseDirectory(tr("Select a folder to upload"), QString());
    if (!folder.isEmpty())
        uploadLocalPaths({folder});
}

void MainWindow::uploadLocalPaths(const QStringList &paths)
{
    if (refuseWhileRunning() || !ensureConnected())
        return;
    // The batch goes where it was measured: the folder on show cannot change while it runs.
    const QString destination = m_currentPath;
    QList<PlannedUpload> plan;
    QString error;
    if (!TransferBatch::planUpload(paths, destination, &plan, &error)) {
        showError(error);
        return;
    }
    beginOperation(tr("Uploading"), true);
    // New data may start at a sector that a file of the same name and size left free.
    m_model->forgetRomSummaries();
    // The whole batch is measured against the volume before its first byte is written.
    runJob(
        [device = &m_device, plan] {
            return runAlone(*device, [&](CommandOutcome &outcome) { return device->checkUploadPlan(plan, &outcome.error); });
        },
        [this, plan, destination](const CommandOutcome &checked) {
            if (!checked.ok || m_operation.cancelPressed) {
                endOperation();
                if (checked.ok || m_operation.cancelPressed)
                    showNotice(tr("Upload canceled"));
                else
                    showFailure({FailedAction::Other}, checked.error);
                return;
            }
            runBatch([plan, destination](TransferBatch &batch) { batch.startUpload(plan, destination); }, true);
        });
}

// ---- Download ----

void MainWindow::downloadSelection()
{
    if (refuseWhileRunning() || !ensureConnected())
        return;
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
    TransferHost &host = *this;
    m_batch = std::make_unique<TransferBatch>(m_device, host, fixRomSettings(),
                                              [this, upload](bool ok, const QString &error) { finishBatch(ok, error, upload); });
    m_batch->setGameDatabasePath(m_settings.gameDatabasePath);
    start(*m_batch);
}

void MainWindow::finishBatch(bool ok, const QString &error, bool upload)
{
    // The batch is still on the stack that called this: it goes when the next one comes.
    m_endedBatch = std::move(m_batch);
    const TransferBatch &batch = *m_endedBatch;
    endOperation();
    if (!ok && !error.isEmpty()) {
        // A stop the user asked for is no error: the status bar says it for a moment.
        if (batch.canceled())
            showNotice(error);
        else
            showFailure({upload ? FailedAction::Upload : FailedAction::Download, batch.currentPath()}, error);
    }
    const quint64 files = batch.filesDone();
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
        if (url.isLocalFile())
            paths.append(QFileInfo(url.toLocalFile()).absoluteFilePath());
    }
    if (!paths.isEmpty())
        uploadLocalPaths(paths);
}

void MainWindow::handleStartDrag(const QModelIndexList &indexes, Qt::DropActions actions)
{
    Q_UNUSED(actions);
    if (refuseWhileRunning())
        return;
    // A row counts once, whichever of its cells the drag carries.
    QSet<QString> seen;
    QList<RomfsEntry> entries;
    for (const QModelIndex &index : indexes) {
        if (!index.isValid() || index.column() != 0)
            continue;
        const RomfsEntry entry = index.model() == m_model ? m_model->entryAt(index.row()) : entryAt(index);
        if (!entry.path.isEmpty() && !seen.contains(entry.path)) {
            seen.insert(entry.path);
            entries.append(entry);
        }
    }
    if (entries.isEmpty())
        return;

    const QString directory = chooseDirectory(tr("Select destination"), QString());
    if (directory.isEmpty())
        return;
    downloadEntriesToDirectory(entries, directory);
}

// ---- The running batch's questions ----

MainWindow::FixRomAnswer MainWindow::askFixRom(const QString &fileName, bool *dontAskAgain)
{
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
    const QMessageBox::StandardButton answer =
        QMessageBox::warning(this, tr("Overwrite File?"), tr("File %1 already exists. Overwrite it?").arg(localPath),
                             QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::YesToAll)
        return OverwriteAnswer::YesToAll;
    if (answer == QMessageBox::Yes)
        return OverwriteAnswer::Yes;
    return OverwriteAnswer::Cancel;
}

void MainWindow::keepFixRomAnswer(bool convert)
{
    m_settings.askFixRom = false;
    m_settings.fixRomEnabled = convert;
    m_settings.save();
}
