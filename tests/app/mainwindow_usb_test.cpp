// The window over USB: the real libusb and USB transport against a cartridge emulated by
// umockdev, driven through the window's own commands.

#include "mainwindow.h"
#include "modalanswerer.h"
#include "mountaction.h"
#include "programidentity.h"
#include "romfsmodel.h"
#include "romfsview.h"
#include "usbemulation.h"
#include "windowdriver.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void browsesAndChangesTheCartridgeOverUsb();

private:
    QTemporaryDir m_config;
};

void MainWindowTest::initTestCase()
{
    QVERIFY(m_config.isValid());
    setProgramIdentity();
#ifdef FLASHKEEP_MOUNT_PATH
    // The window finds flashkeep-mount on the PATH when it is not beside the program.
    qputenv("PATH", QFile::encodeName(QFileInfo(QStringLiteral(FLASHKEEP_MOUNT_PATH)).absolutePath()) + ':'
                        + qgetenv("PATH"));
#endif
}

void MainWindowTest::browsesAndChangesTheCartridgeOverUsb()
{
    MainWindow window;
    ModalAnswerer answers;
    // The emulated flash starts blank: the first listing says so, the connection stays.
    answers.thenPress(QMessageBox::Ok);
    trigger(window, "actionConnectUsb");
    QTRY_COMPARE(answers.pending(), 0);
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.last().title, QStringLiteral("Error"));
    QVERIFY2(answers.last().text.contains(QStringLiteral("format")), qPrintable(answers.last().text));
    QVERIFY(window.device().isConnected());
    QCOMPARE(window.device().transportType(), int(RomfsDevice::UsbTransportType));
    QVERIFY(!windowAction(window, "actionConnectUsb")->isEnabled());
    QVERIFY(!windowAction(window, "actionConnectRemote")->isEnabled());
    QVERIFY(windowAction(window, "actionDisconnect")->isEnabled());
    // The window holds the USB interface itself, so a mount could not open the cartridge beside it.
    QAction *mount = windowAction(window, "actionMountFolder");
    QVERIFY(!mount->isEnabled());
    const QString unavailable = MountAction::whyUnavailable();
    QCOMPARE(mount->toolTip(), unavailable.isEmpty()
                                   ? QStringLiteral("This window holds the cartridge on USB, so it cannot be mounted "
                                                    "beside it: disconnect, then run flashkeep-mount --usb.")
                                   : unavailable);

    // Format through the window, then make, rename and delete a folder.
    answers.thenPress(QMessageBox::Yes);
    trigger(window, "actionFormat");
    const quint64 freeBytes = window.device().freeSpace();
    QCOMPARE(statusText(window), QStringLiteral("FW 1.3 | Free %1 bytes").arg(freeBytes));

    answers.thenType(QStringLiteral("saves"));
    trigger(window, "actionNewFolder");
    RomfsModel *model = windowModel(window);
    const auto rowOf = [&](const QString &name) {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->entryAt(row).name == name)
                return row;
        }
        return -1;
    };
    QVERIFY(rowOf(QStringLiteral("saves")) >= 0);

    const auto select = [&](const QString &name) {
        listView(window)->selectionModel()->select(shownIndex(window, rowOf(name)),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    select(QStringLiteral("saves"));
    QVERIFY(windowAction(window, "actionRename")->isEnabled());
    answers.thenType(QStringLiteral("backups"));
    trigger(window, "actionRename");
    QCOMPARE(rowOf(QStringLiteral("saves")), -1);
    QVERIFY(rowOf(QStringLiteral("backups")) >= 0);

    select(QStringLiteral("backups"));
    answers.thenPress(QMessageBox::Yes);
    trigger(window, "actionDelete");
    QCOMPARE(rowOf(QStringLiteral("backups")), -1);
    QCOMPARE(answers.unexpected(), 0);

    trigger(window, "actionDisconnect");
    QCOMPARE(statusText(window), QStringLiteral("Disconnected"));
    QVERIFY(windowAction(window, "actionConnectUsb")->isEnabled());
    QCOMPARE(model->rowCount(), 0);
}

int main(int argc, char **argv)
{
    // The emulated bus must exist before any thread and before libusb looks at /sys.
    int exitCode = 0;
    const auto usb = testsupport::UsbEmulation::startForTest(&exitCode);
    if (!usb)
        return exitCode;
    QApplication app(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mainwindow_usb_test.moc"
