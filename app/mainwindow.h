#pragma once

#include "romfsdevice.h"
#include "transferbatch.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QModelIndexList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QAbstractItemView;
class QAction;
class QCloseEvent;
class ElidedLabel;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QToolButton;
class RomfsIconView;
class RomfsModel;
class RomfsSortModel;
class RomfsView;
class Ui_MainWindow;

// The program's only top-level window: the cartridge connection, the directory on show and
// every user command. Long transfers run on this thread as a TransferBatch while the status bar
// shows progress; the window answers the batch's questions.
class MainWindow : public QMainWindow, private TransferHost
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The connection the window lists and acts through. Whoever changes the cartridge through it
    // directly sees the change in the window after Refresh.
    RomfsDevice &device() { return m_device; }

    // The connection the program was started with: USB, a remote address ("host[:port]"), or,
    // with neither, the last cartridge used when the settings ask for that. A connection asked
    // for on the command line reports its failure; the remembered one fails quietly.
    struct StartConnection {
        bool usb = false;
        QString remoteAddress;
    };
    void connectAtStart(const StartConnection &start);

protected:
    // Closing while a transfer runs cancels it instead; the window stays until it has stopped.
    void closeEvent(QCloseEvent *event) override;
    // Return, Backspace in the views.
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void connectUsb();
    void connectRemote();
    void disconnectDevice();
    void refreshListing();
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
    void formatRomfs();
    // Tools > Check Volume: what is wrong with the volume, and Repair when it can be put right.
    void checkVolume();
    void rebootCart();
    void enterBootloader();
    void openSettingsDialog();
    void openUsage();
    void handleDroppedUrls(const QList<QUrl> &urls);
    void handleStartDrag(const QModelIndexList &indexes, Qt::DropActions actions);
    void moveEntries(const QStringList &paths, const QString &folder);
    void handleOperationProgress(const QString &description, quint64 processed, quint64 total);
    void setIconMode();
    void setListMode();
    void openAbout();
    // The status bar's Cancel button: the running transfer stops after its current chunk.
    void cancelOperation();
    void rememberSortOrder(int column, Qt::SortOrder order);

private:
    // Construction.
    void setupUi();
    void setupActions();
    void wireView(QAbstractItemView *view);

    // Frame: actions, status bar, icons.
    void updateActions();
    void updateStatus();
    // A short message beside the status text, for a few seconds.
    void showNotice(const QString &text);
    void setUiEnabled(bool enabled);
    QIcon getIcon(const QString &name) const;
    QString iconResourcePath(const QString &name) const;

    // Messages and questions.
    void showError(const QString &message);
    void showInfo(const QString &message);
    bool confirm(const QString &title, const QString &text) const;
    QString requestText(const QString &title, const QString &label, const QString &text) const;
    QString chooseDirectory(const QString &title, const QString &startDirectory) const;

    // Settings.
    void loadSettings();
    void saveSettings() const;
    FixRomSettings fixRomSettings() const;

    // Connection.
    bool ensureConnected();
    bool connectToAddress(const QString &address, bool quiet);
    bool connectToUsb(bool quiet);
    // After a failure: when the link to the cartridge is gone, the window shows it disconnected.
    void noticeLostLink();
    // A device command's failure: the error box, and the disconnected state when the link is gone.
    void reportFailure(const QString &error);
    // What the device has to tell about an interrupted change.
    void reportStaleJournal(const QString &message);
    bool repairVolume();

    // Navigation and selection.
    void loadDirectory();
    // The listing and the volume's figures, from one mount; no message boxes.
    bool reloadListing(QString *error);
    // One user action: COMMAND and the reload after it (after a failure too, when ALWAYSRELOAD)
    // on one mount; the failure is shown after the device has let go of the cartridge.
    bool runCommand(const std::function<bool(QString *error)> &command, bool alwaysReload);
    void changePath(const QString &path);
    QList<RomfsEntry> selectedEntries() const;
    RomfsEntry entryAt(const QModelIndex &viewIndex) const;
    void openEntry(const RomfsEntry &entry);
    // Renaming or moving one of the volume's own entries asks first.
    bool mayMove(const RomfsEntry &entry);
    // Entries below the folder PATH, folders among them, or -1 when it cannot be listed.
    int countEntriesBelow(const QString &path);

    // Transfers: BATCH runs OPERATION while the controls are off and the status bar shows its
    // progress; a failure's message is shown at the end, a cancel in the status bar. Without a
    // batch the progress counts the device's steps (a delete) and Cancel goes to the device.
    bool runWithProgress(TransferBatch *batch, const QString &statusText, quint64 fileCount, quint64 byteCount,
                         const std::function<bool(QString *error)> &operation);
    // Checks the whole upload against the volume before anything is written, then runs it.
    void uploadLocalPaths(const QStringList &paths);
    bool downloadEntriesToDirectory(const QList<RomfsEntry> &entries, const QString &localDirectory);
    // The status line after a batch: what it did, and the listing and figures as they are now.
    void finishBatch(const TransferBatch &batch, bool ok, const QString &doneTemplate);

    // What the running batch asks of the window.
    FixRomAnswer askFixRom(const QString &fileName, bool *dontAskAgain) override;
    OverwriteAnswer askOverwrite(const QString &localPath) override;
    void keepFixRomAnswer(bool convert) override;
    void fileTransferred() override;

    std::unique_ptr<Ui_MainWindow> m_ui;
    RomfsDevice m_device;
    RomfsModel *m_model = nullptr;
    // Between the model and the views: the views sort, the model keeps the volume's order.
    RomfsSortModel *m_sortModel = nullptr;
    RomfsView *m_treeView = nullptr;
    RomfsIconView *m_iconView = nullptr;
    QAbstractItemView *m_currentView = nullptr;
    QLineEdit *m_pathEdit = nullptr;
    ElidedLabel *m_statusLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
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
    QAction *m_actionFormat = nullptr;
    QAction *m_actionCheckVolume = nullptr;
    QAction *m_actionReboot = nullptr;
    QAction *m_actionBootloader = nullptr;
    QAction *m_actionIconView = nullptr;
    QAction *m_actionListView = nullptr;
    QAction *m_actionSettings = nullptr;
    QAction *m_actionUsage = nullptr;
    QAction *m_actionAbout = nullptr;

    bool m_fixRomEnabled = false;
    bool m_askFixRom = true;
    bool m_verifyUploads = true;
    QString m_lastRemoteAddress = QStringLiteral("127.0.0.1:6464");
    bool m_reconnectAtStart = true;
    // "usb" or "remote": the kind of the last connection made, for Reconnect at start.
    QString m_lastConnection;

    // The figures of the volume from the latest listing.
    VolumeUsage m_usage;
    bool m_usageKnown = false;
    QWidget *m_capacityWidget = nullptr;
    QLabel *m_capacityLabel = nullptr;
    QProgressBar *m_capacityBar = nullptr;
    // What the last command did, beside the status text for a few seconds.
    QLabel *m_noticeLabel = nullptr;
    QTimer *m_noticeTimer = nullptr;

    // Beside the progress bar; stays usable while the rest of the window is disabled.
    QToolButton *m_cancelButton = nullptr;
    // The batch inside runWithProgress, if any.
    TransferBatch *m_batch = nullptr;
    // runWithProgress is running (with or without a batch), and Cancel was pressed in it.
    bool m_busy = false;
    bool m_cancelRequested = false;
    // A device call outside runWithProgress that lasts: the window is held still meanwhile
    // (the event loop keeps running while the device works). Closing during it closes after it.
    QTimer *m_callHoldTimer = nullptr;
    bool m_heldForCall = false;
    bool m_closeWhenIdle = false;
    void holdForDeviceCall(bool busy);
};
