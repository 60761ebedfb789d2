// flashkeep-cli run as a user or a script runs it: the real program against a real
// flashkeep-proxy and against image files, its output read back (and --json parsed).

#include "programrun.h"
#include "proxyprocess.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

constexpr int FlashSize = 1024 * 1024;

using Run = ProgramRun;




// Every file below ROOT with its bytes, by relative path; folders as "name/".
QMap<QString, QByteArray> treeOf(const QString &root)
{
    // QMap keeps its keys sorted, so two trees built from different folders compare equal under
    // QCOMPARE whenever they hold the same relative paths and bytes, whatever order the iterator
    // visited them in.
    QMap<QString, QByteArray> tree;
    // Hidden and System are added so that dot-files and dot-folders show up in the tree. Without
    // FollowSymlinks the iterator does not descend through a link to a folder; treeRoundTrip
    // relies on this when it removes ".hidden" and "link-to-sub" from the expected tree.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Keys are relative to ROOT. For example, root/sub/small.txt becomes "sub/small.txt", so a
        // downloaded copy can be compared with its source even though the two roots differ.
        const QString relative = QDir(root).relativeFilePath(it.filePath());
        // Only a real folder gets the "name/" key with empty bytes. A symlink, even one to a
        // folder, is stored under its bare name with whatever readFile returns for it, so a link
        // can never pass for an uploaded folder.
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink())
            tree.insert(relative + QLatin1Char('/'), {});
        else
            tree.insert(relative, readFile(it.filePath()));
    }
    return tree;
}

Run runCli(const QStringList &args, const QByteArray &input = {})
{
    // Every run inherits the test's own environment. INPUT is fed to standard input, which is how
    // refusals like restore's and check --repair's questions get their "n\n" or "yes\n" answer.
    return runProgram(QStringLiteral(FLASHKEEP_CLI_PATH), args, QProcessEnvironment::systemEnvironment(), input);
}

QString describe(const QStringList &args, const Run &run)
{
    // This is the failure text for QVERIFY2: the command line, the exit status, and both output
    // streams. A failing row then shows what the program actually printed.
    return QStringLiteral("flashkeep-cli %1 -> %2\nout: %3\nerr: %4")
        .arg(args.join(QLatin1Char(' ')))
        .arg(run.exitCode)
        .arg(run.out, run.err);
}

// A cartridge for one test: an image file used directly, or the same file behind a proxy.
class Cartridge
{
public:
    // Image runs each command with --image on the file. Proxy serves the same file through a
    // flashkeep-proxy and reaches it with --remote, so each test row can cover both ways of
    // reaching a cartridge.
    enum class Kind { Image, Proxy };

    // Nothing is made or started here. start must succeed before run, target or flash are used on
    // a Proxy cartridge, since target reads the proxy's port.
    Cartridge(Kind kind, const QString &imagePath) : m_kind(kind), m_image(imagePath) {}

    // Makes a formatted 1 MiB image and, for a proxy, serves it (EXTRAPROXYARGS: --delay-ms).
    bool start(QString *error, const QStringList &extraProxyArgs = {})
    {
        // The image is formatted directly as a file even for a Proxy cartridge. The proxy is only
        // started afterwards, so it serves an already formatted 1 MiB volume.
        const Run made = runCli({"--image", m_image, "format", "--size", "1M", "--yes"});
        // A failed format hands back the program's standard error as the reason.
        if (made.exitCode != 0) {
            *error = made.err;
            return false;
        }
        // EXTRAPROXYARGS reach only the proxy. An Image cartridge ignores them, so tests that need
        // slow flash always ask for Kind::Proxy.
        if (m_kind == Kind::Proxy && !m_proxy.start(m_image, extraProxyArgs)) {
            *error = m_proxy.errorText();
            return false;
        }
        return true;
    }

    QStringList target() const
    {
        if (m_kind == Kind::Image)
            return {"--image", m_image};
        // This is the address the program dials. It is always the loopback address with the port
        // the proxy chose.
        return {"--remote", QStringLiteral("127.0.0.1:%1").arg(m_proxy.port())};
    }

    // The target options come before ARGS, so global options such as --json or --progress given in
    // ARGS still precede the command name.
    Run run(const QStringList &args, const QByteArray &input = {}) const { return runCli(target() + args, input); }

    // The flash as the cartridge holds it now (a proxy writes its image out when stopped).
    QByteArray flash()
    {
        // For a proxy the file on disk is not read directly; see the comment above. A "backup"
        // through the proxy copies the whole flash to "<image>.now" instead.
        if (m_kind == Kind::Proxy) {
            const QString copy = m_image + QStringLiteral(".now");
            // Any older copy is removed first. The bytes read next can then only come from this
            // backup, never from an earlier call.
            QFile::remove(copy);
            // A failed backup yields an empty array. sync checks for that with
            // QVERIFY(!before.isEmpty()) before it relies on the snapshot.
            return run({"backup", copy}).exitCode == 0 ? readFile(copy) : QByteArray();
        }
        return readFile(m_image);
    }

    // This exposes the proxy so tests can stop it (to have the image written out), read its
    // process id to kill it, or start it with their own options.
    ProxyProcess &proxy() { return m_proxy; }
    QString image() const { return m_image; }

private:
    // The kind is fixed at construction; there is no way to switch a cartridge between Image and
    // Proxy.
    Kind m_kind;
    QString m_image;
    // The proxy is only started for Kind::Proxy in start. For Kind::Image it stays unstarted and
    // unused.
    ProxyProcess m_proxy;
};

// This adds the single int column "kind", holding a Cartridge::Kind cast to int. bothTargets adds
// the rows; sync_data adds more columns after it.
void addTargetColumn()
{
    QTest::addColumn<int>("kind");
}

// ERROR is only written on failure. Callers pass a QString that is still empty and test isEmpty
// afterwards. The message carries the whole text so a malformed reply can be seen in the test log.
QJsonDocument parseJson(const QString &text, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        *error = parseError.errorString() + QStringLiteral(": ") + text;
    return document;
}

// The volume as ls -R --json sees it.
QJsonArray listing(const Cartridge &cartridge, const QString &path = QStringLiteral("/"))
{
    // The listing is recursive from PATH (the root by default) and uses --json, so every entry
    // carries path, name, type and size.
    const Run run = cartridge.run({"--json", "ls", "-R", path});
    // Both a failing command and unparsable output give an empty array. backupFormatRestore relies
    // on this when it checks that its listing is not empty.
    return run.exitCode == 0 ? QJsonDocument::fromJson(run.out.toUtf8()).array() : QJsonArray();
}


// Puts NAME (raw bytes, as another tool may have written it) on the image: a file is uploaded
// under a placeholder of the same length budget, and the placeholder's bytes are replaced.
bool craftName(const QString &image, const QString &local, const QByteArray &name, QString *error)
{
    // The counter lives for the whole test process. Each crafted file gets its own placeholder, so
    // indexOf cannot land on a placeholder left in the image by an earlier call.
    static int serial = 0;
    // Each placeholder is distinct. For example, the first call gives
    // "PLACEHOLDER-NAME-1-THAT-IS-LONG", which is 31 bytes and so fits names up to that length.
    const QByteArray placeholder = QByteArray("PLACEHOLDER-NAME-%1-THAT-IS-LONG").replace("%1", QByteArray::number(++serial));
    // The upload goes through --image, so the program itself writes the placeholder's bytes into
    // the image file, where they can be found and overwritten.
    const Run put = runCli({"--image", image, "put", local, "/" + QString::fromLatin1(placeholder)});
    if (put.exitCode != 0) {
        *error = put.err;
        return false;
    }
    QByteArray bytes = readFile(image);
    // Only the first occurrence of the placeholder is taken.
    const qsizetype at = bytes.indexOf(placeholder);
    // A name longer than the placeholder cannot fit in its bytes and is refused. The reason text
    // is the same whether the placeholder is missing or too short.
    if (at < 0 || name.size() > placeholder.size()) {
        *error = QStringLiteral("placeholder not found");
        return false;
    }
    QByteArray replacement = name;
    // The name is padded with NUL bytes to the placeholder's length, so the replaced span keeps
    // its size. For example, a 5-byte name gets 26 NULs after the 31-byte placeholder above.
    replacement.append(QByteArray(placeholder.size() - name.size(), '\0'));
    bytes.replace(at, placeholder.size(), replacement);
    // The program sees the new name only when it next opens the image. Nothing may be running
    // against the file meanwhile.
    return writeFile(image, bytes);
}

// flashkeep-cli running in the background, its standard error read as it comes, so that a
// test can act at a moment the program itself shows (with --progress, on a pipe).
class RunningCli
{
public:
    // Standard error is made the read channel so that waitForReadyRead in waitForErr wakes on
    // progress and messages. Standard output is never read.
    explicit RunningCli(const QStringList &args)
    {
        m_process.setReadChannel(QProcess::StandardError);
        // The start is asynchronous; started() waits for it.
        m_process.start(QStringLiteral(FLASHKEEP_CLI_PATH), args);
    }
    ~RunningCli()
    {
        // A program still running when the object goes out of scope, for example after a failed
        // QVERIFY, is killed and reaped. No process outlives its test.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Waits until standard error matches PATTERN; false when the program ended (or the time
    // passed) first.
    bool waitForErr(const QRegularExpression &pattern, int timeoutMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Standard error accumulates across calls, and the pattern is matched against all of
            // it. A line seen in an earlier wait therefore still matches, and err() shows the
            // whole history.
            m_err += m_process.readAllStandardError();
            if (pattern.match(QString::fromLocal8Bit(m_err)).hasMatch())
                return true;
            // The read and the match come before this exit test. Output written just before the
            // program ended is still matched once, and only then is the end reported.
            if (m_process.state() == QProcess::NotRunning || clock.elapsed() > timeoutMs)
                return false;
            // The wait is at most 100 ms, so the timeout and the process state are rechecked at
            // least that often.
            m_process.waitForReadyRead(100);
        }
    }
    // This sends NUMBER straight to the process id with kill(2). The tests use SIGINT to act as
    // Ctrl+C would.
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    // The exit status once it has ended (-1 for a crash or no end in time).
    int finish()
    {
        // A timeout and an abnormal end (such as death by an uncaught signal) both become -1. A
        // program that catches SIGINT and exits with 130 reports a normal exit with code 130.
        if (!m_process.waitForFinished(60000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        // Whatever the program wrote after the last waitForErr is appended, so err() includes the
        // final summary lines.
        m_err += m_process.readAllStandardError();
        return m_process.exitCode();
    }
    QString err() const { return QString::fromLocal8Bit(m_err); }
    bool started() { return m_process.waitForStarted(10000); }

private:
    QProcess m_process;
    QByteArray m_err;
};

// Every line of standard error is the program's own: a message, a detail under it, or progress.
QString strayLine(const QString &err)
{
    // There are three accepted prefixes: "flashkeep-cli: ", two spaces for a detail line, or a
    // progress line. A progress line is a word, a space, and a bar of exactly twenty '#' or '-'
    // characters. For example, "big.bin [##########----------] 80.0 KiB" passes.
    static const QRegularExpression own(QStringLiteral("^(flashkeep-cli: |  |\\S+ \\[[#-]{20}\\] )"));
    // Empty pieces are skipped, so blank lines and a trailing newline never count as stray.
    for (const QString &line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!own.match(line).hasMatch())
            return line;
    }
    // An empty string means every line belonged to the program. Callers assert isEmpty and print
    // the whole standard error when it fails.
    return {};
}

// The files on the volume with their sizes, by path.
QMap<QString, qint64> filesOn(const QJsonArray &listing)
{
    QMap<QString, qint64> files;
    for (const QJsonValue &value : listing) {
        const QJsonObject entry = value.toObject();
        // Only files count. Paths beginning "/flash" and the exact path "/firmware" are dropped,
        // which leaves just what a test put. Any user file whose path began "/flash" would be
        // dropped as well.
        if (entry.value("type").toString() == QLatin1String("file") && !entry.value("path").toString().startsWith("/flash")
            && entry.value("path").toString() != QLatin1String("/firmware"))
            files.insert(entry.value("path").toString(), entry.value("size").toInteger());
    }
    // Keys are full volume paths such as "/batch/a.bin", in sorted order. interruptTellsWhatLanded
    // reduces them to file names.
    return files;
}

// The paths a stopped batch lists under its summary line.
QStringList listedAfter(const QString &err, const QString &summary)
{
    QStringList listed;
    const QStringList lines = err.split(QLatin1Char('\n'));
    // The summary is regex-escaped because it is matched as literal text after the program's
    // prefix. The trailing ".*" lets the line go on after it, and only the first matching line is
    // used. When no line matches, at is -1.
    const qsizetype at = lines.indexOf(QRegularExpression(QStringLiteral("^flashkeep-cli: ") + QRegularExpression::escape(summary) + ".*"));
    // The loop collects the lines that directly follow the summary and begin with two spaces, and
    // stops at the first one that doesn't. The indent is stripped, so "  /batch/a.bin" yields
    // "/batch/a.bin". The at >= 0 test makes the loop do nothing when the summary was not found.
    for (qsizetype i = at + 1; at >= 0 && i < lines.size() && lines[i].startsWith(QStringLiteral("  ")); ++i)
        listed.append(lines[i].mid(2));
    return listed;
}

// A local tree by relative path: a folder as "name/", a file with its bytes.
using Tree = QMap<QString, QByteArray>;

bool writeTree(const QString &root, const Tree &tree)
{
    // Keys come in sorted order, so a folder key such as "dir/" is made before "dir/b.bin".
    // Folders are made with mkpath and files with writeFile, and the first failure stops the walk.
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        if (!(it.key().endsWith('/') ? QDir().mkpath(path) : writeFile(path, it.value())))
            return false;
    }
    // The root itself is made last, so an empty tree still leaves an existing, empty folder to
    // sync from.
    return QDir().mkpath(root);
}

// A ROM image in the Z64 byte order the cartridge runs.
QByteArray z64Rom(int size, int seed)
{
    // The bytes after the header come from pattern(size, seed), so two ROMs with different seeds
    // differ everywhere past the first four bytes.
    QByteArray rom = pattern(size, seed);
    // The first four bytes are overwritten in place, so the size stays SIZE.
    rom.replace(0, 4, QByteArray::fromHex("80371240"));
    return rom;
}

// Z64 to V64 and back: the bytes of each pair swapped.
QByteArray swappedPairs(QByteArray bytes)
{
    // Bytes are swapped two at a time. For example, 37 80 40 12 AA BB CC DD becomes 80 37 12 40 BB
    // AA DD CC, the fromV64 value in conversion_data. With an odd size the last byte stays where
    // it is.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

// TREE as the cartridge holds it after a sync: V64 images in Z64 order when CONVERTED.
Tree storedTree(Tree tree, bool converted)
{
    // Only keys ending in ".v64" are touched, and only when CONVERTED. Names like "game.V64" or
    // other ROM kinds are left as they are in the expected tree.
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        if (converted && it.key().endsWith(QLatin1String(".v64")))
            it.value() = swappedPairs(it.value());
    }
    return tree;
}
} // namespace

// The do/while(false) wrapper makes the macro one statement, so it works as the body of an
// unbraced if, as interrupted uses it. QVERIFY2 returns from the enclosing function on failure, so
// RUN_OK is only usable in functions returning void.
#define RUN_OK(cartridge, ...)                                                                                 \
    do {                                                                                                       \
        const QStringList args_{__VA_ARGS__};                                                                  \
        const Run run_ = (cartridge).run(args_);                                                               \
        QVERIFY2(run_.exitCode == 0, qPrintable(describe(args_, run_)));                                       \
    } while (false)

// This runs the built flashkeep-cli as a separate process for every step, against image files and
// real proxies, and judges it only by exit status, both output streams, the files it leaves and
// the bytes of the flash.
class CliProgramTest : public QObject
{
    Q_OBJECT

private:
    // One temporary folder holds every image, local tree and download of the whole run. It is
    // removed when the test object is destroyed.
    QTemporaryDir m_dir;
    // The counter is never reset between tests or data rows, so every name fresh hands out is
    // unique for the whole run.
    int m_serial = 0;

    // The counter prefixes NAME. For example, the third call with "cart.img" gives
    // "<dir>/3-cart.img". Callers may use the result as a file or as a folder, such as
    // QDir(fresh("roms")).filePath(name).
    QString fresh(const QString &name) { return m_dir.filePath(QStringLiteral("%1-%2").arg(++m_serial).arg(name)); }

    // /dest on the cartridge, copied back, holds EXPECTED, and the volume checks clean.
    void expectDest(Cartridge &cartridge, const Tree &expected)
    {
        // A fresh local folder receives the download. get -r of /dest creates "dest" inside it,
        // which is why the comparison looks at back + "/dest".
        const QString back = fresh("back");
        QVERIFY(QDir().mkpath(back));
        RUN_OK(cartridge, "get", "-r", "/dest", back);
        // A mismatch returns from expectDest only. The test is already marked failed, but the
        // caller's following lines still run.
        QCOMPARE(treeOf(back + "/dest"), expected);
        // The volume is also checked after the comparison, so a sync that leaves the right files
        // behind a damaged table still fails.
        RUN_OK(cartridge, "check");
    }

    void bothTargets()
    {
        // Every test using this gets two rows with the same body, so each behaviour is checked
        // once through an image file and once through a proxy.
        addTargetColumn();
        QTest::newRow("image") << int(Cartridge::Kind::Image);
        QTest::newRow("proxy") << int(Cartridge::Kind::Proxy);
    }

private slots:
    // Each later test makes its files under m_dir, so it must exist before any of them runs.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // What is checked before any cartridge is reached.
    void commandLine_data()
    {
        // Each row gives the whole argument list, including the target options, so parsing errors
        // are met before any cartridge is opened.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");  // a piece of standard output
        QTest::addColumn<QString>("err");  // a piece of standard error
        // FLASHKEEP_VERSION is a string literal joined at compile time, so the row expects exactly
        // the version line built into this test.
        QTest::newRow("version") << QStringList{"--version"} << 0 << QStringLiteral("flashkeep-cli " FLASHKEEP_VERSION "\n") << QString();
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: flashkeep-cli" << QString();
        QTest::newRow("help of a command") << QStringList{"help", "put"} << 0 << "--convert" << QString();
        QTest::newRow("--help after a command") << QStringList{"rm", "--help"} << 0 << "rm [-r] PATH..." << QString();
        // Usage mistakes exit with 2; failures met while running, such as the missing image or the
        // refused connection below, exit with 1.
        QTest::newRow("no command") << QStringList{} << 2 << QString() << "give a command";
        QTest::newRow("unknown command") << QStringList{"--image", "x.img", "frobnicate"} << 2 << QString() << "unknown command frobnicate";
        QTest::newRow("unknown option") << QStringList{"--image", "x.img", "ls", "--bogus"} << 2 << QString() << "Try 'flashkeep-cli help ls'";
        QTest::newRow("too few arguments") << QStringList{"--image", "x.img", "mv", "/a"} << 2 << QString() << "wrong number of arguments for mv";
        QTest::newRow("two targets") << QStringList{"--usb", "--image", "x.img", "info"} << 2 << QString() << "exclude each other";
        QTest::newRow("bad address") << QStringList{"--remote", "bad..host:6464", "info"} << 2 << QString() << "invalid address bad..host:6464";
        QTest::newRow("bad conversion") << QStringList{"--image", "x.img", "put", "--convert=maybe", "a", "/"} << 2 << QString() << "auto, always or never";
        QTest::newRow("bad conversion for sync") << QStringList{"--image", "x.img", "sync", "--convert=maybe", "a", "/"} << 2 << QString() << "auto, always or never";
        QTest::newRow("sync of one argument") << QStringList{"--image", "x.img", "sync", "a"} << 2 << QString() << "wrong number of arguments for sync";
        // --size belongs to formatting an image. With --remote it is refused as a usage error
        // before any connection is tried, since nothing listens on port 1.
        QTest::newRow("size without an image") << QStringList{"--remote", "127.0.0.1:1", "format", "--size", "1M"} << 2 << QString() << "--image";
        // Here 1000 is not a multiple of 4096, so no image of that size can be made. For example,
        // 1M is 256 sectors and passes.
        QTest::newRow("size not in sectors") << QStringList{"--image", "x.img", "format", "--size", "1000"} << 2 << QString() << "multiple of 4096";
        // The image path is relative, so it points into the test's working directory. commandLine
        // checks after every row that no such file appeared.
        QTest::newRow("missing image") << QStringList{"--image", "missing.img", "ls"} << 1 << QString() << "Image missing.img does not exist";
        // Port 1 on the loopback address is expected to have no listener, so the connection fails
        // and the program exits with 1.
        QTest::newRow("nobody listening") << QStringList{"--remote", "127.0.0.1:1", "info"} << 1 << QString() << "Cannot connect to ROMFS proxy";
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run run = runCli(args);
        QVERIFY2(run.exitCode == exitCode, qPrintable(describe(args, run)));
        // An empty expected piece is contained in any text. Rows that leave out or err therefore
        // check only the other stream and the exit status.
        QVERIFY2(run.out.contains(out), qPrintable(describe(args, run)));
        QVERIFY2(run.err.contains(err), qPrintable(describe(args, run)));
        // This is checked on every row, not just the "missing image" one, so no command line in
        // the table may create that image as a side effect.
        QVERIFY2(!QFile::exists(QStringLiteral("missing.img")), "a missing image was made");
    }

    void helpListsEveryCommand()
    {
        const Run run = runCli({"--help"});
        QCOMPARE(run.exitCode, 0);
        // Each command must begin an indented help line, either followed by a space (usage or
        // description) or ending the line. A word merely appearing in running text does not count.
        for (const char *command : {"info", "ls", "df", "put", "get", "sync", "mkdir", "rm", "mv", "format", "check", "backup",
                                    "restore", "reboot", "bootloader", "help"})
            QVERIFY2(run.out.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(command)))
                         || run.out.contains(QStringLiteral("\n  %1\n").arg(QLatin1String(command))),
                     command);
        // The help must show the "healthy" JSON key, which the check command's --json output uses
        // in jsonOutput and checkAndRepair.
        QVERIFY2(run.out.contains("\"healthy\""), "the JSON output is not documented");
    }

    // One command after the other on the same volume: output, exit status, JSON.
    void commandsInTurn_data() { bothTargets(); }
    // The steps share one volume in order, so each step's expected output depends on the ones
    // before it.
    void commandsInTurn()
    {
        QFETCH(int, kind);
        Cartridge cartridge(Cartridge::Kind(kind), fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));

        // In a step, out is the whole of standard output, err a piece of standard error, and an
        // empty err means standard error must be empty.
        struct Step {
            QStringList args;
            int exitCode;
            QString out;  // all of standard output, or, for JSON, checked below
            QString err;
        };
        // On the fresh volume, Total 1007616 bytes is 246 sectors of 4096. All of it is free, and
        // 3 of 64 entries are already used by the volume's own firmware, flashlist and flashmap.
        // The later failing "rm -r /saves /nothing" must change nothing: the next ls still shows
        // saves/.
        const QList<Step> steps{
            {{"info"}, 0, "Firmware version: 1.3\nFlash size: 1048576 bytes\nVolume start: 32768\nVolume: yes\n"
                          "Total: 1007616 bytes\nUsed: 0 bytes\nFree: 1007616 bytes\nList entries: 3 of 64 used\n"
                          "Folders: 0 of 15 used\n", {}},
            {{"mkdir", "/games/n64"}, 1, {}, "the folder /games does not exist"},
            {{"mkdir", "-p", "/games/n64"}, 0, {}, {}},
            {{"mkdir", "/games"}, 1, {}, "/games exists already"},
            {{"mkdir", "-p", "/games", "/saves"}, 0, {}, {}},
            {{"ls"}, 0, "firmware\nflashlist\nflashmap\ngames/\nsaves/\n", {}},
            {{"ls", "-l", "/games"}, 0, "folder            0 n64/\n", {}},
            {{"ls", "/nothing"}, 1, {}, "/nothing does not exist on the cartridge"},
            {{"mv", "/games/n64", "/saves"}, 0, {}, {}},
            {{"mv", "/saves/n64", "/saves/n64b"}, 0, {}, {}},
            {{"ls", "-R", "/saves"}, 0, "/saves:\nn64b/\n\n/saves/n64b:\n", {}},
            {{"mv", "/nothing", "/else"}, 1, {}, "/nothing does not exist"},
            {{"rm", "/saves"}, 1, {}, "/saves is a folder"},
            {{"rm", "-r", "/saves", "/nothing"}, 1, {}, "/nothing does not exist"},
            {{"ls"}, 0, "firmware\nflashlist\nflashmap\ngames/\nsaves/\n", {}},
            {{"rm", "-r", "/saves", "/games"}, 0, {}, {}},
            {{"rm", "/"}, 1, {}, "root folder"},
            {{"ls"}, 0, "firmware\nflashlist\nflashmap\n", {}},
            {{"df"}, 0, "Total: 1007616 bytes\nUsed: 0 bytes\nFree: 1007616 bytes\n", {}},
            {{"check"}, 0, "The volume is healthy.\n", {}},
            {{"reboot"}, 0, {}, {}},
            {{"bootloader"}, 0, {}, {}},
        };
        for (const Step &step : steps) {
            const Run run = cartridge.run(step.args);
            QVERIFY2(run.exitCode == step.exitCode, qPrintable(describe(step.args, run)));
            // Standard output is compared whole. Commands meant to be silent, such as mkdir, mv,
            // reboot and bootloader, must print nothing at all.
            QVERIFY2(run.out == step.out, qPrintable(describe(step.args, run)));
            QVERIFY2(run.err.contains(step.err), qPrintable(describe(step.args, run)));
            // When no error text is expected, standard error must be empty as well, which catches
            // warnings on successful commands.
            if (step.err.isEmpty())
                QVERIFY2(run.err.isEmpty(), qPrintable(describe(step.args, run)));
        }
    }

    void jsonOutput_data() { bothTargets(); }
    void jsonOutput()
    {
        QFETCH(int, kind);
        Cartridge cartridge(Cartridge::Kind(kind), fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        const QString local = fresh("rom.bin");
        QVERIFY(writeFile(local, pattern(5000, 1)));
        // Putting to /games/one.bin makes the folder /games too. The volume then holds one folder
        // and one file besides its own three entries.
        RUN_OK(cartridge, "put", local, "/games/one.bin");

        Run run = cartridge.run({"--json", "info"});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject info = parseJson(run.out, &error).object();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(info.value("firmware_version").toString(), QStringLiteral("1.3"));
        // flash_size must be exactly the 1 MiB every Cartridge::start formats to.
        QCOMPARE(info.value("flash_size").toInteger(), FlashSize);
        QCOMPARE(info.value("volume_start").toInteger(), 32768);
        QCOMPARE(info.value("volume").toBool(), true);
        QCOMPARE(info.value("used_bytes").toInteger(), 8192);  // two sectors for 5000 bytes
        // total_bytes must equal used plus free, whatever the actual free figure is.
        QCOMPARE(info.value("total_bytes").toInteger(), info.value("used_bytes").toInteger() + info.value("free_bytes").toInteger());
        QCOMPARE(info.value("entries_used").toInt(), 5);       // the volume's three, a folder, a file
        QCOMPARE(info.value("entries_total").toInt(), 64);
        QCOMPARE(info.value("folders_used").toInt(), 1);
        QCOMPARE(info.value("folders_total").toInt(), 15);

        // Here --json follows the command name, showing the option is taken in either position.
        run = cartridge.run({"df", "--json"});
        const QJsonObject df = parseJson(run.out, &error).object();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(df.value("used_bytes").toInteger(), 8192);
        QCOMPARE(df.value("free_bytes").toInteger(), info.value("free_bytes").toInteger());

        // With -R on /games, the listing holds only the file inside it, not /games itself.
        run = cartridge.run({"--json", "ls", "-R", "/games"});
        const QJsonArray entries = parseJson(run.out, &error).array();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(entries.size(), 1);
        const QJsonObject file = entries.first().toObject();
        QCOMPARE(file.value("path").toString(), QStringLiteral("/games/one.bin"));
        QCOMPARE(file.value("name").toString(), QStringLiteral("one.bin"));
        QCOMPARE(file.value("type").toString(), QStringLiteral("file"));
        QCOMPARE(file.value("size").toInteger(), 5000);

        run = cartridge.run({"--json", "check"});
        const QJsonObject check = parseJson(run.out, &error).object();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(check.value("healthy").toBool(), true);
        // findings must be an array even on a healthy volume, where no entries are expected.
        QVERIFY(check.value("findings").isArray());
    }

    // put -r and get -r of a tree: hidden files and links to folders stay behind as in the window.
    void treeRoundTrip_data() { bothTargets(); }
    void treeRoundTrip()
    {
        QFETCH(int, kind);
        Cartridge cartridge(Cartridge::Kind(kind), fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));

        const QString source = fresh("tree");
        // The size 3*4096+123 puts the file's end 123 bytes into a fourth sector, so a lost or
        // padded tail would show in the comparison.
        QVERIFY(writeFile(source + "/big.bin", pattern(3 * 4096 + 123, 5)));
        QVERIFY(writeFile(source + "/sub/small.txt", "small\n"));
        // The zero-length file and the empty folder on the next line must both come back:
        // "sub/deeper/empty.bin" with no bytes and "nothing-inside/".
        QVERIFY(writeFile(source + "/sub/deeper/empty.bin", {}));
        QVERIFY(QDir().mkpath(source + "/nothing-inside"));
        QVERIFY(writeFile(source + "/.hidden", "hidden"));
        QVERIFY(writeFile(source + "/sub/.hidden-folder/x", "x"));
        // QFile::link makes a symbolic link here. The upload must leave it out, as it leaves out
        // the hidden entries above.
        QVERIFY(QFile::link(source + "/sub", source + "/link-to-sub"));

        RUN_OK(cartridge, "put", "-r", source, "/backup");
        const QString target = fresh("downloaded");
        RUN_OK(cartridge, "get", "-r", "/backup", target);

        QMap<QString, QByteArray> expected = treeOf(source);
        // remove returns 1 only when the key was there. This also proves treeOf saw each hidden
        // entry and the link in the source, so their absence in the download means something.
        for (const QString &left : {QStringLiteral(".hidden"), QStringLiteral("sub/.hidden-folder/"),
                                    QStringLiteral("sub/.hidden-folder/x"), QStringLiteral("link-to-sub")})
            QVERIFY2(expected.remove(left) == 1, qPrintable(left));
        QCOMPARE(treeOf(target), expected);

        // Several files into an existing folder, and one file to a new path whose folders are made.
        const QString one = fresh("one.bin"), two = fresh("two.bin");
        QVERIFY(writeFile(one, pattern(100, 1)));
        QVERIFY(writeFile(two, pattern(200, 2)));
        // Several sources go into the existing /backup/sub, each keeping its local name.
        RUN_OK(cartridge, "put", one, two, "/backup/sub");
        // A single file is given a full new path. The missing folders /new and /new/folder are
        // made and the file takes the name renamed.bin.
        RUN_OK(cartridge, "put", one, "/new/folder/renamed.bin");
        const QString back = fresh("renamed.bin");
        RUN_OK(cartridge, "get", "/new/folder/renamed.bin", back);
        QCOMPARE(readFile(back), pattern(100, 1));
        const Run ls = cartridge.run({"ls", "/backup/sub"});
        // The names from fresh begin with digits, so in ls's sorted output they come before
        // "deeper/" and "small.txt".
        QCOMPARE(ls.out, QStringLiteral("%1\n%2\ndeeper/\nsmall.txt\n").arg(QFileInfo(one).fileName(), QFileInfo(two).fileName()));

        // A local folder without -r must be refused with exit 1 and a message mentioning -r.
        const Run folderWithoutR = cartridge.run({"put", source, "/elsewhere"});
        QCOMPARE(folderWithoutR.exitCode, 1);
        QVERIFY2(folderWithoutR.err.contains("-r"), qPrintable(folderWithoutR.err));
    }

    void conversion_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("stored");  // empty: refused, nothing stored
        const QByteArray z64 = QByteArray::fromHex("80371240AABBCCDD");
        const QByteArray v64 = QByteArray::fromHex("37804012AABBCCDD");
        const QByteArray n64 = QByteArray::fromHex("40123780AABBCCDD");
        // This is v64 with each byte pair swapped (see swappedPairs): 37 80 40 12 AA BB CC DD
        // becomes 80 37 12 40 BB AA DD CC.
        const QByteArray fromV64 = QByteArray::fromHex("80371240BBAADDCC");
        // This is n64 with each four-byte word reversed: 40 12 37 80 becomes 80 37 12 40, and AA
        // BB CC DD becomes DD CC BB AA.
        const QByteArray fromN64 = QByteArray::fromHex("80371240DDCCBBAA");
        QTest::newRow("auto, V64 named .v64") << "auto" << "game.v64" << v64 << fromV64;
        // The upper-case ".N64" extension is still recognised under auto, and the content is
        // stored in Z64 order.
        QTest::newRow("auto, N64 named .N64") << "auto" << "game.N64" << n64 << fromN64;
        QTest::newRow("auto, Z64 kept as it is") << "auto" << "game.z64" << z64 << z64;
        // Under auto a ".bin" name is not a ROM name, so V64 content is stored untouched.
        QTest::newRow("auto, ROM without a ROM name") << "auto" << "game.bin" << v64 << v64;
        QTest::newRow("always, any name") << "always" << "game.bin" << v64 << fromV64;
        // An empty stored value marks a refusal. Under always, content with no ROM header is
        // refused rather than stored as it is.
        QTest::newRow("always, not a ROM") << "always" << "notes.txt" << QByteArray("hello, world") << QByteArray();
        QTest::newRow("never, ROM name") << "never" << "game.v64" << v64 << v64;
    }
    void conversion()
    {
        QFETCH(QString, mode);
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, stored);
        Cartridge cartridge(Cartridge::Kind::Image, fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        // The file sits in its own fresh folder under the row's exact name, because auto chooses
        // by that name's extension.
        const QString local = QDir(fresh("roms")).filePath(name);
        QVERIFY(writeFile(local, content));

        const Run put = cartridge.run({"put", "--convert=" + mode, local, "/"});
        // For a refused row the put must fail, name the unknown byte order, and leave no file on
        // the cartridge.
        if (stored.isEmpty()) {
            QCOMPARE(put.exitCode, 1);
            QVERIFY2(put.err.contains("Unknown ROM byte order"), qPrintable(put.err));
            QCOMPARE(cartridge.run({"ls", "/" + name}).exitCode, 1);
            return;
        }
        QVERIFY2(put.exitCode == 0, qPrintable(put.err));
        const QString back = fresh("back");
        // The file is read back through the program, so the comparison sees the stored byte order,
        // not the local file's.
        RUN_OK(cartridge, "get", "/" + name, back);
        QCOMPARE(readFile(back), stored);
    }

    // A batch the volume cannot take is refused before anything is written.
    void preflightRefusals_data()
    {
        QTest::addColumn<QStringList>("files");  // NAME=SIZE, uploaded with put -r as one folder
        QTest::addColumn<QString>("err");
        // The name is 54 'n' characters, one byte over the 53 the message reports as the limit.
        const QString longName = QString(54, QLatin1Char('n'));
        QStringList manyFiles;
        // These 62 new file entries are more than the 59 left. The count is 64, less the volume's
        // three and the /batch folder and /batch/kept made before the batch.
        for (int i = 0; i < 62; ++i)
            manyFiles.append(QStringLiteral("f%1=1").arg(i));
        QStringList manyFolders;
        // /batch already uses one folder, so d0 to d14 would make 16, one over the 15 the volume
        // holds.
        for (int i = 0; i < 15; ++i)
            manyFolders.append(QStringLiteral("d%1/x=1").arg(i));
        QTest::newRow("name too long") << QStringList{"a=10", longName + "=10"} << "The name is too long for the cartridge (54 bytes, at most 53)";
        // b.bin needs 245 sectors (1000000 / 4096 rounded up) and a.bin needs one, 246 in all.
        // After /batch/kept takes one of the 246, only 245 are free.
        QTest::newRow("too large") << QStringList{"a=4096", "b=1000000"} << "Not enough free space";
        QTest::newRow("too many entries") << manyFiles << "free entries";
        QTest::newRow("too many folders") << manyFolders << "holds at most 15 folders";
        // kept is a file already on the cartridge at /batch/kept, and put without --force may not
        // replace it.
        QTest::newRow("file exists") << QStringList{"a=10", "kept=10"} << "/batch/kept exists already on the cartridge";
    }
    void preflightRefusals()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, err);
        Cartridge cartridge(Cartridge::Kind::Image, fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        const QString kept = fresh("kept");
        QVERIFY(writeFile(kept, "old"));
        RUN_OK(cartridge, "put", kept, "/batch/kept");
        // The snapshot is taken after the existing file is in place, so the comparison covers only
        // what the refused batch could have changed.
        const QByteArray before = cartridge.flash();

        // The local folder is named "batch", so put -r into / aims at the existing /batch.
        const QString batch = fresh("batch") + "/batch";
        for (const QString &file : files) {
            const QStringList parts = file.split('=');
            // NAME=SIZE becomes a file of SIZE bytes from pattern(size, 3).
            QVERIFY(writeFile(batch + "/" + parts[0], pattern(parts[1].toInt(), 3)));
        }
        const Run put = cartridge.run({"put", "-r", batch, "/"});
        QCOMPARE(put.exitCode, 1);
        QVERIFY2(put.err.contains(err), qPrintable(put.err));
        // The whole flash is compared, so even a table sector rewritten with identical entries
        // would count as a change.
        QVERIFY2(cartridge.flash() == before, "the refused batch changed the flash");
    }

    // --force replaces a remote file only with a whole new one, and a local file likewise.
    void force_data() { bothTargets(); }
    void force()
    {
        QFETCH(int, kind);
        Cartridge cartridge(Cartridge::Kind(kind), fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        const QString first = fresh("first"), second = fresh("second");
        QVERIFY(writeFile(first, pattern(6000, 1)));
        QVERIFY(writeFile(second, pattern(9000, 2)));
        // 6000 bytes take two sectors, and 9000 bytes take three; the df check at the end relies
        // on these sizes.
        RUN_OK(cartridge, "put", first, "/file.bin");

        // Without --force an existing remote file is refused, the message mentions the option, and
        // the download below proves the old content stayed.
        Run run = cartridge.run({"put", second, "/file.bin"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("--force"), qPrintable(run.err));
        const QString local = fresh("local");
        RUN_OK(cartridge, "get", "/file.bin", local);
        QCOMPARE(readFile(local), pattern(6000, 1));

        RUN_OK(cartridge, "put", "--force", second, "/file.bin");
        // After the replacement the root holds only file.bin and the volume's own three, so no
        // leftover from the replacement is visible in the listing.
        QCOMPARE(cartridge.run({"ls", "/"}).out, QStringLiteral("file.bin\nfirmware\nflashlist\nflashmap\n"));
        // An existing local file is likewise refused without --force and keeps its old bytes.
        run = cartridge.run({"get", "/file.bin", local});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(readFile(local), pattern(6000, 1));
        RUN_OK(cartridge, "get", "--force", "/file.bin", local);
        QCOMPARE(readFile(local), pattern(9000, 2));
        QCOMPARE(cartridge.run({"--json", "df"}).exitCode, 0);
        // Only the new file's three sectors are in use (9000 bytes), so the two sectors of the old
        // 6000-byte file were freed.
        QCOMPARE(QJsonDocument::fromJson(cartridge.run({"--json", "df"}).out.toUtf8()).object().value("used_bytes").toInteger(),
                 3 * 4096);
    }

    // What an earlier version's interrupted put --force left (a file under a passing name) goes
    // at the next command, which says so once; a name that only looks alike stays.
    void strayPassingEntries_data() { bothTargets(); }
    void strayPassingEntries()
    {
        QFETCH(int, kind);
        Cartridge cartridge(Cartridge::Kind(kind), fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        const QString part = fresh("part");
        QVERIFY(writeFile(part, pattern(6000, 3)));
        // The stray last: the next command to connect removes it.
        RUN_OK(cartridge, "put", part, "/.fkpart-draft");
        // This put completes normally. The entry it leaves is what the following ls is expected to
        // find and remove.
        RUN_OK(cartridge, "put", part, "/.fkpart-0123abcd");

        Run run = cartridge.run({"ls", "/"});
        QVERIFY2(run.exitCode == 0, qPrintable(describe({"ls", "/"}, run)));
        // The ls output is taken after the removal. .fkpart-draft stays because it only looks like
        // the pattern that is removed.
        QCOMPARE(run.out, QStringLiteral(".fkpart-draft\nfirmware\nflashlist\nflashmap\n"));
        // The warning must be the whole of standard error, exactly once.
        QCOMPARE(run.err, QStringLiteral("flashkeep-cli: warning: Removed /.fkpart-0123abcd, left on the cartridge by an earlier "
                                         "version when replacing a file was interrupted.\n"));
        run = cartridge.run({"check"});
        QVERIFY2(run.exitCode == 0, qPrintable(describe({"check"}, run)));
        // The next command prints nothing on standard error, so the removal is reported once only.
        QCOMPARE(run.err, QString());
    }

    // Names on a volume written elsewhere never lead a download out of its folder.
    void hostileNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("parent") << QByteArray("..");
        QTest::newRow("climbing path") << QByteArray("../../escaped");
        QTest::newRow("absolute path") << QByteArray("/tmp/escaped");
        QTest::newRow("backslash") << QByteArray("..\\escaped");
    }
    void hostileNames()
    {
        QFETCH(QByteArray, name);
        Cartridge cartridge(Cartridge::Kind::Image, fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        const QString local = fresh("payload");
        QVERIFY(writeFile(local, "payload"));
        // The placeholder is 36 bytes, longer than every row's name, so each name fits with NUL
        // padding in the same way craftName does it.
        const QByteArray placeholder = "PLACEHOLDER-NAME-THAT-IS-LONG-ENOUGH";
        // The crafted entry sits inside /inner, so the download below must still make the folder
        // but leave it empty.
        RUN_OK(cartridge, "put", local, "/inner/" + QString::fromLatin1(placeholder));
        RUN_OK(cartridge, "put", local, "/fine.txt");

        QByteArray image = readFile(cartridge.image());
        const qsizetype at = image.indexOf(placeholder);
        QVERIFY(at >= 0);
        QByteArray replacement = name;
        replacement.append(QByteArray(placeholder.size() - name.size(), '\0'));
        image.replace(at, placeholder.size(), replacement);
        QVERIFY(writeFile(cartridge.image(), image));

        const QString outside = fresh("outside");
        // The download target is three levels deep inside "outside", so a name climbing two levels
        // would still land inside "outside", where treeOf sees it.
        const QString target = outside + "/a/b/target";
        QVERIFY(QDir().mkpath(target));
        // The whole volume is downloaded. The bad name must be skipped and the run must end with
        // 1.
        const Run get = cartridge.run({"get", "-r", "/", target});
        QCOMPARE(get.exitCode, 1);
        // The bad name is skipped, named as ls shows it; the rest of the tree still comes.
        const QString shown = QString::fromLatin1(name).replace("\\", "\\\\");
        // Backslashes are shown doubled. For example, the name ..\escaped appears in the message
        // as ..\\escaped.
        QVERIFY2(get.err.contains("Skipped /inner/" + shown + ": its name cannot be a local file name"), qPrintable(get.err));
        const QMap<QString, QByteArray> written = treeOf(outside);
        // Every path created under "outside" must be one of the folders on the way to the target
        // or lie below the target.
        for (const QString &path : written.keys())
            QVERIFY2(path == "a/" || path == "a/b/" || path.startsWith("a/b/target/"), qPrintable(path));
        QCOMPARE(written.value("a/b/target/fine.txt"), QByteArray("payload"));
        QVERIFY(written.contains("a/b/target/inner/"));
        // The folder /inner comes down, but its only entry, the bad one, does not.
        QCOMPARE(treeOf(target + "/inner"), (QMap<QString, QByteArray>{}));
        // The absolute-path row must not have created this file anywhere on the machine.
        QVERIFY(!QFile::exists("/tmp/escaped"));
    }

    void backupFormatRestore_data() { bothTargets(); }
    void backupFormatRestore()
    {
        QFETCH(int, kind);
        Cartridge cartridge(Cartridge::Kind(kind), fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        const QString source = fresh("tree");
        QVERIFY(writeFile(source + "/a.bin", pattern(20000, 1)));
        QVERIFY(writeFile(source + "/sub/b.bin", pattern(7000, 2)));
        RUN_OK(cartridge, "put", "-r", source, "/kept");
        // The whole recursive listing is kept so that after the restore the volume's entries can
        // be compared field by field.
        const QJsonArray before = listing(cartridge);
        QVERIFY(!before.isEmpty());

        const QString backup = fresh("backup.img");
        RUN_OK(cartridge, "backup", backup);
        // The backup file is exactly the size of the flash, not just the volume.
        QCOMPARE(QFileInfo(backup).size(), FlashSize);
        const QByteArray flashBefore = cartridge.flash();
        // The backup must match the flash byte for byte, as Cartridge::flash reads it.
        QCOMPARE(readFile(backup), flashBefore);

        RUN_OK(cartridge, "format", "--yes");
        // After formatting only the volume's own three entries remain.
        QCOMPARE(cartridge.run({"ls"}).out, QStringLiteral("firmware\nflashlist\nflashmap\n"));

        // Refusals leave the flash alone.
        const QByteArray formatted = cartridge.flash();
        // Answering "n" to the restore question refuses it with exit 1.
        Run run = cartridge.run({"restore", backup}, "n\n");
        QCOMPARE(run.exitCode, 1);
        const QString shortFile = fresh("short.img");
        // The file is half the flash, 524288 bytes, so restore must refuse it, name that size, and
        // write nothing.
        QVERIFY(writeFile(shortFile, readFile(backup).left(FlashSize / 2)));
        run = cartridge.run({"restore", "--yes", shortFile});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("524288 bytes"), qPrintable(run.err));
        // Both refusals are checked together against the formatted flash.
        QCOMPARE(cartridge.flash(), formatted);

        run = cartridge.run({"restore", backup}, "y\n");
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The volume takes 248 sectors: (1048576 - 32768) / 4096. Only how many of them differed
        // is counted.
        QVERIFY2(run.out.contains(" of 248 sectors differed"), qPrintable(run.out));
        QCOMPARE(listing(cartridge), before);
        // The whole flash must equal the state before formatting, not just the listing.
        QCOMPARE(cartridge.flash(), flashBefore);
        // Nothing differs any more, so nothing is written.
        run = cartridge.run({"restore", "--yes", backup});
        QVERIFY2(run.out.contains(": 0 of 248 sectors differed"), qPrintable(run.out));
        // The backup is an image of its own.
        const QString copy = fresh("copy");
        // The backup opened directly with --image must yield its files, proving it is a full
        // image.
        QVERIFY2(runCli({"--image", backup, "get", "/kept/sub/b.bin", copy}).exitCode == 0, "the backup is no image");
        QCOMPARE(readFile(copy), pattern(7000, 2));
    }

    void checkAndRepair()
    {
        Cartridge cartridge(Cartridge::Kind::Image, fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        const QString healthy = fresh("healthy"), damaged = fresh("damaged");
        QVERIFY(writeFile(healthy, pattern(9000, 1)));
        QVERIFY(writeFile(damaged, pattern(5000, 2)));
        RUN_OK(cartridge, "put", healthy, "/healthy.bin");
        RUN_OK(cartridge, "put", damaged, "/damaged.bin");

        // The entry claims three sectors more than its chain holds.
        QByteArray image = readFile(cartridge.image());
        // The first place the name appears in the image is taken as the file's entry.
        const qsizetype at = image.indexOf("damaged.bin");
        QVERIFY(at >= 0);
        // The value written is 5000 + 3*4096 = 17288, as a little-endian 32-bit number 60 bytes
        // after the name's start. The damage is made only through this offset.
        qToLittleEndian<quint32>(5000 + 3 * 4096, image.data() + at + 60);
        QVERIFY(writeFile(cartridge.image(), image));

        // The JSON check reports the damage with exit 1. The first finding names /damaged.bin and
        // gives a non-empty problem.
        Run run = cartridge.run({"--json", "check"});
        QCOMPARE(run.exitCode, 1);
        const QJsonObject found = parseJson(run.out, &error).object();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(found.value("healthy").toBool(), false);
        const QJsonArray findings = found.value("findings").toArray();
        QVERIFY(!findings.isEmpty());
        QCOMPARE(findings.first().toObject().value("path").toString(), QStringLiteral("/damaged.bin"));
        QVERIFY(!findings.first().toObject().value("problem").toString().isEmpty());

        // A damaged volume is only read: changes wait for the repair.
        run = cartridge.run({"mkdir", "/new"});
        // On a damaged volume a change such as mkdir is refused and the message mentions the
        // damage.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("damaged"), qPrintable(run.err));

        // The plan comes before the question, and No changes nothing.
        const QByteArray damagedImage = readFile(cartridge.image());
        // Answering "no" to --repair shows the plan and exits 1 without writing.
        run = cartridge.run({"check", "--repair"}, "no\n");
        QCOMPARE(run.exitCode, 1);
        const qsizetype planAt = run.err.indexOf("The repair will make these changes:");
        const qsizetype stepAt = run.err.indexOf("/lost+found: made for the entries no path reaches.");
        const qsizetype partialAt = run.err.indexOf("/damaged.bin: its sectors break off after sector ");
        // 8.0 KiB is two full sectors, the ones damaged.bin's 5000 bytes really occupy. This line
        // must follow the "break off" line.
        QVERIFY2(run.err.indexOf("; the 8.0 KiB read up to there are kept as /lost+found/damaged.bin.partial.") > partialAt,
                 qPrintable(run.err));
        const qsizetype questionAt = run.err.indexOf("Repair the volume as listed?");
        // The plan heading, the lost+found step, the partial file and the question must appear in
        // this order.
        QVERIFY2(planAt >= 0 && planAt < stepAt && stepAt < partialAt && partialAt < questionAt, qPrintable(run.err));
        QVERIFY2(run.err.contains("--salvage DIR"), qPrintable(run.err));
        // The image file stays byte-identical after the refused repair, and check still reports
        // damage.
        QCOMPARE(readFile(cartridge.image()), damagedImage);
        QCOMPARE(cartridge.run({"check"}).exitCode, 1);

        run = cartridge.run({"--json", "check", "--repair", "--yes"});
        QVERIFY2(run.exitCode == 0, qPrintable(describe({"check", "--repair", "--yes"}, run)));
        const QJsonObject repaired = parseJson(run.out, &error).object();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(repaired.value("healthy").toBool(), true);
        const QJsonArray actions = repaired.value("repair").toArray();
        // The repair takes exactly two actions: first the lost+found folder, then moving
        // damaged.bin's readable part into it.
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0].toObject().value("action").toString(), QStringLiteral("make_folder"));
        QCOMPARE(actions[1].toObject().value("action").toString(), QStringLiteral("partial"));
        QCOMPARE(actions[1].toObject().value("path").toString(), QStringLiteral("/damaged.bin"));
        QCOMPARE(actions[1].toObject().value("new_path").toString(), QStringLiteral("/lost+found/damaged.bin.partial"));
        QCOMPARE(cartridge.run({"check"}).exitCode, 0);
        const QString back = fresh("back");
        RUN_OK(cartridge, "get", "/healthy.bin", back);
        QCOMPARE(readFile(back), pattern(9000, 1));
        // Every readable byte of the damaged file: its two sectors.
        const QString partial = fresh("partial");
        RUN_OK(cartridge, "get", "/lost+found/damaged.bin.partial", partial);
        // The partial file holds whole sectors, 8192 bytes, of which the first 5000 are the
        // original content.
        QCOMPARE(readFile(partial).size(), 2 * 4096);
        QCOMPARE(readFile(partial).left(5000), pattern(5000, 2));
    }

    // A zeroed map sector loses every chain: --salvage saves each file from the sectors that lie
    // in order from its start, never over a local file, before the repair cuts the files.
    void salvageBeforeRepair()
    {
        Cartridge cartridge(Cartridge::Kind::Image, fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        // b.bin is exactly three sectors, a.bin 9000 bytes (three sectors with a short tail), and
        // c.bin 100 bytes (one sector).
        const QMap<QString, QByteArray> files = {
            {QStringLiteral("a.bin"), pattern(9000, 1)},
            {QStringLiteral("games/b.bin"), pattern(3 * 4096, 2)},
            {QStringLiteral("games/deep/c.bin"), pattern(100, 3)},
        };
        const QString source = fresh("source");
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QVERIFY(writeFile(source + QLatin1Char('/') + it.key(), it.value()));
        // a.bin and the games folder land directly under /, giving /a.bin, /games/b.bin and
        // /games/deep/c.bin.
        RUN_OK(cartridge, "put", "-r", source + "/a.bin", source + "/games", "/");

        // On 1 MiB of flash the list is one sector at the volume start and the map the next one.
        const Run info = cartridge.run({"info"});
        // The volume start is read from info's text, not assumed, so the map offset follows the
        // format the program actually chose.
        const QRegularExpressionMatch start = QRegularExpression("Volume start: (\\d+)").match(info.out);
        QVERIFY2(start.hasMatch(), qPrintable(info.out));
        const qsizetype mapAt = start.captured(1).toLongLong() + 4096;
        QByteArray image = readFile(cartridge.image());
        // The whole 4096-byte map sector is zeroed in the local copy, which is then written back
        // as the image.
        std::fill(image.begin() + mapAt, image.begin() + mapAt + 4096, '\0');
        QVERIFY(writeFile(cartridge.image(), image));

        const QString saved = fresh("saved");
        // A local a.bin already in the salvage folder must not be overwritten by the salvaged
        // copy.
        QVERIFY(writeFile(saved + "/a.bin", "mine"));
        Run run = cartridge.run({"check", "--repair", "--salvage", saved}, "no\n");
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("/a.bin: its sectors break off after sector"), qPrintable(run.err));
        // After "no" the folder still holds only the pre-existing a.bin, and the image is
        // unchanged.
        QCOMPARE(treeOf(saved).size(), 1);  // No: nothing saved, nothing repaired
        QCOMPARE(readFile(cartridge.image()), image);

        run = cartridge.run({"check", "--repair", "--salvage", saved}, "yes\n");
        QVERIFY2(run.exitCode == 0, qPrintable(describe({"check", "--repair", "--salvage", saved}, run)));
        // The salvaged a.bin gets the free name a.bin.1 beside the user's file.
        QVERIFY2(run.out.contains("Saved: " + saved + "/a.bin.1"), qPrintable(run.out));
        const QMap<QString, QByteArray> tree = treeOf(saved);
        QCOMPARE(tree.value("a.bin"), QByteArray("mine"));
        // All three files come back whole from their consecutive sectors, b.bin with all 3 sectors
        // and a.bin with all 9000 bytes.
        QCOMPARE(tree.value("a.bin.1"), files.value("a.bin"));
        QCOMPARE(tree.value("games/b.bin"), files.value("games/b.bin"));
        QCOMPARE(tree.value("games/deep/c.bin"), files.value("games/deep/c.bin"));

        // The repair itself kept what the chains still reach: the first sector of each.
        QCOMPARE(cartridge.run({"check"}).exitCode, 0);
        const QString back = fresh("back");
        // On the cartridge the repair kept only what the cut chain still reaches: b.bin's first
        // 4096 bytes.
        RUN_OK(cartridge, "get", "/lost+found/b.bin.partial", back);
        QCOMPARE(readFile(back), files.value("games/b.bin").left(4096));

        // --salvage belongs to --repair.
        QCOMPARE(cartridge.run({"check", "--salvage", saved}).exitCode, 2);
    }

    // Two files share a sector: get -r copies every file it can read, names each one it skips and
    // why, and ends with status 1.
    void damagedVolumeGivesUpItsHealthyFiles_data() { bothTargets(); }
    void damagedVolumeGivesUpItsHealthyFiles()
    {
        QFETCH(int, kind);
        // Made and damaged as an image file, then used as it is or served by a proxy.
        Cartridge cartridge(Cartridge::Kind::Image, fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        // a.bin (3*4096+7 bytes) spans four sectors and bad.bin (2*4096+9) three, so bad.bin's
        // chain has links to redirect.
        const QMap<QString, QByteArray> files = {
            {QStringLiteral("a.bin"), pattern(3 * 4096 + 7, 1)},
            {QStringLiteral("games/bad.bin"), pattern(2 * 4096 + 9, 2)},
            {QStringLiteral("games/good.bin"), pattern(5000, 3)},
            {QStringLiteral("z.bin"), pattern(100, 4)},
        };
        const QString source = fresh("source");
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QVERIFY(writeFile(source + QLatin1Char('/') + it.key(), it.value()));
        RUN_OK(cartridge, "put", "-r", source + "/a.bin", source + "/games", source + "/z.bin", "/");
        const Run info = cartridge.run({"info"});
        const QRegularExpressionMatch start = QRegularExpression("Volume start: (\\d+)").match(info.out);
        QVERIFY2(start.hasMatch(), qPrintable(info.out));

        // bad.bin runs from its first sector into a.bin's last one. On 1 MiB of flash the list is
        // one sector at the volume start and the map the next one.
        QByteArray image = readFile(cartridge.image());
        const qsizetype listAt = start.captured(1).toLongLong();
        const qsizetype mapAt = listAt + 4096;
        // An entry is found as its name followed by a NUL byte, searched from the list's start.
        const auto slot = [&](const QByteArray &name) { return image.indexOf(name + '\0', listAt); };
        QVERIFY(slot("a.bin") >= listAt && slot("bad.bin") >= listAt);
        // Both entries must start on 64-byte boundaries from the list's start; otherwise the
        // offsets read below would be meaningless.
        QVERIFY((slot("a.bin") - listAt) % 64 == 0 && (slot("bad.bin") - listAt) % 64 == 0);
        // The map is read as one little-endian 16-bit value per sector, at mapAt + 2*sector.
        const auto next = [&](quint32 sector) { return qFromLittleEndian<quint16>(image.constData() + mapAt + 2 * sector); };
        // a.bin's first sector is the little-endian 32-bit value 56 bytes into its entry.
        const quint32 aFirst = qFromLittleEndian<quint32>(image.constData() + slot("a.bin") + 56);
        // Following three links from a.bin's first sector gives its fourth and last.
        const quint16 aLast = next(next(next(aFirst)));
        // bad.bin's first sector is read the same way, and its map slot is set to a.bin's last
        // sector. bad.bin's chain thus jumps into a.bin's tail.
        qToLittleEndian<quint16>(aLast, image.data() + mapAt + 2 * qFromLittleEndian<quint32>(image.constData() + slot("bad.bin") + 56));
        QVERIFY(writeFile(cartridge.image(), image));
        // The damage must be visible to check before the download is tried.
        QCOMPARE(cartridge.run({"check"}).exitCode, 1);

        // This proxy is local to the test and is started only for proxy rows, after the damage is
        // on disk.
        ProxyProcess proxy;
        QStringList target = cartridge.target();
        if (Cartridge::Kind(kind) == Cartridge::Kind::Proxy) {
            QVERIFY2(proxy.start(cartridge.image()), qPrintable(proxy.errorText()));
            target = {"--remote", QStringLiteral("127.0.0.1:%1").arg(proxy.port())};
        }
        const QString out = fresh("out");
        QVERIFY(QDir().mkdir(out));
        // The target is built here rather than from the Cartridge, because the Cartridge is always
        // Kind::Image.
        const QStringList args = target + QStringList{"get", "-r", "/", out};
        const Run run = runCli(args);
        QVERIFY2(run.exitCode == 1, qPrintable(describe(args, run)));
        // Every file but the one whose chain breaks off comes whole, a.bin too, which reads well
        // although bad.bin runs into its last sector.
        const QMap<QString, QByteArray> tree = treeOf(out);
        for (const char *name : {"a.bin", "games/good.bin", "z.bin"})
            QVERIFY2(tree.value(QLatin1String(name)) == files.value(QLatin1String(name)), name);
        // bad.bin must be missing locally rather than left as a partial file.
        QVERIFY2(!tree.contains("games/bad.bin"), qPrintable(run.err));
        // The skip message names the file and the read error exactly.
        QVERIFY2(run.err.contains("flashkeep-cli: Skipped /games/bad.bin: Read failed: Operation error"), qPrintable(run.err));
        // Seven files: the four and the volume's own three (firmware, flashlist, flashmap).
        QVERIFY2(run.err.contains("flashkeep-cli: 1 of 7 files could not be copied and were skipped"), qPrintable(run.err));
        // Every line of standard error must be the program's own, with nothing from the link
        // library.
        QVERIFY2(strayLine(run.err).isEmpty(), qPrintable(run.err));
    }

    // Ctrl+C in the middle of a transfer on slow flash: nothing committed, nothing left behind.
    void interrupted_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("delays");
        // The three values go to the proxy's --delay-ms as they stand. Each row chooses its own
        // set, slow enough for its command to be caught in progress.
        QTest::newRow("upload") << "put" << "0,8,0";
        // The delay is per request: a download reads a sector at a time, a backup 64 KiB.
        QTest::newRow("download") << "get" << "0,0,25";
        // Here all three values are non-zero, slowing every kind of request a restore might make.
        QTest::newRow("restore") << "restore" << "15,15,1";
        QTest::newRow("backup") << "backup" << "0,0,300";
    }
    void interrupted()
    {
        QFETCH(QString, command);
        QFETCH(QString, delays);
        Cartridge cartridge(Cartridge::Kind::Image, fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        const QString big = fresh("big.bin");
        // The file is 200 sectors, large enough that the transfer lasts long enough to be
        // interrupted.
        QVERIFY(writeFile(big, pattern(200 * 4096, 9)));
        // For every command but put, big.bin is put first at full speed, straight into the image.
        if (command != QLatin1String("put"))
            RUN_OK(cartridge, "put", big, "/big.bin");
        const QString backup = fresh("backup.img");
        // For restore, the backup is taken while big.bin exists. big.bin is then replaced by
        // other.bin with different content, so the restore has sectors to write back.
        if (command == QLatin1String("restore")) {
            // Other data over the same sectors, so that the restore has most of them to write.
            RUN_OK(cartridge, "backup", backup);
            RUN_OK(cartridge, "rm", "/big.bin");
            const QString other = fresh("other.bin");
            QVERIFY(writeFile(other, pattern(200 * 4096, 77)));
            RUN_OK(cartridge, "put", other, "/other.bin");
        }
        // This byte snapshot is what get and backup must leave unchanged.
        const QByteArray before = readFile(cartridge.image());

        // The proxy is started directly, not with Cartridge::start, which would format the image
        // again and lose the prepared volume.
        Cartridge slow(Cartridge::Kind::Proxy, cartridge.image());
        QVERIFY2(slow.proxy().start(cartridge.image(), {"--delay-ms", delays}), qPrintable(slow.proxy().errorText()));
        const QString local = fresh("local");
        QStringList args = slow.target();
        // Each command's target lies inside "local" where it writes locally, so the emptiness
        // check below covers it.
        if (command == QLatin1String("put"))
            args += QStringList{"put", big, "/big.bin"};
        else if (command == QLatin1String("get"))
            args += QStringList{"get", "/big.bin", QDir(local).filePath("big.bin")};
        else if (command == QLatin1String("restore"))
            args += QStringList{"restore", "--yes", backup};
        else
            args += QStringList{"backup", QDir(local).filePath("backup.img")};
        // The folder is made before the run. It must still be empty once the interrupted command
        // has ended.
        QVERIFY(QDir().mkpath(local));

        // Stopped once a tenth of it shows as done; a download reads the file's sectors in one long
        // request before its progress moves, so it is stopped as soon as it starts.
        RunningCli process(args.mid(0, 2) + QStringList{"--progress"} + args.mid(2));
        // --progress goes after the two target arguments ("--remote" and its address) and before
        // the command, as a global option.
        QVERIFY(process.started());
        // Two '#' of the twenty-cell bar mark a tenth done. For get the first bar of big.bin is
        // enough.
        const QRegularExpression stopAt(command == QLatin1String("get") ? QStringLiteral("big.bin \\[") : QStringLiteral("\\[##"));
        QVERIFY2(process.waitForErr(stopAt), "the transfer ended before the signal: make the flash slower");
        process.signal(SIGINT);
        const int status = process.finish();
        // Exit status 130 is what the program reports after SIGINT.
        QVERIFY2(status == 130, qPrintable(process.err()));

        // No partial file, no temporary file.
        QCOMPARE(QDir(local).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        // A stopped restore is handled separately. Its volume is neither the old one nor the
        // backup, so the generic checks below don't apply.
        if (command == QLatin1String("restore")) {
            // The stopped restore is reported and blocks changes until it is run again.
            Run run = slow.run({"mkdir", "/x"});
            QCOMPARE(run.exitCode, 1);
            // The refusal must mention the interruption and the path of the backup to run again.
            QVERIFY2(run.err.contains("interrupted") && run.err.contains(backup), qPrintable(run.err));
            // The proxy is stopped before the image is used directly, since only one program may
            // hold an image at a time (see imageLock).
            slow.proxy().stop();
            Cartridge fast(Cartridge::Kind::Image, cartridge.image());
            RUN_OK(fast, "restore", "--yes", backup);
            // A complete restore makes the image equal to the backup byte for byte.
            QCOMPARE(readFile(cartridge.image()), readFile(backup));
            run = fast.run({"mkdir", "/x"});
            // After the complete restore, changes are allowed again with no warning.
            QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.err));
            return;
        }
        // The flash went back to the cartridge and the volume is as it was.
        RUN_OK(slow, "check");
        slow.proxy().stop();
        // A stopped put must leave no file and no used space. The other commands only read the
        // cartridge and must leave the image byte-identical.
        if (command == QLatin1String("put")) {
            Cartridge after(Cartridge::Kind::Image, cartridge.image());
            QCOMPARE(after.run({"ls", "/big.bin"}).exitCode, 1);
            QCOMPARE(QJsonDocument::fromJson(after.run({"--json", "df"}).out.toUtf8()).object().value("used_bytes").toInteger(), 0);
        } else {
            QCOMPARE(readFile(cartridge.image()), before);
        }
    }

    // Names another tool wrote: shown escaped, kept exact in JSON, never a local name by
    // themselves in get -r, yet each can be downloaded, renamed and deleted.
    void awkwardNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");  // as ls prints it, and as arguments take it
        // Controls and backslashes are shown as \xNN with lowercase hex, a backslash doubled. The
        // shown form is also how arguments name the entry.
        QTest::newRow("escape sequence") << QByteArray("red\x1b[31mtext") << QStringLiteral("red\\x1b[31mtext");
        QTest::newRow("title escape") << QByteArray("t\x1b]0;owned\x07") << QStringLiteral("t\\x1b]0;owned\\x07");
        QTest::newRow("newline") << QByteArray("two\nlines") << QStringLiteral("two\\x0alines");
        QTest::newRow("C1 control") << QByteArray("csi\xc2\x9b" "2J") << QStringLiteral("csi\\xc2\\x9b2J");
        QTest::newRow("backslash") << QByteArray("back\\slash") << QStringLiteral("back\\\\slash");
        // The bytes ff and fe are not valid UTF-8. This row takes the JSON branch that uses
        // escaped and name_hex.
        QTest::newRow("not UTF-8") << QByteArray("bad\xff\xfe.bin") << QStringLiteral("bad\\xff\\xfe.bin");
    }
    void awkwardNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        Cartridge cartridge(Cartridge::Kind::Image, fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        const QString local = fresh("payload");
        QVERIFY(writeFile(local, "payload"));
        // fine.txt holds "payload", 7 bytes. craftName uploads the same local file, so the crafted
        // entry is 7 bytes too.
        RUN_OK(cartridge, "put", local, "/fine.txt");
        QVERIFY2(craftName(cartridge.image(), local, name, &error), qPrintable(error));
        // The shown form itself must never contain an ESC byte.
        QVERIFY(QByteArray(shown.toLatin1()).indexOf('\x1b') < 0);

        // ls: one line per entry, no control character reaches the terminal.
        for (const QStringList &args : {QStringList{"ls"}, QStringList{"ls", "-l"}}) {
            // Both the short and the long listing must show the escaped name on a line of its own.
            const Run ls = cartridge.run(args);
            QCOMPARE(ls.exitCode, 0);
            QVERIFY2(ls.out.split('\n').contains(args.size() == 1 ? shown : QStringLiteral("file              7 ") + shown),
                     qPrintable(ls.out));
            // Every character apart from newline must be printable: none below 0x20, no DEL, and
            // none in the C1 range 0x80 to 0x9F.
            for (const QChar c : ls.out)
                QVERIFY2(c == '\n' || (c.unicode() >= 0x20 && c.unicode() != 0x7F && (c.unicode() < 0x80 || c.unicode() > 0x9F)),
                         qPrintable(ls.out));
        }
        // The escaped argument is decoded to look the entry up, and the error prints the path back
        // escaped.
        const Run missing = cartridge.run({"ls", "/" + shown + "x"});
        QVERIFY2(missing.err.contains("/" + shown + "x does not exist"), qPrintable(missing.err));

        // JSON keeps the exact name where JSON can carry it, the bytes where it cannot.
        const Run json = cartridge.run({"--json", "ls"});
        QJsonObject entry;
        for (const QJsonValue &value : parseJson(json.out, &error).array()) {
            // The crafted entry is found as the 7-byte entry not named fine.txt.
            if (value.toObject().value("size").toInteger() == 7 && value.toObject().value("name") != QLatin1String("fine.txt"))
                entry = value.toObject();
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString exact = QString::fromUtf8(name);
        // If the bytes survive a UTF-8 round trip, JSON carries the exact name and no escaped
        // flag. Otherwise it carries the shown form, escaped true, and the raw bytes in name_hex.
        if (exact.toUtf8() == name) {
            QCOMPARE(entry.value("name").toString(), exact);
            QCOMPARE(entry.value("path").toString(), "/" + exact);
            QVERIFY(!entry.contains("escaped"));
        } else {
            QCOMPARE(entry.value("name").toString(), shown);
            QCOMPARE(entry.value("escaped").toBool(), true);
            QCOMPARE(QByteArray::fromHex(entry.value("name_hex").toString().toLatin1()), name);
        }

        // get -r leaves it behind by name and brings the rest.
        const QString tree = fresh("tree");
        QVERIFY(QDir().mkpath(tree));
        const Run get = cartridge.run({"get", "-r", "/", tree});
        // Skipping the name makes get -r end with 1 even though every other file came.
        QCOMPARE(get.exitCode, 1);
        QVERIFY2(get.err.contains("Skipped /" + shown + ": its name cannot be a local file name"), qPrintable(get.err));
        QCOMPARE(readFile(tree + "/fine.txt"), QByteArray("payload"));
        // Four files arrive: fine.txt and the volume's three.
        QCOMPARE(QDir(tree).entryList(QDir::Files).size(), 4);  // fine.txt and the volume's own three
        // Into a folder under its own name: refused; to a name given in full: fine.
        QCOMPARE(cartridge.run({"get", "/" + shown, tree}).exitCode, 1);
        // A local name given in full may hold the shown characters, backslashes included, so this
        // download is allowed.
        const QString named = QDir(fresh("named")).filePath(shown);
        QVERIFY(QDir().mkpath(QFileInfo(named).absolutePath()));
        RUN_OK(cartridge, "get", "/" + shown, named);
        QCOMPARE(readFile(named), QByteArray("payload"));

        // Renamed away and back (the argument's escapes give the exact bytes), then deleted.
        RUN_OK(cartridge, "mv", "/" + shown, "/renamed.bin");
        QCOMPARE(cartridge.run({"ls"}).out, QStringLiteral("fine.txt\nfirmware\nflashlist\nflashmap\nrenamed.bin\n"));
        // Renaming back with the escaped argument must restore the raw bytes, which the image
        // search on the next line confirms.
        RUN_OK(cartridge, "mv", "/renamed.bin", "/" + shown);
        QVERIFY(readFile(cartridge.image()).contains(name));
        RUN_OK(cartridge, "rm", "/" + shown);
        QCOMPARE(cartridge.run({"ls"}).out, QStringLiteral("fine.txt\nfirmware\nflashlist\nflashmap\n"));
        RUN_OK(cartridge, "check");
    }

    // A trailing slash names a folder; a local folder that is missing is not made for a file.
    void pathsAsAShellReadsThem()
    {
        Cartridge cartridge(Cartridge::Kind::Image, fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        const QString local = fresh("c.bin");
        QVERIFY(writeFile(local, "content"));
        RUN_OK(cartridge, "put", local, "/c.bin");
        // This put makes the folders /d and /d/inner, which the later steps read and remove.
        RUN_OK(cartridge, "put", local, "/d/inner/x.bin");
        const QString base = fresh("local");
        QVERIFY(QDir().mkpath(base));

        struct Step {
            QStringList args;
            int exitCode;
            QString err;
        };
        // The steps run in order on the same volume. Only the last three succeed, and only the get
        // -r writes anything locally.
        const QList<Step> steps{
            {{"rm", "/c.bin/"}, 1, "/c.bin/ is not a folder: /c.bin is a file"},
            {{"ls", "/c.bin/"}, 1, "/c.bin/ is not a folder"},
            {{"mv", "/c.bin/", "/e.bin"}, 1, "/c.bin/ is not a folder"},
            {{"get", "/c.bin/", base + "/c.bin"}, 1, "/c.bin/ is not a folder"},
            {{"get", "/c.bin", base + "/nonexist/dir/x"}, 1, "the folder " + base + "/nonexist/dir does not exist"},
            {{"get", "-r", "/d", base + "/missing/d"}, 1, "the folder " + base + "/missing does not exist"},
            {{"get", "-r", "/d/", base + "/d"}, 0, {}},
            {{"ls", "/d/"}, 0, {}},
            {{"rm", "-r", "/d/"}, 0, {}},
        };
        for (const Step &step : steps) {
            const Run run = cartridge.run(step.args);
            QVERIFY2(run.exitCode == step.exitCode, qPrintable(describe(step.args, run)));
            QVERIFY2(run.err.contains(step.err), qPrintable(describe(step.args, run)));
        }
        // After rm -r /d/, only c.bin is left besides the volume's own entries.
        QCOMPARE(cartridge.run({"ls"}).out, QStringLiteral("c.bin\nfirmware\nflashlist\nflashmap\n"));
        // The only local result is the tree from get -r /d/. The failing gets made no folders.
        QCOMPARE(treeOf(base), (QMap<QString, QByteArray>{{"d/", {}}, {"d/inner/", {}}, {"d/inner/x.bin", "content"}}));
    }

    // The link library prints nothing: a failure is one line of the program's own.
    void noStrayLinesOnStandardError()
    {
        // Listening on port 0 picks a free port, which is then closed, so a connection to it is
        // refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closed = probe.serverPort();
        probe.close();
        const Run refused = runCli({"--remote", QStringLiteral("127.0.0.1:%1").arg(closed), "info"});
        QCOMPARE(refused.exitCode, 1);
        // A refused connection is exactly one line with the program's prefix.
        QCOMPARE(refused.err, QStringLiteral("flashkeep-cli: Cannot connect to ROMFS proxy at 127.0.0.1:%1 "
                                             "(connect to 127.0.0.1:%1: Connection refused)\n").arg(closed));
        // The name cannot be resolved. Whatever the resolver says, standard error must hold
        // exactly one line.
        const Run unknown = runCli({"--remote", "no-such-host.invalid:6464", "info"});
        QCOMPARE(unknown.exitCode, 1);
        QCOMPARE(unknown.err.count('\n'), 1);
        QVERIFY2(unknown.err.startsWith("flashkeep-cli: Cannot connect"), qPrintable(unknown.err));

        // The proxy gone in the middle of an upload.
        Cartridge cartridge(Cartridge::Kind::Proxy, fresh("cart.img"));
        QString error;
        // The middle delay slows the upload enough to kill the proxy while it is running.
        QVERIFY2(cartridge.start(&error, {"--delay-ms", "0,5,0"}), qPrintable(error));
        const QString big = fresh("big.bin");
        // The file is 150 sectors, so the upload is still running when its bar shows the first
        // '#'.
        QVERIFY(writeFile(big, pattern(150 * 4096, 3)));
        RunningCli cli(cartridge.target() + QStringList{"--progress", "put", big, "/big.bin"});
        QVERIFY(cli.started());
        QVERIFY2(cli.waitForErr(QRegularExpression("big.bin \\[#")), qPrintable(cli.err()));
        ::kill(pid_t(cartridge.proxy().processId()), SIGKILL);
        // With the proxy killed mid-upload, the program must end by itself with exit 1 and print
        // only its own lines.
        QCOMPARE(cli.finish(), 1);
        QVERIFY2(strayLine(cli.err()).isEmpty(), qPrintable(cli.err()));
        QVERIFY2(cli.err().contains("flashkeep-cli: "), qPrintable(cli.err()));
    }

    // Ctrl+C at many moments of an upload or download: the exit status tells the truth about
    // what landed. 130 only when nothing of a single file was committed; a stopped batch lists
    // exactly what is there; a change past its point of no return is finished and reported as done.
    void interruptTellsWhatLanded_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("delays");   // --delay-ms of the proxy
        QTest::addColumn<bool>("batch");       // a.bin, b.bin and c.bin, or big.bin alone
        QTest::addColumn<bool>("download");    // get -r of the batch, after it was put
        QTest::addColumn<QString>("when");     // SIGINT once standard error matches this
        QTest::addColumn<int>("rounds");
        // "any" means timing decides what lands, but the claims below still hold. An empty string
        // means nothing may land and the exit must be 130.
        QTest::addColumn<QString>("expected"); // the files that must have landed, or "any" (timing decides)
        const int image = int(Cartridge::Kind::Image), proxy = int(Cartridge::Kind::Proxy);
        // Image rows repeat 8 or 6 times because local writes are fast and each round catches the
        // program at a different moment.
        QTest::newRow("image, one file, first progress") << image << "" << false << false << "big.bin \\[" << 8 << "any";
        QTest::newRow("image, one file, all data written") << image << "" << false << false << "big.bin \\[#{20}\\]" << 8 << "any";
        QTest::newRow("image, batch, second file") << image << "" << true << false << "b.bin \\[" << 6 << "any";
        QTest::newRow("image, batch, last data written") << image << "" << true << false << "c.bin \\[#{20}\\]" << 6 << "any";
        // With the proxy slowed, a single file stopped at its first progress or half-way must land
        // not at all.
        QTest::newRow("proxy, one file, first bytes") << proxy << "0,6,0" << false << false << "big.bin \\[" << 1 << "";
        QTest::newRow("proxy, one file, half") << proxy << "0,6,0" << false << false << "big.bin \\[#{10}" << 1 << "";
        QTest::newRow("proxy, one file, all data written") << proxy << "0,6,0" << false << false << "big.bin \\[#{20}\\]" << 3 << "any";
        QTest::newRow("proxy, batch, first file") << proxy << "0,6,0" << true << false << "a.bin \\[#" << 1 << "";
        // A batch stopped during b.bin must have landed exactly a.bin.
        QTest::newRow("proxy, batch, second file") << proxy << "0,6,0" << true << false << "b.bin \\[#" << 1 << "a.bin";
        QTest::newRow("proxy, batch, third file") << proxy << "0,6,0" << true << false << "c.bin \\[#" << 1 << "a.bin b.bin";
        QTest::newRow("proxy, batch, last data written") << proxy << "0,6,0" << true << false << "c.bin \\[#{20}\\]" << 3 << "any";
        // A download's progress moves only once the file's sectors are read in one long request.
        QTest::newRow("proxy, get -r, second file") << proxy << "0,0,6" << true << true << "b.bin \\[" << 1 << "a.bin";
        QTest::newRow("proxy, get -r, last data read") << proxy << "0,0,6" << true << true << "c.bin \\[#{20}\\]" << 2 << "any";
    }
    void interruptTellsWhatLanded()
    {
        QFETCH(int, kind);
        QFETCH(QString, delays);
        QFETCH(bool, batch);
        QFETCH(bool, download);
        QFETCH(QString, when);
        QFETCH(int, rounds);
        QFETCH(QString, expected);
        const QString source = fresh("source");
        QMap<QString, QByteArray> contents;  // by name
        if (batch) {
            // Each batch file is 60 sectors of pattern seeded by its first letter, so 'a', 'b' and
            // 'c' give distinct contents.
            for (const char *name : {"a.bin", "b.bin", "c.bin"})
                contents.insert(name, pattern(60 * 4096, name[0]));
        } else {
            contents.insert("big.bin", pattern(200 * 4096, 7));
        }
        for (auto it = contents.cbegin(); it != contents.cend(); ++it)
            QVERIFY(writeFile(source + "/" + it.key(), it.value()));

        // Each round uses a fresh cartridge, and the batch is uploaded anew for download rows.
        for (int round = 0; round < rounds; ++round) {
            Cartridge cartridge(Cartridge::Kind(kind), fresh("cart.img"));
            QString error;
            // --delay-ms is only passed when the row gives delays, so image rows run at full
            // speed.
            QVERIFY2(cartridge.start(&error, delays.isEmpty() ? QStringList() : QStringList{"--delay-ms", delays}),
                     qPrintable(error));
            QStringList args = cartridge.target() + QStringList{"--progress"};
            const QString local = fresh("local");
            if (download) {
                RUN_OK(cartridge, "put", "-r", source, "/batch");
                QVERIFY(QDir().mkpath(local));
                args += QStringList{"get", "-r", "/batch", local};
            } else {
                args += batch ? QStringList{"put", "-r", source, "/batch"} : QStringList{"put", source + "/big.bin", "/big.bin"};
            }
            RunningCli cli(args);
            QVERIFY(cli.started());
            // If the pattern never appears because the program ended first, no signal is sent and
            // the round must have succeeded.
            const bool seen = cli.waitForErr(QRegularExpression(when));
            if (seen)
                cli.signal(SIGINT);
            const int status = cli.finish();
            const QString what = QStringLiteral("round %1, %2: exit %3\n%4").arg(round).arg(seen ? "signaled" : "ended first").arg(status).arg(cli.err());
            // The only exits allowed are success and the interrupted status 130, never a failure.
            QVERIFY2(status == 0 || status == 130, qPrintable(what));
            QVERIFY2(seen || status == 0, qPrintable(what));
            QVERIFY2(strayLine(cli.err()).isEmpty(), qPrintable(what));
            // The proxy is stopped so the image file holds the flash before it is opened directly.
            if (kind == int(Cartridge::Kind::Proxy))
                cartridge.proxy().stop();
            // The result is read straight from the image, without a proxy or delays.
            Cartridge after(Cartridge::Kind::Image, cartridge.image());

            // What is there now: on the volume for an upload, on the disk for a download.
            QStringList landed;
            if (download) {
                const QMap<QString, QByteArray> tree = treeOf(local);
                for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
                    if (it.key().endsWith('/'))
                        continue;
                    // Every downloaded file must lie under batch/ and be whole; a partial file
                    // fails the round.
                    QVERIFY2(it.key().startsWith("batch/"), qPrintable(it.key() + "\n" + what));
                    const QString name = it.key().mid(6);
                    QVERIFY2(it.value() == contents.value(name), qPrintable("partial " + name + "\n" + what));
                    landed.append(name);
                }
            } else {
                // Every uploaded file must be its full size, and the volume must check clean.
                const QMap<QString, qint64> files = filesOn(listing(after));
                for (auto it = files.cbegin(); it != files.cend(); ++it) {
                    const QString name = QFileInfo(it.key()).fileName();
                    QVERIFY2(it.value() == contents.value(name).size(), qPrintable("short " + name + "\n" + what));
                    landed.append(name);
                }
                const Run check = after.run({"check"});
                QVERIFY2(check.exitCode == 0, qPrintable(check.out + what));
            }

            // A full success lands every file. Both landed and contents.keys are in name order.
            if (status == 0) {
                QVERIFY2(landed == contents.keys(), qPrintable(landed.join(' ') + "\n" + what));
            } else if (!batch) {
                QVERIFY2(landed.isEmpty(), qPrintable(what));
                QCOMPARE(QJsonDocument::fromJson(after.run({"--json", "df"}).out.toUtf8()).object().value("used_bytes").toInteger(), 0);
            } else {
                // The stopped batch names exactly what is there.
                const QString summary = download ? QStringLiteral("The download stopped after %1 of 3 files").arg(landed.size())
                                                 : QStringLiteral("The upload stopped after %1 of 3 files").arg(landed.size());
                // The summary's count is the number that landed, and the paths listed under it
                // must name those files in order.
                QStringList listed;
                for (const QString &line : listedAfter(cli.err(), summary)) {
                    if (!line.endsWith('/'))
                        listed.append(QFileInfo(line).fileName());
                }
                QVERIFY2(cli.err().contains(summary), qPrintable(what));
                QVERIFY2(listed == landed, qPrintable(landed.join(' ') + "\n" + what));
            }
            // Rows with a fixed expectation also demand the interrupted status.
            if (expected != QLatin1String("any")) {
                QVERIFY2(status == 130, qPrintable(what));
                QVERIFY2(landed.join(' ') == expected, qPrintable(landed.join(' ') + "\n" + what));
            }
        }
    }

    // sync: a table of local trees synced over what an earlier sync (and put) left. The flash
    // must not change where nothing is to be written; elsewhere the remote tree ends as expected.
    void sync_data()
    {
        addTargetColumn();
        // first is synced with the default conversion. An empty tree means /dest doesn't exist
        // before the sync under test.
        QTest::addColumn<Tree>("first");         // synced to /dest first (nothing when empty)
        // Each extra path is put as 700 bytes of pattern(700, 6). A nested one such as
        // "olddir/x.bin" also makes its folder.
        QTest::addColumn<QStringList>("extra");  // then put to /dest beside it
        QTest::addColumn<Tree>("second");        // the local tree of the sync under test
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        // For --json rows each array element is turned into the same "+ path" form, so both
        // outputs share one expectation.
        QTest::addColumn<QStringList>("lines");  // standard output; for --json the array as lines
        QTest::addColumn<QString>("err");        // a piece of standard error
        // When false, the whole flash must be byte-identical after the command, whether it refused
        // or had nothing to do.
        QTest::addColumn<bool>("writes");        // false: the flash stays as it was

        constexpr int Sector = 4096;
        // The V64 ROM has its pairs swapped from Z64, so a converting sync stores it in Z64 order.
        const Tree tree{{"a.bin", pattern(3000, 1)},
                        {"dir/", {}},
                        {"dir/b.bin", pattern(5000, 2)},
                        {"dir/sub/", {}},
                        {"dir/sub/game.v64", swappedPairs(z64Rom(8192, 3))},
                        {"empty/", {}}};
        // grown differs from tree only by one extra byte in dir/b.bin.
        Tree grown = tree;
        grown["dir/b.bin"] = pattern(5001, 2);
        // sameSize keeps a.bin's size but changes its bytes, which only --checksum can notice.
        Tree sameSize = tree;
        sameSize["a.bin"] = pattern(3000, 9);
        Tree pruned = tree;
        pruned.remove("empty/");
        Tree changed = tree;
        changed["dir/b.bin"] = pattern(9000, 4);
        changed["c.bin"] = pattern(100, 5);
        // deep holds 16 folders, d00 to d15, one past the volume's limit of 15.
        Tree deep;
        for (int i = 0; i < 16; ++i)
            deep.insert(QStringLiteral("d%1/").arg(i, 2, 10, QLatin1Char('0')), {});
        // With /dest, each fills the volume's 15 folders.
        Tree folders, otherFolders;
        // There are 14 folders of each kind, which with /dest itself use all 15.
        for (int i = 0; i < 14; ++i) {
            folders.insert(QStringLiteral("d%1/").arg(i, 2, 10, QLatin1Char('0')), {});
            otherFolders.insert(QStringLiteral("e%1/").arg(i, 2, 10, QLatin1Char('0')), {});
        }
        QStringList swappedFolders;
        // Deletions are listed before additions, as the sync prints them.
        for (auto it = folders.cbegin(); it != folders.cend(); ++it)
            swappedFolders.append("- /dest/" + it.key());
        for (auto it = otherFolders.cbegin(); it != otherFolders.cend(); ++it)
            swappedFolders.append("+ /dest/" + it.key());
        // The name is 54 characters, one over the 53-byte limit.
        const QString longName = QString(54, QLatin1Char('n'));
        const QString nothing = QStringLiteral("Nothing to copy: /dest holds what %LOCAL% holds");
        // A first run adds /dest itself and then each entry in path order, folders marked by a
        // trailing slash.
        const QStringList all{"+ /dest/",          "+ /dest/a.bin",   "+ /dest/dir/",          "+ /dest/dir/b.bin",
                              "+ /dest/dir/sub/", "+ /dest/dir/sub/game.v64", "+ /dest/empty/"};

        struct Case {
            const char *name;
            Tree first;
            QStringList extra;
            Tree second;
            QStringList options;
            int exitCode;
            QStringList lines;
            QString err;
            bool writes;
        };
        // Space cases use 246 sectors in all. For example, 247 sectors can never fit, and two
        // 150-sector files fit only when the old one is deleted first.
        const QList<Case> cases{
            {"first run", {}, {}, tree, {}, 0, all, {}, true},
            {"first run, JSON", {}, {}, tree, {"--json"}, 0, all, {}, true},
            {"second run copies nothing", tree, {}, tree, {}, 0, {nothing}, {}, false},
            {"a changed size", tree, {}, grown, {}, 0, {"~ /dest/dir/b.bin"}, {}, true},
            {"same size, by size alone", tree, {}, sameSize, {}, 0, {nothing}, {}, false},
            {"same size, --checksum", tree, {}, sameSize, {"--checksum"}, 0, {"~ /dest/a.bin"}, {}, true},
            // The V64 image is on the cartridge in Z64 order: compared as stored, it is the same.
            {"--checksum of a converted ROM", tree, {}, tree, {"--checksum"}, 0, {nothing}, {}, false},
            {"--checksum without conversion", tree, {}, tree, {"--checksum", "--convert=never"}, 0,
             {"~ /dest/dir/sub/game.v64"}, {}, true},
            {"extras stay without --delete", tree, {"old.bin"}, pruned, {}, 0, {nothing}, {}, false},
            {"--delete", tree, {"old.bin", "olddir/x.bin"}, pruned, {"--delete"}, 0,
             {"- /dest/empty/", "- /dest/old.bin", "- /dest/olddir/"}, {}, true},
            {"--delete, entries of the other kind", Tree{{"d/", {}}, {"d/y.bin", pattern(10, 1)}, {"x.bin", pattern(20, 2)}}, {},
             Tree{{"d", pattern(30, 3)}, {"x.bin/", {}}, {"x.bin/in.bin", pattern(40, 4)}}, {"--delete"}, 0,
             {"- /dest/d/", "- /dest/x.bin", "+ /dest/d", "+ /dest/x.bin/", "+ /dest/x.bin/in.bin"}, {}, true},
            {"an entry of the other kind without --delete", Tree{{"d/", {}}, {"d/y.bin", pattern(10, 1)}}, {},
             Tree{{"d", pattern(30, 3)}}, {}, 1, {}, "/dest/d is a folder on the cartridge (--delete replaces it)", false},
            {"--dry-run changes nothing", tree, {"old.bin"}, changed, {"--dry-run", "--delete"}, 0,
             {"- /dest/old.bin", "+ /dest/c.bin", "~ /dest/dir/b.bin"}, {}, false},
            {"--dry-run, JSON", tree, {"old.bin"}, changed, {"--dry-run", "--delete", "--json"}, 0,
             {"- /dest/old.bin", "+ /dest/c.bin", "~ /dest/dir/b.bin"}, {}, false},
            {"more than the volume holds", {}, {}, Tree{{"big.bin", pattern(247 * Sector, 1)}}, {}, 1, {},
             "Not enough free space", false},
            {"space that --delete frees", Tree{{"old.bin", pattern(150 * Sector, 1)}}, {}, Tree{{"new.bin", pattern(150 * Sector, 2)}},
             {"--delete"}, 0, {"- /dest/old.bin", "+ /dest/new.bin"}, {}, true},
            {"without --delete that space is not free", Tree{{"old.bin", pattern(150 * Sector, 1)}}, {},
             Tree{{"new.bin", pattern(150 * Sector, 2)}}, {}, 1, {}, "Not enough free space", false},
            // 126 sectors free: a.bin's 70 fit beside its old 100, which then make room for c.bin's 110.
            {"a replaced file frees its space for the next", Tree{{"a.bin", pattern(100 * Sector, 1)}, {"b.bin", pattern(20 * Sector, 2)}},
             {}, Tree{{"a.bin", pattern(70 * Sector, 3)}, {"b.bin", pattern(20 * Sector, 2)}, {"c.bin", pattern(110 * Sector, 4)}}, {}, 0,
             {"~ /dest/a.bin", "+ /dest/c.bin"}, {}, true},
            // 116 sectors free: the new 120 must fit while the old 130 are still held.
            {"a replaced file needs its new size free at once", Tree{{"a.bin", pattern(130 * Sector, 1)}}, {},
             Tree{{"a.bin", pattern(120 * Sector, 2)}}, {}, 1, {}, "Not enough free space", false},
            {"more than 15 folders", {}, {}, deep, {}, 1, {}, "holds at most 15 folders", false},
            {"folders that --delete frees", folders, {}, otherFolders, {"--delete"}, 0, swappedFolders, {}, true},
            {"without --delete those folders are not free", folders, {}, otherFolders, {}, 1, {}, "holds at most 15 folders", false},
            {"a name too long", tree, {}, Tree{{longName, pattern(10, 1)}}, {}, 1, {},
             "The name is too long for the cartridge (54 bytes, at most 53)", false},
        };
        // Every case is added twice, with the row name prefixed "image, " or "proxy, ".
        for (const int kind : {int(Cartridge::Kind::Image), int(Cartridge::Kind::Proxy)}) {
            for (const Case &c : cases) {
                QTest::addRow("%s, %s", kind == int(Cartridge::Kind::Image) ? "image" : "proxy", c.name)
                    << kind << c.first << c.extra << c.second << c.options << c.exitCode << c.lines << c.err << c.writes;
            }
        }
    }
    void sync()
    {
        QFETCH(int, kind);
        QFETCH(Tree, first);
        QFETCH(QStringList, extra);
        QFETCH(Tree, second);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        QFETCH(QString, err);
        QFETCH(bool, writes);
        Cartridge cartridge(Cartridge::Kind(kind), fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        // Only --convert=never turns conversion off, so the expected stored bytes swap V64 pairs
        // in every other case.
        const bool converts = !options.contains("--convert=never");
        Tree expected;  // on the cartridge, as stored
        // The earlier sync always uses the defaults, so its V64 file is stored in Z64 order.
        if (!first.isEmpty()) {
            const QString local = fresh("first");
            QVERIFY(writeTree(local, first));
            RUN_OK(cartridge, "sync", local, "/dest");
            expected = storedTree(first, true);
        }
        for (const QString &path : extra) {
            const QString local = fresh("extra");
            QVERIFY(writeFile(local, pattern(700, 6)));
            RUN_OK(cartridge, "put", local, "/dest/" + path);
            expected.insert(path, pattern(700, 6));
            // A nested extra path also adds its top folder, as "olddir/", to the expected tree.
            if (path.contains('/'))
                expected.insert(path.section('/', 0, 0) + '/', {});
        }
        const QString local = fresh("second");
        QVERIFY(writeTree(local, second));
        // This snapshot is taken after first and extra are in place, just before the sync under
        // test.
        const QByteArray before = cartridge.flash();
        QVERIFY(!before.isEmpty());

        const QStringList args = QStringList{"sync"} + options + QStringList{local, "/dest"};
        const Run run = cartridge.run(args);
        QVERIFY2(run.exitCode == exitCode, qPrintable(describe(args, run)));
        QVERIFY2(run.err.contains(err), qPrintable(describe(args, run)));
        // Rows expecting no error text require an empty standard error.
        if (err.isEmpty())
            QVERIFY2(run.err.isEmpty(), qPrintable(describe(args, run)));
        if (exitCode == 0) {
            QStringList out;
            if (options.contains("--json")) {
                QString jsonError;
                for (const QJsonValue &value : parseJson(run.out, &jsonError).array()) {
                    const QJsonObject step = value.toObject();
                    const QString action = step.value("action").toString();
                    const bool folder = step.value("type").toString() == QLatin1String("folder");
                    // Actions map to "+", "~" and "-"; anything else becomes "?", so it fails the
                    // comparison.
                    out.append(QStringLiteral("%1 %2%3")
                                   .arg(action == "add" ? "+" : action == "replace" ? "~" : action == "delete" ? "-" : "?",
                                        step.value("path").toString(), folder ? "/" : ""));
                }
                QVERIFY2(jsonError.isEmpty(), qPrintable(jsonError));
            } else {
                out = run.out.split('\n', Qt::SkipEmptyParts);
            }
            QStringList want = lines;
            // %LOCAL% stands for the local folder's real path, known only at run time.
            want.replaceInStrings("%LOCAL%", local);
            QCOMPARE(out, want);
        }
        // For rows marked as not writing, the flash comparison ends the test. No download or check
        // is made.
        if (!writes) {
            QVERIFY2(cartridge.flash() == before, qPrintable("the flash changed\n" + describe(args, run)));
            return;
        }
        // With --delete the remote ends exactly as the local tree, so earlier content is dropped
        // from the expectation.
        if (options.contains("--delete"))
            expected.clear();
        // The local tree is merged over what was there, so replaced files take their new, possibly
        // converted, bytes.
        const Tree stored = storedTree(second, converts);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            expected.insert(it.key(), it.value());
        expectDest(cartridge, expected);
    }

    // Ctrl+C during a sync stops it before the next file, with 130: the file being written stays
    // out (or, replaced, as it was), every file before it is whole and the volume is healthy.
    void syncInterrupted_data()
    {
        QTest::addColumn<bool>("replacing");
        QTest::newRow("adding") << false;
        QTest::newRow("replacing") << true;
    }
    void syncInterrupted()
    {
        QFETCH(bool, replacing);
        Cartridge cartridge(Cartridge::Kind::Proxy, fresh("cart.img"));
        QString error;
        // The middle delay slows the writes so the signal comes while b.bin is being written.
        QVERIFY2(cartridge.start(&error, {"--delay-ms", "0,6,0"}), qPrintable(error));
        Tree old, now;
        for (const char *name : {"a.bin", "b.bin", "c.bin"}) {
            // Each new file is 51 sectors against the old 50, with a different seed, so every file
            // is a replacement when old was synced first.
            old.insert(name, pattern(50 * 4096, name[0]));
            now.insert(name, pattern(51 * 4096, name[0] + 1));
        }
        if (replacing) {
            const QString local = fresh("old");
            QVERIFY(writeTree(local, old));
            // When replacing, the old tree is synced first, at the same slow speed.
            RUN_OK(cartridge, "sync", local, "/dest");
        }
        const QString local = fresh("now");
        QVERIFY(writeTree(local, now));

        RunningCli cli(cartridge.target() + QStringList{"--progress", "sync", local, "/dest"});
        QVERIFY(cli.started());
        // The signal is sent when b.bin's bar shows its first '#', while a.bin is already done.
        QVERIFY2(cli.waitForErr(QRegularExpression("b.bin \\[#")), qPrintable("the sync ended before the signal\n" + cli.err()));
        cli.signal(SIGINT);
        QCOMPARE(cli.finish(), 130);
        // Adding counts 4 changes (/dest and three files) and stops after 2, /dest and a.bin.
        // Replacing counts 3 and stops after 1.
        QVERIFY2(cli.err().contains(QStringLiteral("The sync stopped after %1 of %2 changes").arg(replacing ? 1 : 2).arg(replacing ? 3 : 4)),
                 qPrintable(cli.err()));
        QVERIFY2(strayLine(cli.err()).isEmpty(), qPrintable(cli.err()));

        // Only a.bin has its new content. When replacing, b.bin and c.bin keep their old content;
        // otherwise they are absent.
        Tree expected{{"a.bin", now["a.bin"]}};
        if (replacing) {
            expected.insert("b.bin", old["b.bin"]);
            expected.insert("c.bin", old["c.bin"]);
        }
        expectDest(cartridge, expected);
    }

    // Progress on standard error only when it is a terminal, and not with --quiet.
    void progressOnlyOnATerminal_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<bool>("shown");
        QTest::newRow("terminal") << true << false << true;
        QTest::newRow("terminal, quiet") << true << true << false;
        QTest::newRow("pipe") << false << false << false;
    }
    void progressOnlyOnATerminal()
    {
        QFETCH(bool, terminal);
        QFETCH(bool, quiet);
        QFETCH(bool, shown);
        // script(1) is looked up on PATH, and only terminal rows need it.
        const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
        if (terminal && script.isEmpty())
            QSKIP("script(1) is needed to give the program a terminal");
        Cartridge cartridge(Cartridge::Kind::Image, fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        const QString big = fresh("big.bin");
        QVERIFY(writeFile(big, pattern(40 * 4096, 4)));
        QStringList args = cartridge.target();
        if (quiet)
            args << "--quiet";
        args << "put" << big << "/big.bin";

        QString err;
        if (terminal) {
            // script(1) runs the program on a pseudo-terminal and copies what it writes there.
            QProcess process;
            // The command is passed to script as one string joined by spaces. The typescript file
            // is discarded, and what the program writes to the terminal arrives on script's
            // standard output.
            process.start(script, {"-qec", QStringLiteral(FLASHKEEP_CLI_PATH " ") + args.join(' '), "/dev/null"});
            QVERIFY(process.waitForFinished(60000));
            QCOMPARE(process.exitCode(), 0);
            err = QString::fromLocal8Bit(process.readAllStandardOutput());
        } else {
            const Run run = runCli(args);
            QCOMPARE(run.exitCode, 0);
            err = run.err;
        }
        if (shown) {
            // The file is 40 sectors, 160 KiB, so the finished bar must show the full 20 cells and
            // 160.0 KiB on both sides.
            QVERIFY2(err.contains(QStringLiteral("big.bin [####################] 160.0 KiB / 160.0 KiB")), qPrintable(err));
            QVERIFY2(err.contains(QStringLiteral("/s")) && err.contains(QStringLiteral(" left")), qPrintable(err));
        } else {
            // Without progress, standard error may hold nothing but whitespace.
            QVERIFY2(err.trimmed().isEmpty(), qPrintable(err));
        }
    }

    // An image is never written by two programs at once.
    void imageLock()
    {
        Cartridge cartridge(Cartridge::Kind::Image, fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        {
            ProxyProcess proxy;
            // While this proxy serves the image, a direct command must be refused with the in-use
            // message.
            QVERIFY2(proxy.start(cartridge.image()), qPrintable(proxy.errorText()));
            const Run run = cartridge.run({"mkdir", "/x"});
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains(QStringLiteral("Image %1 is in use by another program").arg(cartridge.image())),
                     qPrintable(run.err));
        }
        // The program holds its lock while it waits for an answer; a proxy cannot start meanwhile.
        QProcess waiting;
        // format without --yes asks and then waits for an answer that never comes.
        waiting.start(QStringLiteral(FLASHKEEP_CLI_PATH), {"--image", cartridge.image(), "format"});
        QVERIFY(waiting.waitForStarted());
        // Polling continues until the question has appeared or the lock file exists, so the proxy
        // start below comes while the lock is held.
        QTRY_VERIFY(waiting.readAllStandardError().contains("[y/N]") || QFile::exists(cartridge.image() + ".lock"));
        ProxyProcess proxy;
        // The proxy must refuse to start while the waiting program holds the lock.
        QVERIFY(!proxy.start(cartridge.image()));
        QVERIFY2(proxy.errorText().contains("is in use by another program"), qPrintable(proxy.errorText()));
        // Ctrl+C ends a question at once.
        ::kill(pid_t(waiting.processId()), SIGINT);
        QVERIFY(waiting.waitForFinished(10000));
        // The interrupted question ends with 130, the status for Ctrl+C.
        QCOMPARE(waiting.exitCode(), 130);
        // Once it has gone, so has the lock.
        QVERIFY(!QFile::exists(cartridge.image() + ".lock"));
        // With the lock gone, the proxy now starts.
        QVERIFY2(proxy.start(cartridge.image()), qPrintable(proxy.errorText()));
    }

    // The texts come from the catalogues in the user's language.
    void translated_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("German") << "de_DE.UTF-8" << QStringLiteral("Firmware-Version: 1.3");
        QTest::newRow("French") << "fr_FR.UTF-8" << QStringLiteral("Version du micrologiciel\u00a0: 1.3");
    }
    void translated()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        Cartridge cartridge(Cartridge::Kind::Image, fresh("cart.img"));
        QString error;
        QVERIFY2(cartridge.start(&error), qPrintable(error));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL sets the locale, and LANGUAGE gets just the language code such as "de".
        environment.insert("LC_ALL", language);
        environment.insert("LANGUAGE", language.left(2));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(FLASHKEEP_CLI_PATH), cartridge.target() + QStringList{"info"});
        QVERIFY(process.waitForFinished(30000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        // Only the first line of info is compared. The French text has a no-break space before the
        // colon.
        QVERIFY2(out.startsWith(expected), qPrintable(out));
    }
};

// The tests run with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(CliProgramTest)
#include "cliprogram_test.moc"
