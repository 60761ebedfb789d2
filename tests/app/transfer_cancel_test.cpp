// Cancel in the middle of a slow multi-sector transfer: the status bar's button, and closing the window.

#include "transfer_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTest>

#include <functional>
#include <utility>

namespace {

constexpr int BigSize = 48 * 4096;
constexpr int DownloadSize = 640 * 4096;

// Runs its action once, as soon as the bar shows a quarter of the file named in the status text.
class AtAQuarter : public QObject
{
public:
    AtAQuarter(MainWindow &window, const QString &fileName, std::function<void()> action)
        : m_window(window)
        , m_fileName(fileName)
        , m_action(std::move(action))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &AtAQuarter::poll);
        m_timer.start();
    }
    bool done() const { return m_done; }
    int valueThen() const { return m_value; }

private:
    void poll()
    {
        QProgressBar *bar = progressBar(m_window);
        if (m_done || !bar->isVisible() || bar->maximum() != 100 || bar->value() < 25
            || !statusLabel(m_window)->text().contains(m_fileName))
            return;
        m_done = true;
        m_value = bar->value();
        m_action();
    }

    MainWindow &m_window;
    QString m_fileName;
    std::function<void()> m_action;
    QTimer m_timer;
    bool m_done = false;
    int m_value = -1;
};

// Clicks Cancel, which must be there and usable though the commands are off.
// True when it was, and when one click was enough to disable it.
bool clickCancel(MainWindow &window)
{
    QToolButton *cancel = cancelButton(window);
    if (!cancel->isVisible() || !cancel->isEnabled() || windowAction(window, "actionUpload")->isEnabled())
        return false;
    QTest::mouseClick(cancel, Qt::LeftButton);
    return !cancel->isEnabled();
}

} // namespace

class CancelTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void cancelStopsAnUploadUncommitted();
    void cancelStopsADownloadWithoutPartialFiles();
    void closingDuringATransferCancelsInsteadOfClosing();
    void aFolderComesWithItsFirstFile_data();
    void aFolderComesWithItsFirstFile();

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

    ModalAnswerer script;
    script.thenChooseFiles(m_cart->local(QStringLiteral("src")),
                           {QStringLiteral("a.txt"), QStringLiteral("big.bin"), QStringLiteral("c.txt")});
    bool clicked = false;
    AtAQuarter clicker(window, QStringLiteral("big.bin"), [&] { clicked = clickCancel(window); });
    trigger(window, "actionUpload");

    QVERIFY(clicker.done());
    QVERIFY(clicked);
    QVERIFY(clicker.valueThen() < 100);
    // A stop the user asked for is no error: the status bar says it.
    QCOMPARE(script.seenSummaries(), (QStringList{"Select files to upload"}));
    QCOMPARE(noticeText(window), QStringLiteral("Upload canceled"));
    // The file before is kept, the one in transfer was never committed, the one after never sent.
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{"a.txt"});
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/a.txt")), patternBytes(3000, 1));
    QCOMPARE(m_cart->device().freeSpace(), freeBefore - 4096);

    // The abandoned file's sectors are free again: the same upload now fits and completes.
    QVERIFY(cancelButton(window)->isHidden());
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
    // Big enough for several of the long reads a download makes (a mebibyte each).
    QVERIFY(m_cart->putRemote(QStringLiteral("/f/big.bin"), patternBytes(DownloadSize, 2)));
    QVERIFY(m_cart->putRemote(QStringLiteral("/f/c.txt"), patternBytes(3000, 3)));
    // Now every sector read takes a millisecond.
    QVERIFY2(m_cart->restart({QStringLiteral("--delay-ms"), QStringLiteral("0,0,1")}), qPrintable(m_cart->failure()));
    MainWindow &window = m_cart->window();
    QVERIFY(m_cart->writeLocal(QStringLiteral("dest/f/big.bin"), "the only copy"));
    QVERIFY(m_cart->selectRows({QStringLiteral("f")}));

    ModalAnswerer script;
    script.thenChooseDirectory(m_cart->local(QStringLiteral("dest")));
    script.thenPress(QMessageBox::Yes);
    bool clicked = false;
    AtAQuarter clicker(window, QStringLiteral("big.bin"), [&] { clicked = clickCancel(window); });
    trigger(window, "actionDownload");

    QVERIFY(clicker.done());
    QVERIFY(clicked);
    QVERIFY(clicker.valueThen() < 100);
    const QString bigPath = m_cart->local(QStringLiteral("dest/f/big.bin"));
    QCOMPARE(script.seenSummaries(), (QStringList{"Select destination",
                                         QStringLiteral("Overwrite File? | File %1 already exists. Overwrite it?").arg(bigPath)}));
    QCOMPARE(noticeText(window), QStringLiteral("Download canceled"));
    // The file before arrived, the old copy was not touched, nothing half-written is left.
    QCOMPARE(localTree(m_cart->local(QStringLiteral("dest"))), (QStringList{"f/", "f/a.txt", "f/big.bin"}));
    QCOMPARE(m_cart->readLocal(QStringLiteral("dest/f/a.txt")), patternBytes(3000, 1));
    QCOMPARE(m_cart->readLocal(QStringLiteral("dest/f/big.bin")), QByteArray("the only copy"));
}

void CancelTest::closingDuringATransferCancelsInsteadOfClosing()
{
    m_cart = std::make_unique<CartridgeFixture>();
    QVERIFY2(m_cart->start({QStringLiteral("--delay-ms"), QStringLiteral("0,20,0")}), qPrintable(m_cart->failure()));
    MainWindow &window = m_cart->window();
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/big.bin"), patternBytes(BigSize, 2)));

    ModalAnswerer answers;
    answers.thenChooseFiles(m_cart->local(QStringLiteral("src")), {QStringLiteral("big.bin")});
    bool closedThen = true;
    bool visibleThen = false;
    AtAQuarter closer(window, QStringLiteral("big.bin"), [&] {
        closedThen = window.close();
        visibleThen = window.isVisible();
    });
    trigger(window, "actionUpload");

    QVERIFY(closer.done());
    QVERIFY(!closedThen);
    QVERIFY(visibleThen);
    QCOMPARE(answers.seenSummaries(), (QStringList{"Select files to upload"}));
    QCOMPARE(noticeText(window), QStringLiteral("Upload canceled"));
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{});
    // Once the batch is over, the window closes.
    QVERIFY(window.close());
}

void CancelTest::aFolderComesWithItsFirstFile_data()
{
    QTest::addColumn<QString>("stop");
    QTest::newRow("Cancel at the ROM question") << "question";
    QTest::newRow("Cancel during the first file") << "cancel";
    QTest::newRow("The link dies during the first file") << "link";
}

// An Upload Folder stopped before any of its files arrived leaves no folder, and spends none of
// the volume's folders: whether the user stopped it or the proxy went away under it.
void CancelTest::aFolderComesWithItsFirstFile()
{
    QFETCH(QString, stop);
    m_cart = std::make_unique<CartridgeFixture>();
    QVERIFY2(m_cart->start({QStringLiteral("--delay-ms"), QStringLiteral("0,20,0")}), qPrintable(m_cart->failure()));
    MainWindow &window = m_cart->window();
    if (stop == QLatin1String("question"))
        QVERIFY(m_cart->writeLocal(QStringLiteral("etabatch/sub/game.v64"), QByteArray::fromHex("37804012AABBCCDD")));
    else
        QVERIFY(m_cart->writeLocal(QStringLiteral("etabatch/sub/big.bin"), patternBytes(BigSize, 2)));
    QVERIFY(QDir().mkpath(m_cart->local(QStringLiteral("etabatch/empty"))));
    VolumeUsage before;
    QString error;
    QVERIFY2(m_cart->device().volumeUsage(&before, &error), qPrintable(error));

    ModalAnswerer script;
    script.thenChooseDirectory(m_cart->local(QStringLiteral("etabatch")));
    bool clicked = false;
    std::unique_ptr<AtAQuarter> clicker;
    const bool linkDies = stop == QLatin1String("link");
    if (stop == QLatin1String("question")) {
        script.thenPress(QMessageBox::Cancel);
    } else if (linkDies) {
        // The proxy is gone while the file's sectors are being written; the window tells it.
        clicker = std::make_unique<AtAQuarter>(window, QStringLiteral("big.bin"), [&] {
            m_cart->stopProxy();
            clicked = true;
        });
        script.thenPress(QMessageBox::Ok);
    } else {
        clicker = std::make_unique<AtAQuarter>(window, QStringLiteral("big.bin"), [&] { clicked = clickCancel(window); });
    }
    trigger(window, "actionUploadFolder");

    QTRY_COMPARE(script.pending(), 0);
    QCOMPARE(script.unexpected(), 0);
    if (clicker) {
        QVERIFY(clicker->done());
        QVERIFY(clicked);
        QVERIFY(clicker->valueThen() < 100);
    } else {
        QCOMPARE(script.seen().size(), 2);
        QCOMPARE(script.last().title, QStringLiteral("Fix ROM byte order?"));
    }
    if (linkDies) {
        QCOMPARE(script.seen().size(), 2);
        QCOMPARE(script.last().title, QStringLiteral("Error"));
        QCOMPARE(script.last().text,
                 QStringLiteral("/etabatch/sub/big.bin was not uploaded. The cartridge stopped answering."));
        QVERIFY(!window.device().isConnected());
        QCOMPARE(statusText(window), QStringLiteral("Disconnected"));
        // The same image on the same port; Refresh takes the window back to it.
        QVERIFY2(m_cart->startProxyAgain(), qPrintable(m_cart->failure()));
        trigger(window, "actionRefresh");
        QVERIFY(window.device().isConnected());
        QCOMPARE(m_cart->shownNames(), QStringList{});
    } else {
        QCOMPARE(noticeText(window), QStringLiteral("Upload canceled"));
    }
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{});
    VolumeUsage after;
    QVERIFY2(m_cart->device().volumeUsage(&after, &error), qPrintable(error));
    QCOMPARE(after.foldersFree, before.foldersFree);
    QCOMPARE(after.entriesFree, before.entriesFree);
    QCOMPARE(after.freeBytes, before.freeBytes);
    QList<VolumeFinding> findings;
    QVERIFY2(m_cart->device().checkVolume(&findings, &error), qPrintable(error));
    // Clean: not even space to win back.
    QStringList found;
    for (const VolumeFinding &finding : std::as_const(findings))
        found << finding.text;
    QCOMPARE(found, QStringList{});
}

TRANSFER_TEST_MAIN(CancelTest)
#include "transfer_cancel_test.moc"
