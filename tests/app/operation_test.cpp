// One operation in flight: what the window does with keys, typed paths and drops while a batch
// runs, listings that arrive late, notices raised inside an operation, drops taken at once, and
// a status bar that never widens the window. Against flashkeep-proxy, made as slow as a real
// cartridge's flash where that is what makes the window observable.

#include "transfer_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString Refused = QStringLiteral("Another operation is running: wait for it to end, or press Cancel.");
constexpr int FileSize = 12 * 4096;

} // namespace

class OperationTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nothingMovesTheBatchElsewhere_data();
    void nothingMovesTheBatchElsewhere();
    void aListingShownIsTheCurrentFolders();
    void anUnfinishedChangeIsAskedAboutAfterTheOperation();
    void aDropIsTakenAtOnce();
    void theWindowKeepsItsWidthDuringAnUpload();

private:
    MainWindow &window() { return m_cart->window(); }
    // Three files in the local folder "src", each a few slow sectors long.
    QList<QUrl> writeThreeFiles();

    std::unique_ptr<CartridgeFixture> m_cart;
};

void OperationTest::init()
{
    QSettings().clear();
    m_cart = std::make_unique<CartridgeFixture>();
}

void OperationTest::cleanup()
{
    m_cart->stop();
    m_cart.reset();
}

QList<QUrl> OperationTest::writeThreeFiles()
{
    QList<QUrl> urls;
    for (const char *name : {"a.bin", "b.bin", "c.bin"}) {
        const QString relative = QStringLiteral("src/") + QLatin1String(name);
        if (!m_cart->writeLocal(relative, patternBytes(FileSize, int(name[0]))))
            return {};
        urls.append(QUrl::fromLocalFile(m_cart->local(relative)));
    }
    return urls;
}

void OperationTest::nothingMovesTheBatchElsewhere_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::newRow("Alt+Up in the list") << "alt-up";
    QTest::newRow("Alt+Up in the path field") << "alt-up-field";
    QTest::newRow("Backspace") << "backspace";
    QTest::newRow("a typed path") << "typed";
    QTest::newRow("a drop") << "drop";
    QTest::newRow("Enter on a folder") << "enter";
}

// Whatever the user does meanwhile, the batch's files land in the folder it was measured for,
// and the window says why the gesture did nothing.
void OperationTest::nothingMovesTheBatchElsewhere()
{
    QFETCH(QString, gesture);
    // Each sector write takes 10 ms: the batch lasts long enough to be interrupted by hand.
    QVERIFY2(m_cart->start({QStringLiteral("--delay-ms"), QStringLiteral("0,10,0")}), qPrintable(m_cart->failure()));
    QVERIFY(m_cart->makeRemoteDirectory(QStringLiteral("/dest/inner")));
    goTo(window(), QStringLiteral("/dest"));
    QCOMPARE(m_cart->shownNames(), QStringList{"inner/"});
    const QList<QUrl> urls = writeThreeFiles();
    QVERIFY(!urls.isEmpty());
    QVERIFY(m_cart->writeLocal(QStringLiteral("other/late.bin"), "late"));

    ModalAnswerer script;
    QVERIFY(dropOnto(listView(window()), urls, false));
    QCoreApplication::sendPostedEvents();
    QVERIFY(window().operationRunning());
    QTRY_VERIFY(statusText(window()).startsWith(QLatin1String("Uploading a.bin")));

    QAbstractItemView *view = listView(window());
    if (gesture == QLatin1String("alt-up")) {
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Up, Qt::AltModifier);
    } else if (gesture == QLatin1String("alt-up-field")) {
        pathField(window())->setFocus();
        QTest::keyClick(pathField(window()), Qt::Key_Up, Qt::AltModifier);
    } else if (gesture == QLatin1String("backspace")) {
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Backspace);
    } else if (gesture == QLatin1String("typed")) {
        // The field takes no typing meanwhile; a path put there and entered changes nothing.
        QVERIFY(pathField(window())->isReadOnly());
        pathField(window())->setText(QStringLiteral("/"));
        QTest::keyClick(pathField(window()), Qt::Key_Return);
        QCOMPARE(pathField(window())->text(), QStringLiteral("/dest"));
    } else if (gesture == QLatin1String("drop")) {
        QVERIFY(dropOnto(view, {QUrl::fromLocalFile(m_cart->local(QStringLiteral("other/late.bin")))}, false));
        QCoreApplication::sendPostedEvents();
    } else if (gesture == QLatin1String("enter")) {
        view->setFocus();
        view->selectionModel()->clearSelection();
        view->selectionModel()->select(shownIndex(window(), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(view, Qt::Key_Return);
    }
    QVERIFY(window().operationRunning());
    QCOMPARE(noticeText(window()), Refused);

    QVERIFY(waitUntilIdle(window()));
    QVERIFY(script.seenSummaries().isEmpty());
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/dest")), (QStringList{"a.bin", "b.bin", "c.bin", "inner/"}));
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{"dest/"});
    QCOMPARE(pathField(window())->text(), QStringLiteral("/dest"));
    QCOMPARE(m_cart->shownNames(), (QStringList{"a.bin", "b.bin", "c.bin", "inner/"}));
}

// Enter on a folder, then Backspace before its listing has arrived: what is shown is the folder
// the path field names.
void OperationTest::aListingShownIsTheCurrentFolders()
{
    QVERIFY2(m_cart->start(), qPrintable(m_cart->failure()));
    QVERIFY(m_cart->putRemote(QStringLiteral("/games/inside.bin"), "x"));
    QVERIFY(m_cart->putRemote(QStringLiteral("/top.bin"), "y"));
    trigger(window(), "actionRefresh");
    QVERIFY(m_cart->selectRows({QStringLiteral("games")}));
    QAbstractItemView *view = listView(window());
    view->setFocus();
    {
        // The listing waits for its turn on the device until both keys are in.
        DeviceGate gate(m_cart->device());
        QTest::keyClick(view, Qt::Key_Return);
        QTest::keyClick(view, Qt::Key_Backspace);
        QCOMPARE(noticeText(window()), Refused);
    }
    QVERIFY(waitUntilIdle(window()));
    QCOMPARE(pathField(window())->text(), QStringLiteral("/games"));
    QCOMPARE(m_cart->shownNames(), QStringList{"inside.bin"});

    // And the other way round: Backspace first, Enter refused.
    {
        DeviceGate gate(m_cart->device());
        QTest::keyClick(view, Qt::Key_Backspace);
        QTest::keyClick(view, Qt::Key_Return);
    }
    QVERIFY(waitUntilIdle(window()));
    QCOMPARE(pathField(window())->text(), QStringLiteral("/"));
    QCOMPARE(m_cart->shownNames(), (QStringList{"games/", "top.bin"}));
}

// A record of an unfinished change that does not fit this cartridge is found in the middle of a
// listing; the question about it comes once the listing is done, never inside it.
void OperationTest::anUnfinishedChangeIsAskedAboutAfterTheOperation()
{
    QVERIFY2(m_cart->start(), qPrintable(m_cart->failure()));
    QVERIFY(m_cart->putRemote(QStringLiteral("/a.bin"), "a"));
    // Damaged: the device cannot use it, and says so once per connection.
    const QString journal = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                                .filePath(QStringLiteral("journal"));
    QVERIFY(QDir().mkpath(journal));
    QFile record(QDir(journal).filePath(QStringLiteral("cartridge-00400000-00100000-1-1.journal")));
    QVERIFY(record.open(QIODevice::WriteOnly));
    QVERIFY(record.write("not a record") > 0);
    record.close();

    ModalAnswerer script;
    bool runningWhenAsked = true;
    QStringList shownWhenAsked;
    script.then([&](QWidget *dialog) {
        runningWhenAsked = window().operationRunning();
        shownWhenAsked = m_cart->shownNames();
        return ModalAnswerer::pressButton(dialog, QStringLiteral("No"));
    });
    trigger(window(), "actionRefresh");
    QTRY_COMPARE(script.pending(), 0);
    QCOMPARE(script.unexpected(), 0);
    QCOMPARE(script.last().title, QStringLiteral("Unfinished Change"));
    QVERIFY(!runningWhenAsked);
    QCOMPARE(shownWhenAsked, QStringList{"a.bin"});
    // Left alone, as answered.
    QVERIFY(record.exists());
}

// The drop returns to its sender at once; the upload starts after it.
void OperationTest::aDropIsTakenAtOnce()
{
    QVERIFY2(m_cart->start(), qPrintable(m_cart->failure()));
    const QList<QUrl> urls = writeThreeFiles();
    QVERIFY(!urls.isEmpty());
    ModalAnswerer script;
    QVERIFY(dropOnto(listView(window()), urls, false));
    QVERIFY(!window().operationRunning());
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{});
    QVERIFY(waitUntilIdle(window()));
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), (QStringList{"a.bin", "b.bin", "c.bin"}));
    QVERIFY(script.seenSummaries().isEmpty());
}

// Long names in the status text are cut, never a reason for the window to grow.
void OperationTest::theWindowKeepsItsWidthDuringAnUpload()
{
    // ROM images go up as they are, without a question.
    QSettings().setValue(QStringLiteral("askFixRom"), false);
    QVERIFY2(m_cart->start({QStringLiteral("--delay-ms"), QStringLiteral("0,5,0")}), qPrintable(m_cart->failure()));
    const QString name = QStringLiteral("The Legend of a Very Long Cartridge Name (Rev A1).z64");
    QCOMPARE(name.toUtf8().size(), 53);
    QVERIFY(m_cart->writeLocal(name, patternBytes(FileSize, 7)));
    window().resize(860, 560);
    window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
    const int width = window().width();

    QList<int> widths;
    QStringList texts;
    connect(&m_cart->device(), &RomfsDevice::operationProgress, this, [&] {
        widths << window().width();
        texts << statusText(window());
    });
    ModalAnswerer script;
    QVERIFY(dropOnto(listView(window()), {QUrl::fromLocalFile(m_cart->local(name))}));
    QVERIFY(!texts.isEmpty());
    QVERIFY2(texts.first().contains(name), qPrintable(texts.first()));
    QCOMPARE(widths, QList<int>(widths.size(), width));
    QCOMPARE(window().width(), width);
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{name});
}

TRANSFER_TEST_MAIN(OperationTest)
#include "operation_test.moc"
