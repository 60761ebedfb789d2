// The status bar's Cancel button in the middle of a slow multi-sector transfer.

#include "transfer_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTest>

namespace {

constexpr int BigSize = 48 * 4096;

// Clicks Cancel, once, as soon as the bar shows a quarter of the file named in the status text.
class CancelClicker : public QObject
{
public:
    CancelClicker(MainWindow &window, const QString &fileName)
        : m_window(window)
        , m_fileName(fileName)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &CancelClicker::poll);
        m_timer.start();
    }
    bool clicked() const { return m_clicked; }
    int valueWhenClicked() const { return m_value; }

private:
    void poll()
    {
        QProgressBar *bar = TransfersTest::progressBar(m_window);
        if (m_clicked || !bar->isVisible() || bar->maximum() != 100 || bar->value() < 25
            || !TransfersTest::statusLabel(m_window)->text().contains(m_fileName))
            return;
        m_clicked = true;
        m_value = bar->value();
        QToolButton *cancel = TransfersTest::cancelButton(m_window);
        if (cancel->isVisible() && cancel->isEnabled())
            QTest::mouseClick(cancel, Qt::LeftButton);
    }

    MainWindow &m_window;
    QString m_fileName;
    QTimer m_timer;
    bool m_clicked = false;
    int m_value = -1;
};

} // namespace

class CancelTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void cancelStopsAnUploadUncommitted();
    void cancelStopsADownloadWithoutPartialFiles();

private:
    std::unique_ptr<CartridgeFixture> m_cart;
};

void CancelTest::cleanup()
{
    if (m_cart)
        m_cart->stop();
    m_cart.reset();
}

void CancelTest::cancelStopsAnUploadUncommitted()
{
    m_cart = std::make_unique<CartridgeFixture>();
    // Every sector write takes 20 ms, so the big file takes about a second.
    QVERIFY2(m_cart->start({QStringLiteral("--delay-ms"), QStringLiteral("0,20,0")}), qPrintable(m_cart->failure()));
    MainWindow &window = m_cart->window();
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/a.txt"), patternBytes(3000, 1)));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/big.bin"), patternBytes(BigSize, 2)));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/c.txt"), patternBytes(3000, 3)));
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{});
    const quint64 freeBefore = m_cart->device().freeSpace();
    QVERIFY(freeBefore > 0);

    DialogScript script;
    script.then(DialogScript::chooseFiles(m_cart->local(QStringLiteral("src")),
                                          {QStringLiteral("a.txt"), QStringLiteral("big.bin"), QStringLiteral("c.txt")}));
    script.then(DialogScript::clickStandard(QMessageBox::Ok));
    CancelClicker clicker(window, QStringLiteral("big.bin"));
    TransfersTest::uploadFiles(window);

    QVERIFY(clicker.clicked());
    QVERIFY(clicker.valueWhenClicked() < 100);
    QCOMPARE(script.seen(), (QStringList{"Select files or folders to upload", "Error | Upload canceled"}));
    // The file before is kept, the one in transfer was never committed, the one after never sent.
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{"a.txt"});
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/a.txt")), patternBytes(3000, 1));
    QCOMPARE(m_cart->device().freeSpace(), freeBefore - 4096);

    // The abandoned file's sectors are free again: the same upload now fits and completes.
    QVERIFY(TransfersTest::cancelButton(window)->isHidden());
    QString error;
    QVERIFY2(m_cart->device().uploadFile(m_cart->local(QStringLiteral("src/big.bin")), QStringLiteral("/big.bin"), false,
                                         -1, &error),
             qPrintable(error));
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/big.bin")), patternBytes(BigSize, 2));
}

void CancelTest::cancelStopsADownloadWithoutPartialFiles()
{
    m_cart = std::make_unique<CartridgeFixture>();
    QVERIFY2(m_cart->start(), qPrintable(m_cart->failure()));
    QVERIFY(m_cart->putRemote(QStringLiteral("/f/a.txt"), patternBytes(3000, 1)));
    QVERIFY(m_cart->putRemote(QStringLiteral("/f/big.bin"), patternBytes(BigSize, 2)));
    QVERIFY(m_cart->putRemote(QStringLiteral("/f/c.txt"), patternBytes(3000, 3)));
    // Now every sector read takes 20 ms.
    QVERIFY2(m_cart->restart({QStringLiteral("--delay-ms"), QStringLiteral("0,0,20")}), qPrintable(m_cart->failure()));
    MainWindow &window = m_cart->window();
    QVERIFY(m_cart->writeLocal(QStringLiteral("dest/f/big.bin"), "the only copy"));
    QVERIFY(m_cart->selectRows({QStringLiteral("f")}));

    DialogScript script;
    script.then(DialogScript::chooseDirectory(m_cart->local(QStringLiteral("dest"))));
    script.then(DialogScript::clickStandard(QMessageBox::Yes));
    script.then(DialogScript::clickStandard(QMessageBox::Ok));
    CancelClicker clicker(window, QStringLiteral("big.bin"));
    TransfersTest::downloadSelection(window);

    QVERIFY(clicker.clicked());
    QVERIFY(clicker.valueWhenClicked() < 100);
    const QString bigPath = m_cart->local(QStringLiteral("dest/f/big.bin"));
    QCOMPARE(script.seen(), (QStringList{"Select destination",
                                         QStringLiteral("Overwrite File? | File %1 already exists. Overwrite it?").arg(bigPath),
                                         "Error | Download canceled"}));
    // The file before arrived, the old copy was not touched, nothing half-written is left.
    QCOMPARE(localTree(m_cart->local(QStringLiteral("dest"))), (QStringList{"f/", "f/a.txt", "f/big.bin"}));
    QCOMPARE(m_cart->readLocal(QStringLiteral("dest/f/a.txt")), patternBytes(3000, 1));
    QCOMPARE(m_cart->readLocal(QStringLiteral("dest/f/big.bin")), QByteArray("the only copy"));
}

TRANSFER_TEST_MAIN(CancelTest)
#include "transfer_cancel_test.moc"
