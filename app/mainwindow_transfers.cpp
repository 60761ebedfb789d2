// Upload and download through the window, drag and drop in and out of the views, and the
// window's answers to a running batch.

#include "mainwindow.h"

#include "humansize.h"
#include "romfsmodel.h"
#include "transferprogress.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>


// ---- Upload ----

void MainWindow::uploadFiles()
{
    if (!ensureConnected())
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
    if (!ensureConnected())
        return;
    const QString folder = chooseDirectory(tr("Select a folder to upload"), QString());
    if (!folder.isEmpty())
        uploadLocalPaths({folder});
}

void MainWindow::uploadLocalPaths(const QStringList &paths)
{
    // A copy: the batch goes where it was measured, whatever folder the window shows meanwhile.
    const QString destination = m_currentPath;
    QList<PlannedUpload> plan;
    QString error;
    if (!TransferBatch::planUpload(paths, destination, &plan, &error)) {
        showError(error);
        return;
    }
    // The whole batch is measured against the volume before its first byte is written.
    if (!m_device.checkUploadPlan(plan, &error)) {
        reportFailure(error.isEmpty() ? m_device.lastError() : error);
        return;
    }
    quint64 count = 0;
    quint64 bytes = 0;
    for (const PlannedUpload &item : std::as_const(plan)) {
        if (!item.isFolder) {
            ++count;
            bytes += item.size;
        }
    }

    TransferBatch batch(m_device, *this, fixRomSettings());
    const bool ok = runWithProgress(&batch, tr("Uploading"), count, bytes, [&](QString *batchError) {
        return batch.uploadPaths(paths, destination, batchError);
    });
    finishBatch(batch, ok,
                batch.filesDone() == 1 ? tr("Uploaded 1 file, %1, in %2")
                                       : tr("Uploaded %1 files, %2, in %3").arg(batch.filesDone()));
}

void MainWindow::finishBatch(const TransferBatch &batch, bool ok, const QString &doneTemplate)
{
    // The listing and the figures as they are now, failed batch or not.
    if (!ok || !batch.listingCurrent()) {
        QString error;
        if (!reloadListing(&error))
            noticeLostLink();
    }
    updateStatus();
    if (ok && batch.filesDone() > 0)
        showNotice(doneTemplate.arg(humanSize(batch.bytesDone()), formatDuration(batch.elapsed())));
}

// ---- Download ----

void MainWindow::downloadSelection()
{
    if (!ensureConnected())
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

bool MainWindow::downloadEntriesToDirectory(const QList<RomfsEntry> &entries, const QString &localDirectory)
{
    TransferBatch batch(m_device, *this, fixRomSettings());
    quint64 count = 0;
    quint64 bytes = 0;
    QString error;
    bool counted = false;
    {
        RomfsDevice::ActionScope scope(m_device);
        counted = batch.countRemoteEntries(entries, &count, &error, &bytes);
    }
    if (!counted) {
        reportFailure(error);
        return false;
    }
    const bool ok = runWithProgress(&batch, tr("Downloading"), count, bytes, [&](QString *batchError) {
        return batch.downloadEntries(entries, localDirectory, batchError);
    });
    finishBatch(batch, ok,
                batch.filesDone() == 1 ? tr("Downloaded 1 file, %1, in %2")
                                       : tr("Downloaded %1 files, %2, in %3").arg(batch.filesDone()));
    return ok;
}

// ---- Drag and drop ----

void MainWindow::handleDroppedUrls(const QList<QUrl> &urls)
{
    if (!ensureConnected())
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
    m_askFixRom = false;
    m_fixRomEnabled = convert;
    saveSettings();
}

void MainWindow::fileTransferred()
{
    loadDirectory();
}
