// Upload and download through the window, drag and drop in and out of the views, and the
// window's answers to a running batch.

#include "mainwindow.h"

#include "romfsmodel.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>

#include <algorithm>

namespace {

// The toolkit's own file dialog in its several-files mode, which would only open a folder that
// is chosen; here a chosen folder is taken like a file, so that whole folders can be uploaded.
// A double click still opens a folder.
class UploadSelectionDialog : public QFileDialog
{
public:
    UploadSelectionDialog(QWidget *parent, const QString &caption)
        : QFileDialog(parent, caption)
    {
        setFileMode(QFileDialog::ExistingFiles);
        setOption(QFileDialog::DontUseNativeDialog, true);
        setOption(QFileDialog::ShowDirsOnly, false);
    }

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        const bool allExist = !chosen.isEmpty()
            && std::all_of(chosen.cbegin(), chosen.cend(), [](const QString &path) { return QFileInfo::exists(path); });
        if (allExist)
            QDialog::accept();
        else
            QFileDialog::accept(); // tells the user what is missing
    }
};

} // namespace

// ---- Upload ----

void MainWindow::uploadFiles()
{
    if (!ensureConnected())
        return;

    UploadSelectionDialog dialog(this, tr("Select files or folders to upload"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList paths = dialog.selectedFiles();
    if (paths.isEmpty())
        return;

    quint64 count = 0;
    QString error;
    if (!TransferBatch::countLocalSelection(paths, &count, &error)) {
        showError(error);
        return;
    }

    TransferBatch batch(m_device, *this, fixRomSettings());
    const bool ok = runWithProgress(batch, tr("Uploading"), count, [&](QString *batchError) {
        return batch.uploadPaths(paths, m_currentPath, batchError);
    });
    if (ok)
        loadDirectory();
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
    QString error;
    if (!batch.countRemoteEntries(entries, &count, &error)) {
        showError(error);
        return false;
    }
    return runWithProgress(batch, tr("Downloading"), count, [&](QString *batchError) {
        return batch.downloadEntries(entries, localDirectory, batchError);
    });
}

// ---- Drag and drop ----

void MainWindow::handleDroppedUrls(const QList<QUrl> &urls)
{
    if (!ensureConnected())
        return;

    QStringList files;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isDir())
            continue;
        files.append(info.absoluteFilePath());
    }
    if (files.isEmpty())
        return;

    TransferBatch batch(m_device, *this, fixRomSettings());
    const bool ok = runWithProgress(batch, tr("Uploading"), quint64(files.size()), [&](QString *batchError) {
        return batch.uploadFiles(files, m_currentPath, batchError);
    });
    if (ok)
        loadDirectory();
}

void MainWindow::handleStartDrag(const QModelIndexList &indexes, Qt::DropActions actions)
{
    Q_UNUSED(actions);
    QSet<int> rows;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && index.column() == 0 && index.row() >= 0 && index.model())
            rows.insert(index.row());
    }
    QList<RomfsEntry> entries;
    for (int row : std::as_const(rows))
        entries.append(m_model->entryAt(row));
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
