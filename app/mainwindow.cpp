#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "mountaction.h"
#include "propertiesdialog.h"
#include "remotepath.h"
#include "romfsmodel.h"
#include "romfsview.h"
#include "statuspanel.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include <utility>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setupUi();
    setupActions();
    m_settings = WindowSettings::load();
    m_device.setVerifyUploads(m_settings.verifyUploads);

    connect(&m_device, &RomfsDevice::connectionStateChanged, this, [this](bool connected) {
        // Kept for Reconnect once the link has gone.
        if (connected && m_device.transportType() == RomfsDevice::UsbTransportType)
            m_lastLink = QString();
        else if (connected && !m_device.remoteAddress().isEmpty())
            m_lastLink = m_device.remoteAddress();
        if (!connected) {
            m_usageKnown = false;
            m_model->setEntries({});
            // The next cartridge may hold other files under the same names.
            m_model->forgetRomSummaries();
        }
        updateActions();
        updateStatus();
    });
    connect(&m_device, &RomfsDevice::operationProgress, this, &MainWindow::handleOperationProgress);
    // Told after the operation that found it has ended, never from inside it.
    connect(&m_device, &RomfsDevice::volumeNotice, this,
            [this](const QString &message) { tellWhenIdle([this, message] { showInfo(message); }); });
    connect(&m_device, &RomfsDevice::staleJournalFound, this,
            [this](const QString &message) { tellWhenIdle([this, message] { reportStaleJournal(message); }); });

    m_pathEdit->setText(m_currentPath);
    updateActions();
    updateStatus();
    // Room for the tool bar and a few columns of icons; the toolkit's default is cramped.
    resize(860, 560);
}

// The device lets go of the cartridge as it goes, after its last job has stopped; nothing here
// waits for it.
MainWindow::~MainWindow()
{
    // The window is going: it must not hear the device any more.
    QObject::disconnect(&m_device, nullptr, this, nullptr);
}

void MainWindow::setupUi()
{
    m_ui = std::make_unique<Ui_MainWindow>();
    m_ui->setupUi(this);

    m_model = new RomfsModel(this);
    m_sortModel = new RomfsSortModel(this);
    m_sortModel->setSourceModel(m_model);

    m_treeView = m_ui->treeView;
    m_treeView->setModel(m_sortModel);
    m_treeView->setRootIsDecorated(false);
    m_treeView->setUniformRowHeights(true);
    m_treeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_treeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_treeView->setAlternatingRowColors(true);
    m_treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The name takes the room that is left; the size is as wide as its figures.
    m_treeView->header()->setStretchLastSection(false);
    m_treeView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_treeView->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_treeView->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Set once: a size that changed with the view mode made the rows jump in height.
    m_treeView->setIconSize(QSize(24, 24));
    m_treeView->setTextElideMode(Qt::ElideMiddle);
    m_treeView->setSortingEnabled(true);
    const auto [column, order] = WindowSettings::loadSortOrder();
    m_treeView->sortByColumn(std::min<int>(column, RomfsModel::ColumnCount - 1), order);
    setupGameColumns();
    connect(m_treeView->header(), &QHeaderView::sortIndicatorChanged, this, &WindowSettings::saveSortOrder);

    m_iconView = m_ui->iconView;
    m_iconView->setModel(m_sortModel);
    m_iconView->setViewMode(QListView::IconMode);
    m_iconView->setResizeMode(QListView::Adjust);
    m_iconView->setSpacing(12);
    m_iconView->setWrapping(true);
    m_iconView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_iconView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Every item in a cell of the same size, one line of name, cut in the middle when long.
    m_iconView->setIconSize(QSize(96, 96));
    m_iconView->setUniformItemSizes(true);
    m_iconView->setWordWrap(false);
    m_iconView->setTextElideMode(Qt::ElideMiddle);
    m_iconView->setGridSize(QSize(96 + 48, 96 + m_iconView->fontMetrics().height() + 16));

    m_ui->viewStack->setCurrentWidget(m_treeView);
    m_currentView = m_treeView;
    m_pathEdit = m_ui->pathLineEdit;

    connect(m_ui->pathLineEdit, &QLineEdit::returnPressed, this, &MainWindow::onPathEdited);
    connect(m_ui->upButton, &QToolButton::clicked, this, &MainWindow::navigateUp);

    wireView(m_treeView, m_treeView->events());
    wireView(m_iconView, m_iconView->events());

    // Backspace belongs to the path field while it has the focus; Alt+Up works everywhere.
    auto *up = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this);
    connect(up, &QShortcut::activated, this, &MainWindow::navigateUp);
    auto *selectAll = new QShortcut(QKeySequence::SelectAll, this);
    connect(selectAll, &QShortcut::activated, this, [this] {
        if (m_device.isConnected() && m_currentView)
            m_currentView->selectAll();
    });

    m_status = new StatusPanel(m_ui->statusbar);
    connect(m_status, &StatusPanel::cancelClicked, this, &MainWindow::cancelOperation);
    connect(m_status, &StatusPanel::reconnectClicked, this, &MainWindow::reconnect);
}

void MainWindow::wireView(QAbstractItemView *view, EntryViewEvents *events)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QAbstractItemView::doubleClicked, this, &MainWindow::onItemActivated);
    view->installEventFilter(this);
    connect(view, &QWidget::customContextMenuRequested, this, &MainWindow::onContextMenuRequested);
    // Drops are taken at once; what they start runs after the drop has returned to its sender.
    connect(events, &EntryViewEvents::urlsDropped, this, &MainWindow::handleDroppedUrls, Qt::QueuedConnection);
    connect(events, &EntryViewEvents::startDragRequested, this, &MainWindow::handleStartDrag);
    connect(events, &EntryViewEvents::entriesDraggedTo, this, &MainWindow::downloadDraggedEntries);
    connect(events, &EntryViewEvents::entriesDropped, this, &MainWindow::moveEntries, Qt::QueuedConnection);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, view] {
        if (view == m_currentView)
            updateActions();
    });
}

void MainWindow::setupActions()
{
    m_actionConnectUsb = m_ui->actionConnectUsb;
    m_actionConnectRemote = m_ui->actionConnectRemote;
    m_actionDisconnect = m_ui->actionDisconnect;
    m_actionRefresh = m_ui->actionRefresh;
    m_actionUpload = m_ui->actionUpload;
    m_actionUploadFolder = m_ui->actionUploadFolder;
    m_actionOpen = m_ui->actionOpen;
    m_actionDownload = m_ui->actionDownload;
    m_actionDelete = m_ui->actionDelete;
    m_actionNewFolder = m_ui->actionNewFolder;
    m_actionRename = m_ui->actionRename;
    m_actionProperties = m_ui->actionProperties;
    m_actionFormat = m_ui->actionFormat;
    m_actionCheckVolume = m_ui->actionCheckVolume;
    m_actionReboot = m_ui->actionReboot;
    m_actionBootloader = m_ui->actionBootloader;
    m_actionIconView = m_ui->actionIconView;
    m_actionListView = m_ui->actionListView;
    m_actionSettings = m_ui->actionSettings;
    m_actionUsage = m_ui->actionUsage;
    m_actionAbout = m_ui->actionAbout;

    connect(m_actionConnectUsb, &QAction::triggered, this, &MainWindow::connectUsb);
    connect(m_actionConnectRemote, &QAction::triggered, this, &MainWindow::connectRemote);
    connect(m_actionDisconnect, &QAction::triggered, this, &MainWindow::disconnectDevice);
    connect(m_actionRefresh, &QAction::triggered, this, &MainWindow::refreshListing);
    connect(m_actionUpload, &QAction::triggered, this, &MainWindow::uploadFiles);
    connect(m_actionUploadFolder, &QAction::triggered, this, &MainWindow::uploadFolder);
    connect(m_actionOpen, &QAction::triggered, this, &MainWindow::openSelection);
    // The platform's keys for these, shown in the menus in the user's language.
    m_actionUpload->setShortcut(QKeySequence::Open);
    m_actionUploadFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    m_actionDownload->setShortcut(QKeySequence::Save);
    m_actionNewFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    connect(m_actionDownload, &QAction::triggered, this, &MainWindow::downloadSelection);
    connect(m_actionDelete, &QAction::triggered, this, &MainWindow::deleteSelection);
    connect(m_actionNewFolder, &QAction::triggered, this, &MainWindow::createDirectory);
    connect(m_actionRename, &QAction::triggered, this, &MainWindow::renameSelection);
    connect(m_actionProperties, &QAction::triggered, this, &MainWindow::showProperties);
    connect(m_actionFormat, &QAction::triggered, this, &MainWindow::formatRomfs);
    connect(m_actionCheckVolume, &QAction::triggered, this, &MainWindow::checkVolume);
    connect(m_actionSettings, &QAction::triggered, this, &MainWindow::openSettingsDialog);
    connect(m_actionUsage, &QAction::triggered, this, &MainWindow::openUsage);
    connect(m_actionAbout, &QAction::triggered, this, &MainWindow::openAbout);
    connect(m_actionReboot, &QAction::triggered, this, &MainWindow::rebootCart);
    connect(m_actionBootloader, &QAction::triggered, this, &MainWindow::enterBootloader);

    auto *viewModes = new QActionGroup(this);
    viewModes->setExclusive(true);
    viewModes->addAction(m_actionIconView);
    viewModes->addAction(m_actionListView);
    connect(m_actionIconView, &QAction::triggered, this, &MainWindow::setIconMode);
    connect(m_actionListView, &QAction::triggered, this, &MainWindow::setListMode);

    // Quitting goes through close, which stops an operation first.
    connect(m_ui->actionQuit, &QAction::triggered, this, &QWidget::close);

    m_actionConnectUsb->setIcon(getIcon(QStringLiteral("connect_usb")));
    m_actionConnectRemote->setIcon(getIcon(QStringLiteral("connect_remote")));
    m_actionDisconnect->setIcon(getIcon(QStringLiteral("disconnect")));
    m_actionRefresh->setIcon(getIcon(QStringLiteral("refresh")));
    m_actionUpload->setIcon(getIcon(QStringLiteral("upload")));
    m_actionUploadFolder->setIcon(getIcon(QStringLiteral("upload_folder")));
    m_actionDownload->setIcon(getIcon(QStringLiteral("download")));
    m_actionDelete->setIcon(getIcon(QStringLiteral("delete")));
    m_actionNewFolder->setIcon(getIcon(QStringLiteral("new_folder")));
    m_actionRename->setIcon(getIcon(QStringLiteral("rename")));
    m_actionIconView->setIcon(getIcon(QStringLiteral("view_icon")));
    m_actionListView->setIcon(getIcon(QStringLiteral("view_list")));
    m_ui->upButton->setIcon(getIcon(QStringLiteral("up")));

    m_mount = new MountAction(m_ui->actionMountFolder, m_device, this);
    connect(m_mount, &MountAction::notice, this, &MainWindow::showNotice);
    connect(m_mount, &MountAction::failed, this,
            [this](const QString &message) { tellWhenIdle([this, message] { showError(message); }); });
    updateActions();
}

// ---- The operation in flight ----

void MainWindow::beginOperation(const QString &statusText, bool cancelable)
{
    // The operation's job queues behind the scan, which stops at its current sector.
    stopRomScan();
    m_operation = Operation{};
    m_operation.running = true;
    m_operation.showsProgress = cancelable;
    m_status->beginOperation(statusText, cancelable);
    updateActions();
}

void MainWindow::endOperation()
{
    if (!m_operation.running)
        return;
    m_operation = Operation{};
    m_status->endOperation();
    updateActions();
    updateStatus();
    if (std::exchange(m_closeWhenIdle, false)) {
        // Whatever was to be told goes with the window.
        m_toldWhenIdle.clear();
        close();
        return;
    }
    // After the code that ended the operation has shown its own result.
    if (!m_toldWhenIdle.isEmpty())
        QMetaObject::invokeMethod(this, &MainWindow::tellWhatWaits, Qt::QueuedConnection);
    // After the listing the operation read has been shown.
    QMetaObject::invokeMethod(this, &MainWindow::startRomScan, Qt::QueuedConnection);
}

void MainWindow::tellWhenIdle(std::function<void()> message)
{
    m_toldWhenIdle.append(std::move(message));
    if (!m_operation.running)
        QMetaObject::invokeMethod(this, &MainWindow::tellWhatWaits, Qt::QueuedConnection);
}

void MainWindow::tellWhatWaits()
{
    // Each may start an operation of its own; the rest wait for that one to end.
    while (!m_toldWhenIdle.isEmpty() && !m_operation.running)
        m_toldWhenIdle.takeFirst()();
}

bool MainWindow::refuseWhileRunning()
{
    if (!m_operation.running)
        return false;
    showNotice(busyText());
    return true;
}

QString MainWindow::busyText()
{
    return tr("Another operation is running: wait for it to end, or press Cancel.");
}

void MainWindow::cancelOperation()
{
    if (!m_operation.running || m_operation.cancelPressed)
        return;
    m_operation.cancelPressed = true;
    m_status->cancelPressed();
    if (m_batch)
        m_batch->requestCancel();
    else if (m_operation.jobId != 0)
        m_device.cancelJob(m_operation.jobId);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_operation.running) {
        // Quitting under a running operation would cut a transfer in half; stop it first.
        m_closeWhenIdle = true;
        cancelOperation();
        event->ignore();
        return;
    }
    // A mounted folder goes first; the window closes once it has.
    if (m_mount->holdClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::handleOperationProgress(const QString &description, quint64 processed, quint64 total)
{
    // Reports of calls the window did not start (a script, a test) are not the window's to show.
    if (!m_operation.running || !m_operation.showsProgress)
        return;
    if (m_identifying)
        m_identifying->showIdentifyProgress(processed, total);
    if (m_batch) {
        m_status->showProgress(m_batch->progressText(description, processed, total),
                               m_batch->progressPercent(processed, total));
    } else if (total != 0) {
        m_status->showProgress(stepProgressText(description, processed, total), progressPercent(processed, total));
    } else {
        m_status->showProgress(description, -1);
    }
}

void MainWindow::runCommandOperation(std::function<bool(RomfsDevice &, QString *)> command, bool alwaysList,
                                     const FailedAction &action)
{
    beginOperation(QString(), false);
    runJob(
        [device = &m_device, folder = m_currentPath, command = std::move(command), alwaysList] {
            return runCommand(*device, folder, [&](CommandOutcome &outcome) { return command(*device, &outcome.error); },
                              alwaysList);
        },
        [this, action](const CommandOutcome &outcome) {
            endOperation();
            showOutcome(outcome, action);
        });
}

// ---- Frame: actions, status, view modes, context menu, icons ----

void MainWindow::updateActions()
{
    const bool idle = !m_operation.running;
    const bool connected = m_device.isConnected();
    const bool noTransport = m_device.transportType() == 0;
    // Only a connected device can have a selection that matters.
    const QList<RomfsEntry> selection = connected ? selectedEntries() : QList<RomfsEntry>();
    const bool anyOtherEntry =
        std::any_of(selection.cbegin(), selection.cend(), [](const RomfsEntry &entry) { return !isVolumeEntry(entry); });

    m_actionConnectUsb->setEnabled(idle && noTransport);
    m_actionConnectRemote->setEnabled(idle && noTransport);
    m_actionDisconnect->setEnabled(idle && connected);
    // Disconnected after a lost link, Refresh connects again.
    m_actionRefresh->setEnabled(idle && (connected || (noTransport && m_lastLink)));
    m_actionUpload->setEnabled(idle && connected);
    m_actionUploadFolder->setEnabled(idle && connected);
    m_actionFormat->setEnabled(idle && connected);
    m_actionCheckVolume->setEnabled(idle && connected);
    m_actionReboot->setEnabled(idle && connected);
    m_actionBootloader->setEnabled(idle && connected);
    m_actionOpen->setEnabled(idle && selection.size() == 1);
    m_actionDownload->setEnabled(idle && !selection.isEmpty());
    // The engine refuses to delete the volume's own entries; Delete takes the others.
    m_actionDelete->setEnabled(idle && anyOtherEntry);
    m_actionNewFolder->setEnabled(idle && connected);
    m_actionRename->setEnabled(idle && selection.size() == 1);
    m_actionProperties->setEnabled(idle && selection.size() == 1 && !selection.first().isDirectory);
    m_actionSettings->setEnabled(idle);
    m_pathEdit->setReadOnly(!idle || !connected);
    // The keys stay live: what they would start says why it does not (refuseWhileRunning).
    m_ui->upButton->setEnabled(idle && connected);
    m_treeView->setDragEnabled(idle);
    m_iconView->setDragEnabled(idle);
    if (m_mount)
        m_mount->update(idle);
}

void MainWindow::updateStatus()
{
    // The operation's own line stays until it ends.
    if (m_operation.running)
        return;
    if (!m_device.isConnected())
        m_status->showDisconnected(m_lastLink.has_value());
    else
        m_status->showConnected(m_device.info().version, m_usageKnown ? &m_usage : nullptr);
}

void MainWindow::showNotice(const QString &text)
{
    m_status->showNotice(text);
}

void MainWindow::setIconMode()
{
    m_actionIconView->setChecked(true);
    m_actionListView->setChecked(false);
    m_ui->viewStack->setCurrentWidget(m_iconView);
    m_currentView = m_iconView;
    updateActions();
}

void MainWindow::setListMode()
{
    m_actionListView->setChecked(true);
    m_actionIconView->setChecked(false);
    m_ui->viewStack->setCurrentWidget(m_treeView);
    m_currentView = m_treeView;
    m_treeView->setColumnHidden(1, false);
    updateActions();
}

void MainWindow::onContextMenuRequested(const QPoint &pos)
{
    auto *view = qobject_cast<QAbstractItemView *>(sender());
    if (!view || view != m_currentView)
        return;
    QMenu menu(this);
    // Over an entry: what can be done with the selection; beside the entries: the folder's commands.
    if (view->indexAt(pos).isValid()) {
        menu.addAction(m_actionOpen);
        menu.addAction(m_actionDownload);
        menu.addAction(m_actionRename);
        menu.addAction(m_actionDelete);
        menu.addAction(m_actionProperties);
        menu.addSeparator();
    }
    menu.addAction(m_actionNewFolder);
    menu.addAction(m_actionRefresh);
    menu.exec(view->viewport()->mapToGlobal(pos));
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_treeView || watched == m_iconView) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
        // The views keep F2 and Alt+Up for themselves; here they mean what the menus say.
        const bool command = (key->modifiers() == Qt::AltModifier && key->key() == Qt::Key_Up)
            || (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_F2)
            || (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Backspace));
        if (!command)
            return QMainWindow::eventFilter(watched, event);
        if (refuseWhileRunning())
            return true;
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Backspace)
            navigateUp();
        else if (key->key() != Qt::Key_F2)
            openSelection();
        else if (m_actionRename->isEnabled())
            renameSelection();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

QString MainWindow::iconResourcePath(const QString &name) const
{
    // A light text colour means a dark theme, which needs the white pictures.
    const bool darkTheme = QApplication::palette().color(QPalette::WindowText).lightness() > 128;
    const QString prefix = darkTheme ? QStringLiteral("light/") : QString();
    return QStringLiteral(":/icons/%1%2.svg").arg(prefix, name);
}

QIcon MainWindow::getIcon(const QString &name) const
{
    return QIcon(iconResourcePath(name));
}

// ---- Navigation and selection ----

void MainWindow::openFolder(const QString &folder)
{
    if (refuseWhileRunning())
        return;
    if (!m_device.isConnected()) {
        m_currentPath = folder;
        m_pathEdit->setText(folder);
        return;
    }
    beginOperation(QString(), false);
    runJob([device = &m_device, folder, shown = m_currentPath] {
               FolderListing listing = readListing(*device, folder);
               // The folder on show is gone (another program removed it): the root instead, so
               // that no command acts in a folder that is not there.
               if (!listing.ok && folder == shown && folder != QLatin1String("/") && device->isConnected()) {
                   FolderListing root = readListing(*device, QStringLiteral("/"));
                   if (root.ok) {
                       root.error = listing.error;
                       return root;
                   }
               }
               return listing;
           },
           [this](const FolderListing &listing) {
               endOperation();
               if (listing.ok && !listing.error.isEmpty())
                   showNotice(listing.error);
               if (!listing.ok) {
                   // The field shows the folder that is on show, not one that could not be opened.
                   m_pathEdit->setText(m_currentPath);
                   showFailure({FailedAction::OpenFolder, listing.folder}, listing.error);
                   return;
               }
               if (listing.folder != m_currentPath) {
                   m_currentPath = listing.folder;
                   m_model->setEntries({});
               }
               m_pathEdit->setText(m_currentPath);
               applyListing(listing);
           });
}

void MainWindow::applyListing(const FolderListing &listing)
{
    // Read for another folder than the one on show: not this window's to show.
    if (!listing.ok || listing.folder != m_currentPath)
        return;

    // What was selected and still exists stays selected.
    QSet<QString> selectedPaths;
    for (const RomfsEntry &entry : selectedEntries())
        selectedPaths.insert(entry.path);
    const QString currentPath = m_currentView ? entryAt(m_currentView->currentIndex()).path : QString();

    m_model->setEntries(listing.entries);
    m_usage = listing.usage;
    m_usageKnown = true;

    if (m_currentView && (!selectedPaths.isEmpty() || !currentPath.isEmpty())) {
        QItemSelection selection;
        for (int row = 0; row < m_sortModel->rowCount(); ++row) {
            const QModelIndex index = m_sortModel->index(row, 0);
            const QString path = entryAt(index).path;
            if (selectedPaths.contains(path))
                selection.select(index, index);
            if (path == currentPath)
                m_currentView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
        const auto flags = m_currentView == m_treeView ? QItemSelectionModel::Select | QItemSelectionModel::Rows
                                                       : QItemSelectionModel::Select;
        m_currentView->selectionModel()->select(selection, flags);
    }
    updateActions();
    updateStatus();
}

void MainWindow::showOutcome(const CommandOutcome &outcome, const FailedAction &action)
{
    if (outcome.listing)
        applyListing(*outcome.listing);
    if (!outcome.ok)
        showFailure(action, outcome.error);
    else if (outcome.listing && !outcome.listing->ok)
        showFailure({FailedAction::OpenFolder, outcome.listing->folder}, outcome.listing->error);
}

void MainWindow::refreshListing()
{
    if (m_device.isConnected())
        openFolder(m_currentPath);
    else if (m_lastLink)
        reconnect();
    else
        showInfo(tr("Please connect to a device first."));
}

void MainWindow::reloadForChangesElsewhere()
{
    if (!m_operation.running && m_device.isConnected() && !QApplication::activeModalWidget())
        openFolder(m_currentPath);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (!isActiveWindow()) {
        // Its own dialogs are part of the window: nothing else had the user meanwhile.
        const QWidget *now = QApplication::activeWindow();
        while (now && now != this)
            now = now->parentWidget();
        m_wasAway = now == nullptr;
        return;
    }
    if (std::exchange(m_wasAway, false))
        // Queued: whatever activated the window finishes first (it may start an operation).
        QMetaObject::invokeMethod(this, &MainWindow::reloadForChangesElsewhere, Qt::QueuedConnection);
}

void MainWindow::changePath(const QString &path)
{
    QString normalized = path.isEmpty() ? QStringLiteral("/") : path;
    if (!normalized.startsWith(QLatin1Char('/')))
        normalized.prepend(QLatin1Char('/'));
    if (normalized.size() > 1 && normalized.endsWith(QLatin1Char('/')))
        normalized.chop(1);
    openFolder(normalized);
}

void MainWindow::navigateUp()
{
    if (refuseWhileRunning() || !m_device.isConnected() || m_currentPath == QLatin1String("/"))
        return;
    QString path = m_currentPath;
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    changePath(remoteParent(path));
}

void MainWindow::onPathEdited()
{
    if (refuseWhileRunning()) {
        m_pathEdit->setText(m_currentPath);
        return;
    }
    changePath(m_pathEdit->text());
}

void MainWindow::onItemActivated(const QModelIndex &index)
{
    if (!index.isValid() || refuseWhileRunning())
        return;
    const RomfsEntry entry = entryAt(index);
    if (entry.isDirectory)
        changePath(entry.path);
}

RomfsEntry MainWindow::entryAt(const QModelIndex &viewIndex) const
{
    return m_sortModel ? m_sortModel->entryAt(viewIndex) : RomfsEntry{};
}

void MainWindow::openSelection()
{
    if (refuseWhileRunning() || !ensureConnected())
        return;
    const QList<RomfsEntry> entries = selectedEntries();
    if (entries.size() == 1)
        openEntry(entries.first());
}

void MainWindow::openEntry(const RomfsEntry &entry)
{
    if (entry.isDirectory) {
        changePath(entry.path);
        return;
    }
    // A file opens the only way a cartridge file can: as a copy on this computer.
    const QString directory = chooseDirectory(tr("Select destination"), QString());
    if (!directory.isEmpty())
        downloadEntriesToDirectory({entry}, directory);
}

QList<RomfsEntry> MainWindow::selectedEntries() const
{
    QList<RomfsEntry> entries;
    if (!m_currentView || !m_sortModel || !m_currentView->selectionModel())
        return entries;
    // A row counts once, through its first column: the list view selects whole rows, the icon
    // view selects just that one item.
    QSet<int> rows;
    const QModelIndexList indexes = m_currentView->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : indexes) {
        if (index.column() == 0)
            rows.insert(index.row());
    }
    for (int row : rows)
        entries.append(entryAt(m_sortModel->index(row, 0)));
    return entries;
}
