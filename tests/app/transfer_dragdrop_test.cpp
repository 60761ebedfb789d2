// Drag and drop through the views: drops of desktop files upload, drags out of a view download.

#include "transfer_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <QWindow>

namespace {

// Summary of the destination folder dialog, as recorded by the script: the title alone.
const QString DestinationTitle = QStringLiteral("Select destination");

// A file manager's window: the drop target program, beside the window, and what it has said.
class OtherProgram
{
public:
    // Kills the helper and waits for it to end, so no drop target stays open after the test.
    ~OtherProgram()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // Starts the helper at the given screen rectangle and returns whether it said "ready" in time;
    // a helper that does not start or stays silent gives false.
    bool start(const QRect &where, const QString &mode, const QString &folderUri)
    {
        // Kept so that centre() can give the point where the drag should be released.
        m_where = where;
        // Collects each complete output line, trimmed; a partial line stays in the process buffer
        // until the next signal.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
        });
        // The helper's error output goes straight to the test's own, and only standard output is
        // read as lines.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The helper's path comes from the FLASHKEEP_DROPTARGET macro; its arguments are x, y,
        // width, height, mode and folder URI.
        m_process.start(QStringLiteral(FLASHKEEP_DROPTARGET),
                        {QString::number(where.x()), QString::number(where.y()), QString::number(where.width()),
                         QString::number(where.height()), mode, folderUri});
        return waitFor(QStringLiteral("ready"));
    }

    // Checks every line received so far, so a line counts even if it came before the caller
    // started waiting.
    bool hasSaid(const QString &prefix) const
    {
        for (const QString &line : m_lines) {
            if (line.startsWith(prefix))
                return true;
        }
        return false;
    }
    // Waits until a line starting with PREFIX has come.
    bool waitFor(const QString &prefix)
    {
        // qWaitFor runs the event loop while polling, which lets the readyRead handler add lines;
        // it gives up after its default timeout of five seconds.
        return QTest::qWaitFor([&] { return hasSaid(prefix); });
    }

    // Centre of the rectangle passed to start, in screen coordinates.
    QPoint centre() const { return m_where.center(); }
    QStringList lines() const { return m_lines; }

private:
    QProcess m_process;
    // Every line the helper has written, in order, kept for the checks and for failure messages.
    QStringList m_lines;
    QRect m_where;
};

} // namespace

class DragDropTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void drops_data();
    void drops();
    void droppedRomsAreAskedAboutOnce();
    void dropWhileDisconnected();
    void dragOutDownloadsEachRowOnce();
    void dragOutOfTheIconView();
    void dragOutThenCancelTheFolderDialog();
    void aDragNothingTookDoesNothing_data();
    void aDragNothingTookDoesNothing();
    void dragOntoAnotherProgram_data();
    void dragOntoAnotherProgram();

private:
    MainWindow &window() { return m_cart->window(); }
    // The description and the status text of every progress report.
    void recordProgress(QStringList *descriptions, QStringList *texts);

    // Made in init and released in cleanup, so each test starts with a fresh cartridge and an
    // empty dest/.
    std::unique_ptr<CartridgeFixture> m_cart;
};

void DragDropTest::init()
{
    // Each test and each data row gets its own fixture.
    m_cart = std::make_unique<CartridgeFixture>();
    QVERIFY2(m_cart->start(), qPrintable(m_cart->failure()));
    // Every test starts with an empty dest/, which the local-tree checks compare against.
    QVERIFY(QDir().mkpath(m_cart->local(QStringLiteral("dest"))));
}

void DragDropTest::cleanup()
{
    m_cart->stop();
    m_cart.reset();
}

// Records a description only when it differs from the one before, but a status text on every
// report: for example, three reports "Uploading a.txt" followed by one "Verifying a.txt" give two
// descriptions and four texts.
void DragDropTest::recordProgress(QStringList *descriptions, QStringList *texts)
{
    connect(&m_cart->device(), &RomfsDevice::operationProgress, this,
            [this, descriptions, texts](const QString &description) {
                if (descriptions->isEmpty() || descriptions->last() != description)
                    descriptions->append(description);
                texts->append(statusLabel(window())->text());
            });
}

void DragDropTest::drops_data()
{
    // "local:NAME" is a file or folder of the test's local folder; anything else is a URL.
    QTest::addColumn<QStringList>("dropped");
    // The expected descriptions in order, before the Verifying pass that follows each upload is
    // added.
    QTest::addColumn<QStringList>("uploadOrder");
    QTest::addColumn<QStringList>("countdowns");
    QTest::addColumn<QStringList>("remote"); // the root afterwards, folders with a "/"

    // The files are uploaded in the drop's order c, a, b, while the root listing afterwards reads
    // a, b, c.
    QTest::newRow("three files in the drop's order")
        << QStringList{"local:c.txt", "local:a.txt", "local:b.txt"}
        << QStringList{"Uploading c.txt", "Uploading a.txt", "Uploading b.txt"} << QStringList{"1 of 3", "2 of 3", "3 of 3"}
        << QStringList{"a.txt", "b.txt", "c.txt"};
    // The folder counts as its one file, inside.txt, and is uploaded whole, so the countdown runs
    // to 2.
    QTest::newRow("a folder and a file: both, the folder whole")
        << QStringList{"local:folder", "local:a.txt"} << QStringList{"Uploading inside.txt", "Uploading a.txt"}
        << QStringList{"1 of 2", "2 of 2"} << QStringList{"a.txt", "folder/"};
    // A drop of a single file shows no "n of m" countdown, which is listed here as "none".
    QTest::newRow("only a folder") << QStringList{"local:folder"} << QStringList{"Uploading inside.txt"}
                                   << QStringList{"none"} << QStringList{"folder/"};
    // A web URL is not a local file, so nothing is uploaded, no progress is reported and no dialog
    // appears.
    QTest::newRow("a web link: nothing")
        << QStringList{"https://example.org/game.z64"} << QStringList{} << QStringList{} << QStringList{};
    // The web link is left out and only the local file is uploaded, so the batch holds a single
    // file.
    QTest::newRow("a web link and a file")
        << QStringList{"https://example.org/a.txt", "local:b.txt"} << QStringList{"Uploading b.txt"}
        << QStringList{"none"} << QStringList{"b.txt"};
}

void DragDropTest::drops()
{
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, uploadOrder);
    QFETCH(QStringList, countdowns);
    QFETCH(QStringList, remote);

    // The content is seeded by the length of the path string: 5 for each root file and 17 for
    // folder/inside.txt.
    for (const char *name : {"a.txt", "b.txt", "c.txt", "folder/inside.txt"})
        QVERIFY(m_cart->writeLocal(QLatin1String(name), patternBytes(5000, int(qstrlen(name)))));
    QList<QUrl> urls;
    for (const QString &item : dropped) {
        // Strips the six characters of "local:" and makes a file URL inside the test's local
        // folder.
        urls.append(item.startsWith(QLatin1String("local:")) ? QUrl::fromLocalFile(m_cart->local(item.mid(6)))
                                                              : QUrl(item));
    }

    QStringList descriptions;
    QStringList texts;
    recordProgress(&descriptions, &texts);
    ModalAnswerer script;
    // The drop goes onto the list view, with no folder dialog in between.
    QVERIFY(dropOnto(listView(window()), urls));

    // A drop onto the window asks nothing, because the place of the upload is the listing on show.
    QVERIFY(script.seenSummaries().isEmpty());
    // Uploads are verified by default: each file is read back after it is written.
    QStringList passes;
    // Each upload description is followed by a matching "Verifying" description.
    for (const QString &upload : uploadOrder)
        passes << upload << QString(upload).replace(QLatin1String("Uploading"), QLatin1String("Verifying"));
    QCOMPARE(descriptions, passes);
    QCOMPARE(countdownsOf(texts), countdowns);
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), remote);
    // The listing on show was reloaded with the new files.
    QCOMPARE(m_cart->shownNames(), remote);
    // A folder entry is checked through its one file, inside.txt, and every other entry directly.
    for (const QString &name : remote) {
        const QString file = name.endsWith(QLatin1Char('/')) ? name + QStringLiteral("inside.txt") : name;
        QCOMPARE(m_cart->remoteBytes(QLatin1Char('/') + file), m_cart->readLocal(file));
    }
}

void DragDropTest::droppedRomsAreAskedAboutOnce()
{
    // A short file whose first bytes make it look like a ROM in v64 byte order.
    const QByteArray v64 = QByteArray::fromHex("37804012AABBCCDD");
    QVERIFY(m_cart->writeLocal(QStringLiteral("a.v64"), v64));
    // The same bytes under a .z64 name; only one question is expected, yet both files come out
    // converted, so the answer covers the whole drop.
    QVERIFY(m_cart->writeLocal(QStringLiteral("b.z64"), v64));
    ModalAnswerer script;
    script.thenPressText(QStringLiteral("Fix ROM"));
    QVERIFY(dropOnto(listView(window()),
                     {QUrl::fromLocalFile(m_cart->local(QStringLiteral("a.v64"))),
                      QUrl::fromLocalFile(m_cart->local(QStringLiteral("b.z64")))}));
    QCOMPARE(script.seenSummaries(),
             QStringList{"Fix ROM byte order? | File a.v64 appears to be a ROM. Convert to Z64 before uploading?"});
    // The expected bytes are the dropped ones with each pair of bytes swapped.
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/a.v64")), QByteArray::fromHex("80371240BBAADDCC"));
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/b.z64")), QByteArray::fromHex("80371240BBAADDCC"));
}

void DragDropTest::dropWhileDisconnected()
{
    QVERIFY(m_cart->writeLocal(QStringLiteral("a.txt"), "a"));
    // The device is disconnected before the drop, so the drop is refused with the Info box below.
    m_cart->device().disconnect();
    ModalAnswerer script;
    script.thenPress(QMessageBox::Ok);
    QVERIFY(dropOnto(listView(window()), {QUrl::fromLocalFile(m_cart->local(QStringLiteral("a.txt")))}));
    QCOMPARE(script.seenSummaries(), QStringList{"Info | Please connect to a device first."});
}

void DragDropTest::dragOutDownloadsEachRowOnce()
{
    const QStringList names{QStringLiteral("one.bin"), QStringLiteral("two.bin"), QStringLiteral("three.bin")};
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(m_cart->putRemote(QLatin1Char('/') + names[i], patternBytes(6000 + i, i)));
    // An unselected file on the cartridge, which must not appear in dest/.
    QVERIFY(m_cart->putRemote(QStringLiteral("/left.bin"), "not dragged"));
    trigger(window(), "actionRefresh");
    QVERIFY(m_cart->selectRows(names));
    QAbstractItemView *view = listView(window());
    // Each row is selected in several columns: the drag gets an index for each.
    QCOMPARE(view->selectionModel()->selectedRows().size(), 3);
    QVERIFY(view->selectionModel()->selectedIndexes().size() > 3);

    QStringList descriptions;
    QStringList texts;
    recordProgress(&descriptions, &texts);
    ModalAnswerer script;
    script.thenChooseDirectory(m_cart->local(QStringLiteral("dest")));
    // The drag starts from one row but carries the whole selection.
    dragOutOf(view, view->selectionModel()->selectedRows().first());

    QCOMPARE(script.seenSummaries(), QStringList{DestinationTitle});
    QCOMPARE(script.unexpected(), 0);
    // Three distinct descriptions, one per file, because downloads have no Verifying pass.
    QCOMPARE(descriptions.size(), 3);
    QCOMPARE(countdownsOf(texts), (QStringList{"1 of 3", "2 of 3", "3 of 3"}));
    // Only the three dragged files arrive; left.bin stays on the cartridge.
    QCOMPARE(localTree(m_cart->local(QStringLiteral("dest"))), (QStringList{"one.bin", "three.bin", "two.bin"}));
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(m_cart->readLocal(QStringLiteral("dest/") + names[i]), patternBytes(6000 + i, i));
}

void DragDropTest::dragOutOfTheIconView()
{
    QVERIFY(m_cart->putRemote(QStringLiteral("/a.bin"), "a"));
    QVERIFY(m_cart->putRemote(QStringLiteral("/b.bin"), "b"));
    trigger(window(), "actionRefresh");
    // Switches to the icon view; the drag below starts there.
    trigger(window(), "actionIconView");
    QAbstractItemView *view = iconView(window());
    RomfsModel *model = windowModel(window());
    QModelIndex b;
    // Finds b.bin's row in the model, then turns it with shownIndex into the index that the view
    // displays.
    for (int row = 0; row < model->rowCount(QModelIndex()); ++row) {
        if (model->entryAt(row).name == QLatin1String("b.bin"))
            b = shownIndex(window(), row);
    }
    QVERIFY(b.isValid());
    // Waits until the icon view has placed the item, so the drag has a position to start from.
    QTRY_VERIFY(view->visualRect(b).isValid());

    ModalAnswerer script;
    script.thenChooseDirectory(m_cart->local(QStringLiteral("dest")));
    // b.bin is not selected first: the drag carries the item it starts from.
    dragOutOf(view, b);

    QCOMPARE(script.seenSummaries(), QStringList{DestinationTitle});
    QCOMPARE(localTree(m_cart->local(QStringLiteral("dest"))), QStringList{"b.bin"});
    QCOMPARE(m_cart->readLocal(QStringLiteral("dest/b.bin")), QByteArray("b"));
}

void DragDropTest::dragOutThenCancelTheFolderDialog()
{
    QVERIFY(m_cart->putRemote(QStringLiteral("/a.bin"), "a"));
    trigger(window(), "actionRefresh");
    QVERIFY(m_cart->selectRows({QStringLiteral("a.bin")}));
    QAbstractItemView *view = listView(window());
    ModalAnswerer script;
    // Closes the folder dialog without a choice, which must end the download.
    script.thenCancel();
    dragOutOf(view, view->selectionModel()->selectedRows().first());
    QCOMPARE(script.seenSummaries(), QStringList{DestinationTitle});
    // The local folder still holds only the empty dest/.
    QCOMPARE(localTree(m_cart->local()), QStringList{"dest/"});
}

void DragDropTest::aDragNothingTookDoesNothing_data()
{
    // DragEnd values are stored as int and cast back in the test.
    QTest::addColumn<int>("end");
    QTest::newRow("Escape") << int(DragEnd::Escape);
    QTest::newRow("a drop on empty space outside the window") << int(DragEnd::DroppedOnNothing);
    // The list is inside this window, so a drop there is not taken by any outside place.
    QTest::newRow("a drop on the list's empty space") << int(DragEnd::DroppedOnTheList);
}

// Only a drop that a place outside the window took downloads: no question, no file, no change.
void DragDropTest::aDragNothingTookDoesNothing()
{
    QFETCH(int, end);
    QVERIFY(m_cart->putRemote(QStringLiteral("/a.bin"), "a"));
    trigger(window(), "actionRefresh");
    QVERIFY(m_cart->selectRows({QStringLiteral("a.bin")}));
    QAbstractItemView *view = listView(window());
    ModalAnswerer script;
    // The drag is started from the selected row and ends in the way the row gives.
    dragOutOf(view, view->selectionModel()->selectedRows().first(), DragEnd(end));
    // No operation is left running after the drag ends.
    QVERIFY(!window().operationRunning());
    QCOMPARE(script.seenSummaries(), QStringList{});
    QCOMPARE(localTree(m_cart->local()), QStringList{"dest/"});
    // The cartridge still holds just the one file it started with.
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{"a.bin"});
}

void DragDropTest::dragOntoAnotherProgram_data()
{
    // Tells the helper how to answer the drop: "save" gives a folder, "plain" takes the drop
    // without naming one, and "refuse" turns it down.
    QTest::addColumn<QString>("mode");           // the other program's part, see droptarget.cpp
    QTest::addColumn<QString>("folderUri");      // the folder it names; "dest" is the local dest/
    QTest::addColumn<QStringList>("dragged");    // rows of the root, dragged together
    QTest::addColumn<QStringList>("said");       // the other program's lines, by how they begin
    QTest::addColumn<bool>("asked");             // whether the window asked for a folder
    QTest::addColumn<QStringList>("downloaded"); // dest/ afterwards

    // The helper names the folder, so the files go there and the folder dialog never appears.
    QTest::newRow("a file manager names its folder: saved there, unasked")
        << "save" << "dest" << QStringList{"one.bin"} << QStringList{"enter offers save", "name one.bin", "reply S"}
        << false << QStringList{"one.bin"};
    // With several items the "name " line is matched only by its prefix; the folder arrives with
    // its file inside.
    QTest::newRow("two files and a folder: all into the folder it names")
        << "save" << "dest" << QStringList{"games", "one.bin", "two.bin"}
        << QStringList{"enter offers save", "name ", "reply S"} << false
        << QStringList{"games/", "games/inside.bin", "one.bin", "two.bin"};
    // A folder on another computer is refused with reply E, and the window then asks for a local
    // folder itself.
    QTest::newRow("a folder on another computer: refused, and the window asks")
        << "save" << "sftp://elsewhere/home" << QStringList{"one.bin"}
        << QStringList{"enter offers save", "name one.bin", "reply E"} << true << QStringList{"one.bin"};
    // The named folder does not exist, so the reply is E and the window asks.
    QTest::newRow("a folder that is not there: refused, and the window asks")
        << "save" << "missing" << QStringList{"one.bin"} << QStringList{"enter offers save", "reply E"} << true
        << QStringList{"one.bin"};
    QTest::newRow("a place that takes the drop but names no folder: the window asks")
        << "plain" << "" << QStringList{"one.bin"} << QStringList{"enter offers save", "finished"} << true
        << QStringList{"one.bin"};
    // A refused drop leads to no download and no question, and dest/ stays empty.
    QTest::newRow("a place that does not take it: nothing")
        << "refuse" << "" << QStringList{"one.bin"} << QStringList{"status refused"} << false << QStringList{};
}

// A drag onto another program's window, which speaks to this one through the X server only, as
// a file manager does.
void DragDropTest::dragOntoAnotherProgram()
{
    QFETCH(QString, mode);
    QFETCH(QString, folderUri);
    QFETCH(QStringList, dragged);
    QFETCH(QStringList, said);
    QFETCH(bool, asked);
    QFETCH(QStringList, downloaded);

    QVERIFY(m_cart->putRemote(QStringLiteral("/one.bin"), patternBytes(7000, 1)));
    QVERIFY(m_cart->putRemote(QStringLiteral("/two.bin"), patternBytes(300, 2)));
    QVERIFY(m_cart->makeRemoteDirectory(QStringLiteral("/games")));
    QVERIFY(m_cart->putRemote(QStringLiteral("/games/inside.bin"), patternBytes(5000, 3)));
    QVERIFY(m_cart->putRemote(QStringLiteral("/left.bin"), "not dragged"));
    trigger(window(), "actionRefresh");
    QVERIFY(m_cart->selectRows(dragged));

    const QString dest = m_cart->local(QStringLiteral("dest"));
    // "dest" becomes the file URL of the local dest/, and "missing" becomes the file URL of a
    // local folder named gone, which no test step makes.
    if (folderUri == QLatin1String("dest"))
        folderUri = QUrl::fromLocalFile(dest).toString();
    else if (folderUri == QLatin1String("missing"))
        folderUri = QUrl::fromLocalFile(m_cart->local(QStringLiteral("gone"))).toString();
    OtherProgram other;
    const QRect frame = window().frameGeometry();
    // The helper's window is placed 40 pixels right of this window's frame, 200 by 200 pixels, at
    // the same top edge.
    QVERIFY(other.start(QRect(frame.right() + 40, frame.top(), 200, 200), mode, folderUri));

    ModalAnswerer script;
    // A folder choice is scripted only in rows where the window is expected to ask.
    if (asked)
        script.thenChooseDirectory(dest);
    QAbstractItemView *view = listView(window());
    // The callback gets the window that holds the drag and moves the pointer to the helper's
    // centre, mapped to this window's coordinates.
    dragOutOf(view, view->selectionModel()->selectedRows().first(), [&](QWindow *held) {
        const QPoint at = window().mapFromGlobal(other.centre());
        QTest::mouseMove(held, at);
        // Let go once the other program has answered, as a user does over a place that lit up.
        const bool answered = other.waitFor(QStringLiteral("status"));
        // The button is released whether or not a status line came; the checks on said below
        // decide whether the helper answered as expected.
        Q_UNUSED(answered);
        QTest::mouseRelease(held, Qt::LeftButton, Qt::NoModifier, at);
    });
    // Done when the drag's data is gone: the other program has finished with it.
    QTRY_VERIFY(!view->findChild<QDrag *>());
    for (const QString &line : said)
        QTRY_VERIFY2(other.hasSaid(line), qPrintable(other.lines().join(QLatin1String(" / "))));
    if (asked)
        QTRY_COMPARE(script.seenSummaries(), QStringList{DestinationTitle});
    QTRY_COMPARE(localTree(dest), downloaded);
    // Waits until the window is idle, so the checks below, repeated now without retries, show the
    // final state rather than a passing moment.
    waitUntilIdle(window());

    QCOMPARE(script.seenSummaries(), asked ? QStringList{DestinationTitle} : QStringList{});
    QCOMPARE(script.unexpected(), 0);
    QCOMPARE(localTree(dest), downloaded);
    // Expected contents by path relative to dest/, matching the bytes each remote file was created
    // with.
    const QHash<QString, QByteArray> bytes{{"one.bin", patternBytes(7000, 1)},
                                           {"two.bin", patternBytes(300, 2)},
                                           {"games/inside.bin", patternBytes(5000, 3)}};
    for (const QString &name : downloaded) {
        // Folder entries, marked by a trailing "/", have no content to compare.
        if (!name.endsWith(QLatin1Char('/')))
            QCOMPARE(m_cart->readLocal(QStringLiteral("dest/") + name), bytes.value(name));
    }
}

TRANSFER_TEST_MAIN(DragDropTest)
#include "transfer_dragdrop_test.moc"
