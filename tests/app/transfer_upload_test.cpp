// Upload through the window: the file dialog, folder walks, the fix-ROM decision and its prompt.

#include "transfer_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

// A V64 image and the Z64 form the device gives it when converting.
const QByteArray V64Image = QByteArray::fromHex("37804012AABBCCDD");
const QByteArray V64AsZ64 = QByteArray::fromHex("80371240BBAADDCC");

const QString FileDialogTitle = QStringLiteral("Select files or folders to upload");

QString fixPrompt(const QString &fileName)
{
    return QStringLiteral("Fix ROM byte order? | File %1 appears to be a ROM. Convert to Z64 before uploading?")
        .arg(fileName);
}

QString errorBox(const QString &text)
{
    return QStringLiteral("Error | ") + text;
}


} // namespace

class UploadFlowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void uploadsFilesAndNestedFolders();
    void mergesIntoAnExistingFolder();
    void existingRemoteFileStopsTheBatch();
    void cancellingTheFileDialogUploadsNothing();
    void countingNeedsEveryPath();
    void romFileNames_data();
    void romFileNames();
    void fixDecision_data();
    void fixDecision();
    void rememberedChoiceLastsOneBatch();

private:
    MainWindow &window() { return m_cart->window(); }
    // Records the status text after every progress report of the batch.
    void recordProgress(QStringList *texts);

    std::unique_ptr<CartridgeFixture> m_cart;
};

void UploadFlowTest::init()
{
    QSettings().clear();
    m_cart = std::make_unique<CartridgeFixture>();
    QVERIFY2(m_cart->start(), qPrintable(m_cart->failure()));
}

void UploadFlowTest::cleanup()
{
    m_cart->stop();
    m_cart.reset();
}

void UploadFlowTest::recordProgress(QStringList *texts)
{
    // Connected after the window's own slot, so the label already shows this report.
    connect(&m_cart->device(), &RomfsDevice::operationProgress, this,
            [this, texts] { texts->append(TransfersTest::statusLabel(window())->text()); });
}

void UploadFlowTest::uploadsFilesAndNestedFolders()
{
    const QByteArray top = patternBytes(5000, 1);
    const QByteArray a = patternBytes(100, 2);
    const QByteArray b = patternBytes(10000, 3);
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/top.txt"), top));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/folder/a.txt"), a));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/folder/.hidden.txt"), "hidden"));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/folder/.hiddendir/x.txt"), "hidden too"));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/folder/sub/b.bin"), b));
    QVERIFY(QDir().mkpath(m_cart->local(QStringLiteral("src/folder/empty/inner"))));
    // A link back up the tree would make the walk endless; a link to a file is just a file.
    QVERIFY(QFile::link(m_cart->local(QStringLiteral("src")), m_cart->local(QStringLiteral("src/folder/loop"))));
    QVERIFY(QFile::link(m_cart->local(QStringLiteral("src/top.txt")),
                        m_cart->local(QStringLiteral("src/folder/alias.txt"))));

    DialogScript script;
    script.then(DialogScript::chooseFiles(m_cart->local(QStringLiteral("src")),
                                          {QStringLiteral("top.txt"), QStringLiteral("folder")}));
    QSignalSpy reloads(TransfersTest::model(window()), &QAbstractItemModel::modelReset);
    QStringList progress;
    recordProgress(&progress);

    TransfersTest::uploadFiles(window());

    // Four files counted (the link to a file among them), counted off one by one, and the
    // listing reloaded after each and once more at the end.
    QCOMPARE(countdownsOf(progress), (QStringList{"4/4", "3/4", "2/4", "1/4"}));
    QCOMPARE(reloads.count(), 5);
    QCOMPARE(script.seen(), QStringList{FileDialogTitle});
    QVERIFY(script.unexpected().isEmpty());
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), (QStringList{"folder/", "top.txt"}));
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/folder")),
             (QStringList{"a.txt", "alias.txt", "empty/", "sub/"}));
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/folder/sub")), QStringList{"b.bin"});
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/folder/empty")), QStringList{"inner/"});
    QString error;
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/folder/empty/inner"), &error), QStringList{});
    QCOMPARE(error, QString());
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/top.txt")), top);
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/folder/a.txt")), a);
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/folder/alias.txt")), top);
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/folder/sub/b.bin")), b);

    QCOMPARE(m_cart->shownNames(), (QStringList{"folder/", "top.txt"}));
}

void UploadFlowTest::mergesIntoAnExistingFolder()
{
    QVERIFY2(m_cart->putRemote(QStringLiteral("/folder/old.txt"), "old"), qPrintable(m_cart->failure()));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/folder/new.txt"), "new"));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/folder/deep/new2.txt"), "new2"));

    DialogScript script;
    script.then(DialogScript::chooseFiles(m_cart->local(QStringLiteral("src")), {QStringLiteral("folder")}));
    TransfersTest::uploadFiles(window());

    QCOMPARE(script.seen(), QStringList{FileDialogTitle});
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/folder")), (QStringList{"deep/", "new.txt", "old.txt"}));
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/folder/old.txt")), QByteArray("old"));
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/folder/new.txt")), QByteArray("new"));
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/folder/deep/new2.txt")), QByteArray("new2"));
}

void UploadFlowTest::existingRemoteFileStopsTheBatch()
{
    QVERIFY2(m_cart->putRemote(QStringLiteral("/folder/a.txt"), "on the cartridge"), qPrintable(m_cart->failure()));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/folder/a.txt"), "from the computer"));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/later.txt"), "never sent"));

    DialogScript script;
    script.then(DialogScript::chooseFiles(m_cart->local(QStringLiteral("src")),
                                          {QStringLiteral("folder"), QStringLiteral("later.txt")}));
    script.then(DialogScript::clickStandard(QMessageBox::Ok));
    QSignalSpy reloads(TransfersTest::model(window()), &QAbstractItemModel::modelReset);
    TransfersTest::uploadFiles(window());

    QCOMPARE(script.seen(), (QStringList{FileDialogTitle, errorBox(QStringLiteral("ROMFS create failed: File exists"))}));
    QVERIFY(script.unexpected().isEmpty());
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/folder/a.txt")), QByteArray("on the cartridge"));
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{"folder/"});
    QCOMPARE(reloads.count(), 0);
}

void UploadFlowTest::cancellingTheFileDialogUploadsNothing()
{
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/a.txt"), "a"));
    DialogScript script;
    script.then(DialogScript::reject());
    TransfersTest::uploadFiles(window());
    QCOMPARE(script.seen(), QStringList{FileDialogTitle});
    QVERIFY(script.unexpected().isEmpty());
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{});
}

void UploadFlowTest::countingNeedsEveryPath()
{
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/a.txt"), "a"));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/dir/b.txt"), "b"));
    QVERIFY(m_cart->writeLocal(QStringLiteral("src/dir/.c.txt"), "c"));
    const QString a = m_cart->local(QStringLiteral("src/a.txt"));
    const QString dir = m_cart->local(QStringLiteral("src/dir"));
    const QString missing = m_cart->local(QStringLiteral("src/missing.txt"));

    quint64 count = 99;
    QString error;
    QVERIFY(TransfersTest::countLocalSelection(window(), {a, dir}, &count, &error));
    QCOMPARE(count, quint64(2));

    count = 99;
    QVERIFY(!TransfersTest::countLocalSelection(window(), {a, missing, dir}, &count, &error));
    QCOMPARE(error, QStringLiteral("Path does not exist: %1").arg(missing));
    QCOMPARE(count, quint64(99));

    // Without a count to fill, nothing is looked at.
    QVERIFY(TransfersTest::countLocalSelection(window(), {missing}, nullptr, &error));
}

void UploadFlowTest::romFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("rom");
    QTest::newRow("z64") << "game.z64" << true;
    QTest::newRow("upper case V64") << "game.V64" << true;
    QTest::newRow("n64 in a dotted folder") << "roms.d/game.n64" << true;
    QTest::newRow("other suffix") << "game.rom" << false;
    QTest::newRow("suffix only before the last dot") << "game.z64.zip" << false;
    QTest::newRow("no dot") << "z64" << false;
    QTest::newRow("dot in the folder only") << "roms.z64/game" << false;
}

void UploadFlowTest::romFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, rom);
    QCOMPARE(TransfersTest::isRomFile(window(), m_cart->local(name)), rom);
}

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

    const QStringList three{QStringLiteral("a.v64"), QStringLiteral("b.V64"), QStringLiteral("c.n64")};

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
    QTest::newRow("Fix ROM, don't ask again")
        << false << true << three << "Fix ROM" << true << true << true << true << true << false;
    QTest::newRow("Leave As-Is, don't ask again")
        << false << true << three << "Leave As-Is" << true << true << false << true << false << false;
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

    TransfersTest::fixRomEnabled(window()) = fixRomEnabled;
    TransfersTest::askFixRom(window()) = askFixRom;
    for (const QString &file : files)
        QVERIFY(m_cart->writeLocal(QStringLiteral("roms/") + file, V64Image));

    DialogScript script;
    script.then(DialogScript::chooseFiles(m_cart->local(QStringLiteral("roms")), files));
    QStringList expectedDialogs{FileDialogTitle};
    if (!answer.isEmpty()) {
        script.then(dontAskAgain ? DialogScript::tickCheckBoxAndClick(answer) : DialogScript::clickButton(answer));
        expectedDialogs.append(fixPrompt(files.first()));
    }
    if (!uploaded) {
        script.then(DialogScript::clickStandard(QMessageBox::Ok));
        expectedDialogs.append(errorBox(QStringLiteral("Upload canceled")));
    }

    TransfersTest::uploadFiles(window());

    QCOMPARE(script.seen(), expectedDialogs);
    QVERIFY(script.unexpected().isEmpty());
    if (uploaded) {
        QStringList expectedNames = files;
        expectedNames.sort();
        QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), expectedNames);
        for (const QString &file : files)
            QCOMPARE(m_cart->remoteBytes(QLatin1Char('/') + file), converted ? V64AsZ64 : V64Image);
    } else {
        QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), QStringList{});
    }

    QSettings settings;
    if (saved) {
        QCOMPARE(settings.value(QStringLiteral("fixRomEnabled")).toBool(), savedFixRomEnabled);
        QCOMPARE(settings.value(QStringLiteral("askFixRom")).toBool(), savedAskFixRom);
        QCOMPARE(TransfersTest::fixRomEnabled(window()), savedFixRomEnabled);
        QCOMPARE(TransfersTest::askFixRom(window()), savedAskFixRom);
    } else {
        QVERIFY(!settings.contains(QStringLiteral("askFixRom")));
        QCOMPARE(TransfersTest::fixRomEnabled(window()), fixRomEnabled);
        QCOMPARE(TransfersTest::askFixRom(window()), askFixRom);
    }
}

void UploadFlowTest::rememberedChoiceLastsOneBatch()
{
    for (const char *name : {"a.v64", "b.v64", "c.v64", "d.v64"})
        QVERIFY(m_cart->writeLocal(QStringLiteral("roms/") + QLatin1String(name), V64Image));
    const QString roms = m_cart->local(QStringLiteral("roms"));

    // The answer of one batch is not carried into the next.
    {
        DialogScript script;
        script.then(DialogScript::chooseFiles(roms, {QStringLiteral("a.v64")}));
        script.then(DialogScript::clickButton(QStringLiteral("Fix ROM")));
        script.then(DialogScript::chooseFiles(roms, {QStringLiteral("b.v64")}));
        script.then(DialogScript::clickButton(QStringLiteral("Leave As-Is")));
        TransfersTest::uploadFiles(window());
        TransfersTest::uploadFiles(window());
        QCOMPARE(script.seen(), (QStringList{FileDialogTitle, fixPrompt(QStringLiteral("a.v64")), FileDialogTitle,
                                             fixPrompt(QStringLiteral("b.v64"))}));
    }
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/a.v64")), V64AsZ64);
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/b.v64")), V64Image);

    // "Don't ask again" lasts: later batches, and a window started afresh, convert unasked.
    DialogScript lasting;
    lasting.then(DialogScript::chooseFiles(roms, {QStringLiteral("c.v64")}));
    lasting.then(DialogScript::tickCheckBoxAndClick(QStringLiteral("Fix ROM")));
    lasting.then(DialogScript::chooseFiles(roms, {QStringLiteral("d.v64")}));
    TransfersTest::uploadFiles(window());
    TransfersTest::uploadFiles(window());
    QCOMPARE(lasting.seen(), (QStringList{FileDialogTitle, fixPrompt(QStringLiteral("c.v64")), FileDialogTitle}));
    QVERIFY(lasting.unexpected().isEmpty());
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/c.v64")), V64AsZ64);
    QCOMPARE(m_cart->remoteBytes(QStringLiteral("/d.v64")), V64AsZ64);

    MainWindow fresh;
    QCOMPARE(TransfersTest::fixRomEnabled(fresh), true);
    QCOMPARE(TransfersTest::askFixRom(fresh), false);
}

TRANSFER_TEST_MAIN(UploadFlowTest)
#include "transfer_upload_test.moc"
