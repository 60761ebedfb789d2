// Upload through the window: the file dialog, folder walks, the fix-ROM decision and its prompt.

#include "transfer_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QFileDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QMenuBar>

namespace {

// A V64 image and the Z64 form the device gives it when converting.
const QByteArray V64Image = QByteArray::fromHex("37804012AABBCCDD");
// The expected bytes are compared for every file in a batch. They hold whether the file was
// converted by a setting, by a prompt answer, or by a remembered "Don't ask again", so one
// constant covers all those paths.
const QByteArray V64AsZ64 = QByteArray::fromHex("80371240BBAADDCC");

// Dialogs are told apart in the scripts by their summaries, so these titles must match the
// window's own text exactly.
const QString FileDialogTitle = QStringLiteral("Select files to upload");
const QString FolderDialogTitle = QStringLiteral("Select a folder to upload");

// The prompt names only the file it is raised for. In fixDecision that is the first file chosen,
// since one prompt covers the whole batch.
QString fixPrompt(const QString &fileName)
{
    return QStringLiteral("Fix ROM byte order? | File %1 appears to be a ROM. Convert to Z64 before uploading?")
        .arg(fileName);
}

// The summary of an error box has the same "title | text" form as fixPrompt, with "Error" as the
// title.
QString errorBox(const QString &text)
{
    return QStringLiteral("Error | ") + text;
}


} // namespace

// Each slot drives the real main window against a fresh cartridge fixture, answering the modal
// dialogs through a scripted ModalAnswerer. The test then checks both what reached the device and
// what the window showed.
class UploadFlowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void uploadsFilesAndNestedFolders();
    void mergesIntoAnExistingFolder();
    void namesThatExist_data();
    void namesThatExist();
    void aReplaceNeedsRoomForTheWholeNewFile_data();
    void aReplaceNeedsRoomForTheWholeNewFile();
    void aFileInTheWayOfAFolderIsRefusedFirst();
    void cancellingTheFileDialogUploadsNothing();
    void theUploadDialogTakesFilesOnly();
    void refusesWhatTheCartridgeCannotHold_data();
    void refusesWhatTheCartridgeCannotHold();
    void fixDecision_data();
    void fixDecision();
    void rememberedChoiceLastsOneBatch();
    void theWindowDuringAndAfterABatch_data();
    void theWindowDuringAndAfterABatch();

private:
    // This goes through m_cart each time, so after reopenWindow it returns the new window rather
    // than one that was closed.
    MainWindow &window() { return m_cart->window(); }
    // Records the status text after every progress report of the batch.
    void recordProgress(QStringList *texts);

    // Created in init and destroyed in cleanup, so every test row gets its own cartridge and
    // window.
    std::unique_ptr<CartridgeFixture> m_cart;
};

void UploadFlowTest::init()
{
    // Clearing the settings first means no row sees the fix-ROM choices saved by an earlier one,
    // for example a "Don't ask again" from fixDecision or rememberedChoiceLastsOneBatch.
    QSettings().clear();
    m_cart = std::make_unique<CartridgeFixture>();
    // The fixture's failure text is printed if it cannot start, and then no test body runs against
    // a missing device.
    QVERIFY2(m_cart->start(), qPrintable(m_cart->failure()));
}

void UploadFlowTest::cleanup()
{
    // The fixture is stopped before it is released, so the window and device are shut down while
    // m_cart is still valid.
    m_cart->stop();
    m_cart.reset();
}

// Qt calls slots in the order they were connected. This lambda is connected after the window's own
// handler, so each entry it appends is the label as that report left it.
void UploadFlowTest::recordProgress(QStringList *texts)
{
    // Connected after the window's own slot, so the label already shows this report.
    connect(&m_cart->device(), &RomfsDevice::operationProgress, this,
            [this, texts] { texts->append(statusLabel(window())->text()); });
}

void UploadFlowTest::uploadsFilesAndNestedFolders()
{
    // The three payloads add up to 5000 + 100 + 10000 = 15100 bytes, which is 14.7 KiB. Only these
    // three are uploaded: the hidden names are left out, and the loop link is not followed.
    const QByteArray top = patternBytes(5000, 1);
    const QByteArray a = patternBytes(100, 2);
    const QByteArray b = patternBytes(10000, 3);
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/top.txt"), top));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/folder/a.txt"), a));
    // A hidden file and a hidden folder are both expected to be left out. Neither shows up among
    // the remote names checked below.
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/folder/.hidden.txt"), "hidden"));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/folder/.hiddendir/x.txt"), "hidden too"));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/folder/sub/b.bin"), b));
    // A chain of folders with no file in it, which must still be created on the cartridge, down to
    // the innermost one.
    QVERIFY(QDir().mkpath(m_cart->local(QStringLiteral("src/folder/empty/inner"))));
    // A link back up the tree would make the walk endless; a link to a file is just a file.
    QVERIFY(QFile::link(m_cart->local(QStringLiteral("src")), m_cart->local(QStringLiteral("src/folder/loop"))));
    QVERIFY(QFile::link(m_cart->local(QStringLiteral("src/top.txt")),
                        m_cart->local(QStringLiteral("src/folder/alias.txt"))));

    ModalAnswerer script;
    script.thenChooseDirectory(m_cart->local(QStringLiteral("src/folder")));
    QSignalSpy reloads(windowModel(window()), &QAbstractItemModel::modelReset);
    QStringList progress;
    recordProgress(&progress);

    trigger(window(), "actionUploadFolder");

    // Three files counted (the link to a file among them), counted up one by one, and the
    // listing reloaded after each, and once more after the folders that hold no file, which
    // come last.
    QCOMPARE(countdownsOf(progress), (QStringList{"1 of 3", "2 of 3", "3 of 3"}));
    // One reload after each of the three files, plus one more after the empty folders are created:
    // 3 + 1 = 4.
    QCOMPARE(reloads.count(), 4);
    QCOMPARE(script.seenSummaries(), QStringList{FolderDialogTitle});
    QCOMPARE(script.unexpected(), 0);
    const QString summary = noticeText(window());
    // The elapsed time is matched only to its form, since the run may take any number of seconds
    // under ten.
    QVERIFY2(QRegularExpression(QStringLiteral("^Uploaded 3 files, 14\\.7 KiB, in 00:0\\d$")).match(summary).hasMatch(),
             qPrintable(summary));
    // The chosen folder arrives under its own name at the root. Its parent src and the sibling
    // top.txt are not uploaded.
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), (QStringList{"folder/"}));
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/folder")),
             (QStringList{"a.txt", "alias.txt", "empty/", "sub/"}));
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/folder/sub")), QStringList{"b.bin"});
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/folder/empty")), QStringList{"inner/"});
    QString error;
    // An empty listing with no error tells a folder that exists but is empty apart from one that
    // is missing.
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/folder/empty/inner"), &error), QStringList{});
    QCOMPARE(error, QString());
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/folder/a.txt")), a);
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/folder/alias.txt")), top);
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/folder/sub/b.bin")), b);

    // The window's own listing shows the new folder too, proving the final reload.
    QCOMPARE(m_cart->shownNames(), (QStringList{"folder/"}));
}

void UploadFlowTest::mergesIntoAnExistingFolder()
{
    // The remote folder and its file exist before the upload, so the walk has to reuse /folder
    // rather than fail on it.
    QVERIFY2(m_cart->putRemote(QStringLiteral("/folder/old.txt"), "old"), qPrintable(m_cart->failure()));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/folder/new.txt"), "new"));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/folder/deep/new2.txt"), "new2"));

    ModalAnswerer script;
    script.thenChooseDirectory(m_cart->local(QStringLiteral("src/folder")));
    trigger(window(), "actionUploadFolder");

    QCOMPARE(script.seenSummaries(), QStringList{FolderDialogTitle});
    // Both the old and new files appear, so the upload added to the folder without clearing or
    // replacing it. deep/ was created inside it.
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/folder")), (QStringList{"deep/", "new.txt", "old.txt"}));
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/folder/old.txt")), QByteArray("old"));
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/folder/new.txt")), QByteArray("new"));
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/folder/deep/new2.txt")), QByteArray("new2"));
}

// Each row gives the answers given in turn and the exact question texts expected. It also gives
// the final content of the two clashing files and whether the non-clashing file was written.
void UploadFlowTest::namesThatExist_data()
{
    // Answers to the question, in turn: a button, "+all" when "Apply to all" is ticked.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("questions");
    // The files afterwards: "new" or "old" for /c.bin and /d.bin, and whether /0new.bin arrived.
    QTest::addColumn<QString>("c");
    QTest::addColumn<QString>("d");
    QTest::addColumn<bool>("newArrived");

    // The first question lists every clash in the batch. If the answer does not apply to all, a
    // second question lists only what remains.
    const QString both = QStringLiteral("2 files already exist on the cartridge.\n\n/c.bin\n/d.bin\n\nReplace /c.bin?");
    const QString last = QStringLiteral("1 file already exists on the cartridge.\n\n/d.bin\n\nReplace /d.bin?");
    QTest::newRow("Replace, apply to all") << QStringList{"Replace+all"} << QStringList{both} << "new" << "new" << true;
    QTest::newRow("Skip, apply to all") << QStringList{"Skip+all"} << QStringList{both} << "old" << "old" << true;
    QTest::newRow("Replace one, skip the other")
        << QStringList{"Replace", "Skip"} << QStringList{both, last} << "new" << "old" << true;
    QTest::newRow("Skip one, replace the other")
        << QStringList{"Skip", "Replace"} << QStringList{both, last} << "old" << "new" << true;
    // Cancel stops the whole batch, so 0new.bin, which clashes with nothing, is not written
    // either.
    QTest::newRow("Cancel writes nothing") << QStringList{"Cancel"} << QStringList{both} << "old" << "old" << false;
    // Even a Replace already given is dropped when a later question is cancelled, because no
    // writing starts until every question is answered.
    QTest::newRow("Cancel at the second name writes nothing")
        << QStringList{"Replace", "Cancel"} << QStringList{both, last} << "old" << "old" << false;
}

// Names that exist are found before anything is written and asked about once for the batch; a
// replaced file keeps its name and entry count, its old bytes gone.
void UploadFlowTest::namesThatExist()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, questions);
    QFETCH(QString, c);
    QFETCH(QString, d);
    QFETCH(bool, newArrived);

    // The two clashing files are put straight onto the device. The refresh then lets the window's
    // listing know about them.
    QVERIFY2(m_cart->putRemote(QStringLiteral("/c.bin"), "old c"), qPrintable(m_cart->failure()));
    QVERIFY2(m_cart->putRemote(QStringLiteral("/d.bin"), "old d"), qPrintable(m_cart->failure()));
    trigger(window(), "actionRefresh");
    // Each local file holds "new " plus the first letter of its name, for example "new c" for
    // c.bin. That is why the checks below can tell replaced bytes from old ones.
    for (const char *name : {"0new.bin", "c.bin", "d.bin"})
        QVERIFY(m_cart->writeLocal(QStringLiteral("src/") + QLatin1String(name), QByteArray("new ") + name[0]));
    VolumeUsage before;
    QString error;
    // Entry counts are measured before the drop, so the check after it can show whether a replaced
    // file left an extra entry.
    QVERIFY2(m_cart->device().volumeUsage(&before, &error), qPrintable(error));

    ModalAnswerer script;
    QStringList buttons;
    int progressWhenAsked = -1;
    QStringList progress;
    recordProgress(&progress);
    for (const QString &answer : answers) {
        // One handler is queued per answer. It returns false for any dialog that is not a message
        // box, and also when "+all" is asked for but the box offers no check box.
        script.then([&, answer](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            if (!box)
                return false;
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            // The largest number of progress reports seen while any question was open. It must
            // stay 0, meaning no file had started moving.
            progressWhenAsked = std::max(progressWhenAsked, int(progress.size()));
            const bool all = answer.endsWith(QLatin1String("+all"));
            if (all && !box->checkBox())
                return false;
            // The box is ticked only for "+all" answers and unticked otherwise, so a default tick
            // cannot turn a single answer into one for all.
            if (box->checkBox())
                box->checkBox()->setChecked(all);
            // The "+all" marker is taken off to leave the button's own text, such as "Replace".
            return ModalAnswerer::pressButton(dialog, QString(answer).remove(QLatin1String("+all")));
        });
    }
    QVERIFY(dropOnto(listView(window()), {QUrl::fromLocalFile(m_cart->local(QStringLiteral("src/0new.bin"))),
                                          QUrl::fromLocalFile(m_cart->local(QStringLiteral("src/c.bin"))),
                                          QUrl::fromLocalFile(m_cart->local(QStringLiteral("src/d.bin")))}));

    QCOMPARE(script.unexpected(), 0);
    QStringList seen;
    for (const SeenDialog &dialog : script.seen())
        seen << dialog.text;
    QCOMPARE(seen, questions);
    QCOMPARE(script.seen().first().title, QStringLiteral("Replace Files?"));
    // Only the first box's buttons are checked, and in this order. Later boxes append further
    // names to the same list.
    QCOMPARE(buttons.mid(0, 3), (QStringList{"Replace", "Skip", "Cancel"}));
    // Every question came before the first byte moved.
    QCOMPARE(progressWhenAsked, 0);
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/c.bin")), c == QLatin1String("new") ? QByteArray("new c") : QByteArray("old c"));
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/d.bin")), d == QLatin1String("new") ? QByteArray("new d") : QByteArray("old d"));
    const QStringList root = newArrived ? QStringList{"0new.bin", "c.bin", "d.bin"} : QStringList{"c.bin", "d.bin"};
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), root);
    if (!newArrived)
        QCOMPARE(noticeText(window()), QStringLiteral("Upload canceled"));
    // A replaced file leaves no second entry behind.
    VolumeUsage after;
    QVERIFY2(m_cart->device().volumeUsage(&after, &error), qPrintable(error));
    // Only 0new.bin adds an entry. A replaced c.bin or d.bin uses none beyond its old one, and
    // after Cancel the count is unchanged.
    QCOMPARE(after.entriesFree, before.entriesFree - (newArrived ? 1 : 0));
    // The window's listing must match the device, so the batch ends with a reload whether or not
    // anything was written.
    QCOMPARE(m_cart->shownNames(), root);
}

void UploadFlowTest::aReplaceNeedsRoomForTheWholeNewFile_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Replace: refused, nothing written") << "Replace";
    QTest::newRow("Skip: the rest fits") << "Skip";
}

// As put --force counts it: the old file stays until the new one is whole, so its new bytes
// and one more entry must be free.
void UploadFlowTest::aReplaceNeedsRoomForTheWholeNewFile()
{
    QFETCH(QString, answer);
    // c.bin takes three 4096-byte sectors, which is 12 KiB.
    QVERIFY2(m_cart->putRemote(QStringLiteral("/c.bin"), patternBytes(3 * 4096, 1)), qPrintable(m_cart->failure()));
    VolumeUsage usage;
    QString error;
    QVERIFY2(m_cart->device().volumeUsage(&usage, &error), qPrintable(error));
    // Two sectors stay free: enough for a new file of one, not for the three of c.bin again.
    QVERIFY2(m_cart->putRemote(QStringLiteral("/fill.bin"), QByteArray(int(usage.freeBytes) - 2 * 4096, 'f')),
             qPrintable(m_cart->failure()));
    trigger(window(), "actionRefresh");
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/c.bin"), patternBytes(3 * 4096, 2)));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/0new.bin"), "one sector"));

    ModalAnswerer script;
    // Only the Replace row expects a second dialog, the space error, which is closed with Ok.
    script.thenPressText(answer);
    if (answer == QLatin1String("Replace"))
        script.thenPress(QMessageBox::Ok);
    QVERIFY(dropOnto(listView(window()), {QUrl::fromLocalFile(m_cart->local(QStringLiteral("src/0new.bin"))),
                                          QUrl::fromLocalFile(m_cart->local(QStringLiteral("src/c.bin")))}));

    QCOMPARE(script.unexpected(), 0);
    QCOMPARE(script.seen().first().title, QStringLiteral("Replace Files?"));
    // In both rows the old c.bin is untouched: with Replace nothing is written, and with Skip it
    // is not replaced.
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/c.bin")), patternBytes(3 * 4096, 1));
    if (answer == QLatin1String("Replace")) {
        QCOMPARE(script.seen().size(), 2);
        // Replacing needs 4 KiB for 0new.bin plus a full 12 KiB for the new c.bin while the old
        // one stays, giving 16 KiB against 8 KiB free.
        QCOMPARE(script.last().text, QStringLiteral("Not enough free space: this upload needs 16.0 KiB, 8.0 KiB are free."));
        QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), (QStringList{"c.bin", "fill.bin"}));
    } else {
        QCOMPARE(script.seen().size(), 1);
        // With Skip only 0new.bin is written. Its single sector fits in the two that are free.
        QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), (QStringList{"0new.bin", "c.bin", "fill.bin"}));
    }
}

// A folder of the batch where the volume has a file (or the other way round) is refused before
// anything is written.
void UploadFlowTest::aFileInTheWayOfAFolderIsRefusedFirst()
{
    // A plain file named folder sits at the root, where the drop will want to create a directory.
    QVERIFY2(m_cart->putRemote(QStringLiteral("/folder"), "a file"), qPrintable(m_cart->failure()));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/folder/a.txt"), "a"));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/first.txt"), "first"));
    ModalAnswerer script;
    script.thenPress(QMessageBox::Ok);
    // first.txt comes before the folder in the drop, yet it is still not written. The clash is
    // found while checking the whole batch, before any writing.
    QVERIFY(dropOnto(listView(window()), {QUrl::fromLocalFile(m_cart->local(QStringLiteral("src/first.txt"))),
                                          QUrl::fromLocalFile(m_cart->local(QStringLiteral("src/folder")))}));
    QCOMPARE(script.seenSummaries(), QStringList{errorBox(QStringLiteral("/folder is a file on the cartridge, not a folder"))});
    // The root still holds only the original file, and first.txt is absent.
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{"folder"});
}

// Enter on a folder in the Upload dialog opens the folder; only Upload Folder takes one whole.
void UploadFlowTest::theUploadDialogTakesFilesOnly()
{
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/folder/a.txt"), "a"));
    ModalAnswerer script;
    bool stayedOpen = false;
    QString shownDirectory;
    script.then([&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files)
            return false;
        // The dialog is pointed at src and the folder entry is selected before accepting, as a
        // user would before pressing Enter.
        files->setDirectory(m_cart->local(QStringLiteral("src")));
        files->selectFile(QStringLiteral("folder"));
        static_cast<QDialog *>(files)->accept(); // what Enter does
        // The dialog counts as open only if it is still visible and was not accepted. Accepting on
        // a folder should move into that folder instead of closing.
        stayedOpen = files->isVisible() && files->result() != QDialog::Accepted;
        shownDirectory = files->directory().absolutePath();
        // The dialog is rejected so that trigger returns, and so nothing is uploaded.
        files->reject();
        return true;
    });
    trigger(window(), "actionUpload");
    QCOMPARE(script.unexpected(), 0);
    QVERIFY(stayedOpen);
    // The dialog moved into the selected folder, which shows that accept opened it instead of
    // returning it.
    QCOMPARE(shownDirectory, m_cart->local(QStringLiteral("src/folder")));
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{});
}

// One row for each limit the pre-check enforces. Each row builds a batch that breaks only that one
// limit.
void UploadFlowTest::refusesWhatTheCartridgeCannotHold_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a name too long") << "name";
    QTest::newRow("more entries than are free") << "entries";
    QTest::newRow("more folders than the volume holds") << "folders";
    QTest::newRow("more bytes than are free") << "space";
}

// The whole upload is measured before anything is written; the first problem is named.
void UploadFlowTest::refusesWhatTheCartridgeCannotHold()
{
    QFETCH(QString, kind);
    VolumeUsage usage;
    QString error;
    // The free counts read here size each batch to just past the limit, and they are compared
    // again at the end to show nothing changed.
    QVERIFY2(m_cart->device().volumeUsage(&usage, &error), qPrintable(error));

    QString expected;
    const QString top = m_cart->local(QStringLiteral("src/batch"));
    // Every row includes a file that would fit on its own, so the check shows the refusal covers
    // the whole batch.
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/batch/first.txt"), "fits"));
    if (kind == QLatin1String("name")) {
        const QString name = QStringLiteral("Legend of Zelda, The - Ocarina of Time (USA) (Rev 1).z64");
        QVERIFY(m_cart->writeLocal(QStringLiteral("src/batch/") + name, "too long"));
        // The expected message names the local path of the offending file and gives its length
        // against the limit.
        expected = QStringLiteral("The name is too long for the cartridge (56 bytes, at most 53): %1").arg(top + '/' + name);
    } else if (kind == QLatin1String("entries")) {
        // For example, with 10 entries free, files is 15. The loop makes f1..f14, which is 14
        // files. first.txt makes 15, and the batch folder itself 16, which is files + 1.
        const int files = usage.entriesFree + 5;
        for (int i = 1; i < files; ++i)
            QVERIFY(m_cart->writeLocal(QStringLiteral("src/batch/f%1").arg(i), "x"));
        expected = QStringLiteral("The cartridge has %1 free entries; this upload needs %2.")
                       .arg(usage.entriesFree)
                       .arg(files + 1);
    } else if (kind == QLatin1String("folders")) {
        QString path = QStringLiteral("src/batch");
        // batch plus foldersFree nested folders d0, d1, … makes one folder more than is free.
        for (int i = 0; i < usage.foldersFree; ++i) {
            path += QStringLiteral("/d%1").arg(i);
            QVERIFY(QDir().mkpath(m_cart->local(path)));
        }
        // The expected message names the limit of 15 folders.
        expected = QStringLiteral("The cartridge holds at most 15 folders; this upload needs 1 more than are free.");
    } else {
        QFile big(m_cart->local(QStringLiteral("src/batch/big.bin")));
        // Resizing an empty file makes it one sector larger than the whole volume, so it cannot
        // fit however full the cartridge is.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(usage.totalBytes) + 4096));
    }

    ModalAnswerer script;
    script.thenPress(QMessageBox::Ok);
    QStringList progress;
    recordProgress(&progress);
    QVERIFY(dropOnto(listView(window()), {QUrl::fromLocalFile(top)}));

    QCOMPARE(script.unexpected(), 0);
    QCOMPARE(script.seen().size(), 1);
    QCOMPARE(script.last().title, QStringLiteral("Error"));
    // The space row builds no exact message, so it checks only the start of the text and leaves
    // out the byte counts.
    if (expected.isEmpty())
        QVERIFY2(script.last().text.startsWith(QStringLiteral("Not enough free space: this upload needs ")),
                 qPrintable(script.last().text));
    else
        QCOMPARE(script.last().text, expected);
    // Nothing was written, not even the folder or the file that would have fitted.
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{});
    // No progress report at all means the refusal came before the first file started.
    QVERIFY(progress.isEmpty());
    VolumeUsage after;
    QVERIFY(m_cart->device().volumeUsage(&after, &error));
    QCOMPARE(after.entriesFree, usage.entriesFree);
    QCOMPARE(after.freeBytes, usage.freeBytes);
}

void UploadFlowTest::cancellingTheFileDialogUploadsNothing()
{
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/a.txt"), "a"));
    ModalAnswerer script;
    // The file dialog is cancelled, so no prompt should follow and nothing should be uploaded.
    script.thenCancel();
    trigger(window(), "actionUpload");
    QCOMPARE(script.seenSummaries(), QStringList{FileDialogTitle});
    QCOMPARE(script.unexpected(), 0);
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{});
}

// Each row gives the two saved settings, the files picked and the prompt answer (none if no prompt
// should appear). It also gives whether "Don't ask again" is ticked, the expected upload and
// conversion, and the settings expected to be saved.
void UploadFlowTest::fixDecision_data()
{
    QTest::addColumn<bool>("fixRomEnabled");
    QTest::addColumn<bool>("askFixRom");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("answer");       // empty: no prompt expected
    QTest::addColumn<bool>("dontAskAgain");
    QTest::addColumn<bool>("uploaded");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<bool>("saved");           // settings written; then the two values below
    QTest::addColumn<bool>("savedFixRomEnabled");
    QTest::addColumn<bool>("savedAskFixRom");

    // The mixed-case extension b.V64 and the .n64 name are counted as ROM names as well, since
    // every row that converts turns all three into the converted form.
    const QStringList three{QStringLiteral("a.v64"), QStringLiteral("b.V64"), QStringLiteral("c.n64")};

    // game.rom is left as is even with conversion on, and no prompt appears.
    QTest::newRow("not a ROM name is never converted")
        << true << true << QStringList{"game.rom"} << "" << false << true << false << false << false << false;
    QTest::newRow("fix on converts without asking")
        << true << true << three << "" << false << true << true << false << false << false;
    QTest::newRow("asking off leaves as is")
        << false << false << three << "" << false << true << false << false << false << false;
    QTest::newRow("one prompt per batch, Fix ROM")
        << false << true << three << "Fix ROM" << false << true << true << false << false << false;
    QTest::newRow("one prompt per batch, Leave As-Is")
        << false << true << three << "Leave As-Is" << false << true << false << false << false << false;
    // Ticking "Don't ask again" with Fix ROM saves conversion on and asking off. With Leave As-Is,
    // both are saved off.
    QTest::newRow("Fix ROM, don't ask again")
        << false << true << three << "Fix ROM" << true << true << true << true << true << false;
    QTest::newRow("Leave As-Is, don't ask again")
        << false << true << three << "Leave As-Is" << true << true << false << true << false << false;
    // Cancel writes no settings even with the box ticked, and uploads none of the three files.
    QTest::newRow("Cancel stops the batch, the tick is ignored")
        << false << true << three << "Cancel" << true << false << false << false << false << false;
}

void UploadFlowTest::fixDecision()
{
    QFETCH(bool, fixRomEnabled);
    QFETCH(bool, askFixRom);
    QFETCH(QStringList, files);
    QFETCH(QString, answer);
    QFETCH(bool, dontAskAgain);
    QFETCH(bool, uploaded);
    QFETCH(bool, converted);
    QFETCH(bool, saved);
    QFETCH(bool, savedFixRomEnabled);
    QFETCH(bool, savedAskFixRom);

    // The settings are written before the window is reopened, so the window started here is the
    // one that meets them.
    QSettings().setValue(QStringLiteral("fixRomEnabled"), fixRomEnabled);
    QSettings().setValue(QStringLiteral("askFixRom"), askFixRom);
    QVERIFY2(m_cart->reopenWindow(), qPrintable(m_cart->failure()));
    for (const QString &file : files)
        QVERIFY(m_cart->writeLocal(QStringLiteral("roms/") + file, V64Image));

    ModalAnswerer script;
    // A single file-dialog step picks every file of the row from the roms folder.
    script.thenChooseFiles(m_cart->local(QStringLiteral("roms")), files);
    QStringList expectedDialogs{FileDialogTitle};
    if (!answer.isEmpty()) {
        if (dontAskAgain)
            script.thenTickAndPress(answer);
        else
            script.thenPressText(answer);
        // Only one prompt is expected, naming the first file, even though three ROM files are in
        // the batch.
        expectedDialogs.append(fixPrompt(files.first()));
    }
    trigger(window(), "actionUpload");

    QCOMPARE(script.seenSummaries(), expectedDialogs);
    QCOMPARE(script.unexpected(), 0);
    // Cancel in the question is a stop the user asked for: the status bar says it.
    if (!uploaded)
        QCOMPARE(noticeText(window()), QStringLiteral("Upload canceled"));
    if (uploaded) {
        QStringList expectedNames = files;
        // Remote listings come back in name order, so the expected names are sorted to match.
        expectedNames.sort();
        QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), expectedNames);
        for (const QString &file : files)
            QCOMPARE(m_cart->remoteBytes(QLatin1Char('/') + file), converted ? V64AsZ64 : V64Image);
    } else {
        QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{});
    }

    // Only "Don't ask again" changes the settings.
    QSettings settings;
    // When nothing is to be saved, the values must still be what this row wrote before the window
    // was reopened.
    QCOMPARE(settings.value(QStringLiteral("fixRomEnabled")).toBool(), saved ? savedFixRomEnabled : fixRomEnabled);
    QCOMPARE(settings.value(QStringLiteral("askFixRom")).toBool(), saved ? savedAskFixRom : askFixRom);
}

void UploadFlowTest::rememberedChoiceLastsOneBatch()
{
    for (const char *name : {"a.v64", "b.v64", "c.v64", "d.v64", "e.v64"})
        QVERIFY(m_cart->writeLocal(QStringLiteral("roms/") + QLatin1String(name), V64Image));
    const QString roms = m_cart->local(QStringLiteral("roms"));

    // The answer of one batch is not carried into the next.
    {
        ModalAnswerer script;
        script.thenChooseFiles(roms, {QStringLiteral("a.v64")});
        script.thenPressText(QStringLiteral("Fix ROM"));
        script.thenChooseFiles(roms, {QStringLiteral("b.v64")});
        script.thenPressText(QStringLiteral("Leave As-Is"));
        // Two uploads run one after the other, each with its own file dialog and its own prompt.
        // The first answer is not reused.
        trigger(window(), "actionUpload");
        trigger(window(), "actionUpload");
        QCOMPARE(script.seenSummaries(), (QStringList{FileDialogTitle, fixPrompt(QStringLiteral("a.v64")),
                                                      FileDialogTitle, fixPrompt(QStringLiteral("b.v64"))}));
    }
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/a.v64")), V64AsZ64);
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/b.v64")), V64Image);

    // "Don't ask again" lasts: later batches, and a window started afresh, convert unasked.
    ModalAnswerer lasting;
    lasting.thenChooseFiles(roms, {QStringLiteral("c.v64")});
    // The prompt for c.v64 is answered with "Don't ask again" ticked. The batch for d.v64 that
    // follows then shows only its file dialog.
    lasting.thenTickAndPress(QStringLiteral("Fix ROM"));
    lasting.thenChooseFiles(roms, {QStringLiteral("d.v64")});
    trigger(window(), "actionUpload");
    trigger(window(), "actionUpload");
    QCOMPARE(lasting.seenSummaries(),
             (QStringList{FileDialogTitle, fixPrompt(QStringLiteral("c.v64")), FileDialogTitle}));
    QCOMPARE(lasting.unexpected(), 0);
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/c.v64")), V64AsZ64);
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/d.v64")), V64AsZ64);

    // The window is started again while the saved settings are kept, so e.v64 tests that the
    // remembered choice is read back.
    QVERIFY2(m_cart->reopenWindow(), qPrintable(m_cart->failure()));
    // The earlier steps are cleared before reuse, so the summaries checked next are only those of
    // the new batch.
    lasting.clear();
    lasting.thenChooseFiles(roms, {QStringLiteral("e.v64")});
    trigger(window(), "actionUpload");
    QCOMPARE(lasting.seenSummaries(), QStringList{FileDialogTitle});
    QCOMPARE(lasting.unexpected(), 0);
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/e.v64")), V64AsZ64);
}

void UploadFlowTest::theWindowDuringAndAfterABatch_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("success") << false;
    QTest::newRow("failure") << true;
}

// While a batch runs the commands and the path field are off and the bar and Cancel are on show;
// afterwards the window is as it was, whatever the result.
void UploadFlowTest::theWindowDuringAndAfterABatch()
{
    QFETCH(bool, fails);
    // A refresh first, so the status line shows the firmware and free space that the end of the
    // batch must restore.
    trigger(window(), "actionRefresh");
    // Converted, a file whose length is not a multiple of 4 fails before anything is written.
    QVERIFY(m_cart->writeLocal(QStringLiteral("roms/game.v64"), fails ? V64Image + "xyz" : V64Image));
    const QString statusBefore = statusText(window());
    QVERIFY2(statusBefore.startsWith(QStringLiteral("FW 1.3 | Free ")), qPrintable(statusBefore));

    // What the window shows while the ROM question is open (before the first byte moves), and
    // with the first progress report.
    struct Shown {
        QString status;
        bool controlsEnabled = true;
        bool barVisible = false;
        int barMaximum = -1;
        bool cancelUsable = false;
    };
    // controlsEnabled is true if any of the three commands is enabled or the path field is
    // writable. False therefore means all of them are off.
    const auto look = [this] {
        const QToolButton *cancel = cancelButton(window());
        return Shown{statusText(window()),
                     windowAction(window(), "actionUpload")->isEnabled() || windowAction(window(), "actionRefresh")->isEnabled()
                         || windowAction(window(), "actionNewFolder")->isEnabled() || !pathField(window())->isReadOnly(),
                     progressBar(window())->isVisible(), progressBar(window())->maximum(),
                     cancel->isVisible() && cancel->isEnabled()};
    };
    Shown asking;
    Shown reporting;
    ModalAnswerer script;
    script.thenChooseFiles(m_cart->local(QStringLiteral("roms")), {QStringLiteral("game.v64")});
    script.then([&](QWidget *dialog) {
        asking = look();
        // Fix ROM leads the failing row into the conversion error. Leave As-Is lets the valid file
        // upload unchanged.
        return ModalAnswerer::pressButton(dialog, fails ? QStringLiteral("Fix ROM") : QStringLiteral("Leave As-Is"));
    });
    // The failing row ends in an error box, closed with Ok.
    if (fails)
        script.thenPress(QMessageBox::Ok);
    connect(&m_cart->device(), &RomfsDevice::operationProgress, this, [&] {
        // Only the first report is kept, because the check is skipped once a status has been
        // recorded.
        if (reporting.status.isEmpty())
            reporting = look();
    });

    trigger(window(), "actionUpload");

    QCOMPARE(script.unexpected(), 0);
    // The file the question is about, before any of it moves.
    QVERIFY2(asking.status.startsWith(QStringLiteral("Uploading game.v64 | Total ")), qPrintable(asking.status));
    QVERIFY(!asking.controlsEnabled);
    QVERIFY(asking.barVisible);
    // A QProgressBar with maximum 0 shows a busy indicator, which stays until the first report
    // sets a real range.
    QCOMPARE(asking.barMaximum, 0); // busy until the first report
    QVERIFY(asking.cancelUsable);
    if (fails) {
        QCOMPARE(script.seenSummaries().last(),
                 errorBox(QStringLiteral("/game.v64 was not uploaded. Unaligned ROM data chunk")));
        // No progress report ever arrived, so the failure happened before any byte was written.
        QVERIFY(reporting.status.isEmpty());
        // After the failure the status is exactly as before, since nothing changed on the
        // cartridge.
        QCOMPARE(statusText(window()), statusBefore);
    } else {
        QCOMPARE(script.seenSummaries().size(), 2);
        QVERIFY2(reporting.status.startsWith(QStringLiteral("Uploading game.v64 | Total ")),
                 qPrintable(reporting.status));
        QVERIFY(!reporting.controlsEnabled);
        // By the first report the bar has switched from busy to a 0 to 100 range.
        QCOMPARE(reporting.barMaximum, 100);
        QVERIFY(reporting.cancelUsable);
        // The listing was reloaded after the batch, and with it the status.
        QCOMPARE(statusText(window()), QStringLiteral("FW 1.3 | Free %1 bytes").arg(m_cart->device().freeSpace()));
        QVERIFY(statusText(window()) != statusBefore);
    }
    // In both rows the commands, path field, bar and Cancel button all return to their idle state.
    QVERIFY(windowAction(window(), "actionUpload")->isEnabled());
    QVERIFY(windowAction(window(), "actionRefresh")->isEnabled());
    QVERIFY(!pathField(window())->isReadOnly());
    QVERIFY(progressBar(window())->isHidden());
    QVERIFY(cancelButton(window())->isHidden());
}

TRANSFER_TEST_MAIN(UploadFlowTest)
#include "transfer_upload_test.moc"
