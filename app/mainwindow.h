#pragma once

#include "romfsdevice.h"
#include "transferbatch.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QModelIndexList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QAbstractItemView;
class QAction;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;
class RomfsIconView;
class RomfsModel;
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

protected:
    // Closing while a transfer runs cancels it instead; the window stays until it has stopped.
    void closeEvent(QCloseEvent *event) override;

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
    void handleOperationProgress(const QString &description, quint64 processed, quint64 total);
    void setIconMode();
    void setListMode();
    void openAbout();
    // The status bar's Cancel button: the running transfer stops after its current chunk.
    void cancelOperation();

private:
    // Construction.
    void setupUi();
    void setupActions();
    void wireView(QAbstractItemView *view);

    // Frame: actions, status bar, icons.
    void updateActions();
    void updateStatus();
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
    // What the device has to tell about an interrupted change.
    void reportStaleJournal(const QString &message);
    bool repairVolume();

    // Navigation and selection.
    void loadDirectory();
    void changePath(const QString &path);
    QList<RomfsEntry> selectedEntries() const;

    // Transfers: BATCH runs OPERATION while the controls are off and the status bar shows its
    // progress; a failure's message is shown at the end.
    bool runWithProgress(TransferBatch &batch, const QString &statusText, quint64 fileCount,
                         const std::function<bool(QString *error)> &operation);
    bool downloadEntriesToDirectory(const QList<RomfsEntry> &entries, const QString &localDirectory);

    // What the running batch asks of the window.
    FixRomAnswer askFixRom(const QString &fileName, bool *dontAskAgain) override;
    OverwriteAnswer askOverwrite(const QString &localPath) override;
    void keepFixRomAnswer(bool convert) override;
    void fileTransferred() override;

    std::unique_ptr<Ui_MainWindow> m_ui;
    RomfsDevice m_device;
    RomfsModel *m_model = nullptr;
    RomfsView *m_treeView = nullptr;
    RomfsIconView *m_iconView = nullptr;
    QAbstractItemView *m_currentView = nullptr;
    QLineEdit *m_pathEdit = nullptr;
    QLabel *m_statusLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QString m_currentPath = QStringLiteral("/");

    QAction *m_actionConnectUsb = nullptr;
    QAction *m_actionConnectRemote = nullptr;
    QAction *m_actionDisconnect = nullptr;
    QAction *m_actionRefresh = nullptr;
    QAction *m_actionUpload = nullptr;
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

    // Beside the progress bar; stays usable while the rest of the window is disabled.
    QToolButton *m_cancelButton = nullptr;
    // The batch inside runWithProgress, if any.
    TransferBatch *m_batch = nullptr;
};
