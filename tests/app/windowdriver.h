#pragma once

// The real window reached the way a user reaches it: its actions and widgets by object name,
// and the path field. Nothing here touches the window's private state.

#include "romfsiconview.h"
#include "romfsview.h"

#include <QString>
#include <QStringList>

class MainWindow;
class QAbstractItemView;
class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;
class QModelIndex;
class RomfsModel;
class RomfsSortModel;

QAction *windowAction(const MainWindow &window, const char *name);
// Triggers the action by its object name, as a click on it does (nothing while it is disabled).
void trigger(MainWindow &window, const char *actionName);

QLabel *statusLabel(const MainWindow &window);
QString statusText(const MainWindow &window);
QProgressBar *progressBar(const MainWindow &window);
// The short notice beside the status text (what a command did), empty when none is on show.
QString noticeText(const MainWindow &window);
QToolButton *cancelButton(const MainWindow &window);

RomfsView *listView(const MainWindow &window);
RomfsIconView *iconView(const MainWindow &window);
// The view on show.
QAbstractItemView *currentView(const MainWindow &window);
// The entries in the volume's order, and the sorted model both views show.
RomfsModel *windowModel(const MainWindow &window);
RomfsSortModel *shownModel(const MainWindow &window);
// The views' index of the entry in ROW of windowModel().
QModelIndex shownIndex(const MainWindow &window, int row, int column = 0);
// The names in the order the views show them, the volume's own entries included.
QStringList shownOrder(const MainWindow &window);

QLineEdit *pathField(const MainWindow &window);
// Types PATH into the path field and presses Return.
void goTo(MainWindow &window, const QString &path);
