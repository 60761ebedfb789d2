/*
 * Lets tests drive a MainWindow by object name: every widget or action is looked up with
 * findChild, and a missing one stops the run with qFatal rather than returning null. Actions are
 * either fired alone (startAction) or fired and then waited on (trigger), with waitUntilIdle
 * polling operationRunning. The list and icon views must share one RomfsSortModel, and the row
 * helpers map RomfsModel rows through it to what is shown. DeviceGate hands the device a start
 * callable that blocks on a semaphore until the test calls release, so work can be held at a
 * chosen point.
 */
#include "windowdriver.h"

#include "mainwindow.h"
#include "romfsmodel.h"
#include "romfsview.h"

#include "romfsdevice.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <utility>

namespace {

// Every widget the tests reach exists from construction on; a missing one is a broken window.
template <typename T>
T *child(const MainWindow &window, const char *name)
{
    // The lookup is by object name, so renaming a widget in the window breaks every test that
    // reaches it through here.
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("the window has no %s", name);
    return found;
}

} // namespace

// The semaphore starts at zero, so the callable given to start blocks in acquire until release is
// called; the lambda captures its own shared_ptr, so the semaphore stays alive for as long as that
// callable holds it.
DeviceGate::DeviceGate(RomfsDevice &device)
    : m_open(std::make_shared<std::binary_semaphore>(0))
{
    device.start([open = m_open] { open->acquire(); });
}

DeviceGate::~DeviceGate()
{
    release();
}

void DeviceGate::release()
{
    // std::exchange makes release one-shot: an explicit release followed by the destructor frees
    // the waiter only once, and a gate never released explicitly is still opened on destruction.
    if (!std::exchange(m_released, true))
        m_open->release();
}

QAction *windowAction(const MainWindow &window, const char *name)
{
    return child<QAction>(window, name);
}

void trigger(MainWindow &window, const char *actionName)
{
    startAction(window, actionName);
    waitUntilIdle(window);
}

void startAction(MainWindow &window, const char *actionName)
{
    windowAction(window, actionName)->trigger();
}

bool waitUntilIdle(MainWindow &window, int timeoutMs)
{
    // Also what a queued drop starts: it begins once the event loop has run.
    QCoreApplication::sendPostedEvents();
    // Returns false if the operation is still running after timeoutMs; callers such as trigger
    // ignore that result.
    return QTest::qWaitFor([&] { return !window.operationRunning(); }, timeoutMs);
}

QLabel *statusLabel(const MainWindow &window)
{
    return child<QLabel>(window, "statusLabel");
}

QString statusText(const MainWindow &window)
{
    return statusLabel(window)->text();
}

QString noticeText(const MainWindow &window)
{
    auto *label = child<QLabel>(window, "noticeLabel");
    // A hidden notice label counts as no notice, even if it still holds text from earlier.
    return label->isHidden() ? QString() : label->text();
}

QProgressBar *progressBar(const MainWindow &window)
{
    return child<QProgressBar>(window, "progressBar");
}

QToolButton *cancelButton(const MainWindow &window)
{
    return child<QToolButton>(window, "cancelButton");
}

RomfsView *listView(const MainWindow &window)
{
    return child<RomfsView>(window, "treeView");
}

RomfsIconView *iconView(const MainWindow &window)
{
    return child<RomfsIconView>(window, "iconView");
}

QAbstractItemView *currentView(const MainWindow &window)
{
    return qobject_cast<QAbstractItemView *>(child<QStackedWidget>(window, "viewStack")->currentWidget());
}

RomfsSortModel *shownModel(const MainWindow &window)
{
    auto *sorted = qobject_cast<RomfsSortModel *>(listView(window)->model());
    // Both views must show the same sort model; a split would make indexes from one view
    // meaningless in the other.
    if (!sorted || iconView(window)->model() != sorted)
        qFatal("the views do not share a RomfsSortModel");
    return sorted;
}

RomfsModel *windowModel(const MainWindow &window)
{
    auto *model = qobject_cast<RomfsModel *>(shownModel(window)->sourceModel());
    if (!model)
        qFatal("the views show no RomfsModel");
    return model;
}

QModelIndex shownIndex(const MainWindow &window, int row, int column)
{
    // Row and column are source rows in RomfsModel, turned into the position the sorted views
    // show.
    return shownModel(window)->mapFromSource(windowModel(window)->index(row, column));
}

QStringList shownOrder(const MainWindow &window)
{
    const RomfsSortModel *sorted = shownModel(window);
    QStringList names;
    for (int row = 0; row < sorted->rowCount(); ++row)
        names << sorted->index(row, 0).data().toString();
    return names;
}

QLineEdit *pathField(const MainWindow &window)
{
    return child<QLineEdit>(window, "pathLineEdit");
}

void goTo(MainWindow &window, const QString &path)
{
    QLineEdit *field = pathField(window);
    field->setText(path);
    QTest::keyClick(field, Qt::Key_Return);
    waitUntilIdle(window);
}
