#pragma once

#include "romfsdevice.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QModelIndexList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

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
// every user command. Long transfers run on this thread while the status bar shows progress.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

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

    // Messages and questions. Virtual so that a test can answer them without a real dialog;
    // the program itself always shows the dialogs.
    virtual void showError(const QString &message);
    virtual void showInfo(const QString &message);
    virtual bool confirm(const QString &title, const QString &text) const;
    virtual QString requestText(const QString &title, const QString &label, const QString &text) const;
    virtual QString chooseDirectory(const QString &title, const QString &startDirectory) const;

    // Settings.
    void loadSettings();
    void saveSettings() const;

    // Connection.
    bool ensureConnected();

    // Navigation and selection.
    void loadDirectory();
    void changePath(const QString &path);
    QString childPath(const QString &directory, const QString &name) const;
    QList<RomfsEntry> selectedEntries() const;

    // Progress of long transfers.
    bool runWithProgress(const QString &statusText, const std::function<bool(QString &error)> &operation,
                         bool trackTime, quint64 fileCount);
    QString formatDuration(qint64 milliseconds) const;
    void beginFileCountdown(quint64 count);
    void finishFileCountdown();
    bool shouldShowFileCountdown() const;
    void handleFileTransferCompleted();

    // Upload and download flows. Every error pointer may be null.
    bool countLocalFilesRecursive(const QString &localPath, quint64 *count, QString *error);
    bool countLocalSelection(const QStringList &localPaths, quint64 *count, QString *error);
    bool uploadPathRecursive(const QString &localPath, const QString &remoteDirectory, QString *error,
                             std::optional<bool> &rememberedFixChoice);
    bool uploadFileWithSettings(const QString &localPath, const QString &remotePath, QString *error,
                                std::optional<bool> &rememberedFixChoice);
    bool isRomFile(const QString &localPath) const;
    // 0 fix, 1 leave as is, 2 cancel; dontAskAgain may be null.
    virtual int promptFixRomChoice(const QString &fileName, bool *dontAskAgain);
    bool ensureRemoteDirectory(const QString &remotePath, QString *error);
    bool downloadEntriesToDirectory(const QList<RomfsEntry> &entries, const QString &localDirectory);
    bool countRemoteEntries(const QList<RomfsEntry> &entries, quint64 *count, QString *error);
    bool countRemoteEntryRecursive(const RomfsEntry &entry, quint64 *count, QString *error);
    bool downloadEntryRecursive(const RomfsEntry &entry, const QString &localDirectory, QString *error);
    // True to overwrite; "Yes to All" also sets m_overwriteAll for the rest of the batch.
    virtual bool confirmOverwriteFile(const QString &localPath);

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
    QAction *m_actionReboot = nullptr;
    QAction *m_actionBootloader = nullptr;
    QAction *m_actionIconView = nullptr;
    QAction *m_actionListView = nullptr;
    QAction *m_actionSettings = nullptr;
    QAction *m_actionUsage = nullptr;
    QAction *m_actionAbout = nullptr;

    bool m_fixRomEnabled = false;
    bool m_askFixRom = true;
    QString m_lastRemoteAddress = QStringLiteral("127.0.0.1:6464");

    bool m_timingActive = false;
    QElapsedTimer m_transferTimer;
    bool m_fileCountdownActive = false;
    quint64 m_fileCountdownTotal = 0;
    quint64 m_fileCountdownRemaining = 0;

    // Beside the progress bar; stays usable while the rest of the window is disabled.
    QToolButton *m_cancelButton = nullptr;
    // A batch is inside runWithProgress.
    bool m_operationRunning = false;
    // Set by Cancel until the batch ends, so that a press between two files still stops it.
    bool m_cancelRequested = false;
    // "Yes to All" was chosen in the overwrite question of the running download batch;
    // runWithProgress clears it when a batch starts and when it ends.
    bool m_overwriteAll = false;

    // The tests drive the private commands and helpers directly.
    friend class MainWindowTest;
    friend class ProgressTest;
    friend class TransfersTest;
    friend class MainWindowTestAccess;
};
