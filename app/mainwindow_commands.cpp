// The window's commands: the connection, the cartridge's own commands, the volume's check and
// repair, and the commands on entries. Each runs as one operation (see MainWindow).

#include "mainwindow.h"

#include "remotepath.h"
#include "romfsmodel.h"
#include "settingsdialog.h"
#include "statuspanel.h"
#include "volumename.h"

#include "address.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <iterator>

namespace {

// The proxy's port when an address names none.
constexpr quint16 DefaultProxyPort = 6464;

// A connection attempt and the first listing after it.
struct ConnectOutcome {
    // Set from the connect call's result; error is filled from the device only when it fails, and
    // listing is read only when it succeeds.
    bool ok = false;
    QString error;
    FolderListing listing;
};

// Check Volume's answer.
struct CheckOutcome {
    bool ok = false;
    QString error;
    // Filled by the device's check through a pointer; ok with an empty list is what the box
    // reports as "No problems found."
    QList<VolumeFinding> findings;
};

// The files saved before a repair.
struct SalvageOutcome {
    bool ok = false;
    QString error;
    // The names the salvage wrote, shown one per line with the chosen folder before the repair
    // starts.
    QStringList saved;
};

// A repair's plan, or the steps it took.
struct RepairOutcome {
    bool ok = false;
    QString error;
    // Holds the planned steps after planRepair and the steps taken after repairVolume, so the same
    // type carries both phases.
    QList<RepairStep> steps;
    // Present only when the repair job produced a listing; runRepair applies it even when the
    // repair failed.
    std::optional<FolderListing> listing;
};

// Keeps the steps' order; an empty plan gives an empty list, which callers use to choose their
// shorter message.
QStringList stepTexts(const QList<RepairStep> &steps)
{
    QStringList lines;
    for (const RepairStep &step : steps)
        lines << step.text;
    return lines;
}

} // namespace

// ---- Messages and questions ----

void MainWindow::showError(const QString &message)
{
    // An empty message shows nothing, so callers may pass an error without checking it first.
    if (message.isEmpty())
        return;
    QMessageBox::critical(this, tr("Error"), message, QMessageBox::Ok);
}

void MainWindow::showFailure(const FailedAction &action, const QString &deviceText)
{
    // An empty device text shows no box and schedules no reload.
    if (deviceText.isEmpty())
        return;
    // Every command starts connected: a device without a link now has let go of a lost one.
    const bool linkGone = action.kind != FailedAction::Connect && !m_device.isConnected();
    const UserMessage message = explainFailure(action, deviceText, linkGone);
    // Built by hand rather than with the static helper so the explanation's details can go under
    // the detailed-text button.
    QMessageBox box(QMessageBox::Critical, tr("Error"), message.text, QMessageBox::Ok, this);
    box.setDetailedText(message.details);
    box.exec();
    // An entry on show is gone: another program changed the volume, so the listing is out of date.
    if (!linkGone && failureKind(deviceText) == FailureKind::NoEntry)
        QMetaObject::invokeMethod(this, &MainWindow::reloadForChangesElsewhere, Qt::QueuedConnection);
}

void MainWindow::showInfo(const QString &message)
{
    if (message.isEmpty())
        return;
    QMessageBox::information(this, tr("Info"), message, QMessageBox::Ok);
}

bool MainWindow::confirm(const QString &title, const QString &text) const
{
    // The dialog needs a non-const parent; asking the question changes no member of the window.
    auto *self = const_cast<MainWindow *>(this);
    // Every question asked here guards a step the user may not want to take: Enter must not take it.
    return QMessageBox::question(self, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

QString MainWindow::requestText(const QString &title, const QString &label, const QString &text) const
{
    auto *self = const_cast<MainWindow *>(this);
    bool ok = false;
    const QString answer = QInputDialog::getText(self, title, label, QLineEdit::Normal, text, &ok);
    // Cancel returns an empty string, the same as an empty or whitespace-only entry, and every
    // caller treats empty as "do nothing".
    if (!ok)
        return QString();
    return answer.trimmed();
}

QString MainWindow::chooseDirectory(const QString &title, const QString &startDirectory) const
{
    auto *self = const_cast<MainWindow *>(this);
    // Empty when the user cancels; repairVolume stops the repair on an empty folder.
    return QFileDialog::getExistingDirectory(self, title, startDirectory, QFileDialog::ShowDirsOnly);
}

FixRomSettings MainWindow::fixRomSettings() const
{
    // Both settings are passed together: whether the step is on, and whether to ask first.
    return FixRomSettings{m_settings.fixRomEnabled, m_settings.askFixRom};
}

// ---- Connection ----

bool MainWindow::ensureConnected()
{
    if (m_device.isConnected())
        return true;
    showInfo(tr("Please connect to a device first."));
    return false;
}

void MainWindow::connectUsb()
{
    // A connection the user asked for reports its errors.
    connectToUsb(false);
}

void MainWindow::connectToUsb(bool quiet)
{
    // An empty remote address leaves the remembered address unchanged on success.
    runConnect([](RomfsDevice &device) { return device.connectUsb(); }, quiet, UsbConnection, QString());
}

void MainWindow::reconnect()
{
    // An empty stored link stands for USB and any other text is an address parsed again; no stored
    // link, as after disconnectDevice, means nothing to reconnect to.
    if (refuseWhileRunning() || m_device.isConnected() || !m_lastLink)
        return;
    if (m_lastLink->isEmpty())
        connectToUsb(false);
    else
        connectToAddress(*m_lastLink, false);
}

void MainWindow::connectRemote()
{
    // Prefilled with the last address that connected, so a reconnect only needs Enter.
    const QString answer = requestText(tr("Remote Address"), tr("Enter host and port (host:port):"),
                                       m_settings.lastRemoteAddress);
    if (answer.isEmpty())
        return;
    connectToAddress(answer, false);
}

void MainWindow::connectToAddress(const QString &answer, bool quiet)
{
    // Quiet attempts (the remembered link at start) fail without a message box.
    const auto refuse = [&](const QString &message) {
        if (!quiet)
            showError(message);
    };
    tcp_address address;
    // Each parse error stops here before any job is started; only a parsed address reaches the
    // device.
    switch (tcp_parse_address(answer.toStdString(), &address)) {
    case tcp_address_error::none:
        break;
    case tcp_address_error::missing_port:
        return refuse(tr("Address must be in host:port format."));
    case tcp_address_error::bad_port:
        return refuse(tr("Invalid host or port."));
    case tcp_address_error::bad_host:
        return refuse(tr("Invalid IP address."));
    }
    const QString host = QString::fromStdString(address.host);
    const quint16 port = address.port;
    // The saved address is the formatted form of the parsed one, not the text as typed.
    runConnect([host, port](RomfsDevice &device) { return device.connectRemote(host, port); }, quiet,
               RemoteConnection, QString::fromStdString(tcp_format_address(address.host, address.port)));
}

void MainWindow::runConnect(std::function<bool(RomfsDevice &)> connect, bool quiet, const QString &connection,
                            const QString &remoteAddress)
{
    // A second connect while any operation runs is refused rather than queued.
    if (refuseWhileRunning())
        return;
    beginOperation(QString(), false);
    runJob(
        [device = &m_device, connect = std::move(connect), folder = m_currentPath] {
            ConnectOutcome outcome;
            outcome.ok = connect(*device);
            if (!outcome.ok) {
                outcome.error = device->lastError();
                return outcome;
            }
            outcome.listing = readListing(*device, folder);
            // The folder shown before is not on this volume (any more): the window opens the root.
            if (!outcome.listing.ok && device->isConnected() && folder != QLatin1String("/"))
                outcome.listing = readListing(*device, QStringLiteral("/"));
            return outcome;
        },
        [this, quiet, connection, remoteAddress](const ConnectOutcome &outcome) {
            endOperation();
            if (!outcome.ok) {
                if (!quiet)
                    showFailure({FailedAction::Connect, QString(), remoteAddress}, outcome.error);
                return;
            }
            // The settings change only after a successful connect, so a failed attempt never
            // replaces the remembered link.
            if (!remoteAddress.isEmpty())
                m_settings.lastRemoteAddress = remoteAddress;
            m_settings.lastConnection = connection;
            m_settings.save();
            // After a fallback to the root, the current path and the path field follow the listing
            // that was read.
            if (outcome.listing.ok && outcome.listing.folder != m_currentPath) {
                m_currentPath = outcome.listing.folder;
                m_pathEdit->setText(m_currentPath);
            }
            // A failed listing is applied too, then reported as a failed folder open rather than a
            // failed connect.
            applyListing(outcome.listing);
            if (!outcome.listing.ok)
                showFailure({FailedAction::OpenFolder, outcome.listing.folder}, outcome.listing.error);
        });
}

void MainWindow::connectAtStart(const StartConnection &start)
{
    // An explicit USB request wins over an address, and both win over the remembered connection.
    if (start.usb) {
        connectToUsb(false);
        return;
    }
    if (!start.remoteAddress.isEmpty()) {
        // A host alone means the proxy's own port.
        tcp_address address;
        QString text = start.remoteAddress.trimmed();
        if (tcp_parse_address(text.toStdString(), &address) == tcp_address_error::missing_port)
            text += QStringLiteral(":%1").arg(DefaultProxyPort);
        connectToAddress(text, false);
        return;
    }
    if (!m_settings.reconnectAtStart)
        return;
    // The remembered link is tried quietly; a lastConnection that names neither kind tries
    // nothing.
    if (m_settings.lastConnection == UsbConnection)
        connectToUsb(true);
    else if (m_settings.lastConnection == RemoteConnection)
        connectToAddress(m_settings.lastRemoteAddress, true);
}

void MainWindow::disconnectDevice()
{
    if (refuseWhileRunning())
        return;
    beginOperation(QString(), false);
    runJob(
        [device = &m_device] {
            // The disconnect has no result to report; the job always answers true.
            device->disconnect();
            return true;
        },
        [this](bool) {
            // Let go on purpose: nothing to reconnect to.
            m_lastLink.reset();
            m_usageKnown = false;
            m_model->setEntries({});
            endOperation();
        });
}

// ---- The cartridge's own commands ----

void MainWindow::rebootCart()
{
    if (refuseWhileRunning() || !ensureConnected())
        return;
    // Restarting asks nothing, unlike the bootloader switch below.
    runCartridgeCommand([](RomfsDevice &device, QString *error) { return device.reboot(error); },
                        tr("The cartridge was told to restart."));
}

void MainWindow::enterBootloader()
{
    if (refuseWhileRunning() || !ensureConnected())
        return;
    if (!confirm(tr("Bootloader"), tr("Switch to bootloader mode?")))
        return;
    runCartridgeCommand([](RomfsDevice &device, QString *error) { return device.bootloader(error); },
                        tr("The cartridge was told to restart into its bootloader."));
}

void MainWindow::runCartridgeCommand(std::function<bool(RomfsDevice &, QString *)> command, const QString &done)
{
    beginOperation(QString(), false);
    runJob(
        [device = &m_device, command = std::move(command)] {
            // The command writes its error into the outcome; the window then shows the done text
            // as a notice or reports the failure.
            return runAlone(*device, [&](CommandOutcome &outcome) { return command(*device, &outcome.error); });
        },
        [this, done](const CommandOutcome &outcome) {
            endOperation();
            if (outcome.ok)
                showNotice(done);
            else
                showFailure({FailedAction::CartridgeCommand}, outcome.error);
        });
}

// ---- The volume: format, check, repair, unfinished changes ----

void MainWindow::formatRomfs()
{
    if (refuseWhileRunning() || !ensureConnected())
        return;
    if (!confirm(tr("Format"), tr("This will erase the entire cartridge. Continue?")))
        return;
    // All files go with the format, so their game summaries are dropped before it runs.
    m_model->forgetRomSummaries();
    runCommandOperation([](RomfsDevice &device, QString *error) { return device.format(error); }, false,
                        {FailedAction::Format});
}

void MainWindow::checkVolume()
{
    if (refuseWhileRunning() || !ensureConnected())
        return;
    beginOperation(QString(), false);
    runJob(
        [device = &m_device] {
            // The findings and error are written by the device's check through the outcome's
            // fields.
            return runAlone<CheckOutcome>(*device, [&](CheckOutcome &outcome) {
                return device->checkVolume(&outcome.findings, &outcome.error);
            });
        },
        [this](const CheckOutcome &outcome) {
            endOperation();
            if (!outcome.ok) {
                showFailure({FailedAction::CheckVolume}, outcome.error);
                return;
            }
            QStringList lines;
            bool repairable = false;
            for (const VolumeFinding &finding : outcome.findings) {
                lines << finding.text;
                // One repairable finding is enough to offer Repair for all of them.
                repairable = repairable || finding.repairable;
            }
            QMessageBox box(QMessageBox::Information, tr("Check Volume"),
                            lines.isEmpty() ? tr("No problems found.") : lines.join(QLatin1Char('\n')),
                            QMessageBox::Close, this);
            box.setObjectName(QStringLiteral("checkVolumeBox"));
            // Repair is added only when something can be repaired; Close stays default so Enter
            // never starts it.
            QPushButton *repair = repairable ? box.addButton(tr("Repair"), QMessageBox::AcceptRole) : nullptr;
            box.setDefaultButton(QMessageBox::Close);
            box.exec();
            // The repair starts only after this box has closed and this operation has ended.
            if (repair && box.clickedButton() == repair)
                repairVolume();
        });
}

// Runs as separate jobs: plan, then the user's answers, then an optional salvage, then runRepair;
// each job has its own begin and end.
void MainWindow::repairVolume()
{
    // The plan is shown whole before the question: what is copied, moved and removed.
    beginOperation(QString(), false);
    runJob(
        [device = &m_device] {
            return runAlone<RepairOutcome>(*device, [&](RepairOutcome &outcome) {
                return device->planRepair(&outcome.steps, &outcome.error);
            });
        },
        [this](const RepairOutcome &planned) {
            endOperation();
            if (!planned.ok) {
                showFailure({FailedAction::Repair}, planned.error);
                return;
            }
            const QStringList lines = stepTexts(planned.steps);
            // One step that loses bytes is enough to offer saving the files first.
            const bool losesBytes = std::any_of(planned.steps.cbegin(), planned.steps.cend(),
                                                [](const RepairStep &step) { return step.losesBytes; });
            // An empty plan is still confirmed, because a repair also frees space no entry uses.
            if (!confirm(tr("Repair"), lines.isEmpty()
                                           ? tr("Repair the volume? Only space no entry uses is freed.")
                                           : tr("Repair the volume? It will:\n%1").arg(lines.join(QLatin1Char('\n')))))
                return;
            // When chains are lost, what the map no longer links may still lie on flash in order.
            if (!losesBytes
                || !confirm(tr("Save Files First"),
                            tr("The repair cuts or removes files whose sectors cannot all be followed. Save the "
                               "readable sectors of every file to a folder on this computer first?"))) {
                // Reached when nothing is lost or the user declined the salvage: the already
                // confirmed repair runs without saving.
                runRepair(planned.steps);
                return;
            }
            const QString folder = chooseDirectory(tr("Save Files To"), QString());
            // Canceling the folder choice stops the whole repair, not only the salvage.
            if (folder.isEmpty())
                return;
            beginOperation(QString(), false);
            runJob(
                [device = &m_device, folder] {
                    return runAlone<SalvageOutcome>(*device, [&](SalvageOutcome &outcome) {
                        return device->salvageFiles(folder, &outcome.saved, &outcome.error);
                    });
                },
                [this, folder, plan = planned.steps](const SalvageOutcome &outcome) {
                    endOperation();
                    if (!outcome.ok) {
                        showFailure({FailedAction::Repair}, outcome.error);
                        return;
                    }
                    // The repair runs only after the salvage succeeded; a failed salvage reports
                    // the error and repairs nothing.
                    showInfo(tr("Saved in %1:\n%2").arg(folder, outcome.saved.join(QLatin1Char('\n'))));
                    runRepair(plan);
                });
        });
}

void MainWindow::runRepair(const QList<RepairStep> &plan)
{
    beginOperation(QString(), false);
    // A repair copies and moves file data.
    m_model->forgetRomSummaries();
    runJob(
        [device = &m_device, folder = m_currentPath, plan] {
            // The device gets the plan the user confirmed, and writes the steps it actually took
            // back into the outcome.
            return runCommand<RepairOutcome>(
                *device, folder,
                [&](RepairOutcome &outcome) { return device->repairVolume(&outcome.steps, &outcome.error, &plan); }, true);
        },
        [this](const RepairOutcome &outcome) {
            endOperation();
            // Applied before the failure check so the view shows the volume as the repair left it.
            if (outcome.listing)
                applyListing(*outcome.listing);
            if (!outcome.ok) {
                showFailure({FailedAction::Repair}, outcome.error);
                return;
            }
            const QStringList lines = stepTexts(outcome.steps);
            showInfo(lines.isEmpty() ? tr("The volume was repaired.")
                                     : tr("The volume was repaired:\n%1").arg(lines.join(QLatin1Char('\n'))));
        });
}

void MainWindow::reportStaleJournal(const QString &message)
{
    // Declining leaves the record where it is; only a Yes starts the discard job.
    if (!confirm(tr("Unfinished Change"), tr("%1\n\nDiscard the record?").arg(message)))
        return;
    beginOperation(QString(), false);
    runJob(
        [device = &m_device] {
            return runAlone(*device, [&](CommandOutcome &outcome) { return device->discardJournal(&outcome.error); });
        },
        [this](const CommandOutcome &outcome) {
            endOperation();
            if (!outcome.ok)
                showFailure({FailedAction::Other}, outcome.error);
        });
}

// ---- Entry commands ----

void MainWindow::createDirectory()
{
    if (refuseWhileRunning() || !ensureConnected())
        return;
    const QString name = requestText(tr("New Folder"), tr("Folder name:"), QString());
    // Cancel or a blank name creates nothing.
    if (name.isEmpty())
        return;
    const QString path = remoteChild(m_currentPath, name);
    runCommandOperation(
        [folder = m_currentPath, path](RomfsDevice &device, QString *error) {
            // The engine makes missing folders on the way ("a/b" makes both): only inside the
            // folder on show, and only while it is there.
            QString listError;
            // Only the error matters: a folder on show that has gone since fails here instead of
            // being made again on the way to path.
            device.list(folder, &listError);
            if (!listError.isEmpty()) {
                *error = listError;
                return false;
            }
            return device.makeDirectory(path, error);
        },
        false, {FailedAction::MakeFolder, path});
}

void MainWindow::deleteSelection()
{
    if (refuseWhileRunning() || !ensureConnected())
        return;
    // The engine keeps the volume's own entries: a selection of everything deletes the rest.
    const QList<RomfsEntry> selected = selectedEntries();
    QList<RomfsEntry> entries;
    std::copy_if(selected.cbegin(), selected.cend(), std::back_inserter(entries),
                 [](const RomfsEntry &entry) { return !isVolumeEntry(entry); });
    // For example, selecting five entries of which two belong to the volume leaves three to delete
    // and appends a note to the question.
    const bool volumeEntriesLeft = entries.size() != selected.size();
    // A selection of only the volume's own entries deletes nothing and asks nothing.
    if (entries.isEmpty())
        return;
    // Several entries, or a single file, need no count, so the question is asked at once.
    if (entries.size() != 1 || !entries.first().isDirectory) {
        runDelete(entries, 0, volumeEntriesLeft);
        return;
    }
    // A folder with entries goes whole; the user hears how much that is.
    beginOperation(QString(), false);
    runJob(
        [device = &m_device, path = entries.first().path] {
            const RomfsDevice::ActionScope scope(*device);
            // The count of entries under the folder becomes the inside value the question uses.
            return countEntriesBelow(*device, path);
        },
        [this, entries, volumeEntriesLeft](int inside) {
            endOperation();
            runDelete(entries, inside, volumeEntriesLeft);
        });
}

void MainWindow::runDelete(const QList<RomfsEntry> &entries, int inside, bool volumeEntriesLeft)
{
    // English has no catalogue, so its singulars are chosen here; the catalogues' numerus forms
    // cover the other counts.
    const QString name = escapedVolumeName(entries.first().name);
    QString question;
    // Several entries give the counted form; one folder with one entry inside, or with more, gives
    // the folder forms; a file or an empty folder gives the plain question.
    if (entries.size() > 1)
        question = tr("Delete %n selected entries?", nullptr, int(entries.size()));
    else if (inside == 1)
        question = tr("Delete the folder %1 and the entry in it?").arg(name);
    else if (inside > 1)
        question = tr("Delete the folder %1 and the %n entries in it?", nullptr, inside).arg(name);
    else
        question = tr("Delete %1?").arg(name);
    const QString left = tr("The volume's own entries (firmware, list and map) were left out.");
    if (volumeEntriesLeft)
        question += QLatin1String("\n\n") + left;
    if (!confirm(tr("Delete"), question))
        return;

    // Deletion works on paths, collected in the selection's order.
    QStringList paths;
    for (const RomfsEntry &entry : entries)
        paths << entry.path;
    beginOperation(tr("Deleting"), true);
    runJob(
        [device = &m_device, folder = m_currentPath, paths] {
            // The listing shows what is there now, whatever happened.
            return runCommand(
                *device, folder, [&](CommandOutcome &outcome) { return device->removeEntries(paths, &outcome.error); }, true);
        },
        [this, volumeEntriesLeft, left, failed = FailedAction{FailedAction::Delete, paths.first(), QString(), int(paths.size())}](
            const CommandOutcome &outcome) {
            // A failure after Cancel is counted as canceled; a delete that finished despite Cancel
            // is reported as usual.
            const bool canceled = !outcome.ok && m_operation.cancelPressed;
            endOperation();
            if (!canceled) {
                // The failed action carries the first path and the count, for messages about
                // several entries.
                showOutcome(outcome, failed);
                if (outcome.ok && volumeEntriesLeft)
                    showNotice(left);
                return;
            }
            // A canceled delete skips showOutcome, so the new listing is applied here.
            if (outcome.listing)
                applyListing(*outcome.listing);
            showNotice(tr("Delete canceled"));
        });
}

bool MainWindow::mayMove(const RomfsEntry &entry)
{
    // Ordinary entries move without asking; the volume's own need a confirmation.
    if (!isVolumeEntry(entry))
        return true;
    return confirm(tr("Rename"), tr("%1 belongs to the volume itself. Rename it anyway?").arg(escapedVolumeName(entry.name)));
}

void MainWindow::renameSelection()
{
    if (refuseWhileRunning() || !ensureConnected())
        return;
    const QList<RomfsEntry> entries = selectedEntries();
    // Zero or several selected entries are refused with a hint rather than renamed one by one.
    if (entries.size() != 1) {
        showInfo(tr("Select a single entry to rename"));
        return;
    }
    const RomfsEntry entry = entries.first();
    if (!mayMove(entry))
        return;
    // Edited in the form the list shows, so that a name with control characters or bytes that
    // are not UTF-8 can be kept or changed by hand.
    const QString name = unescapedVolumeName(requestText(tr("Rename"), tr("New name:"), escapedVolumeName(entry.name)));
    // An answer that comes back empty after unescaping renames nothing.
    if (name.isEmpty())
        return;
    // The new name is placed in the folder on show, the folder the selected entry is listed in.
    const QString target = remoteChild(m_currentPath, name);
    runCommandOperation(
        [source = entry.path, target](RomfsDevice &device, QString *error) {
            return device.renameEntry(source, target, false, error);
        },
        false, {FailedAction::Rename, entry.path, target});
}

void MainWindow::moveEntries(const QStringList &paths, const QString &folder)
{
    if (refuseWhileRunning() || !ensureConnected())
        return;
    QList<RomfsEntry> moving;
    // Only paths listed in the current model are moved; others in the list are ignored.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const RomfsEntry entry = m_model->entryAt(row);
        if (paths.contains(entry.path))
            moving << entry;
    }
    // A single refused volume entry cancels the whole move before anything is moved.
    for (const RomfsEntry &entry : std::as_const(moving)) {
        if (!mayMove(entry))
            return;
    }
    if (moving.isEmpty())
        return;
    // Stops at the first entry that cannot move; those moved before stay moved. The message names
    // that one: the job notes it before it tries.
    auto trying = std::make_shared<QString>();
    beginOperation(QString(), false);
    runJob(
        [device = &m_device, folder = m_currentPath, moving, target = folder, trying] {
            return runCommand(
                *device, folder,
                [&](CommandOutcome &outcome) {
                    for (const RomfsEntry &entry : moving) {
                        *trying = entry.path;
                        // Each entry keeps its name inside the target folder.
                        if (!device->renameEntry(entry.path, remoteChild(target, entry.name), false, &outcome.error))
                            return false;
                    }
                    return true;
                },
                true);
        },
        [this, folder, trying](const CommandOutcome &outcome) {
            endOperation();
            // On failure, the path written last is the entry that could not move.
            showOutcome(outcome, {FailedAction::Move, *trying, folder});
        });
}

// ---- Dialogs ----

void MainWindow::openSettingsDialog()
{
    SettingsDialog dialog(this);
    dialog.setFixRomEnabled(m_settings.fixRomEnabled);
    dialog.setVerifyUploads(m_settings.verifyUploads);
    dialog.setReconnectAtStart(m_settings.reconnectAtStart);
    dialog.setGameDatabasePath(m_settings.gameDatabasePath);
    // Closing or canceling the dialog keeps every setting as it was.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A reset request turns the fixRom question back on.
    if (dialog.resetRequested())
        m_settings.askFixRom = true;
    m_settings.fixRomEnabled = dialog.fixRomEnabled();
    m_settings.verifyUploads = dialog.verifyUploads();
    m_settings.reconnectAtStart = dialog.reconnectAtStart();
    // The device takes the new verify choice at once, not only at the next start.
    m_device.setVerifyUploads(m_settings.verifyUploads);
    // A changed database path drops the summaries read from the old file and scans again.
    if (dialog.gameDatabasePath() != m_settings.gameDatabasePath) {
        m_settings.gameDatabasePath = dialog.gameDatabasePath();
        // The titles came from the other file.
        m_model->forgetRomSummaries();
        startRomScan();
    }
    // All changes are written together, after the dialog was accepted.
    m_settings.save();
}

void MainWindow::openAbout()
{
    // The project's home page.
    static const char *const ProjectWebAddress = "https://orlenta.org/flashkeep";
    // The version text comes from the application object, not from this file.
    const QString version = QCoreApplication::applicationVersion();
    const QString text = tr("<center><b>Flashkeep</b></center><br/><center>Version %1</center><br/>"
                            "<center><a href=\"%2\">%2</a></center>")
                             .arg(version, QString::fromLatin1(ProjectWebAddress))
                         + QStringLiteral("<br/><center>%1</center>")
                               .arg(tr("Licensed under the GNU General Public License, version 3 or later.").toHtmlEscaped());
    QMessageBox::about(this, tr("About Flashkeep"), text);
}

void MainWindow::openUsage()
{
    QMessageBox box(QMessageBox::Information, tr("How to Use"),
                    tr("<b>Flashkeep</b> lets you manage the files stored on your Zephrin.<br/><br/>"
                       "<b>Main features:</b><ul>"
                       "<li>Browse the cartridge contents as a list or icon grid</li>"
                       "<li>Upload files to the cart and download them back to your computer</li>"
                       "<li>Delete, rename, create folders, and format the ROMFS volume</li>"
                       "<li>Drag & drop files between the app and your file manager</li></ul>"
                       "Use the File/Tools menus or the item context menu to perform actions."),
                    QMessageBox::Ok, this);
    // Rich text so the bold and list markup in the help text is rendered rather than shown as
    // tags.
    box.setTextFormat(Qt::RichText);
    box.exec();
}
