// The game behind each ROM image: the list view's game columns, the header scan that fills them
// after a listing, and the Properties dialog.

#include "mainwindow.h"

#include "propertiesdialog.h"
#include "romfsmodel.h"
#include "romfsview.h"
#include "romscan.h"
#include "volumename.h"

#include <QHeaderView>
#include <QMenu>

namespace {

// The columns the user may show or hide, and their keys in the settings.
struct GameColumn {
    int column;
    const char *key;
};
constexpr GameColumn GameColumns[] = {
    {RomfsModel::TitleColumn, "title"},
    {RomfsModel::RegionColumn, "region"},
    {RomfsModel::SaveTypeColumn, "saveType"},
    {RomfsModel::BootChipColumn, "bootChip"},
};

} // namespace

void MainWindow::setupGameColumns()
{
    QHeaderView *header = m_treeView->header();
    const QStringList shown = WindowSettings::loadShownGameColumns();
    m_columnsMenu = new QMenu(this);
    for (const GameColumn &game : GameColumns) {
        const QString key = QString::fromLatin1(game.key);
        QAction *action = m_columnsMenu->addAction(m_model->headerData(game.column, Qt::Horizontal).toString());
        action->setObjectName(QStringLiteral("showColumn_") + key);
        action->setCheckable(true);
        action->setChecked(shown.contains(key));
        connect(action, &QAction::toggled, this, [this] {
            applyGameColumns();
            saveShownGameColumns();
        });
    }
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this,
            [this, header](const QPoint &pos) { m_columnsMenu->popup(header->viewport()->mapToGlobal(pos)); });
    // The header forgets its hidden sections whenever the model is reset, as each listing does.
    connect(m_sortModel, &QAbstractItemModel::modelReset, this, &MainWindow::applyGameColumns);
    applyGameColumns();
}

void MainWindow::applyGameColumns()
{
    QHeaderView *header = m_treeView->header();
    const QList<QAction *> actions = m_columnsMenu->actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const int column = GameColumns[i].column;
        // The title shares the room left with the name; the others are as wide as their words.
        header->setSectionResizeMode(column, column == RomfsModel::TitleColumn ? QHeaderView::Stretch
                                                                               : QHeaderView::ResizeToContents);
        m_treeView->setColumnHidden(column, !actions.at(i)->isChecked());
    }
}

void MainWindow::saveShownGameColumns() const
{
    QStringList keys;
    for (const GameColumn &game : GameColumns) {
        if (!m_treeView->isColumnHidden(game.column))
            keys << QString::fromLatin1(game.key);
    }
    WindowSettings::saveShownGameColumns(keys);
}

void MainWindow::startRomScan()
{
    if (m_romScanJob != 0 || m_operation.running || !m_device.isConnected())
        return;
    const QList<RomfsEntry> files = m_model->filesToScan();
    if (files.isEmpty())
        return;
    // The model outlives the device's thread (the device is a member, the model a child), so a
    // summary queued to it always finds it.
    RomfsModel *model = m_model;
    const auto job = m_device.start([device = &m_device, model, files, databasePath = m_settings.gameDatabasePath] {
        scanRomHeads(*device, files, databasePath, [model](const RomfsEntry &entry, const RomSummary &summary) {
            QMetaObject::invokeMethod(
                model, [model, entry, summary] { model->setRomSummary(entry, summary); }, Qt::QueuedConnection);
        });
        return true;
    }, RomfsDevice::JobProgress::Silent);
    m_romScanJob = job.id;
    whenDone<bool>(this, job, [this](bool) {
        m_romScanJob = 0;
        // Stopped for an operation that has ended already: the rest is read now. A scan that
        // ran to its end is not repeated, so a file that cannot be read is tried once a command.
        if (std::exchange(m_romScanStopped, false))
            startRomScan();
    });
}

void MainWindow::stopRomScan()
{
    if (m_romScanJob == 0)
        return;
    m_romScanStopped = true;
    m_device.cancelJob(m_romScanJob);
}

void MainWindow::showProperties()
{
    if (refuseWhileRunning() || !ensureConnected())
        return;
    const QList<RomfsEntry> selection = selectedEntries();
    if (selection.size() != 1 || selection.first().isDirectory)
        return;
    const RomfsEntry entry = selection.first();
    beginOperation(tr("Reading %1").arg(escapedVolumeName(entry.name)), true);
    // The part the check code covers, so that the dialog can say whether it is right.
    runJob([device = &m_device, entry, databasePath = m_settings.gameDatabasePath] {
               return readRomOutcome(*device, entry.path, RomReader::CheckedPart, databasePath);
           },
           [this, entry](const RomOutcome &outcome) {
               const bool canceled = m_operation.cancelPressed;
               endOperation();
               if (!outcome.ok) {
                   if (!canceled)
                       showFailure({FailedAction::Read, entry.path}, outcome.error);
                   return;
               }
               auto *dialog = new PropertiesDialog(entry, outcome.report, outcome.databaseMissing, this);
               dialog->setAttribute(Qt::WA_DeleteOnClose);
               connect(dialog, &PropertiesDialog::identifyRequested, this, [this, dialog] { identifyExactly(dialog); });
               connect(dialog, &PropertiesDialog::identifyCancelRequested, this, &MainWindow::cancelOperation);
               dialog->open();
           });
}

void MainWindow::identifyExactly(PropertiesDialog *dialog)
{
    if (m_operation.running) {
        dialog->identifyFailed(busyText());
        return;
    }
    const RomfsEntry entry = dialog->entry();
    beginOperation(tr("Identifying %1").arg(escapedVolumeName(entry.name)), true);
    m_identifying = dialog;
    runJob([device = &m_device, entry, databasePath = m_settings.gameDatabasePath] {
               return readRomOutcome(*device, entry.path, RomReader::Whole, databasePath);
           },
           [this](const RomOutcome &outcome) {
               const bool canceled = m_operation.cancelPressed;
               const QPointer<PropertiesDialog> dialog = std::exchange(m_identifying, nullptr);
               endOperation();
               if (!dialog)
                   return;
               if (outcome.ok)
                   dialog->setReport(outcome.report);
               else
                   dialog->identifyFailed(canceled ? QString() : outcome.error);
           });
}
