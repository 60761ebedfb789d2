// A picture of the status bar in the middle of a batch, taken from a real X server (Xvfb), kept
// as a build artefact: the file count, Total, ETA, the progress bar and Cancel.

#include "transfer_support.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

namespace {

constexpr int FileSize = 20 * 4096;

// Distinct colours in IMAGE: a blank grab has one or two.
int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

} // namespace

class ScreenshotTest : public QObject
{
    Q_OBJECT

private slots:
    void statusBarDuringATransfer();
    void windowWithASortedListing();
};

void ScreenshotTest::statusBarDuringATransfer()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server; ctest runs this under xvfb-run");

    // ROM images go up as they are, without a question.
    QSettings().setValue(QStringLiteral("askFixRom"), false);
    CartridgeFixture cart;
    QVERIFY2(cart.start({QStringLiteral("--delay-ms"), QStringLiteral("0,60,0")}), qPrintable(cart.failure()));
    MainWindow &window = cart.window();
    window.resize(1000, 560);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<QUrl> urls;
    for (const char *name : {"first.z64", "second.z64", "third.z64"}) {
        QVERIFY(cart.writeLocal(QLatin1String(name), patternBytes(FileSize, int(qstrlen(name)))));
        urls.append(QUrl::fromLocalFile(cart.local(QLatin1String(name))));
    }

    // Photographed once the second file is well on its way, with time spent and time to go.
    QString textAtShot;
    bool barShown = false;
    bool cancelShown = false;
    QImage windowShot;
    QSize sizeAtShot;
    QImage barShot;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        const QString text = statusLabel(window)->text();
        QProgressBar *bar = progressBar(window);
        if (!windowShot.isNull() || !text.contains(QLatin1String(" | file 2 of 3")) || text.contains(QLatin1String("--:--"))
            || text.contains(QLatin1String("Total 00:00")) || text.contains(QLatin1String("ETA 00:00"))
            || bar->maximum() != 100 || bar->value() < 30)
            return;
        textAtShot = text;
        barShown = bar->isVisible();
        cancelShown = cancelButton(window)->isVisible();
        // The widgets render themselves: the picture is of this moment, whatever the X server has.
        windowShot = window.grab().toImage();
        sizeAtShot = window.size() * window.devicePixelRatio();
        barShot = window.statusBar()->grab().toImage();
    });
    poll.start();

    ModalAnswerer script;
    QVERIFY(dropOnto(listView(window), urls));
    poll.stop();

    QVERIFY(script.seenSummaries().isEmpty());
    QVERIFY2(!windowShot.isNull(), "no moment with the second file of 3, time spent and an estimate was seen");
    QVERIFY2(textAtShot.startsWith(QLatin1String("Uploading second.z64 | file 2 of 3 | Total ")), qPrintable(textAtShot));
    QVERIFY2(textAtShot.contains(QLatin1String(" | ETA ")), qPrintable(textAtShot));
    QVERIFY(barShown);
    QVERIFY(cancelShown);

    const QString artefacts = QStringLiteral(FLASHKEEP_ARTEFACT_DIR);
    QVERIFY(QDir().mkpath(artefacts));
    const QString windowPath = artefacts + QStringLiteral("/transfer-window.png");
    const QString barPath = artefacts + QStringLiteral("/transfer-statusbar.png");
    QVERIFY(windowShot.save(windowPath));
    QVERIFY(barShot.save(barPath));
    QCOMPARE(windowShot.size(), sizeAtShot);
    QVERIFY(colourCount(barShot) > 8);
    QVERIFY(colourCount(windowShot) > 8);
    qInfo("status bar pictures: %s, %s", qPrintable(barPath), qPrintable(windowPath));

    QCOMPARE(cart.remoteNames(QStringLiteral("/")), (QStringList{"first.z64", "second.z64", "third.z64"}));
}

// The window as a user first sees a volume: sorted by name, folders first, a name too long for
// its column, and the capacity beside the free bytes.
void ScreenshotTest::windowWithASortedListing()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server; ctest runs this under xvfb-run");

    CartridgeFixture cart;
    QVERIFY2(cart.start(), qPrintable(cart.failure()));
    MainWindow &window = cart.window();
    window.resize(640, 420);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString longName = QStringLiteral("Legend of Zelda, The - Ocarina of Time (USA).z64");
    for (const QString &name : {QStringLiteral("disc10.z64"), longName, QStringLiteral("Disc2.z64")})
        QVERIFY2(cart.putRemote(QLatin1Char('/') + name, patternBytes(3 * 4096, 1)), qPrintable(cart.failure()));
    QVERIFY(cart.makeRemoteDirectory(QStringLiteral("/saves")));
    trigger(window, "actionRefresh");

    const QStringList order = shownOrder(window);
    QCOMPARE(order.mid(0, 1), QStringList{QStringLiteral("saves")});
    QVERIFY2(order.indexOf(QStringLiteral("Disc2.z64")) < order.indexOf(QStringLiteral("disc10.z64")),
             qPrintable(order.join(QLatin1Char(' '))));
    auto *capacity = window.findChild<QLabel *>(QStringLiteral("capacityLabel"));
    QVERIFY(capacity && capacity->isVisible());
    QVERIFY2(capacity->text().contains(QStringLiteral(" MiB used · ")), qPrintable(capacity->text()));

    QVERIFY(progressBar(window)->isHidden());
    // Rendered by the widgets themselves, so it shows the reload without waiting for the X server.
    const QImage shot = window.grab().toImage();
    const QString artefacts = QStringLiteral(FLASHKEEP_ARTEFACT_DIR);
    QVERIFY(QDir().mkpath(artefacts));
    const QString path = artefacts + QStringLiteral("/window-listing.png");
    QVERIFY(shot.save(path));
    QVERIFY(colourCount(shot) > 8);
    qInfo("window picture: %s", qPrintable(path));
}

TRANSFER_TEST_MAIN(ScreenshotTest)
#include "transfer_screenshot_test.moc"
