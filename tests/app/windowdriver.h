#pragma once

// The real window reached the way a user reaches it: its actions and widgets by object name,
// and the path field. Nothing here touches the window's private state.

#include "romfsview.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <semaphore>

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

class RomfsDevice;

// Holds the device's thread with a job of its own until released (or destroyed), so that the
// jobs a test starts meanwhile wait in the queue: Cancel and keys can then be pressed at a point
// that does not depend on how fast the machine is.
class DeviceGate
{
public:
    explicit DeviceGate(RomfsDevice &device);
    ~DeviceGate();
    void release();

private:
    std::shared_ptr<std::binary_semaphore> m_open;
    bool m_released = false;
};

QAction *windowAction(const MainWindow &window, const char *name);
// Triggers the action by its object name, as a click on it does (nothing while it is disabled),
// and waits until the operation it started has ended (its dialogs answered meanwhile).
void trigger(MainWindow &window, const char *actionName);
// The same without waiting: the operation runs on when it returns.
void startAction(MainWindow &window, const char *actionName);
// Runs the event loop until the window has no operation in flight; false after TIMEOUTMS.
bool waitUntilIdle(MainWindow &window, int timeoutMs = 60000);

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
// Types PATH into the path field and presses Return, and waits for the listing.
void goTo(MainWindow &window, const QString &path);
