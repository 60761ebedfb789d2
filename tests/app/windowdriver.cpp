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

QString noticeText(const MainWindow &window)
{
    auto *label = child<QLabel>(window, "noticeLabel");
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
}
