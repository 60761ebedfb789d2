// The window shares its cartridge with other programs through the proxy: connected and idle, it
// lets flashkeep-cli change the volume, and shows the change when it is activated again or when a
// command finds an entry it shows gone.

#include "transfer_support.h"

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

// flashkeep-cli against the window's proxy; the exit code and what it said.
QPair<int, QString> runCli(const CartridgeFixture &cart, const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(FLASHKEEP_CLI_PATH),
                  QStringList{"--remote", QStringLiteral("127.0.0.1:%1").arg(cart.proxyPort())} + args);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("did not finish")};
    }
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {code, QString::fromLocal8Bit(process.readAllStandardError())};
}

// The names of the selected rows of the view on show, sorted.
QStringList selectedNames(const MainWindow &window)
{
    QStringList names;
    for (const QModelIndex &index : currentView(window)->selectionModel()->selectedIndexes()) {
        if (index.column() == 0)
            names.append(index.data().toString());
    }
    names.sort();
    return names;
}

bool activate(QWidget *widget)
{
    widget->activateWindow();
    return QTest::qWaitForWindowActive(widget);
}

} // namespace

class SharingTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_cart = std::make_unique<CartridgeFixture>();
        QVERIFY2(m_cart->start(), qPrintable(m_cart->failure()));
    }

    void cleanup()
    {
        m_cart->stop();
        m_cart.reset();
    }

    void reloadsWhenActivatedAgain()
    {
        MainWindow &window = m_cart->window();
        QVERIFY(m_cart->putRemote(QStringLiteral("/kept.bin"), patternBytes(3000, 1)));
        trigger(window, "actionRefresh");
        QVERIFY(m_cart->selectRows({QStringLiteral("kept.bin")}));
        QVERIFY(activate(&window));

        // The user goes to a terminal; the window stays connected and idle.
        QWidget elsewhere;
        elsewhere.resize(200, 100);
        elsewhere.show();
        QVERIFY(activate(&elsewhere));
        QVERIFY(m_cart->writeLocal(QStringLiteral("new.bin"), patternBytes(7000, 2)));
        const auto put = runCli(*m_cart, {"put", m_cart->local(QStringLiteral("new.bin")), "/new.bin"});
        QVERIFY2(put.first == 0, qPrintable(put.second));
        QCOMPARE(m_cart->shownNames(), QStringList{"kept.bin"});

        QVERIFY(activate(&window));
        QTRY_COMPARE(m_cart->shownNames(), (QStringList{"kept.bin", "new.bin"}));
        QVERIFY(waitUntilIdle(window));
        QCOMPARE(selectedNames(window), QStringList{"kept.bin"});
        QCOMPARE(m_cart->remoteBytes(QStringLiteral("/new.bin")), patternBytes(7000, 2));
    }

    // Coming back from the window's own dialogs is no return from elsewhere.
    void itsOwnDialogsDoNotReload()
    {
        MainWindow &window = m_cart->window();
        QVERIFY(activate(&window));
        QSignalSpy reloads(windowModel(window), &QAbstractItemModel::modelReset);
        ModalAnswerer script;
        script.thenCancel();
        trigger(window, "actionNewFolder");
        QCOMPARE(script.seen().size(), 1);
        QVERIFY(activate(&window));
        QVERIFY(waitUntilIdle(window));
        QCOMPARE(reloads.count(), 0);
    }

    void reloadsWhenAnEntryOnShowIsGone()
    {
        MainWindow &window = m_cart->window();
        QVERIFY(m_cart->putRemote(QStringLiteral("/a.bin"), patternBytes(3000, 3)));
        QVERIFY(m_cart->putRemote(QStringLiteral("/b.bin"), patternBytes(3000, 4)));
        QVERIFY(m_cart->putRemote(QStringLiteral("/c.bin"), patternBytes(3000, 5)));
        trigger(window, "actionRefresh");
        QVERIFY(m_cart->selectRows({QStringLiteral("a.bin"), QStringLiteral("b.bin")}));

        const auto removed = runCli(*m_cart, {"rm", "/a.bin"});
        QVERIFY2(removed.first == 0, qPrintable(removed.second));

        QVERIFY(QDir().mkpath(m_cart->local(QStringLiteral("dest"))));
        ModalAnswerer script;
        script.thenChooseDirectory(m_cart->local(QStringLiteral("dest")));
        script.thenPress(QMessageBox::Ok);
        trigger(window, "actionDownload");
        QCOMPARE(script.seen().size(), 2);
        QVERIFY2(script.last().title == QStringLiteral("Error"), qPrintable(script.last().summary()));

        QTRY_COMPARE(m_cart->shownNames(), (QStringList{"b.bin", "c.bin"}));
        QVERIFY(waitUntilIdle(window));
        QCOMPARE(selectedNames(window), QStringList{"b.bin"});
    }

private:
    std::unique_ptr<CartridgeFixture> m_cart;
};

TRANSFER_TEST_MAIN(SharingTest)
#include "sharing_test.moc"
