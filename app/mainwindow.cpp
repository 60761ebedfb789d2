#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "elidedlabel.h"
#include "humansize.h"
#include "romfsiconview.h"
#include "romfsmodel.h"
#include "romfsview.h"
#include "settingsdialog.h"
#include "volumename.h"

#include "address.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace {

// The project's home page, shown in the About box.
const char *const ProjectWebAddress = "https://orlenta.org/flashkeep";

const char *const FixRomEnabledKey = "fixRomEnabled";
const char *const AskFixRomKey = "askFixRom";
const char *const LastRemoteAddressKey = "lastRemoteAddress";
const char *const VerifyUploadsKey = "verifyUploads";
const char *const ReconnectAtStartKey = "reconnectAtStart";
const char *const LastConnectionKey = "lastConnection";
const char *const SortColumnKey = "sortColumn";
const char *const SortOrderKey = "sortOrder";

const QString UsbConnection = QStringLiteral("usb");
const QString RemoteConnection = QStringLiteral("remote");

// How long a notice stays in the status bar.
constexpr int NoticeMilliseconds = 5000;

// The proxy's port when an address names none.
constexpr quint16 DefaultProxyPort = 6464;

// Older versions wrote an IPv6 host without brackets ("::1:6464"), which cannot be read back.
// Such a value becomes the bracketed form when the part before its last ':' is an IPv6 address;
// anything else is kept as it is.
QString upgradedRemoteAddress(const QString &stored)
{
    tcp_address address;
    if (tcp_parse_address(stored.toStdString(), &address) == tcp_address_error::none)
        return stored;
    const qsizetype colon = stored.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return stored;
    const QString bracketed = QLatin1Char('[') + stored.left(colon) + QStringLiteral("]:") + stored.mid(colon + 1);
    if (tcp_parse_address(bracketed.toStdString(), &address) != tcp_address_error::none)
        return stored;
    return QString::fromStdString(tcp_format_address(address.host, address.port));
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setupUi();
    setupActions();
    loadSettings();

    connect(&m_device, &RomfsDevice::connectionStateChanged, this, [this](bool connected) {
        if (!connected)
            m_usageKnown = false;
        updateActions();
        updateStatus();
    });
    connect(&m_device, &RomfsDevice::operationProgress, this, &MainWindow::handleOperationProgress);
    m_callHoldTimer = new QTimer(this);
    m_callHoldTimer->setSingleShot(true);
    // Calls that end at once should not make the window flicker.
    m_callHoldTimer->setInterval(150);
    connect(m_callHoldTimer, &QTimer::timeout, this, [this] {
        if (m_device.isBusy() && !m_busy) {
            m_heldForCall = true;
            setUiEnabled(false);
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        }
    });
    connect(&m_device, &RomfsDevice::busyChanged, this, &MainWindow::holdForDeviceCall);
    // Told after the operation that found it has ended, never from inside it.
    connect(&m_device, &RomfsDevice::volumeNotice, this, &MainWindow::showInfo, Qt::QueuedConnection);
    connect(&m_device, &RomfsDevice::staleJournalFound, this, &MainWindow::reportStaleJournal, Qt::QueuedConnection);

    changePath(m_currentPath);
    updateActions();
    updateStatus();
    // Room for the tool bar and a few columns of icons; the toolkit's default is cramped.
    resize(860, 560);
}

MainWindow::~MainWindow()
{
    // The window is going: it must not hear the device report its disconnection.
    QObject::disconnect(&m_device, nullptr, this, nullptr);
    m_device.disconnect();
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
    {
        const QSettings settings;
        const int column = std::clamp(settings.value(SortColumnKey, 0).toInt(), 0, 1);
        const auto order = settings.value(SortOrderKey, 0).toInt() == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
        m_treeView->sortByColumn(column, order);
    }
    connect(m_treeView->header(), &QHeaderView::sortIndicatorChanged, this, &MainWindow::rememberSortOrder);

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

    wireView(m_treeView);
    wireView(m_iconView);

    // Backspace belongs to the path field while it has the focus; Alt+Up works everywhere.
    auto *up = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this);
    connect(up, &QShortcut::activated, this, &MainWindow::navigateUp);
    auto *selectAll = new QShortcut(QKeySequence::SelectAll, this);
    connect(selectAll, &QShortcut::activated, this, [this] {
        if (m_device.isConnected() && m_currentView)
            m_currentView->selectAll();
    });

    // Long file names and paths are cut in the middle rather than widen the window.
    m_statusLabel = new ElidedLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setMinimumWidth(160);
    m_progressBar->hide();

    m_cancelButton = new QToolButton(this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setText(tr("Cancel"));
    m_cancelButton->setToolTip(tr("Stop the transfer after the current chunk"));
    m_cancelButton->hide();
    connect(m_cancelButton, &QToolButton::clicked, this, &MainWindow::cancelOperation);

    auto *statusWidget = new QWidget(this);
    auto *statusLayout = new QHBoxLayout(statusWidget);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(8);
    m_noticeLabel = new QLabel(this);
    m_noticeLabel->setObjectName(QStringLiteral("noticeLabel"));
    m_noticeLabel->hide();
    statusLayout->addWidget(m_noticeLabel, 0);
    statusLayout->addWidget(m_statusLabel, 1);
    statusLayout->addWidget(m_progressBar, 0);
    statusLayout->addWidget(m_cancelButton, 0);
    m_ui->statusbar->addPermanentWidget(statusWidget, 1);

    m_capacityWidget = new QWidget(this);
    m_capacityWidget->setObjectName(QStringLiteral("capacityWidget"));
    auto *capacityLayout = new QHBoxLayout(m_capacityWidget);
    capacityLayout->setContentsMargins(0, 0, 0, 0);
    capacityLayout->setSpacing(6);
    m_capacityLabel = new QLabel(m_capacityWidget);
    m_capacityLabel->setObjectName(QStringLiteral("capacityLabel"));
    m_capacityBar = new QProgressBar(m_capacityWidget);
    m_capacityBar->setObjectName(QStringLiteral("capacityBar"));
    m_capacityBar->setRange(0, 100);
    m_capacityBar->setTextVisible(false);
    m_capacityBar->setFixedWidth(80);
    capacityLayout->addWidget(m_capacityLabel);
    capacityLayout->addWidget(m_capacityBar);
    m_ui->statusbar->addPermanentWidget(m_capacityWidget, 0);
    m_capacityWidget->hide();

    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        m_noticeLabel->hide();
        m_noticeLabel->clear();
    });
}

void MainWindow::wireView(QAbstractItemView *view)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QAbstractItemView::doubleClicked, this, &MainWindow::onItemActivated);
    view->installEventFilter(this);
    connect(view, &QWidget::customContextMenuRequested, this, &MainWindow::onContextMenuRequested);
    if (auto *listView = qobject_cast<RomfsView *>(view)) {
        connect(listView, &RomfsView::urlsDropped, this, &MainWindow::handleDroppedUrls);
        connect(listView, &RomfsView::startDragRequested, this, &MainWindow::handleStartDrag);
        connect(listView, &RomfsView::entriesDropped, this, &MainWindow::moveEntries);
    } else if (auto *iconView = qobject_cast<RomfsIconView *>(view)) {
        connect(iconView, &RomfsIconView::urlsDropped, this, &MainWindow::handleDroppedUrls);
        connect(iconView, &RomfsIconView::startDragRequested, this, &MainWindow::handleStartDrag);
        connect(iconView, &RomfsIconView::entriesDropped, this, &MainWindow::moveEntries);
    }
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

    connect(m_ui->actionQuit, &QAction::triggered, qApp, &QCoreApplication::quit);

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

    updateActions();
}

void MainWindow::holdForDeviceCall(bool busy)
{
    if (busy) {
        m_callHoldTimer->start();
        return;
    }
    m_callHoldTimer->stop();
    if (std::exchange(m_heldForCall, false)) {
        QGuiApplication::restoreOverrideCursor();
        setUiEnabled(true);
    }
    if (std::exchange(m_closeWhenIdle, false))
        QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        // Quitting under a running batch would cut a transfer in half; stop it first.
        cancelOperation();
        event->ignore();
        return;
    }
    if (m_device.isBusy()) {
        // A call waiting on a link that does not answer gives up within a moment; the window
        // closes as soon as it has.
        m_device.requestCancel();
        m_closeWhenIdle = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// ---- Frame: actions, status, view modes, context menu, icons ----

void MainWindow::updateActions()
{
    const bool connected = m_device.isConnected();
    const bool noTransport = m_device.transportType() == 0;
    // Only a connected device can have a selection that matters.
    const QList<RomfsEntry> selection = connected ? selectedEntries() : QList<RomfsEntry>();
    const bool anyVolumeEntry =
        std::any_of(selection.cbegin(), selection.cend(), [](const RomfsEntry &entry) { return isVolumeEntry(entry); });

    m_actionConnectUsb->setEnabled(noTransport);
    m_actionConnectRemote->setEnabled(noTransport);
    m_actionDisconnect->setEnabled(connected);
    m_actionRefresh->setEnabled(connected);
    m_actionUpload->setEnabled(connected);
    m_actionUploadFolder->setEnabled(connected);
    m_actionFormat->setEnabled(connected);
    m_actionCheckVolume->setEnabled(connected);
    m_actionReboot->setEnabled(connected);
    m_actionBootloader->setEnabled(connected);
    m_actionOpen->setEnabled(selection.size() == 1);
    m_actionDownload->setEnabled(!selection.isEmpty());
    // The engine refuses to delete the volume's own entries; the action says so beforehand.
    m_actionDelete->setEnabled(!selection.isEmpty() && !anyVolumeEntry);
    m_actionNewFolder->setEnabled(connected);
    m_actionRename->setEnabled(selection.size() == 1);
    m_pathEdit->setReadOnly(!connected);
}

void MainWindow::updateStatus()
{
    if (!m_device.isConnected()) {
        m_capacityWidget->hide();
        m_statusLabel->setText(tr("Disconnected"));
        return;
    }
    const quint32 version = m_device.info().version;
    const QStringList parts = {
        tr("FW %1.%2").arg(version >> 8).arg(version & 0xFF),
        tr("Free %1 bytes").arg(m_usageKnown ? m_usage.freeBytes : 0),
    };
    m_statusLabel->setText(parts.join(QStringLiteral(" | ")));

    if (!m_usageKnown) {
        m_capacityWidget->hide();
        return;
    }
    // Both figures in the unit of the total where they can be, so that they read as one measure.
    const quint64 total = m_usage.totalBytes;
    const quint64 used = total - std::min(total, m_usage.freeBytes);
    static const char *const units[] = {"bytes", "KiB", "MiB", "GiB"};
    int unit = 0;
    double scale = 1;
    while (unit < 3 && double(total) / scale >= 1024) {
        scale *= 1024;
        ++unit;
    }
    const QLocale locale;
    const int decimals = unit == 0 ? 0 : 1;
    const QString totalText = locale.toString(double(total) / scale, 'f', decimals) + QLatin1Char(' ')
        + (unit == 0 ? tr("bytes") : QString::fromLatin1(units[unit]));
    // A little used space in a large unit would read as none: it gets a unit of its own.
    const QString usedText = used == 0 || double(used) >= scale ? locale.toString(double(used) / scale, 'f', decimals)
                                                                 : humanSize(used);
    m_capacityLabel->setText(tr("%1 of %2 used · %3 entries and %4 folders free")
                                 .arg(usedText, totalText)
                                 .arg(m_usage.entriesFree)
                                 .arg(m_usage.foldersFree));
    m_capacityBar->setValue(total == 0 ? 0 : progressPercent(used, total));
    // Entries run out before space on small flashes: the tooltip gives every figure.
    m_capacityWidget->setToolTip(tr("Used: %1 of %2\nFree list entries: %3 of %4\nFree folders: %5 of %6")
                                     .arg(humanSize(used), humanSize(total))
                                     .arg(m_usage.entriesFree)
                                     .arg(m_usage.entriesTotal)
                                     .arg(m_usage.foldersFree)
                                     .arg(m_usage.foldersTotal));
    m_capacityWidget->show();
}

void MainWindow::showNotice(const QString &text)
{
    m_noticeLabel->setText(text);
    m_noticeLabel->show();
    m_noticeTimer->start(NoticeMilliseconds);
}

void MainWindow::setUiEnabled(bool enabled)
{
    if (!m_ui)
        return;
    if (m_ui->centralwidget)
        m_ui->centralwidget->setEnabled(enabled);
    if (m_ui->menubar)
        m_ui->menubar->setEnabled(enabled);
    if (m_ui->toolBar)
        m_ui->toolBar->setEnabled(enabled);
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

void MainWindow::rememberSortOrder(int column, Qt::SortOrder order)
{
    QSettings settings;
    settings.setValue(SortColumnKey, column);
    settings.setValue(SortOrderKey, order == Qt::DescendingOrder ? 1 : 0);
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
        // The views keep F2 and Alt+Up for themselves; here they mean what the menus say.
        if (key->modifiers() == Qt::AltModifier && key->key() == Qt::Key_Up) {
            navigateUp();
            return true;
        }
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_F2) {
            if (m_actionRename->isEnabled())
                renameSelection();
            return true;
        }
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                openSelection();
                return true;
            }
            if (key->key() == Qt::Key_Backspace) {
                navigateUp();
                return true;
            }
        }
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

// ---- Messages and questions ----

void MainWindow::showError(const QString &message)
{
    if (message.isEmpty())
        return;
    QMessageBox::critical(this, tr("Error"), message, QMessageBox::Ok);
}

void MainWindow::showInfo(const QString &message)
{
    if (message.isEmpty())
        return;
    QMessageBox::information(this, tr("Info"), message, QMessageBox::Ok);
}

bool MainWindow::confirm(const QString &title, const QString &text) const
{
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
    if (!ok)
        return QString();
    return answer.trimmed();
}

QString MainWindow::chooseDirectory(const QString &title, const QString &startDirectory) const
{
    auto *self = const_cast<MainWindow *>(this);
    return QFileDialog::getExistingDirectory(self, title, startDirectory, QFileDialog::ShowDirsOnly);
}

// ---- Settings ----

void MainWindow::loadSettings()
{
    QSettings settings;
    m_fixRomEnabled = settings.value(FixRomEnabledKey, m_fixRomEnabled).toBool();
    m_askFixRom = settings.value(AskFixRomKey, m_askFixRom).toBool();
    m_verifyUploads = settings.value(VerifyUploadsKey, m_verifyUploads).toBool();
    m_device.setVerifyUploads(m_verifyUploads);
    m_lastRemoteAddress = upgradedRemoteAddress(settings.value(LastRemoteAddressKey, m_lastRemoteAddress).toString());
    m_reconnectAtStart = settings.value(ReconnectAtStartKey, m_reconnectAtStart).toBool();
    m_lastConnection = settings.value(LastConnectionKey).toString();
}

void MainWindow::saveSettings() const
{
    QSettings settings;
    settings.setValue(FixRomEnabledKey, m_fixRomEnabled);
    settings.setValue(AskFixRomKey, m_askFixRom);
    settings.setValue(VerifyUploadsKey, m_verifyUploads);
    settings.setValue(LastRemoteAddressKey, m_lastRemoteAddress);
    settings.setValue(ReconnectAtStartKey, m_reconnectAtStart);
    if (!m_lastConnection.isEmpty())
        settings.setValue(LastConnectionKey, m_lastConnection);
}

FixRomSettings MainWindow::fixRomSettings() const
{
    return FixRomSettings{m_fixRomEnabled, m_askFixRom};
}

// ---- Connection and cartridge commands ----

bool MainWindow::ensureConnected()
{
    if (m_device.isConnected())
        return true;
    showInfo(tr("Please connect to a device first."));
    return false;
}

void MainWindow::connectUsb()
{
    connectToUsb(false);
}

bool MainWindow::connectToUsb(bool quiet)
{
    if (!m_device.connectUsb()) {
        if (!quiet)
            showError(m_device.lastError());
        return false;
    }
    m_lastConnection = UsbConnection;
    saveSettings();
    if (ensureConnected())
        loadDirectory();
    return true;
}

void MainWindow::connectRemote()
{
    const QString answer = requestText(tr("Remote Address"), tr("Enter host and port (host:port):"),
                                       m_lastRemoteAddress);
    if (answer.isEmpty())
        return;
    connectToAddress(answer, false);
}

bool MainWindow::connectToAddress(const QString &answer, bool quiet)
{
    const auto refuse = [&](const QString &message) {
        if (!quiet)
            showError(message);
        return false;
    };
    tcp_address address;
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

    if (!m_device.connectRemote(QString::fromStdString(address.host), address.port))
        return refuse(m_device.lastError());
    m_lastRemoteAddress = QString::fromStdString(tcp_format_address(address.host, address.port));
    m_lastConnection = RemoteConnection;
    saveSettings();
    if (ensureConnected())
        loadDirectory();
    return true;
}

void MainWindow::connectAtStart(const StartConnection &start)
{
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
    if (!m_reconnectAtStart)
        return;
    if (m_lastConnection == UsbConnection)
        connectToUsb(true);
    else if (m_lastConnection == RemoteConnection)
        connectToAddress(m_lastRemoteAddress, true);
}

void MainWindow::noticeLostLink()
{
    if (!m_device.isConnected() || !m_device.linkLost())
        return;
    // One more try: the remote link reconnects by itself when the proxy is back.
    VolumeUsage usage;
    if (m_device.volumeUsage(&usage) || !m_device.linkLost())
        return;
    disconnectDevice();
}

void MainWindow::reportFailure(const QString &error)
{
    noticeLostLink();
    showError(error);
}

void MainWindow::disconnectDevice()
{
    m_device.disconnect();
    m_usageKnown = false;
    m_model->setEntries({});
    updateActions();
    updateStatus();
}

void MainWindow::rebootCart()
{
    if (!m_device.isConnected()) {
        showInfo(tr("Please connect to a device first."));
        return;
    }
    QString error;
    if (m_device.reboot(&error))
        showNotice(tr("The cartridge was told to restart."));
    else
        reportFailure(error);
}

void MainWindow::enterBootloader()
{
    if (!ensureConnected())
        return;
    if (!confirm(tr("Bootloader"), tr("Switch to bootloader mode?")))
        return;
    QString error;
    if (m_device.bootloader(&error))
        showNotice(tr("The cartridge was told to restart into its bootloader."));
    else
        reportFailure(error);
}

void MainWindow::formatRomfs()
{
    if (!ensureConnected())
        return;
    if (!confirm(tr("Format"), tr("This will erase the entire cartridge. Continue?")))
        return;
    runCommand([this](QString *error) { return m_device.format(error); }, false);
}

void MainWindow::checkVolume()
{
    if (!ensureConnected())
        return;
    QList<VolumeFinding> findings;
    QString error;
    if (!m_device.checkVolume(&findings, &error)) {
        showError(error);
        return;
    }
    QStringList lines;
    bool repairable = false;
    for (const VolumeFinding &finding : std::as_const(findings)) {
        lines << finding.text;
        repairable = repairable || finding.repairable;
    }
    QMessageBox box(QMessageBox::Information, tr("Check Volume"),
                    lines.isEmpty() ? tr("No problems found.") : lines.join(QLatin1Char('\n')), QMessageBox::Close, this);
    box.setObjectName(QStringLiteral("checkVolumeBox"));
    QPushButton *repair = repairable ? box.addButton(tr("Repair"), QMessageBox::AcceptRole) : nullptr;
    box.setDefaultButton(QMessageBox::Close);
    box.exec();
    if (repair && box.clickedButton() == repair)
        repairVolume();
}

bool MainWindow::repairVolume()
{
    // The plan is shown whole before the question: what is copied, moved and removed.
    QList<RepairStep> plan;
    QString error;
    if (!m_device.planRepair(&plan, &error)) {
        reportFailure(error);
        return false;
    }
    QStringList lines;
    bool losesBytes = false;
    for (const RepairStep &step : std::as_const(plan)) {
        lines << step.text;
        losesBytes = losesBytes || step.losesBytes;
    }
    if (!confirm(tr("Repair"), lines.isEmpty() ? tr("Repair the volume? Only space no entry uses is freed.")
                                               : tr("Repair the volume? It will:\n%1").arg(lines.join(QLatin1Char('\n')))))
        return false;
    // When chains are lost, what the map no longer links may still lie on flash in order.
    if (losesBytes
        && confirm(tr("Save Files First"),
                   tr("The repair cuts or removes files whose sectors cannot all be followed. Save the readable sectors "
                      "of every file to a folder on this computer first?"))) {
        const QString folder = chooseDirectory(tr("Save Files To"), QString());
        if (folder.isEmpty())
            return false;
        QStringList saved;
        if (!m_device.salvageFiles(folder, &saved, &error)) {
            reportFailure(error);
            return false;
        }
        showInfo(tr("Saved in %1:\n%2").arg(folder, saved.join(QLatin1Char('\n'))));
    }
    QList<RepairStep> done;
    bool ok = false;
    QString reloadError;
    {
        RomfsDevice::ActionScope scope(m_device);
        ok = m_device.repairVolume(&done, &error, &plan);
        reloadListing(&reloadError);
    }
    if (!ok) {
        reportFailure(error);
        return false;
    }
    lines.clear();
    for (const RepairStep &step : std::as_const(done))
        lines << step.text;
    showInfo(lines.isEmpty() ? tr("The volume was repaired.")
                             : tr("The volume was repaired:\n%1").arg(lines.join(QLatin1Char('\n'))));
    return true;
}

void MainWindow::reportStaleJournal(const QString &message)
{
    if (!confirm(tr("Unfinished Change"), tr("%1\n\nDiscard the record?").arg(message)))
        return;
    QString error;
    if (!m_device.discardJournal(&error))
        showError(error);
}

// ---- Navigation and selection ----

void MainWindow::loadDirectory()
{
    QString error;
    if (!reloadListing(&error))
        reportFailure(error);
}

bool MainWindow::reloadListing(QString *error)
{
    if (!m_device.isConnected())
        return true;
    QList<RomfsEntry> entries;
    VolumeUsage usage;
    QString failure;
    const QString folder = m_currentPath;
    if (!m_device.listWithUsage(folder, &entries, &usage, &failure) && failure.isEmpty())
        failure = m_device.lastError();
    // The window moved on to another folder while this one was read: its own listing follows.
    if (folder != m_currentPath)
        return true;
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }

    // What was selected and still exists stays selected.
    QSet<QString> selectedPaths;
    for (const RomfsEntry &entry : selectedEntries())
        selectedPaths.insert(entry.path);
    const QString currentPath = m_currentView ? entryAt(m_currentView->currentIndex()).path : QString();

    m_model->setEntries(entries);
    m_usage = usage;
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
    return true;
}

bool MainWindow::runCommand(const std::function<bool(QString *error)> &command, bool alwaysReload)
{
    QString error;
    QString reloadError;
    bool ok = false;
    {
        RomfsDevice::ActionScope scope(m_device);
        ok = command(&error);
        if (ok || alwaysReload)
            reloadListing(&reloadError);
    }
    if (!ok) {
        reportFailure(error);
        return false;
    }
    if (!reloadError.isEmpty())
        reportFailure(reloadError);
    return true;
}

void MainWindow::refreshListing()
{
    if (m_device.isConnected())
        loadDirectory();
    else
        showInfo(tr("Please connect to a device first."));
}

void MainWindow::changePath(const QString &path)
{
    QString normalized = path.isEmpty() ? QStringLiteral("/") : path;
    if (!normalized.startsWith(QLatin1Char('/')))
        normalized.prepend(QLatin1Char('/'));
    if (normalized.size() > 1 && normalized.endsWith(QLatin1Char('/')))
        normalized.chop(1);
    m_currentPath = normalized;
    m_pathEdit->setText(m_currentPath);
    loadDirectory();
}

void MainWindow::navigateUp()
{
    if (m_currentPath == QLatin1String("/"))
        return;
    QString path = m_currentPath;
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    changePath(slash <= 0 ? QStringLiteral("/") : path.left(slash));
}

void MainWindow::onPathEdited()
{
    changePath(m_pathEdit->text());
}

void MainWindow::onItemActivated(const QModelIndex &index)
{
    if (!index.isValid())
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
    if (!ensureConnected())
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

// ---- Entry commands ----

void MainWindow::createDirectory()
{
    if (!ensureConnected())
        return;
    const QString name = requestText(tr("New Folder"), tr("Folder name:"), QString());
    if (name.isEmpty())
        return;
    const QString path = childPath(m_currentPath, name);
    runCommand([&](QString *error) { return m_device.makeDirectory(path, error); }, false);
}

int MainWindow::countEntriesBelow(const QString &path)
{
    QString error;
    const QList<RomfsEntry> children = m_device.list(path, &error);
    if (!error.isEmpty())
        return -1;
    int count = int(children.size());
    for (const RomfsEntry &child : children) {
        if (!child.isDirectory)
            continue;
        const int below = countEntriesBelow(child.path);
        if (below < 0)
            return -1;
        count += below;
    }
    return count;
}

void MainWindow::deleteSelection()
{
    if (!ensureConnected())
        return;
    const QList<RomfsEntry> entries = selectedEntries();
    if (entries.isEmpty())
        return;

    QString question = tr("Delete %1 selected entries?").arg(entries.size());
    if (entries.size() == 1 && entries.first().isDirectory) {
        int inside = 0;
        {
            RomfsDevice::ActionScope scope(m_device);
            inside = countEntriesBelow(entries.first().path);
        }
        // A folder with entries goes whole; the user hears how much that is.
        if (inside > 0)
            question = tr("Delete the folder %1 and the %2 entries in it?").arg(escapedVolumeName(entries.first().name)).arg(inside);
    }
    if (!confirm(tr("Delete"), question))
        return;

    QStringList paths;
    for (const RomfsEntry &entry : entries)
        paths << entry.path;
    QString reloadError;
    bool canceled = false;
    const bool ok = runWithProgress(nullptr, tr("Deleting"), 0, 0, [&](QString *error) {
        RomfsDevice::ActionScope scope(m_device);
        const bool removed = m_device.removeEntries(paths, error);
        canceled = !removed && m_cancelRequested;
        // The listing shows what is there now, whatever happened.
        reloadListing(&reloadError);
        if (canceled)
            error->clear();
        return removed;
    });
    if (canceled)
        showNotice(tr("Delete canceled"));
    if (ok && !reloadError.isEmpty())
        reportFailure(reloadError);
}

bool MainWindow::mayMove(const RomfsEntry &entry)
{
    if (!isVolumeEntry(entry))
        return true;
    return confirm(tr("Rename"), tr("%1 belongs to the volume itself. Rename it anyway?").arg(escapedVolumeName(entry.name)));
}

void MainWindow::renameSelection()
{
    if (!ensureConnected())
        return;
    const QList<RomfsEntry> entries = selectedEntries();
    if (entries.size() != 1) {
        showInfo(tr("Select a single entry to rename"));
        return;
    }
    const RomfsEntry &entry = entries.first();
    if (!mayMove(entry))
        return;
    // Edited in the form the list shows, so that a name with control characters or bytes that
    // are not UTF-8 can be kept or changed by hand.
    const QString name = unescapedVolumeName(requestText(tr("Rename"), tr("New name:"), escapedVolumeName(entry.name)));
    if (name.isEmpty())
        return;
    const QString target = childPath(m_currentPath, name);
    runCommand([&](QString *error) { return m_device.renameEntry(entry.path, target, false, error); }, false);
}

void MainWindow::moveEntries(const QStringList &paths, const QString &folder)
{
    if (!ensureConnected() || m_busy)
        return;
    QList<RomfsEntry> moving;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const RomfsEntry entry = m_model->entryAt(row);
        if (paths.contains(entry.path))
            moving << entry;
    }
    for (const RomfsEntry &entry : std::as_const(moving)) {
        if (!mayMove(entry))
            return;
    }
    if (moving.isEmpty())
        return;
    // Stops at the first entry that cannot move; those moved before stay moved.
    runCommand(
        [&](QString *error) {
            for (const RomfsEntry &entry : std::as_const(moving)) {
                if (!m_device.renameEntry(entry.path, childPath(folder, entry.name), false, error))
                    return false;
            }
            return true;
        },
        true);
}

// ---- Dialogs ----

void MainWindow::openSettingsDialog()
{
    SettingsDialog dialog(this);
    dialog.setFixRomEnabled(m_fixRomEnabled);
    dialog.setVerifyUploads(m_verifyUploads);
    dialog.setReconnectAtStart(m_reconnectAtStart);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (dialog.resetRequested())
        m_askFixRom = true;
    m_fixRomEnabled = dialog.fixRomEnabled();
    m_verifyUploads = dialog.verifyUploads();
    m_reconnectAtStart = dialog.reconnectAtStart();
    m_device.setVerifyUploads(m_verifyUploads);
    saveSettings();
}

void MainWindow::openAbout()
{
    const QString version = QCoreApplication::applicationVersion();
    const QString text = tr("<center><b>Flashkeep</b></center><br/><center>Version %1</center><br/>"
                            "<center><a href=\"%2\">%2</a></center>")
                             .arg(version, QString::fromLatin1(ProjectWebAddress));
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
    box.setTextFormat(Qt::RichText);
    box.exec();
}
