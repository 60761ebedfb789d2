// The window over USB: the real libusb and USB transport against a cartridge emulated by
// umockdev, driven through the window's own commands.

#include "mainwindow.h"
#include "modalanswerer.h"
#include "romfsmodel.h"
#include "romfsview.h"
#include "usbemulation.h"

#include <QAction>
#include <QApplication>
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
    QCoreApplication::setOrganizationName(QStringLiteral("Orlenta"));
    QCoreApplication::setApplicationName(QStringLiteral("Flashkeep"));
}

void MainWindowTest::browsesAndChangesTheCartridgeOverUsb()
{
    MainWindow window;
    ModalAnswerer answers;
    // The emulated flash starts blank: the first listing says so, the connection stays.
    answers.thenPress(QMessageBox::Ok);
    window.connectUsb();
    QTRY_COMPARE(answers.pending(), 0);
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.last().title, QStringLiteral("Error"));
    QVERIFY2(answers.last().text.contains(QStringLiteral("format")), qPrintable(answers.last().text));
    QVERIFY(window.m_device.isConnected());
    QCOMPARE(window.m_device.transportType(), 1);
    QVERIFY(!window.m_actionConnectUsb->isEnabled());
    QVERIFY(!window.m_actionConnectRemote->isEnabled());
    QVERIFY(window.m_actionDisconnect->isEnabled());

    // Format through the window, then make, rename and delete a folder.
    answers.thenPress(QMessageBox::Yes);
    window.formatRomfs();
    const quint64 freeBytes = window.m_device.freeSpace();
    QCOMPARE(window.m_statusLabel->text(), QStringLiteral("FW 1.3 | Free %1 bytes").arg(freeBytes));

    answers.thenType(QStringLiteral("saves"));
    window.createDirectory();
    const auto rowOf = [&](const QString &name) {
        for (int row = 0; row < window.m_model->rowCount(); ++row) {
            if (window.m_model->entryAt(row).name == name)
                return row;
        }
        return -1;
    };
    QVERIFY(rowOf(QStringLiteral("saves")) >= 0);

    window.m_treeView->selectionModel()->select(window.m_model->index(rowOf(QStringLiteral("saves")), 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(window.m_actionRename->isEnabled());
    answers.thenType(QStringLiteral("backups"));
    window.renameSelection();
    QCOMPARE(rowOf(QStringLiteral("saves")), -1);
    QVERIFY(rowOf(QStringLiteral("backups")) >= 0);

    window.m_treeView->selectionModel()->select(window.m_model->index(rowOf(QStringLiteral("backups")), 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    answers.thenPress(QMessageBox::Yes);
    window.deleteSelection();
    QCOMPARE(rowOf(QStringLiteral("backups")), -1);
    QCOMPARE(answers.unexpected(), 0);

    window.disconnectDevice();
    QCOMPARE(window.m_statusLabel->text(), QStringLiteral("Disconnected"));
    QVERIFY(window.m_actionConnectUsb->isEnabled());
    QCOMPARE(window.m_model->rowCount(), 0);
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
