#include "windowdriver.h"

#include "mainwindow.h"
#include "romfsiconview.h"
#include "romfsmodel.h"
#include "romfsview.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Every widget the tests reach exists from construction on; a missing one is a broken window.
template <typename T>
T *child(const MainWindow &window, const char *name)
{
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("the window has no %s", name);
    return found;
}

} // namespace

QAction *windowAction(const MainWindow &window, const char *name)
{
    return child<QAction>(window, name);
}

void trigger(MainWindow &window, const char *actionName)
{
    windowAction(window, actionName)->trigger();
}

QLabel *statusLabel(const MainWindow &window)
{
    return child<QLabel>(window, "statusLabel");
}

QString statusText(const MainWindow &window)
{
    return statusLabel(window)->text();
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

RomfsModel *windowModel(const MainWindow &window)
{
    auto *model = qobject_cast<RomfsModel *>(listView(window)->model());
    if (!model)
        qFatal("the list view shows no RomfsModel");
    return model;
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
}
