#pragma once

#include "devicework.h"
#include "jobwatch.h"
#include "romfsdevice.h"
#include "transferbatch.h"
#include "usermessages.h"
#include "windowsettings.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QModelIndexList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QAbstractItemView;
class QAction;
class QCloseEvent;
class QLineEdit;
class QMenu;
class MountAction;
class PropertiesDialog;
class EntryViewEvents;
class RomfsIconView;
class RomfsModel;
class RomfsSortModel;
class RomfsView;
class StatusPanel;
class Ui_MainWindow;

// The program's only top-level window: the cartridge connection, the directory on show and
// every user command.
//
// The window has two states. Idle: every command can start. Operation: one user command is in
// flight, made of device jobs (see RomfsDevice::start) and, between them, the questions it needs
// (a modal dialog is never open while a job runs). Meanwhile everything that would start another
// device job or change the folder on show is off (actions, keys, the path field, drag-move and
// drops); Cancel and closing stay live. Notices the device raises meanwhile are told when the
// operation has ended. Nothing in the window waits for the device.
class MainWindow : public QMainWindow, private TransferHost
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The connection the window lists and acts through. Whoever changes the cartridge through it
    // directly sees the change in the window after Refresh.
    RomfsDevice &device() { return m_device; }

    // An operation is in flight (for tests and scripts that wait for the window).
    bool operationRunning() const { return m_operation.running; }

    // The connection the program was started with: USB, a remote address ("host[:port]"), or,
    // with neither, the last cartridge used when the settings ask for that. A connection asked
    // for on the command line reports its failure; the remembered one fails quietly.
    struct StartConnection {
        bool usb = false;
        QString remoteAddress;
    };
    void connectAtStart(const StartConnection &start);

protected:
    // Closing during an operation stops it first; the window closes when it has ended.
    void closeEvent(QCloseEvent *event) override;
    // Return, Backspace, F2 and Alt+Up in the views.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Coming back to the window reloads the listing (see reloadForChangesElsewhere).
    void changeEvent(QEvent *event) override;

private slots:
    void connectUsb();
    void connectRemote();
    void disconnectDevice();
    void refreshListing();
    // Other programs share the cartridge (through the proxy): reloads the listing, keeping the
    // selection, when the window is idle and connected.
    void reloadForChangesElsewhere();
    void navigateUp();
    void onPathEdited();
    void onItemActivated(const QModelIndex &index);
    void onContextMenuRequested(const QPoint &pos);
    void uploadFiles();
    void uploadFolder();
    void openSelection();
    void downloadSelection();
    void deleteSelection();
    void createDirectory();
    void renameSelection();
    // The Properties dialog of the one file selected.
    void showProperties();
    void formatRomfs();
    // Tools > Check Volume: what is wrong with the volume, and Repair when it can be put right.
    void checkVolume();
    void rebootCart();
    void enterBootloader();
    void openSettingsDialog();
    void openUsage();
    void handleDroppedUrls(const QList<QUrl> &urls);
    void handleStartDrag(const QModelIndexList &indexes, Qt::DropActions actions);
    // A drag out onto a file manager that named FOLDER: the download goes there, unasked.
    void downloadDraggedEntries(const QModelIndexList &indexes, const QString &folder);
    void moveEntries(const QStringList &paths, const QString &folder);
    void handleOperationProgress(const QString &description, quint64 processed, quint64 total);
    void setIconMode();
    void setListMode();
    void openAbout();
    // The status bar's Cancel button: the running job stops (a transfer after its current chunk).
    void cancelOperation();

private:
    // Construction.
    void setupUi();
    void setupActions();
    void wireView(QAbstractItemView *view, EntryViewEvents *events);

    // The game columns of the list view, and which of them the user shows.
    void setupGameColumns();
    void applyGameColumns();
    void saveShownGameColumns() const;

    // The header scan: after an operation, in the background, the game of each ROM image on
    // show whose game is not known yet. Any operation stops it first; the next one's end
    // starts it again for what is left.
    void startRomScan();
    void stopRomScan();
    // Reads the whole file of DIALOG for its MD5, with the dialog's progress and Cancel.
    void identifyExactly(PropertiesDialog *dialog);

    // Frame: actions, status bar, icons.
    void updateActions();
    void updateStatus();
    void showNotice(const QString &text);
    QIcon getIcon(const QString &name) const;
    QString iconResourcePath(const QString &name) const;

    // The operation in flight.
    struct Operation {
        bool running = false;
        // The device job running for it (0 between jobs, or while a batch runs its own).
        quint64 jobId = 0;
        // Shows the device's progress (with Cancel); other operations show a busy bar only.
        bool showsProgress = false;
        bool cancelPressed = false;
    };
    // Starts an operation: STATUSTEXT on show, the commands off; Cancel when CANCELABLE.
    void beginOperation(const QString &statusText, bool cancelable);
    void endOperation();
    // Refuses what the user tried during an operation, with a word in the status bar.
    bool refuseWhileRunning();
    static QString busyText();
    // Runs WORK as the operation's job; DONE gets its result on this thread.
    template <typename Work, typename Done>
    void runJob(Work work, Done done)
    {
        const auto job = m_device.start(std::move(work));
        using Result = std::invoke_result_t<Work &>;
        m_operation.jobId = job.id;
        whenDone<Result>(this, job, [this, done = std::move(done)](const Result &result) {
            m_operation.jobId = 0;
            done(result);
        });
    }
    // A whole operation of one command and the listing after it (after a failure too, when
    // ALWAYSLIST): COMMAND runs on the device's thread, the result is shown here.
    void runCommandOperation(std::function<bool(RomfsDevice &, QString *)> command, bool alwaysList,
                             const FailedAction &action);
    // Told after the operation: a notice or question the device raised during it.
    void tellWhenIdle(std::function<void()> message);
    void tellWhatWaits();

    // Messages and questions.
    void showError(const QString &message);
    // A failure of the device layer in plain words (see explainFailure), its own text in Details.
    void showFailure(const FailedAction &action, const QString &deviceText);
    void showInfo(const QString &message);
    bool confirm(const QString &title, const QString &text) const;
    QString requestText(const QString &title, const QString &label, const QString &text) const;
    QString chooseDirectory(const QString &title, const QString &startDirectory) const;

    // Settings.
    FixRomSettings fixRomSettings() const;

    // Connection.
    bool ensureConnected();
    void connectToAddress(const QString &address, bool quiet);
    void connectToUsb(bool quiet);
    // The status bar's Reconnect: the link the window had last, again.
    void reconnect();
    // The connection job and the first listing; QUIET keeps a failure to itself.
    void runConnect(std::function<bool(RomfsDevice &)> connect, bool quiet, const QString &connection,
                    const QString &remoteAddress);
    // A command of the cartridge itself; DONE is the notice when it went.
    void runCartridgeCommand(std::function<bool(RomfsDevice &, QString *)> command, const QString &done);
    // What the device has to tell about an interrupted change.
    void reportStaleJournal(const QString &message);
    void repairVolume();
    void runRepair(const QList<RepairStep> &plan);

    // Navigation and selection.
    // Reads FOLDER and shows it once it has been read (the path field goes back when it cannot be).
    void openFolder(const QString &folder);
    // A listing read for the window: applied when it is the folder on show.
    void applyListing(const FolderListing &listing);
    void showOutcome(const CommandOutcome &outcome, const FailedAction &action);
    void changePath(const QString &path);
    QList<RomfsEntry> selectedEntries() const;
    RomfsEntry entryAt(const QModelIndex &viewIndex) const;
    void openEntry(const RomfsEntry &entry);
    // Renaming or moving one of the volume's own entries asks first.
    bool mayMove(const RomfsEntry &entry);
    // VOLUMEENTRIESLEFT: the selection also held the volume's own entries, which stay.
    void runDelete(const QList<RomfsEntry> &entries, int inside, bool volumeEntriesLeft);

    // Transfers.
    // Checks the whole upload against the volume before anything is written, then runs it.
    void uploadLocalPaths(const QStringList &paths);
    // The operation ends before the batch began: ERROR shown, or "canceled" when it is empty.
    // ERROR empty: the batch was canceled. A folder that is gone is named as DESTINATION.
    void endUploadCheck(const QString &error, const QString &destination);
    // Replace, Skip or Cancel for the files of EXISTING (on the volume already); false for Cancel.
    bool askAboutExisting(const QList<PlannedUpload> &existing, QSet<QString> *replacing, QSet<QString> *skipped);
    void downloadEntriesToDirectory(const QList<RomfsEntry> &entries, const QString &localDirectory);
    // The entries behind a drag's indexes, a row once whichever of its cells it carries.
    QList<RomfsEntry> draggedEntries(const QModelIndexList &indexes) const;
    // Makes the operation's batch and STARTs it; its end ends the operation.
    void runBatch(const std::function<void(TransferBatch &)> &start, bool upload);
    void finishBatch(bool ok, const QString &error, bool upload);
    // The batch's text for the file it is at, before that file's first report: DESCRIPTION is
    // the device's own for it ("Uploading NAME").
    void showBatchStep(const QString &description);

    // What the running batch asks of the window.
    FixRomAnswer askFixRom(const QString &fileName, bool *dontAskAgain) override;
    OverwriteAnswer askOverwrite(const QString &localPath) override;
    void keepFixRomAnswer(bool convert) override;
    void volumeChanged(const FolderListing &listing) override;

    std::unique_ptr<Ui_MainWindow> m_ui;
    RomfsDevice m_device;
    RomfsModel *m_model = nullptr;
    // Between the model and the views: the views sort, the model keeps the volume's order.
    RomfsSortModel *m_sortModel = nullptr;
    RomfsView *m_treeView = nullptr;
    RomfsIconView *m_iconView = nullptr;
    QAbstractItemView *m_currentView = nullptr;
    QLineEdit *m_pathEdit = nullptr;
    StatusPanel *m_status = nullptr;
    QString m_currentPath = QStringLiteral("/");

    QAction *m_actionConnectUsb = nullptr;
    QAction *m_actionConnectRemote = nullptr;
    QAction *m_actionDisconnect = nullptr;
    QAction *m_actionRefresh = nullptr;
    QAction *m_actionUpload = nullptr;
    QAction *m_actionUploadFolder = nullptr;
    QAction *m_actionOpen = nullptr;
    QAction *m_actionDownload = nullptr;
    QAction *m_actionDelete = nullptr;
    QAction *m_actionNewFolder = nullptr;
    QAction *m_actionRename = nullptr;
    QAction *m_actionProperties = nullptr;
    QAction *m_actionFormat = nullptr;
    QAction *m_actionCheckVolume = nullptr;
    QAction *m_actionReboot = nullptr;
    QAction *m_actionBootloader = nullptr;
    QAction *m_actionIconView = nullptr;
    QAction *m_actionListView = nullptr;
    QAction *m_actionSettings = nullptr;
    QAction *m_actionUsage = nullptr;
    QAction *m_actionAbout = nullptr;
    // File > Mount as Folder, and the folder it mounted.
    MountAction *m_mount = nullptr;

    WindowSettings m_settings;

    // The link the device had last, for Reconnect: its address, empty for USB.
    std::optional<QString> m_lastLink;

    // The figures of the volume from the latest listing.
    VolumeUsage m_usage;
    bool m_usageKnown = false;

    Operation m_operation;
    // The batch of the operation in flight, if any.
    std::unique_ptr<TransferBatch> m_batch;
    // The last batch, kept until the next: it ends inside a call of its own.
    std::unique_ptr<TransferBatch> m_endedBatch;
    // What the device told during the operation, told after it.
    QList<std::function<void()>> m_toldWhenIdle;
    bool m_closeWhenIdle = false;
    // The window lost activation to something other than its own dialogs.
    bool m_wasAway = false;

    // The list view's header menu of game columns.
    QMenu *m_columnsMenu = nullptr;
    // The header scan's job, 0 when none runs.
    quint64 m_romScanJob = 0;
    bool m_romScanStopped = false;
    // The dialog whose file is being read whole, while that runs.
    QPointer<PropertiesDialog> m_identifying;
};
