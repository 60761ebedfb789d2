// Upload and download flows.

#include "mainwindow.h"

void MainWindow::uploadFiles() {}

bool MainWindow::countLocalFilesRecursive(const QString &, quint64 *, QString *) { return false; }

bool MainWindow::countLocalSelection(const QStringList &, quint64 *, QString *) { return false; }

bool MainWindow::uploadPathRecursive(const QString &, const QString &, QString *, std::optional<bool> &)
{
    return false;
}

bool MainWindow::uploadFileWithSettings(const QString &, const QString &, QString *, std::optional<bool> &)
{
    return false;
}

bool MainWindow::isRomFile(const QString &) const { return false; }

int MainWindow::promptFixRomChoice(const QString &, bool *) { return 2; }

bool MainWindow::ensureRemoteDirectory(const QString &, QString *) { return false; }

void MainWindow::downloadSelection() {}

bool MainWindow::downloadEntriesToDirectory(const QList<RomfsEntry> &, const QString &) { return false; }

bool MainWindow::countRemoteEntries(const QList<RomfsEntry> &, quint64 *, QString *) { return false; }

bool MainWindow::countRemoteEntryRecursive(const RomfsEntry &, quint64 *, QString *) { return false; }

bool MainWindow::downloadEntryRecursive(const RomfsEntry &, const QString &, QString *) { return false; }

bool MainWindow::confirmOverwriteFile(const QString &) { return false; }

void MainWindow::handleDroppedUrls(const QList<QUrl> &) {}

void MainWindow::handleStartDrag(const QModelIndexList &, Qt::DropActions) {}
