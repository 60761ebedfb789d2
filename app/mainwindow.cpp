#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "romfsiconview.h"
#include "romfsmodel.h"
#include "romfsview.h"
#include "settingsdialog.h"

#include "address.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QToolButton>

namespace {

// The project's home page, shown in the About box.
const char *const ProjectWebAddress = "https://orlenta.org/flashkeep";

const char *const FixRomEnabledKey = "fixRomEnabled";
const char *const AskFixRomKey = "askFixRom";
const char *const LastRemoteAddressKey = "lastRemoteAddress";
const char *const VerifyUploadsKey = "verifyUploads";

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

    connect(&m_device, &RomfsDevice::connectionStateChanged, this, [this](bool) {
        updateActions();
        updateStatus();
    });
    connect(&m_device, &RomfsDevice::operationProgress, this, &MainWindow::handleOperationProgress);
    // Told after the operation that found it has ended, never from inside it.
    connect(&m_device, &RomfsDevice::volumeNotice, this, &MainWindow::showInfo, Qt::QueuedConnection);
    connect(&m_device, &RomfsDevice::staleJournalFound, this, &MainWindow::reportStaleJournal, Qt::QueuedConnection);

    changePath(m_currentPath);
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

    m_treeView = m_ui->treeView;
    m_treeView->setModel(m_model);
    m_treeView->setRootIsDecorated(false);
    m_treeView->setUniformRowHeights(true);
    m_treeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_treeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_treeView->setAlternatingRowColors(true);
    m_treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_treeView->header()->setStretchLastSection(true);

    m_iconView = m_ui->iconView;
    m_iconView->setModel(m_model);
    m_iconView->setViewMode(QListView::IconMode);
    m_iconView->setResizeMode(QListView::Adjust);
    m_iconView->setSpacing(12);
    m_iconView->setWrapping(true);
    m_iconView->setContextMenuPolicy(Qt::CustomContextMenu);

    m_ui->viewStack->setCurrentWidget(m_treeView);
    m_currentView = m_treeView;
    m_pathEdit = m_ui->pathLineEdit;

    connect(m_ui->pathLineEdit, &QLineEdit::returnPressed, this, &MainWindow::onPathEdited);
    connect(m_ui->upButton, &QToolButton::clicked, this, &MainWindow::navigateUp);

    wireView(m_treeView);
    wireView(m_iconView);

    m_statusLabel = new QLabel(this);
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
    statusLayout->addWidget(m_statusLabel, 1);
    statusLayout->addWidget(m_progressBar, 0);
    statusLayout->addWidget(m_cancelButton, 0);
    m_ui->statusbar->addPermanentWidget(statusWidget, 1);
}

void MainWindow::wireView(QAbstractItemView *view)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QAbstractItemView::doubleClicked, this, &MainWindow::onItemActivated);
    connect(view, &QWidget::customContextMenuRequested, this, &MainWindow::onContextMenuRequested);
    if (auto *listView = qobject_cast<RomfsView *>(view)) {
        connect(listView, &RomfsView::urlsDropped, this, &MainWindow::handleDroppedUrls);
        connect(listView, &RomfsView::startDragRequested, this, &MainWindow::handleStartDrag);
    } else if (auto *iconView = qobject_cast<RomfsIconView *>(view)) {
        connect(iconView, &RomfsIconView::urlsDropped, this, &MainWindow::handleDroppedUrls);
        connect(iconView, &RomfsIconView::startDragRequested, this, &MainWindow::handleStartDrag);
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
    m_actionDownload->setIcon(getIcon(QStringLiteral("download")));
    m_actionDelete->setIcon(getIcon(QStringLiteral("delete")));
    m_actionNewFolder->setIcon(getIcon(QStringLiteral("new_folder")));
    m_actionRename->setIcon(getIcon(QStringLiteral("rename")));
    m_actionIconView->setIcon(getIcon(QStringLiteral("view_icon")));
    m_actionListView->setIcon(getIcon(QStringLiteral("view_list")));
    m_ui->upButton->setIcon(getIcon(QStringLiteral("up")));

    updateActions();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_batch) {
        // Quitting under a running batch would cut a transfer in half; stop it first.
        cancelOperation();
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
    const int selected = connected ? int(selectedEntries().size()) : 0;

    m_actionConnectUsb->setEnabled(noTransport);
    m_actionConnectRemote->setEnabled(noTransport);
    m_actionDisconnect->setEnabled(connected);
    m_actionRefresh->setEnabled(connected);
    m_actionUpload->setEnabled(connected);
    m_actionFormat->setEnabled(connected);
    m_actionCheckVolume->setEnabled(connected);
    m_actionReboot->setEnabled(connected);
    m_actionBootloader->setEnabled(connected);
    m_actionDownload->setEnabled(connected && selected > 0);
    m_actionDelete->setEnabled(connected && selected > 0);
    m_actionNewFolder->setEnabled(connected);
    m_actionRename->setEnabled(connected && selected == 1);
}

void MainWindow::updateStatus()
{
    if (!m_device.isConnected()) {
        m_statusLabel->setText(tr("Disconnected"));
        return;
    }
    const quint32 version = m_device.info().version;
    const QStringList parts = {
        tr("FW %1.%2").arg(version >> 8).arg(version & 0xFF),
        tr("Free %1 bytes").arg(m_device.freeSpace()),
    };
    m_statusLabel->setText(parts.join(QStringLiteral(" | ")));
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
    m_iconView->setIconSize(QSize(96, 96));
}

void MainWindow::setListMode()
{
    m_actionListView->setChecked(true);
    m_actionIconView->setChecked(false);
    m_ui->viewStack->setCurrentWidget(m_treeView);
    m_currentView = m_treeView;
    m_treeView->setIconSize(QSize(24, 24));
    m_treeView->setColumnHidden(1, false);
}

void MainWindow::onContextMenuRequested(const QPoint &pos)
{
    auto *view = qobject_cast<QAbstractItemView *>(sender());
    if (!view || view != m_currentView)
        return;
    QMenu menu(this);
    menu.addAction(m_actionUpload);
    menu.addAction(m_actionDownload);
    menu.addAction(m_actionNewFolder);
    menu.addAction(m_actionRename);
    menu.addAction(m_actionDelete);
    menu.exec(view->viewport()->mapToGlobal(pos));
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
}

void MainWindow::saveSettings() const
{
    QSettings settings;
    settings.setValue(FixRomEnabledKey, m_fixRomEnabled);
    settings.setValue(AskFixRomKey, m_askFixRom);
    settings.setValue(VerifyUploadsKey, m_verifyUploads);
    settings.setValue(LastRemoteAddressKey, m_lastRemoteAddress);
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
    if (!m_device.connectUsb()) {
        showError(m_device.lastError());
        return;
    }
    if (ensureConnected())
        loadDirectory();
}

void MainWindow::connectRemote()
{
    const QString answer = requestText(tr("Remote Address"), tr("Enter host and port (host:port):"),
                                       m_lastRemoteAddress);
    if (answer.isEmpty())
        return;

    tcp_address address;
    switch (tcp_parse_address(answer.toStdString(), &address)) {
    case tcp_address_error::none:
        break;
    case tcp_address_error::missing_port:
        showError(tr("Address must be in host:port format."));
        return;
    case tcp_address_error::bad_port:
        showError(tr("Invalid host or port."));
        return;
    case tcp_address_error::bad_host:
        showError(tr("Invalid IP address."));
        return;
    }

    if (!m_device.connectRemote(QString::fromStdString(address.host), address.port)) {
        showError(m_device.lastError());
        return;
    }
    m_lastRemoteAddress = QString::fromStdString(tcp_format_address(address.host, address.port));
    saveSettings();
    if (ensureConnected())
        loadDirectory();
}

void MainWindow::disconnectDevice()
{
    m_device.disconnect();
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
    if (!m_device.reboot(&error))
        showError(error);
}

void MainWindow::enterBootloader()
{
    if (!ensureConnected())
        return;
    if (!confirm(tr("Bootloader"), tr("Switch to bootloader mode?")))
        return;
    QString error;
    if (!m_device.bootloader(&error))
        showError(error);
}

void MainWindow::formatRomfs()
{
    if (!ensureConnected())
        return;
    if (!confirm(tr("Format"), tr("This will erase the entire cartridge. Continue?")))
        return;
    QString error;
    if (m_device.format(&error))
        loadDirectory();
    else
        showError(error);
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
    if (!confirm(tr("Repair"), tr("Repair the volume? Entries that can be neither reached nor read are removed.")))
        return false;
    QList<VolumeFinding> removed;
    QString error;
    const bool ok = m_device.repairVolume(&removed, &error);
    loadDirectory();
    updateStatus();
    if (!ok) {
        showError(error);
        return false;
    }
    QStringList lines;
    for (const VolumeFinding &entry : std::as_const(removed))
        lines << entry.text;
    showInfo(lines.isEmpty() ? tr("The volume was repaired.")
                             : tr("The volume was repaired. Removed:\n%1").arg(lines.join(QLatin1Char('\n'))));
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
    if (!m_device.isConnected())
        return;
    QString error;
    const QList<RomfsEntry> entries = m_device.list(m_currentPath, &error);
    if (!error.isEmpty()) {
        showError(error);
        return;
    }
    m_model->setEntries(entries);
    updateStatus();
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
    const RomfsEntry entry = m_model->entryAt(index.row());
    if (entry.isDirectory)
        changePath(entry.path);
}

QList<RomfsEntry> MainWindow::selectedEntries() const
{
    QList<RomfsEntry> entries;
    if (!m_currentView || !m_model || !m_currentView->selectionModel())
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
        entries.append(m_model->entryAt(row));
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
    QString error;
    if (m_device.makeDirectory(childPath(m_currentPath, name), &error))
        loadDirectory();
    else
        showError(error);
}

void MainWindow::deleteSelection()
{
    if (!ensureConnected())
        return;
    const QList<RomfsEntry> entries = selectedEntries();
    if (entries.isEmpty())
        return;
    if (!confirm(tr("Delete"), tr("Delete %1 selected entries?").arg(entries.size())))
        return;
    for (const RomfsEntry &entry : entries) {
        QString error;
        if (!m_device.removeEntry(entry.path, &error)) {
            showError(error);
            break;
        }
    }
    loadDirectory();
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
    const QString name = requestText(tr("Rename"), tr("New name:"), entry.name);
    if (name.isEmpty())
        return;
    QString error;
    if (m_device.renameEntry(entry.path, childPath(m_currentPath, name), false, &error))
        loadDirectory();
    else
        showError(error);
}

// ---- Dialogs ----

void MainWindow::openSettingsDialog()
{
    SettingsDialog dialog(this);
    dialog.setFixRomEnabled(m_fixRomEnabled);
    dialog.setVerifyUploads(m_verifyUploads);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (dialog.resetRequested())
        m_askFixRom = true;
    m_fixRomEnabled = dialog.fixRomEnabled();
    m_verifyUploads = dialog.verifyUploads();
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
