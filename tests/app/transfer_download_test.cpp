// Download through the window: folders, the overwrite question, and names from a hostile volume.

#include "transfer_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Summary the script records for the destination folder dialog: just the title, without the " |
// text" part that the message boxes below carry.
const QString DestinationTitle = QStringLiteral("Select destination");

// Summary of the overwrite question for one local path, in the "title | text" form that
// seenSummaries reports; the tests pass the full local path, such as the one built from
// dest/f/2.txt.
QString overwritePrompt(const QString &path)
{
    return QStringLiteral("Overwrite File? | File %1 already exists. Overwrite it?").arg(path);
}

// Summary of an error box: the title "Error" joined to the message with " | ", so a message text T
// is expected as "Error | T".
QString errorBox(const QString &text)
{
    return QStringLiteral("Error | ") + text;
}


// A way to build a hostile volume: set up entries with the device, then rename them in the
// image to names the engine itself would never be asked to make.
struct HostileSetup {
    QStringList remoteFiles;        // created with a few bytes each (folders on the way too)
    // Pairs of (name as created, name written into the image), applied in order by
    // renameEntryInImage while the cartridge restarts; if any rename fails, the restart callback
    // returns false and the test stops there.
    QList<QPair<QByteArray, QByteArray>> renames;
};

} // namespace

// Lets HostileSetup serve as a QTest data column type, through addColumn<HostileSetup> and QFETCH.
Q_DECLARE_METATYPE(HostileSetup)

class DownloadFlowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void downloadsFilesAndNestedFolders();
    void downloadNeedsASelection();
    void cancellingTheFolderDialogDownloadsNothing();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void folderInTheWayIsNotReplaced();
    void hostileNamesWriteNothing_data();
    void hostileNamesWriteNothing();
    void loopingFoldersEndTheWalk();
    void unreadableFilesAreSkipped();

private:
    // The window belongs to the fixture, so it is only usable between init and cleanup.
    MainWindow &window() { return m_cart->window(); }
    // Made fresh in init and released in cleanup, so no cartridge, window or local files carry
    // over from one test to the next.
    std::unique_ptr<CartridgeFixture> m_cart;
};

void DownloadFlowTest::init()
{
    // Each test function and each data row gets its own fixture.
    m_cart = std::make_unique<CartridgeFixture>();
    // A fixture that cannot start aborts the test and reports the fixture's own reason.
    QVERIFY2(m_cart->start(), qPrintable(m_cart->failure()));
    // Every test starts with an empty dest/ under the local folder; several tests compare the
    // local tree against exactly {"dest/"}.
    QVERIFY(QDir().mkpath(m_cart->local(QStringLiteral("dest"))));
}

void DownloadFlowTest::cleanup()
{
    m_cart->stop();
    m_cart.reset();
}

// Mixes a folder holding nested folders and an empty folder with a root file in one selection, and
// checks the local copy entry by entry.
void DownloadFlowTest::downloadsFilesAndNestedFolders()
{
    // Four contents of different sizes, so a file written in the wrong place or cut short does not
    // compare equal.
    const QByteArray x = patternBytes(5000, 1);
    const QByteArray y = patternBytes(9000, 2);
    const QByteArray z = patternBytes(10, 3);
    const QByteArray top = patternBytes(3000, 4);
    QVERIFY(m_cart->putRemote(QStringLiteral("/d/x.txt"), x));
    QVERIFY(m_cart->putRemote(QStringLiteral("/d/sub/y.bin"), y));
    QVERIFY(m_cart->putRemote(QStringLiteral("/d/sub/deeper/z.txt"), z));
    // An empty folder checks that folders are made locally even when they hold no file to
    // download.
    QVERIFY(m_cart->makeRemoteDirectory(QStringLiteral("/d/empty")));
    QVERIFY(m_cart->putRemote(QStringLiteral("/top.txt"), top));
    // The listing is refreshed so that selectRows can find the entries just put on the cartridge.
    trigger(window(), "actionRefresh");
    QVERIFY(m_cart->selectRows({QStringLiteral("d"), QStringLiteral("top.txt")}));

    ModalAnswerer script;
    script.thenChooseDirectory(m_cart->local(QStringLiteral("dest")));
    // Counts model resets, to show that the download does not reload the listing.
    QSignalSpy reloads(windowModel(window()), &QAbstractItemModel::modelReset);
    QStringList progress;
    // Takes a snapshot of the status label at every progress report; countdownsOf later picks the
    // "n of m" parts out of these texts.
    connect(&m_cart->device(), &RomfsDevice::operationProgress, this,
            [&] { progress.append(statusLabel(window())->text()); });

    // Four files in all (x.txt, y.bin, z.txt and top.txt), so the countdown runs to 4; the folders
    // d, sub, deeper and empty are not counted.
    trigger(window(), "actionDownload");

    // A download changes nothing on the cartridge: the listing is not read again.
    QCOMPARE(countdownsOf(progress), (QStringList{"1 of 4", "2 of 4", "3 of 4", "4 of 4"}));
    QCOMPARE(reloads.count(), 0);
    // Only the folder dialog appears, because dest/ starts empty and so no overwrite question
    // comes up.
    QCOMPARE(script.seenSummaries(), QStringList{DestinationTitle});
    QCOMPARE(script.unexpected(), 0);
    // localTree gives paths relative to dest/, marks folders with a trailing "/" and lists them in
    // sorted order.
    QCOMPARE(localTree(m_cart->local(QStringLiteral("dest"))),
             (QStringList{"d/", "d/empty/", "d/sub/", "d/sub/deeper/", "d/sub/deeper/z.txt", "d/sub/y.bin", "d/x.txt",
                          "top.txt"}));
    QCOMPARE(m_cart->readLocal(QStringLiteral("dest/d/x.txt")), x);
    QCOMPARE(m_cart->readLocal(QStringLiteral("dest/d/sub/y.bin")), y);
    QCOMPARE(m_cart->readLocal(QStringLiteral("dest/d/sub/deeper/z.txt")), z);
    QCOMPARE(m_cart->readLocal(QStringLiteral("dest/top.txt")), top);
}

void DownloadFlowTest::downloadNeedsASelection()
{
    QVERIFY(m_cart->putRemote(QStringLiteral("/a.txt"), "a"));
    trigger(window(), "actionRefresh");
    // Download is off without a selection; the command still guards itself.
    QVERIFY(!windowAction(window(), "actionDownload")->isEnabled());
    // Turns the disabled action on by hand, so that the command's own check for an empty selection
    // is reached.
    windowAction(window(), "actionDownload")->setEnabled(true);
    ModalAnswerer script;
    // The Info box is answered with Ok, and it must be the only dialog.
    script.thenPress(QMessageBox::Ok);
    trigger(window(), "actionDownload");
    QCOMPARE(script.seenSummaries(), QStringList{"Info | Select at least one file"});
    QCOMPARE(script.unexpected(), 0);
}

void DownloadFlowTest::cancellingTheFolderDialogDownloadsNothing()
{
    QVERIFY(m_cart->putRemote(QStringLiteral("/a.txt"), "a"));
    trigger(window(), "actionRefresh");
    QVERIFY(m_cart->selectRows({QStringLiteral("a.txt")}));
    ModalAnswerer script;
    // Dismisses the folder dialog, which is the only way out offered here.
    script.thenCancel();
    trigger(window(), "actionDownload");
    QCOMPARE(script.seenSummaries(), QStringList{DestinationTitle});
    QCOMPARE(script.unexpected(), 0);
    // The local folder still holds only the empty dest/, so nothing was written anywhere.
    QCOMPARE(localTree(m_cart->local()), QStringList{"dest/"});
}

void DownloadFlowTest::overwriteQuestion_data()
{
    // Each existing name is written with the content "old" before the download, and each of those
    // files raises one question unless Apply to all has already answered it.
    QTest::addColumn<QStringList>("existing");      // local files already in dest/f
    QTest::addColumn<QStringList>("answers");       // per question: a button's text, "+" first to tick "Apply to all"
    QTest::addColumn<QStringList>("expected");      // per remote file 1..3: "new", "old" or "absent"
    QTest::addColumn<QString>("error");

    // Only 2.txt exists, so there is one question, and Yes replaces it; 1.txt and 3.txt are
    // written with no question.
    QTest::newRow("Yes replaces that file")
        << QStringList{"2.txt"} << QStringList{"Yes"} << QStringList{"new", "new", "new"} << QString();
    QTest::newRow("Yes asks again for the next file")
        << QStringList{"1.txt", "3.txt"} << QStringList{"Yes", "Yes"} << QStringList{"new", "new", "new"} << QString();
    // A single ticked Yes at 1.txt also covers 2.txt and 3.txt, so there is only one answer for
    // three existing files.
    QTest::newRow("Yes with Apply to all answers the rest of the batch")
        << QStringList{"1.txt", "2.txt", "3.txt"} << QStringList{"+Yes"} << QStringList{"new", "new", "new"} << QString();
    QTest::newRow("Skip keeps that file and goes on")
        << QStringList{"1.txt", "3.txt"} << QStringList{"Skip", "Yes"} << QStringList{"old", "new", "new"} << QString();
    // Ticking Apply to all and pressing Skip at 1.txt also keeps 3.txt with no second question,
    // while 2.txt, which was not there, is still downloaded.
    QTest::newRow("Skip with Apply to all keeps every file that is there")
        << QStringList{"1.txt", "3.txt"} << QStringList{"+Skip"} << QStringList{"old", "new", "old"} << QString();
    // The scripted step below requires the default button to be the No standard button, which the
    // button check shows as Skip, so 2.txt keeps "old".
    QTest::newRow("Enter means Skip")
        << QStringList{"2.txt"} << QStringList{"Enter"} << QStringList{"new", "old", "new"} << QString();
    // 1.txt is already written when the question about 2.txt comes; Cancel keeps 2.txt, never
    // writes 3.txt, and only the status notice reports the stop.
    QTest::newRow("Cancel ends the batch and keeps the file")
        << QStringList{"2.txt"} << QStringList{"Cancel"} << QStringList{"new", "old", "absent"}
        << QStringLiteral("Download canceled");
}

void DownloadFlowTest::overwriteQuestion()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, expected);
    QFETCH(QString, error);

    const QStringList names{QStringLiteral("1.txt"), QStringLiteral("2.txt"), QStringLiteral("3.txt")};
    // Remote contents of 5000, 5001 and 5002 bytes with seeds 0, 1 and 2, so each remote file
    // differs both from the others and from "old".
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(m_cart->putRemote(QStringLiteral("/f/") + names[i], patternBytes(5000 + i, i)));
    // The local copies exist before the listing is refreshed and the download starts.
    for (const QString &name : existing)
        QVERIFY(m_cart->writeLocal(QStringLiteral("dest/f/") + name, "old"));
    trigger(window(), "actionRefresh");
    // The whole folder f is selected, so one batch covers all three files.
    QVERIFY(m_cart->selectRows({QStringLiteral("f")}));

    // The folder lists its files in the order they were made, so the questions come in that order.
    ModalAnswerer script;
    // The folder dialog always comes first, before any question.
    QStringList expectedDialogs{DestinationTitle};
    script.thenChooseDirectory(m_cart->local(QStringLiteral("dest")));
    // Answer i goes to the i-th question, which names existing[i]: a ticked answer stops the
    // questions, so each row gives no more answers than it has existing files.
    for (int i = 0; i < answers.size(); ++i) {
        const QString answer = answers[i];
        if (answer == QLatin1String("Enter")) {
            // The default button keeps the file.
            script.then([](QWidget *dialog) {
                auto *box = qobject_cast<QMessageBox *>(dialog);
                if (!box || !box->defaultButton() || box->standardButton(box->defaultButton()) != QMessageBox::No)
                    return false;
                box->defaultButton()->click();
                return true;
            });
        } else if (answer.startsWith(QLatin1Char('+'))) {
            // A "+" prefix means tick Apply to all and then press the button named after the
            // prefix.
            script.thenTickAndPress(answer.mid(1));
        } else {
            script.thenPressText(answer);
        }
        // Expected question for existing[i], given as a full local path under dest/f.
        expectedDialogs.append(overwritePrompt(m_cart->local(QStringLiteral("dest/f/") + existing[i])));
    }
    trigger(window(), "actionDownload");

    QCOMPARE(script.seenSummaries(), expectedDialogs);
    QCOMPARE(script.unexpected(), 0);
    // The buttons of the second dialog seen, which is the first overwrite question; value(1) gives
    // an empty entry if there was none.
    QStringList buttons = script.seen().value(1).buttons;
    // Drops the '&' shortcut markers, so that "&Yes" and "Yes" compare equal.
    for (QString &button : buttons)
        button.remove(QLatin1Char('&'));
    // Sorting makes the check independent of the order the platform shows the buttons in.
    buttons.sort(); // in the platform's order on screen
    QCOMPARE(buttons, (QStringList{"Cancel", "Skip", "Yes"}));
    // Cancel in the question is a stop the user asked for: the status bar says it, no error box.
    if (!error.isEmpty())
        QCOMPARE(noticeText(window()), error);
    // Each remote file is either missing, still "old", or equal to the bytes it was created with.
    for (int i = 0; i < names.size(); ++i) {
        const QString path = QStringLiteral("dest/f/") + names[i];
        if (expected[i] == QLatin1String("absent"))
            QVERIFY2(!QFile::exists(m_cart->local(path)), qPrintable(path));
        else
            QCOMPARE(m_cart->readLocal(path), expected[i] == QLatin1String("new") ? patternBytes(5000 + i, i) : "old");
    }
    // Nothing half-written is left beside the files.
    QStringList leftovers = localTree(m_cart->local(QStringLiteral("dest/f")));
    // Removes the three expected names; anything else left in dest/f, such as a partly written
    // temporary file, makes the comparison fail.
    leftovers.removeIf([&](const QString &name) { return names.contains(name); });
    QCOMPARE(leftovers, QStringList{});
}

void DownloadFlowTest::folderInTheWayIsNotReplaced()
{
    QVERIFY(m_cart->putRemote(QStringLiteral("/top.txt"), "remote"));
    // Makes a local folder named top.txt, with a file inside it, exactly where the downloaded file
    // would go.
    QVERIFY(m_cart->writeLocal(QStringLiteral("dest/top.txt/keep.txt"), "keep"));
    trigger(window(), "actionRefresh");
    QVERIFY(m_cart->selectRows({QStringLiteral("top.txt")}));

    const QString target = m_cart->local(QStringLiteral("dest/top.txt"));
    ModalAnswerer script;
    script.thenChooseDirectory(m_cart->local(QStringLiteral("dest")));
    // Yes to the overwrite question, then Ok to the error box that follows.
    script.thenPress(QMessageBox::Yes);
    script.thenPress(QMessageBox::Ok);
    trigger(window(), "actionDownload");

    // Answering Yes does not remove a folder: the error names the remote path and the local folder
    // that could not be removed.
    QCOMPARE(script.seenSummaries(), (QStringList{DestinationTitle, overwritePrompt(target),
                                         errorBox(QStringLiteral("/top.txt was not downloaded. Cannot remove existing file %1")
                                                      .arg(target))}));
    // The folder and its file are untouched, and no other entry appears beside them.
    QCOMPARE(localTree(m_cart->local(QStringLiteral("dest"))), (QStringList{"top.txt/", "top.txt/keep.txt"}));
    QCOMPARE(m_cart->readLocal(QStringLiteral("dest/top.txt/keep.txt")), QByteArray("keep"));
}

void DownloadFlowTest::hostileNamesWriteNothing_data()
{
    QTest::addColumn<HostileSetup>("setup");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("unsafePath");

    // p1 is created through the device and then renamed to ".." in the image; the error shows the
    // entry's full remote path.
    QTest::newRow("file named .. at the root")
        << HostileSetup{{"/p1"}, {{"p1", ".."}}} << ".." << "/..";
    // The folder itself is named "a/b", so the selection is "a/b" and the unsafe path is "/a/b".
    QTest::newRow("folder named a/b")
        << HostileSetup{{"/abc/f"}, {{"abc", "a/b"}}} << "a/b" << "/a/b";
    // The rows with /ok/safe.txt keep a harmless sibling in the selected folder, yet the test
    // expects nothing to be written, not even that sibling.
    QTest::newRow("file named .. inside a folder")
        << HostileSetup{{"/ok/safe.txt", "/ok/p1"}, {{"p1", ".."}}} << "ok" << "/ok/..";
    QTest::newRow("folder named . inside a folder")
        << HostileSetup{{"/ok/safe.txt", "/ok/e/f"}, {{"e", "."}}} << "ok" << "/ok/.";
    // The C++ literal "x\\y" holds one backslash, while the expected path "/ok/x\\\\y" holds two,
    // because the engine shows a backslash escaped in the message.
    QTest::newRow("backslash in a name")
        << HostileSetup{{"/ok/safe.txt", "/ok/xqy"}, {{"xqy", "x\\y"}}} << "ok" << "/ok/x\\\\y";  // shown escaped
    // The renamed entry sits two levels down, so the path reported is the folder path followed by
    // the hostile name: "/ok/sub/../r".
    QTest::newRow("slash in a nested name")
        << HostileSetup{{"/ok/safe.txt", "/ok/sub/pqr"}, {{"pqr", "../r"}}} << "ok" << "/ok/sub/../r";
    // An empty name shows up in the error as a trailing slash after its folder.
    QTest::newRow("empty name")
        << HostileSetup{{"/ok/safe.txt", "/ok/e"}, {{"e", ""}}} << "ok" << "/ok/";
}

void DownloadFlowTest::hostileNamesWriteNothing()
{
    QFETCH(HostileSetup, setup);
    QFETCH(QString, selected);
    QFETCH(QString, unsafePath);

    // The entries are created with safe names first; only the image edit gives them hostile names.
    for (const QString &path : setup.remoteFiles)
        QVERIFY2(m_cart->putRemote(path, "payload"), qPrintable(m_cart->failure()));
    // Restarts the cartridge on an edited image; the callback returning false makes restart fail,
    // and the fixture's failure text is shown.
    QVERIFY2(m_cart->restart({}, [&](QByteArray &image) {
                 for (const auto &[from, to] : setup.renames) {
                     if (!renameEntryInImage(image, from, to))
                         return false;
                 }
                 return true;
             }),
             qPrintable(m_cart->failure()));
    // The selection is made straight after the restart, with no refresh, and names the entry as
    // the window lists it.
    QVERIFY(m_cart->selectRows({selected}));

    const QStringList before = localTree(m_cart->local());
    // The local folder must still hold only dest/ before the download, so the final comparison
    // shows that nothing at all was added.
    QCOMPARE(before, QStringList{"dest/"});
    ModalAnswerer script;
    script.thenChooseDirectory(m_cart->local(QStringLiteral("dest")));
    script.thenPress(QMessageBox::Ok);
    trigger(window(), "actionDownload");

    // One error covers the whole selected entry, naming both the selected top entry and the unsafe
    // path found inside it.
    QCOMPARE(script.seenSummaries(),
             (QStringList{DestinationTitle, errorBox(QStringLiteral("/%1 was not downloaded. Unsafe name on the cartridge: %2")
                                                          .arg(selected, unsafePath))}));
    // No files or folders were added anywhere under the local folder, not even inside dest/.
    QCOMPARE(localTree(m_cart->local()), before);
}

void DownloadFlowTest::loopingFoldersEndTheWalk()
{
    QVERIFY(m_cart->putRemote(QStringLiteral("/x/z/f"), "payload"));
    // z becomes its own parent's twin: listing it lists itself again, without end.
    QVERIFY2(m_cart->restart({}, [](QByteArray &image) {
                 // Reads the id byte of x; a negative value means x was not found, and the high
                 // nibble is taken as x's own id.
                 const int x = directoryIdsInImage(image, "x");
                 const int own = x >> 4;
                 // Gives z both nibbles equal to that id: an own id of 3 makes the byte 0x33. An
                 // id of 0 is refused, so the restart fails instead of passing on an image that
                 // was never changed.
                 return x >= 0 && own != 0 && setDirectoryIdsInImage(image, "z", quint8(own << 4 | own));
             }),
             qPrintable(m_cart->failure()));
    QVERIFY(m_cart->selectRows({QStringLiteral("x")}));

    ModalAnswerer script;
    script.thenChooseDirectory(m_cart->local(QStringLiteral("dest")));
    script.thenPress(QMessageBox::Ok);
    trigger(window(), "actionDownload");

    // Exactly two dialogs: the folder dialog and the error box.
    QCOMPARE(script.seenSummaries().size(), 2);
    // Only the start of the message is checked; the path /x/z/z/ shows the walk going into z
    // inside z before it gives up.
    QVERIFY2(script.seenSummaries().at(1).startsWith(errorBox(QStringLiteral("/x was not downloaded. Folders on the cartridge are nested too deeply: /x/z/z/"))),
             qPrintable(script.seenSummaries().at(1)));
    // Not even the folder x is made locally: the walk fails before anything is written.
    QCOMPARE(localTree(m_cart->local()), QStringList{"dest/"});
}

// A damaged volume gives up its healthy files: each file that cannot be read is skipped and
// named with the reason once the batch is over.
void DownloadFlowTest::unreadableFilesAreSkipped()
{
    // 1.bin and 3.bin are kept to check that the healthy files still arrive; 2.bin's content is
    // never compared.
    const QByteArray one = patternBytes(5000, 1);
    const QByteArray three = patternBytes(7000, 3);
    QVERIFY(m_cart->putRemote(QStringLiteral("/f/1.bin"), one));
    // At 9000 bytes, 2.bin has a second sector for the edited link to point at.
    QVERIFY(m_cart->putRemote(QStringLiteral("/f/2.bin"), patternBytes(9000, 2)));
    QVERIFY(m_cart->putRemote(QStringLiteral("/f/3.bin"), three));
    // 2.bin's second sector would be sector 5, inside the tables.
    QVERIFY2(m_cart->restart({}, [](QByteArray &image) { return linkFirstSectorInImage(image, "2.bin", 5); }),
             qPrintable(m_cart->failure()));
    // Selecting the folder puts all three files in one batch.
    QVERIFY(m_cart->selectRows({QStringLiteral("f")}));

    ModalAnswerer script;
    script.thenChooseDirectory(m_cart->local(QStringLiteral("dest")));
    // Ok closes the report box at the end of the batch.
    script.thenPress(QMessageBox::Ok);
    trigger(window(), "actionDownload");

    QCOMPARE(script.unexpected(), 0);
    // Two dialogs: the folder dialog and the single report, with no box raised during the batch.
    QCOMPARE(script.seen().size(), 2);
    QCOMPARE(script.last().title, QStringLiteral("Error"));
    const QString report = script.last().text;
    // The header counts one file, the wrong file's path follows on the next line, and then the
    // read error text.
    QVERIFY2(report.startsWith(QStringLiteral("1 file could not be read and was skipped:\n/f/2.bin: Read failed: ")),
             qPrintable(report));
    // One newline means a header line plus one entry, so only 2.bin was reported.
    QCOMPARE(report.count(QLatin1Char('\n')), 1);
    // 2.bin is absent, so no partial file is left behind for it.
    QCOMPARE(localTree(m_cart->local(QStringLiteral("dest"))), (QStringList{"f/", "f/1.bin", "f/3.bin"}));
    QCOMPARE(m_cart->readLocal(QStringLiteral("dest/f/1.bin")), one);
    QCOMPARE(m_cart->readLocal(QStringLiteral("dest/f/3.bin")), three);
    // The closing notice counts only the two files that were written.
    QVERIFY2(noticeText(window()).startsWith(QStringLiteral("Downloaded 2 files, ")), qPrintable(noticeText(window())));
}

TRANSFER_TEST_MAIN(DownloadFlowTest)
#include "transfer_download_test.moc"
