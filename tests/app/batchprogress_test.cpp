// The status bar through a whole batch: its text stays on show from the first file to the last,
// between files and while a question about one of them is open, counting the files up.

#include "transfer_support.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTimer>

class BatchProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theTextStaysForTheWholeBatch_data();
    void theTextStaysForTheWholeBatch();

private:
    MainWindow &window() { return m_cart->window(); }

    std::unique_ptr<CartridgeFixture> m_cart;
};

void BatchProgressTest::init()
{
    QSettings().clear();
    m_cart = std::make_unique<CartridgeFixture>();
    QVERIFY2(m_cart->start(), qPrintable(m_cart->failure()));
}

void BatchProgressTest::cleanup()
{
    m_cart->stop();
    m_cart.reset();
}

void BatchProgressTest::theTextStaysForTheWholeBatch_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("asked");   // the file the question is about
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("askedAt");  // where the batch stands then; empty when the order is the view's

    QTest::newRow("upload, asked about a ROM image") << true << "Uploading" << "2.z64" << "Leave As-Is" << "2 of 3";
    QTest::newRow("download, asked to replace a local file")
        << false << "Downloading" << "2.bin" << "Yes" << QString();
}

void BatchProgressTest::theTextStaysForTheWholeBatch()
{
    QFETCH(bool, upload);
    QFETCH(QString, verb);
    QFETCH(QString, asked);
    QFETCH(QString, answer);
    QFETCH(QString, askedAt);

    // Files of a few sectors each, so that each reports progress more than once.
    const QStringList names = upload ? QStringList{"1.txt", "2.z64", "3.txt"} : QStringList{"1.bin", "2.bin", "3.bin"};
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray bytes = patternBytes(48 * 1024, i);
        if (upload)
            QVERIFY(m_cart->writeLocal(names[i], bytes));
        else
            QVERIFY2(m_cart->putRemote(QLatin1Char('/') + names[i], bytes), qPrintable(m_cart->failure()));
    }
    const QString destination = m_cart->local(QStringLiteral("down"));
    if (!upload) {
        QVERIFY(m_cart->writeLocal(QStringLiteral("down/") + asked, "old"));
        trigger(window(), "actionRefresh");
        QVERIFY(m_cart->selectRows(names));
    }

    // What the status bar reads after every progress report, and at every turn of the event
    // loop while the batch runs (the question's own loop included).
    QStringList seen;
    const auto look = [&] {
        if (window().operationRunning() && (seen.isEmpty() || seen.last() != statusText(window())))
            seen.append(statusText(window()));
    };
    QTimer sampler;
    sampler.setInterval(1);
    connect(&sampler, &QTimer::timeout, this, look);
    connect(&m_cart->device(), &RomfsDevice::operationProgress, this, look);
    QString whileAsked;
    ModalAnswerer script;
    if (!upload)
        script.thenChooseDirectory(destination);
    script.then([&](QWidget *dialog) {
        whileAsked = statusText(window());
        return ModalAnswerer::pressButton(dialog, answer);
    });

    sampler.start();
    if (upload) {
        QList<QUrl> urls;
        for (const QString &name : names)
            urls << QUrl::fromLocalFile(m_cart->local(name));
        QVERIFY(dropOnto(listView(window()), urls));
    } else {
        trigger(window(), "actionDownload");
    }
    QVERIFY(waitUntilIdle(window()));
    sampler.stop();
    QCOMPARE(script.pending(), 0);
    QCOMPARE(script.unexpected(), 0);

    // The batch's text from start to end: what runs, then which file (uploading or verifying it)
    // and where the batch stands; never the connection's line in between.
    QVERIFY(!seen.isEmpty());
    for (const QString &text : std::as_const(seen))
        QVERIFY2(text == verb || text.contains(QLatin1String(" | file ")), qPrintable(seen.join(QLatin1Char('\n'))));
    // Counted up, each file once; before the first report the bar says only what runs.
    QStringList counts = countdownsOf(seen);
    if (counts.first() == QLatin1String("none"))
        counts.removeFirst();
    QCOMPARE(counts, (QStringList{"1 of 3", "2 of 3", "3 of 3"}));
    // While the question is open, the text names the file it is about, and where it stands.
    QVERIFY2(whileAsked.startsWith(verb + QLatin1Char(' ')) && whileAsked.contains(asked), qPrintable(whileAsked));
    const QString countAsked = countdownsOf({whileAsked}).value(0);
    QVERIFY2(counts.contains(countAsked), qPrintable(whileAsked));
    if (!askedAt.isEmpty())
        QCOMPARE(countAsked, askedAt);
}

TRANSFER_TEST_MAIN(BatchProgressTest)
#include "batchprogress_test.moc"
