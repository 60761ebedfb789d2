// Upload and download flows, and drag and drop in and out of the views.

#include "mainwindow.h"

#include "romfsmodel.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>

#include <algorithm>

namespace {

// What a local folder walk visits: files and folders, but no hidden or system entries.
constexpr QDir::Filters LocalWalkFilter = QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot;

// A volume holds at most 15 directories besides the root, so no sound directory path has more
// slashes than this; a deeper one can only come from a damaged volume whose directories loop.
constexpr qsizetype MaxRemoteDirectoryDepth = 15;

// The entries of one local folder, unsorted. A link into a directory is left out: following it
// could leave the chosen folder or, for a link to a parent, recurse without end.
QFileInfoList localFolderEntries(const QString &directory)
{
    QFileInfoList entries;
    QDirIterator it(directory, LocalWalkFilter);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() && info.isDir())
            continue;
        entries.append(info);
    }
    return entries;
}

// A name read from the cartridge becomes part of a local path; only a plain single component
// may do so.
bool isSafeLocalName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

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
    if (!countLocalSelection(paths, &count, &error)) {
        showError(error);
        return;
    }

    const bool ok = runWithProgress(
        tr("Uploading"),
        [&](QString &batchError) {
            std::optional<bool> rememberedFixChoice;
            for (const QString &path : paths) {
                if (!uploadPathRecursive(path, m_currentPath, &batchError, rememberedFixChoice))
                    return false;
            }
            return true;
        },
        true, count);
    if (ok)
        loadDirectory();
}

bool MainWindow::countLocalFilesRecursive(const QString &localPath, quint64 *count, QString *error)
{
    if (!count)
        return true;
    const QFileInfo info(localPath);
    if (!info.exists())
        return fail(error, tr("Path does not exist: %1").arg(localPath));
    if (!info.isDir()) {
        ++*count;
        return true;
    }
    for (const QFileInfo &entry : localFolderEntries(info.absoluteFilePath())) {
        if (!countLocalFilesRecursive(entry.absoluteFilePath(), count, error))
            return false;
    }
    return true;
}

bool MainWindow::countLocalSelection(const QStringList &localPaths, quint64 *count, QString *error)
{
    if (!count)
        return true;
    quint64 sum = 0;
    for (const QString &path : localPaths) {
        if (!countLocalFilesRecursive(path, &sum, error))
            return false;
    }
    *count = sum;
    return true;
}

bool MainWindow::uploadPathRecursive(const QString &localPath, const QString &remoteDirectory, QString *error,
                                     std::optional<bool> &rememberedFixChoice)
{
    if (m_cancelRequested)
        return fail(error, tr("Upload canceled"));
    const QFileInfo info(QDir::cleanPath(localPath));
    if (!info.exists())
        return fail(error, tr("Path does not exist: %1").arg(localPath));

    if (!info.isDir())
        return uploadFileWithSettings(info.absoluteFilePath(), childPath(remoteDirectory, info.fileName()), error,
                                      rememberedFixChoice);

    const QString remote = childPath(remoteDirectory, info.fileName());
    if (!ensureRemoteDirectory(remote, error))
        return false;
    for (const QFileInfo &entry : localFolderEntries(info.absoluteFilePath())) {
        if (!uploadPathRecursive(entry.absoluteFilePath(), remote, error, rememberedFixChoice))
            return false;
    }
    return true;
}

bool MainWindow::uploadFileWithSettings(const QString &localPath, const QString &remotePath, QString *error,
                                        std::optional<bool> &rememberedFixChoice)
{
    if (m_cancelRequested)
        return fail(error, tr("Upload canceled"));

    bool convert = false;
    if (isRomFile(localPath)) {
        if (m_fixRomEnabled) {
            convert = true;
        } else if (!m_askFixRom) {
            convert = false;
        } else if (rememberedFixChoice) {
            convert = *rememberedFixChoice;
        } else {
            bool dontAskAgain = false;
            const int answer = promptFixRomChoice(QFileInfo(localPath).fileName(), &dontAskAgain);
            if (answer == 2)
                return fail(error, tr("Upload canceled"));
            convert = answer == 0;
            rememberedFixChoice = convert;
            if (dontAskAgain) {
                m_askFixRom = false;
                m_fixRomEnabled = convert;
                saveSettings();
            }
        }
    }

    QString uploadError;
    if (!m_device.uploadFile(localPath, remotePath, convert, -1, &uploadError))
        return fail(error, m_cancelRequested ? tr("Upload canceled") : uploadError);
    handleFileTransferCompleted();
    return true;
}

bool MainWindow::isRomFile(const QString &localPath) const
{
    const QString name = QFileInfo(localPath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString suffix = name.mid(dot + 1).toLower();
    return suffix == QLatin1String("z64") || suffix == QLatin1String("n64") || suffix == QLatin1String("v64");
}

int MainWindow::promptFixRomChoice(const QString &fileName, bool *dontAskAgain)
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
        return 2;
    if (box.clickedButton() == fixButton)
        return 0;
    return 1;
}

bool MainWindow::ensureRemoteDirectory(const QString &remotePath, QString *error)
{
    QString makeError;
    if (m_device.makeDirectory(remotePath, &makeError))
        return true;
    QString listError;
    m_device.list(remotePath, &listError);
    if (listError.isEmpty())
        return true;
    return fail(error, makeError.isEmpty() ? listError : makeError);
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
    quint64 count = 0;
    QString error;
    if (!countRemoteEntries(entries, &count, &error)) {
        showError(error);
        return false;
    }
    return runWithProgress(
        tr("Downloading"),
        [&](QString &batchError) {
            for (const RomfsEntry &entry : entries) {
                if (!downloadEntryRecursive(entry, localDirectory, &batchError))
                    return false;
            }
            return true;
        },
        true, count);
}

bool MainWindow::countRemoteEntries(const QList<RomfsEntry> &entries, quint64 *count, QString *error)
{
    if (!count)
        return true;
    quint64 sum = 0;
    for (const RomfsEntry &entry : entries) {
        if (!countRemoteEntryRecursive(entry, &sum, error))
            return false;
    }
    *count = sum;
    return true;
}

// Counting walks the whole tree before anything is written, so an unsafe name anywhere in it
// stops the batch before the first file arrives.
bool MainWindow::countRemoteEntryRecursive(const RomfsEntry &entry, quint64 *count, QString *error)
{
    if (!count)
        return true;
    if (!isSafeLocalName(entry.name))
        return fail(error, tr("Unsafe name on the cartridge: %1").arg(entry.path));
    if (!entry.isDirectory) {
        ++*count;
        return true;
    }
    if (entry.path.count(QLatin1Char('/')) > MaxRemoteDirectoryDepth)
        return fail(error, tr("Folders on the cartridge are nested too deeply: %1").arg(entry.path));
    QString listError;
    const QList<RomfsEntry> children = m_device.list(entry.path, &listError);
    if (!listError.isEmpty())
        return fail(error, listError);
    for (const RomfsEntry &child : children) {
        if (!countRemoteEntryRecursive(child, count, error))
            return false;
    }
    return true;
}

bool MainWindow::downloadEntryRecursive(const RomfsEntry &entry, const QString &localDirectory, QString *error)
{
    if (m_cancelRequested)
        return fail(error, tr("Download canceled"));
    // Checked here as well as while counting: the listing may have changed in between.
    if (!isSafeLocalName(entry.name))
        return fail(error, tr("Unsafe name on the cartridge: %1").arg(entry.path));

    const QString target = QDir(localDirectory).filePath(entry.name);
    if (entry.isDirectory) {
        if (entry.path.count(QLatin1Char('/')) > MaxRemoteDirectoryDepth)
            return fail(error, tr("Folders on the cartridge are nested too deeply: %1").arg(entry.path));
        if (!QDir().mkpath(target))
            return fail(error, tr("Cannot create directory %1").arg(target));
        QString listError;
        const QList<RomfsEntry> children = m_device.list(entry.path, &listError);
        if (!listError.isEmpty())
            return fail(error, listError);
        for (const RomfsEntry &child : children) {
            if (!downloadEntryRecursive(child, target, error))
                return false;
        }
        return true;
    }

    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink()) {
        if (!m_overwriteAll && !confirmOverwriteFile(target))
            return fail(error, tr("Download canceled"));
        // The device writes beside the old file and swaps it in only once the new one is whole;
        // that needs a writable file (not a folder) in a writable folder.
        const bool replaceable = existing.isFile() && existing.isWritable()
            && QFileInfo(existing.absolutePath()).isWritable();
        if (!replaceable)
            return fail(error, tr("Cannot remove existing file %1").arg(target));
    }

    QString downloadError;
    if (!m_device.downloadFile(entry.path, target, &downloadError))
        return fail(error, m_cancelRequested ? tr("Download canceled") : downloadError);
    handleFileTransferCompleted();
    return true;
}

bool MainWindow::confirmOverwriteFile(const QString &localPath)
{
    const QMessageBox::StandardButton answer =
        QMessageBox::warning(this, tr("Overwrite File?"), tr("File %1 already exists. Overwrite it?").arg(localPath),
                             QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::YesToAll)
        m_overwriteAll = true;
    return answer == QMessageBox::Yes || answer == QMessageBox::YesToAll;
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

    const bool ok = runWithProgress(
        tr("Uploading"),
        [&](QString &batchError) {
            std::optional<bool> rememberedFixChoice;
            for (const QString &file : files) {
                const QString remote = childPath(m_currentPath, QFileInfo(file).fileName());
                if (!uploadFileWithSettings(file, remote, &batchError, rememberedFixChoice))
                    return false;
            }
            return true;
        },
        true, quint64(files.size()));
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
