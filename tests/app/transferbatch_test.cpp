// The batch on its own: planning local selections, the ROM decision, volume paths, and Cancel
// between two files, which the device itself would forget.

#include "proxyprocess.h"
#include "transferbatch.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Answers the batch's questions as scripted, and can press Cancel while a question is open.
class ScriptedHost : public TransferHost
{
public:
    // Set only after the batch exists, because the batch is constructed with this host; while it
    // is null, questions never press Cancel.
    TransferBatch *batch = nullptr;
    bool cancelWhileAsking = false;
    FixRomAnswer fixAnswer = FixRomAnswer::Fix;
    OverwriteAnswer overwriteAnswer = OverwriteAnswer::Yes;
    // Records each question and callback in call order, e.g. "fix game.v64" or "listing", so a row
    // can check exactly what the batch asked.
    QStringList asked;

    FixRomAnswer askFixRom(const QString &fileName, bool *dontAskAgain) override
    {
        asked << QStringLiteral("fix ") + fileName;
        *dontAskAgain = false;
        // Cancel is pressed while the question is still open, before its answer is returned, so
        // the batch must check for it after asking and before acting on the answer.
        pressCancelIfScripted();
        return fixAnswer;
    }
    OverwriteAnswer askOverwrite(const QString &localPath) override
    {
        asked << QStringLiteral("overwrite ") + QFileInfo(localPath).fileName();
        pressCancelIfScripted();
        return overwriteAnswer;
    }
    void keepFixRomAnswer(bool) override { asked << QStringLiteral("keep"); }
    void volumeChanged(const FolderListing &) override { asked << QStringLiteral("listing"); }

private:
    // Does nothing unless the row scripted a cancel and the batch pointer has been set.
    void pressCancelIfScripted()
    {
        if (cancelWhileAsking && batch)
            batch->requestCancel();
    }
};

// Makes the parent folders first, so "dir/sub/d.txt" creates dir/sub; true only if the folder
// exists, the file opens and every byte is written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
        && file.write(bytes) == bytes.size();
}

} // namespace

// These declarations let QTest::addColumn and QFETCH carry the two types in data rows.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(FixRomStep)

class TransferBatchTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void plansLocalSelections();
    void fixRomSteps_data();
    void fixRomSteps();
    void cancelBeforeAFileSendsNothing_data();
    void cancelBeforeAFileSendsNothing();
    void progressTextFollowsTheBatch();

private:
    QTemporaryDir m_dir;
    // One proxy serves every test function; it is started once in initTestCase over a 4M image in
    // m_dir and stopped in cleanupTestCase.
    ProxyProcess m_proxy;
};

void TransferBatchTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_proxy.start(m_dir.filePath(QStringLiteral("flash.img")),
                           {QStringLiteral("--size"), QStringLiteral("4M")}),
             qPrintable(m_proxy.errorText()));
}

void TransferBatchTest::cleanupTestCase()
{
    m_proxy.stop();
}

void TransferBatchTest::plansLocalSelections()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.txt")), "a"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("dir/b.txt")), "b"));
    // A dot-named file inside the folder, there to show that planning skips hidden files.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("dir/.c.txt")), "hidden"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("dir/sub/d.txt")), "dd"));
    // A folder with nothing in it must still appear in the plan as a folder.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("dir/empty"))));
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString folder = dir.filePath(QStringLiteral("dir"));
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));

    // Each folder before what it holds, hidden files left out, in the order they are written.
    QList<PlannedUpload> plan;
    QString error;
    QVERIFY(TransferBatch::planUpload({a, folder}, QStringLiteral("/x"), &plan, &error));
    QStringList written;
    // Folders are written with a trailing slash and files with their size, so "/x/dir/sub/d.txt 2"
    // is a two-byte file.
    for (const PlannedUpload &item : std::as_const(plan))
        written << (item.isFolder ? item.remotePath + QLatin1Char('/') : item.remotePath + QLatin1Char(' ') + QString::number(item.size));
    // a.txt comes first because it was selected first; ".c.txt" is absent and "empty/" is present
    // although it holds nothing.
    QCOMPARE(written, (QStringList{"/x/a.txt 1", "/x/dir/", "/x/dir/b.txt 1", "/x/dir/empty/", "/x/dir/sub/", "/x/dir/sub/d.txt 2"}));

    // One missing path fails the plan and leaves it as it was.
    QVERIFY(!TransferBatch::planUpload({a, missing, folder}, QStringLiteral("/"), &plan, &error));
    QCOMPARE(error, QStringLiteral("Path does not exist: %1").arg(missing));
    // Six is the size of the first plan: the failed call did not clear or extend it.
    QCOMPARE(plan.size(), 6);
}

void TransferBatchTest::fixRomSteps_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("alwaysFix");
    QTest::addColumn<bool>("ask");
    QTest::addColumn<std::optional<bool>>("remembered");
    QTest::addColumn<FixRomStep>("step");

    // An empty optional stands for no remembered answer.
    const std::optional<bool> none;
    QTest::newRow("z64, asking") << "/in/game.z64" << false << true << none << FixRomStep::Ask;
    QTest::newRow("upper case V64") << "/in/game.V64" << false << true << none << FixRomStep::Ask;
    // The dot in "roms.d" belongs to the folder; the suffix is taken from the file name only.
    QTest::newRow("n64 in a dotted folder") << "/in/roms.d/game.n64" << false << true << none << FixRomStep::Ask;
    QTest::newRow("other suffix") << "/in/game.rom" << true << true << none << FixRomStep::Leave;
    // Only the last suffix counts: "game.z64.zip" ends in "zip", so it is left alone even with
    // alwaysFix set.
    QTest::newRow("suffix only before the last dot") << "/in/game.z64.zip" << true << true << none
                                                     << FixRomStep::Leave;
    QTest::newRow("no dot") << "/in/z64" << true << true << none << FixRomStep::Leave;
    QTest::newRow("dot in the folder only") << "/in/roms.z64/game" << true << true << none << FixRomStep::Leave;
    // alwaysFix wins over both asking off and a remembered "no".
    QTest::newRow("always fix") << "/in/game.v64" << true << false << std::optional<bool>(false)
                                << FixRomStep::Convert;
    // With alwaysFix and asking both off, a remembered "yes" is not used.
    QTest::newRow("asking off leaves as is") << "/in/game.v64" << false << false << std::optional<bool>(true)
                                             << FixRomStep::Leave;
    // A remembered answer replaces the question, so Convert comes back without Ask.
    QTest::newRow("remembered yes") << "/in/game.v64" << false << true << std::optional<bool>(true)
                                    << FixRomStep::Convert;
    QTest::newRow("remembered no") << "/in/game.v64" << false << true << std::optional<bool>(false)
                                   << FixRomStep::Leave;
}

void TransferBatchTest::fixRomSteps()
{
    QFETCH(QString, path);
    QFETCH(bool, alwaysFix);
    QFETCH(bool, ask);
    QFETCH(std::optional<bool>, remembered);
    QFETCH(FixRomStep, step);
    // fixRomStep is checked on its own, without a device or a host.
    QCOMPARE(fixRomStep(path, FixRomSettings{alwaysFix, ask}, remembered), step);
}

void TransferBatchTest::cancelBeforeAFileSendsNothing_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<bool>("duringTheQuestion"); // else before the batch starts its first file
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("error");
    QTest::newRow("upload, before") << true << false << QStringList{} << "Upload canceled";
    QTest::newRow("upload, during the ROM question") << true << true << QStringList{"fix game.v64"}
                                                     << "Upload canceled";
    QTest::newRow("download, before") << false << false << QStringList{} << "Download canceled";
    QTest::newRow("download, during the overwrite question") << false << true << QStringList{"overwrite game.v64"}
                                                             << "Download canceled";
}

// The device forgets a cancel when its next transfer begins: only the batch's own record of
// Cancel keeps the next file from going.
void TransferBatchTest::cancelBeforeAFileSendsNothing()
{
    QFETCH(bool, upload);
    QFETCH(bool, duringTheQuestion);
    QFETCH(QStringList, asked);
    QFETCH(QString, error);

    RomfsDevice device;
    QVERIFY2(device.connectRemote(QStringLiteral("127.0.0.1"), m_proxy.port()), qPrintable(device.lastError()));
    QString message;
    // Formatting gives every row an empty volume, so files from an earlier row cannot count as
    // sent.
    QVERIFY2(device.format(&message), qPrintable(message));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString local = dir.filePath(QStringLiteral("game.v64"));
    QVERIFY(writeFile(local, "local copy"));
    // Download rows first put a copy on the volume, so there is something to fetch; upload rows
    // leave the volume empty.
    if (!upload)
        QVERIFY2(device.uploadFile(local, QStringLiteral("/game.v64"), false, -1, &message), qPrintable(message));
    // The local file is rewritten to "kept", so a download that went through would show up as
    // changed bytes.
    QVERIFY(writeFile(local, "kept"));

    std::optional<bool> ended;
    ScriptedHost host;
    // The callback fills ended only when the batch finishes, which the wait below relies on.
    TransferBatch batch(device, host, FixRomSettings{false, true}, [&](bool ok, const QString &text) {
        ended = ok;
        message = text;
    });
    host.batch = &batch;
    host.cancelWhileAsking = duringTheQuestion;
    host.fixAnswer = TransferHost::FixRomAnswer::Leave; // the bytes are no ROM; as they are, they would go
    // Rows without the question cancel before the batch starts, so no question should be asked at
    // all.
    if (!duringTheQuestion)
        batch.requestCancel();

    RomfsEntry entry;
    entry.name = QStringLiteral("game.v64");
    entry.path = QStringLiteral("/game.v64");
    if (upload) {
        QList<PlannedUpload> plan;
        QVERIFY(TransferBatch::planUpload({local}, QStringLiteral("/"), &plan, &message));
        batch.startUpload(plan, QStringLiteral("/"));
    } else {
        batch.startDownload(DownloadPlan{true, QString(), {PlannedDownload{entry, local}}});
    }
    // QTRY_VERIFY keeps the event loop running until the batch reports its end.
    QTRY_VERIFY(ended.has_value());
    QVERIFY(!*ended);
    QCOMPARE(message, error);
    // Cancelling before start leaves asked empty; cancelling during the question leaves exactly
    // that one question.
    QCOMPARE(host.asked, asked);

    // Nothing went either way.
    QFile file(local);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Still "kept": no download overwrote the local file.
    QCOMPARE(file.readAll(), QByteArray("kept"));
    const QList<RomfsEntry> root = device.list(QStringLiteral("/"), &message);
    const bool onVolume = std::any_of(root.cbegin(), root.cend(),
                                      [](const RomfsEntry &e) { return e.name == QLatin1String("game.v64"); });
    // Only the download rows put game.v64 on the volume beforehand; an upload that had gone
    // through would also leave it there.
    QCOMPARE(onVolume, !upload);
    device.disconnect();
}

void TransferBatchTest::progressTextFollowsTheBatch()
{
    RomfsDevice device;
    ScriptedHost host;
    bool ended = false;
    TransferBatch batch(device, host, FixRomSettings{}, [&](bool, const QString &) { ended = true; });
    // Not started: neither countdown nor clock.
    QCOMPARE(batch.progressText(QStringLiteral("Uploading a"), 0, 10), QStringLiteral("Uploading a"));
    // Three files counted; stopped before the first goes, so the figures stay as counted.
    batch.requestCancel();
    // Three files of 10 bytes each, with Cancel already requested; ended is checked next without
    // any waiting, so the batch reports its end before startUpload returns.
    batch.startUpload({{QStringLiteral("/in/a"), QStringLiteral("/a"), 10, false},
                       {QStringLiteral("/in/b"), QStringLiteral("/b"), 10, false},
                       {QStringLiteral("/in/c"), QStringLiteral("/c"), 10, false}},
                      QStringLiteral("/"));
    QVERIFY(ended);
    const QString text = batch.progressText(QStringLiteral("Uploading a"), 0, 10);
    // "file 1 of 3" shows the counted total; the ETA stays "--:--" because no bytes moved, and the
    // total time is any two-digit minutes and seconds.
    QVERIFY2(QRegularExpression(QStringLiteral("^Uploading a \\| file 1 of 3 \\| Total \\d\\d:\\d\\d \\| ETA --:--$"))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
}

QTEST_GUILESS_MAIN(TransferBatchTest)
#include "transferbatch_test.moc"
