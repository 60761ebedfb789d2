// flashkeep-mount as a user runs it: the real program, mounted in a temporary folder against a
// real flashkeep-proxy (flashkeep-proxy-testing for faults) or an image file, and driven by cp,
// rsync, mv, rm, df and plain system calls. Where /dev/fuse or the right to mount is missing,
// the whole test says why and is skipped.

#include "mountprobe.h"
#include "programrun.h"
#include "proxyprocess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/falloc.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The command-line program's path is fixed when the test is built, through the FLASHKEEP_CLI_PATH
// macro, so the test runs that build and not whatever a search would find.
QString cliPath()
{
    return QStringLiteral(FLASHKEEP_CLI_PATH);
}

ProgramRun runCli(const QStringList &args)
{
    return runProgram(cliPath(), args);
}

QString describe(const QString &what, const ProgramRun &run)
{
    // The two-argument arg fills %3 and %4 in one pass, so a "%1" that happens to appear inside
    // the program's output is printed as it is and not replaced again.
    return QStringLiteral("%1 -> %2\nout: %3\nerr: %4").arg(what).arg(run.exitCode).arg(run.out, run.err);
}

// Whether PATH is a mount point now, by the mount table.
bool mounted(const QString &path)
{
    // When the table cannot be opened, every path counts as not mounted, which makes waits for a
    // mount run to their deadline and waits for an unmount return at once.
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = QFile::encodeName(path);
    // In each mountinfo line the fifth space-separated field is the mount point. For example, in
    // "36 35 98:0 /mnt1 /mnt2 rw ..." that field is "/mnt2". The size check skips short lines such
    // as the empty one after the last newline.
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields[4] == wanted)
            return true;
    }
    return false;
}

// Waits until PATH is (or is no longer) a mount point, woken by the mount table's changes;
// gives up early when STILLWORTHWAITING says so.
bool waitForMount(const QString &path, bool wanted, int ms, const std::function<bool()> &stillWorthWaiting = {})
{
    // The table is opened once and kept open, because its change notification belongs to the open
    // file and not to the path.
    const int table = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    QDeadlineTimer deadline(ms);
    bool reached = false;
    // The result of the last check is kept in reached, so a deadline that passes right after a
    // successful check still reports success.
    while (!(reached = mounted(path) == wanted) && !deadline.hasExpired()) {
        if (stillWorthWaiting && !stillWorthWaiting())
            break;
        // The table reports a change with POLLPRI; the slice bounds the wait for the process.
        char buffer[4096];
        // Reading the table to its end marks its current state as seen, so the poll below wakes
        // only on a change made after this read.
        lseek(table, 0, SEEK_SET);
        while (read(table, buffer, sizeof buffer) > 0) {
        }
        pollfd fd{table, POLLPRI, 0};
        // Each wait lasts at most 100 ms, so a process that has ended is noticed soon through
        // stillWorthWaiting. With a 30000 ms deadline that allows about 300 rounds; near the end,
        // remainingTime shortens the last slice.
        poll(&fd, 1, int(std::min<qint64>(100, deadline.remainingTime())));
    }
    close(table);
    return reached;
}

void unmount(const QString &path)
{
    // Nothing is done for a folder that is not mounted, so cleanup can call this after Mount::stop
    // has already unmounted.
    if (!mounted(path))
        return;
    // Both commands detach lazily, so the unmount succeeds even while something still has a file
    // open inside. The wait then allows up to 10 s for the table to drop the entry, and its result
    // is not checked.
    if (geteuid() == 0)
        runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), path});
    else
        runProgram(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), path});
    waitForMount(path, false, 10000);
}

// flashkeep-mount -f in a process of the test's own, so that the test knows its end and its
// standard error; always unmounted when the test ends.
class Mount
{
public:
    // The destructor unmounts and waits for the program, so a test that fails part way leaves no
    // mount behind in the temporary folder.
    ~Mount() { stop(); }

    bool start(const QStringList &target, const QString &mountPoint, QString *error, const QStringList &extra = {})
    {
        // The mount point is recorded before anything can fail, so stop() can still unmount it if
        // the mount shows up late.
        m_point = mountPoint;
        QDir().mkpath(mountPoint);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // The arguments are -f first, then the extra options, then the target such as "--image
        // card.img", and the mount point last.
        m_process.start(QStringLiteral(FLASHKEEP_MOUNT_PATH), QStringList{QStringLiteral("-f")} + extra + target + QStringList{mountPoint});
        if (!m_process.waitForStarted(10000)) {
            *error = m_process.errorString();
            return false;
        }
        // The wait ends early once the program has exited, for example on a target it cannot open,
        // so that case does not take the full 30 s.
        if (waitForMount(mountPoint, true, 30000, [this] { return m_process.state() == QProcess::Running; }))
            return true;
        // The program is given up to 5 s to end, so that its standard error is complete when it is
        // read for the message.
        m_process.waitForFinished(5000);
        *error = QStringLiteral("not mounted: %1").arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
        // stop() is called in case the folder became mounted after the wait or the program is
        // still running.
        stop();
        return false;
    }

    // Unmounts and waits for the program to end: its exit code, -1 when it crashed or hung.
    int stop()
    {
        // The wait that follows expects the foreground program to end once its folder is
        // unmounted. Ending after 30 s without that counts as a hang.
        if (!m_point.isEmpty())
            unmount(m_point);
        // A program that does not end is killed, and the hang is reported as -1 and not as an exit
        // code.
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished();
            return -1;
        }
        // A crash counts as -1, like a hang. Any status other than 0 is logged together with the
        // standard error collected so far.
        const int status = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        if (status != 0)
            qWarning("flashkeep-mount ended with %d: %s", status, qPrintable(errors()));
        return status;
    }

    QProcess &process() { return m_process; }
    // readAllStandardError drains the buffer, so each call returns only what arrived since the
    // call before it.
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QString m_point;
    QProcess m_process;
};

// Every file below ROOT with its bytes, by relative path; folders as "name/".
QMap<QString, QByteArray> treeOf(const QString &root)
{
    // The map is keyed by relative path and kept sorted, so comparing two trees checks both their
    // layout and their bytes, whatever order the folders list entries in. Hidden entries are
    // included, so a stray dot-file makes the comparison fail.
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // For example, root/games/saves/big.sav becomes "games/saves/big.sav" and the folder
        // root/games becomes "games/". Folders carry an empty value.
        const QString relative = QDir(root).relativeFilePath(it.filePath());
        tree.insert(it.fileInfo().isDir() ? relative + QLatin1Char('/') : relative,
                    it.fileInfo().isDir() ? QByteArray() : readFile(it.filePath()));
    }
    return tree;
}

// A small tree with the sizes where sector arithmetic goes wrong: empty, one byte, a sector,
// a sector and one.
void makeTree(const QString &root)
{
    // These are five regular files, and the rsync test's count of transferred files relies on that
    // number. The 100000-byte file is 24 full sectors of 4096 bytes plus 1696 bytes.
    writeFile(root + QStringLiteral("/empty"), {});
    writeFile(root + QStringLiteral("/one"), "x");
    writeFile(root + QStringLiteral("/sector.bin"), pattern(4096, 1));
    writeFile(root + QStringLiteral("/games/sector-and-one.z64"), pattern(4097, 2));
    writeFile(root + QStringLiteral("/games/saves/big.sav"), pattern(100000, 3));
}

int errnoOf(int result)
{
    // This holds only for calls that return 0 on success and -1 with errno set on failure. Any
    // other nonzero value is read as a failure too.
    return result == 0 ? 0 : errno;
}

// The errno of opening PATH, 0 when it opened (and was closed again).
int openError(const QByteArray &path, int flags)
{
    // The descriptor is closed at once, and a failing close is reported as well, because a file
    // written through the mount can report its error only at close.
    const int fd = open(path.constData(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    return close(fd) == 0 ? 0 : errno;
}

} // namespace

// Each test slot gets a fresh temporary folder, image, mount point and cache from init(). Most
// tests build a cartridge, mount it, drive it with ordinary programs, then stop the mount and
// check the result with flashkeep-cli.
class MountProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void treeCopiesInAndOut_data();
    void treeCopiesInAndOut();
    void secondRsyncCopiesNothing();
    void movesAndRemovals();
    void errorsMeanWhatProgramsExpect();
    void listEntriesRunOut();
    void failedUploadKeepsTheOldFile();
    void lostProxyGivesEioAndUnmountsCleanly();
    void stalledLinkGivesEioWithinItsLimit_data();
    void stalledLinkGivesEioWithinItsLimit();
    void damagedVolumeIsReadOnly();
    void declaredSizeIsCheckedAtCreate();
    void sigtermFinishesTheUploadInProgress();
    void sigkillDuringUploadLeavesAHealthyVolume();
    void backgroundMountReturnsOnceMounted();
    void changesMadeElsewhereShowInTheMount();

private:
    // A formatted 1 MiB image, and (PROXY) a proxy serving it.
    bool makeCartridge(bool proxy, QStringList *target, const QStringList &proxyArgs = {},
                       ProxyProcess::Program program = ProxyProcess::Program::Installed);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProxyProcess> m_proxy;
    // This is a plain pointer, so a test can replace the mount between passes and cleanup() can
    // delete it before the other steps.
    Mount *m_mount = nullptr;
    QString m_image;
    QString m_point;
    // This folder becomes XDG_CACHE_HOME, and the tests look under its "flashkeep" folder for the
    // mount's buffers.
    QString m_cache;
};

void MountProgramTest::init()
{
    // A fresh folder for each test keeps one test's image, mount point and buffers from reaching
    // the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_image = m_dir->filePath(QStringLiteral("card.img"));
    m_point = m_dir->filePath(QStringLiteral("mnt"));
    m_cache = m_dir->filePath(QStringLiteral("cache"));
    // The mount's buffers go to the cache folder of the test's own.
    qputenv("XDG_CACHE_HOME", m_cache.toLocal8Bit());
    m_mount = new Mount;
}

void MountProgramTest::cleanup()
{
    // The order matters. The Mount goes first, unmounting its folder and ending its program. Then
    // comes an unmount for mounts made without the helper, then the proxy, and the folder last,
    // after nothing is mounted inside it any more.
    delete m_mount;
    m_mount = nullptr;
    unmount(m_point);
    m_proxy.reset();
    m_dir.reset();
}

bool MountProgramTest::makeCartridge(bool proxy, QStringList *target, const QStringList &proxyArgs,
                                     ProxyProcess::Program program)
{
    // Each call formats the image anew, so a test that builds its cartridge twice starts each pass
    // from an empty volume.
    const ProgramRun made = runCli({"--image", m_image, "format", "--size", "1M", "--yes"});
    if (made.exitCode != 0) {
        qWarning("%s", qPrintable(describe(QStringLiteral("format"), made)));
        return false;
    }
    if (!proxy) {
        *target = {"--image", m_image};
        return true;
    }
    m_proxy = std::make_unique<ProxyProcess>(program);
    if (!m_proxy->start(m_image, proxyArgs)) {
        qWarning("%s", qPrintable(m_proxy->errorText()));
        return false;
    }
    *target = {"--remote", QStringLiteral("127.0.0.1:%1").arg(m_proxy->port())};
    return true;
}

void MountProgramTest::treeCopiesInAndOut_data()
{
    QTest::addColumn<bool>("proxy");
    QTest::newRow("image") << false;
    QTest::newRow("proxy") << true;
}

// Each row runs the same steps, once against the image file directly and once through a proxy.
void MountProgramTest::treeCopiesInAndOut()
{
    QFETCH(bool, proxy);
    QStringList target;
    QVERIFY(makeCartridge(proxy, &target));
    QString error;
    QVERIFY2(m_mount->start(target, m_point, &error), qPrintable(error));

    const QString source = m_dir->filePath(QStringLiteral("source"));
    makeTree(source);
    const QString inside = m_point + QStringLiteral("/tree");
    // The folder "tree" does not exist yet, so cp -r creates it as a copy of source instead of
    // nesting source inside it.
    ProgramRun run = runProgram(QStringLiteral("cp"), {"-r", source, inside});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(QStringLiteral("cp in"), run)));
    run = runProgram(QStringLiteral("diff"), {"-r", source, inside});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(QStringLiteral("diff in"), run)));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    run = runProgram(QStringLiteral("cp"), {"-r", inside, out});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(QStringLiteral("cp out"), run)));
    QCOMPARE(treeOf(out), treeOf(source));

    // Modes and owner as the mount shows them; the reserved entries read-only.
    struct stat st;
    QCOMPARE(stat(QFile::encodeName(inside + QStringLiteral("/one")).constData(), &st), 0);
    // The mount shows 0644 and the user running it as owner, whatever modes the source files had.
    QCOMPARE(st.st_mode, mode_t(S_IFREG | 0644));
    QCOMPARE(st.st_uid, getuid());
    QCOMPARE(st.st_size, off_t(1));
    QCOMPARE(stat(QFile::encodeName(inside + QStringLiteral("/games")).constData(), &st), 0);
    QCOMPARE(st.st_mode, mode_t(S_IFDIR | 0755));
    // flashmap is one of the reserved entries at the root, and it shows as read-only.
    QCOMPARE(stat(QFile::encodeName(m_point + QStringLiteral("/flashmap")).constData(), &st), 0);
    QCOMPARE(st.st_mode, mode_t(S_IFREG | 0444));

    // df: the volume's free space and free list entries, as flashkeep-cli counts them.
    run = runProgram(QStringLiteral("df"), {"-B1", "--output=avail,iavail", m_point});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(QStringLiteral("df"), run)));
    // With --output, df prints a header line and then one line of values. simplified() folds the
    // padding, so a made-up line such as "  987136   120" becomes ["987136", "120"].
    const QStringList figures = run.out.split(QLatin1Char('\n')).value(1).simplified().split(QLatin1Char(' '));
    QCOMPARE(figures.size(), 2);

    // The buffers were in the cache folder, and nothing of them is left there.
    QVERIFY(QDir(m_cache + QStringLiteral("/flashkeep")).exists());
    // The buffer folder exists, so buffers were made there, and it is empty once the copies have
    // finished.
    QVERIFY(QDir(m_cache + QStringLiteral("/flashkeep")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // The mount is stopped before flashkeep-cli opens the same target, so the cli and the mount
    // are never open on the volume together.
    QCOMPARE(m_mount->stop(), 0);
    const ProgramRun df = runCli(target + QStringList{"--json", "df"});
    QVERIFY2(df.exitCode == 0, qPrintable(describe(QStringLiteral("cli df"), df)));
    // The free bytes df showed must equal the figure the cli reports, matched as text in the
    // compact JSON form "free_bytes":N.
    QVERIFY2(df.out.contains(QStringLiteral("\"free_bytes\":%1").arg(figures[0])), qPrintable(df.out + figures.join(' ')));
    const ProgramRun info = runCli(target + QStringList{"--json", "info"});
    const QJsonObject figuresNow = QJsonDocument::fromJson(info.out.toUtf8()).object();
    // Free list entries, as df shows them in iavail, must equal entries_total minus entries_used.
    QCOMPARE(figures[1].toInt(), figuresNow.value("entries_total").toInt() - figuresNow.value("entries_used").toInt());
    // On the volume for every other program, too.
    const QString fetched = m_dir->filePath(QStringLiteral("fetched.sav"));
    run = runCli(target + QStringList{"get", "/tree/games/saves/big.sav", fetched});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(QStringLiteral("get"), run)));
    QCOMPARE(readFile(fetched), pattern(100000, 3));
}

void MountProgramTest::changesMadeElsewhereShowInTheMount()
{
    // The proxy takes turns by operation, so the command line works beside the mount.
    QStringList target;
    QVERIFY(makeCartridge(true, &target));
    QString error;
    QVERIFY2(m_mount->start(target, m_point, &error), qPrintable(error));
    const QString shown = m_point + QStringLiteral("/elsewhere.bin");
    // The file is checked to be missing first, so that its appearance later comes from the put and
    // nothing else.
    QVERIFY(!QFile::exists(shown));
    const QString local = m_dir->filePath(QStringLiteral("elsewhere.bin"));
    QFile file(local);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pattern(20000, 9));
    file.close();
    const ProgramRun put = runCli(target + QStringList{"put", local, "/"});
    QVERIFY2(put.exitCode == 0, qPrintable(describe(QStringLiteral("put"), put)));
    // Listings are kept for a second; the new file shows once that has passed.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(shown), 10000);
    QCOMPARE(readFile(shown), pattern(20000, 9));
    const ProgramRun removed = runCli(target + QStringList{"rm", "/elsewhere.bin"});
    QVERIFY2(removed.exitCode == 0, qPrintable(describe(QStringLiteral("rm"), removed)));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(shown), 10000);
}

void MountProgramTest::secondRsyncCopiesNothing()
{
    QStringList target;
    QVERIFY(makeCartridge(true, &target));
    QString error;
    QVERIFY2(m_mount->start(target, m_point, &error), qPrintable(error));
    const QString source = m_dir->filePath(QStringLiteral("source"));
    makeTree(source);
    // The trailing slashes make rsync copy the contents of source into copy/ and not a folder
    // named "source" inside it.
    const QStringList args{"-a", "--stats", source + QLatin1Char('/'), m_point + QStringLiteral("/copy/")};
    ProgramRun run = runProgram(QStringLiteral("rsync"), args);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(QStringLiteral("rsync"), run)));
    QVERIFY2(run.out.contains(QStringLiteral("Number of regular files transferred: 5")), qPrintable(run.out));
    run = runProgram(QStringLiteral("diff"), {"-r", source, m_point + QStringLiteral("/copy")});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(QStringLiteral("diff"), run)));
    run = runProgram(QStringLiteral("rsync"), args);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(QStringLiteral("rsync again"), run)));
    // A second run that transfers nothing shows that sizes and modification times read back from
    // the mount match what rsync -a set on the first run.
    QVERIFY2(run.out.contains(QStringLiteral("Number of regular files transferred: 0")), qPrintable(run.out));
}

void MountProgramTest::movesAndRemovals()
{
    QStringList target;
    QVERIFY(makeCartridge(true, &target));
    QString error;
    QVERIFY2(m_mount->start(target, m_point, &error), qPrintable(error));
    const QString source = m_dir->filePath(QStringLiteral("source"));
    makeTree(source);
    // The target a/ does not exist yet, so cp makes it a copy of source.
    QCOMPARE(runProgram(QStringLiteral("cp"), {"-r", source, m_point + QStringLiteral("/a")}).exitCode, 0);
    QVERIFY(QDir().mkpath(m_point + QStringLiteral("/b")));

    // A file and a folder across folders; a file onto another, which it replaces.
    QCOMPARE(runProgram(QStringLiteral("mv"), {m_point + "/a/one", m_point + "/b/one"}).exitCode, 0);
    QCOMPARE(runProgram(QStringLiteral("mv"), {m_point + "/a/games", m_point + "/b/"}).exitCode, 0);
    // This mv moves sector.bin onto b/one, which already exists, so the old b/one is replaced.
    QCOMPARE(runProgram(QStringLiteral("mv"), {m_point + "/a/sector.bin", m_point + "/b/one"}).exitCode, 0);
    // The keys come out in sorted order. "one" is now the moved sector.bin, as the next line
    // checks by its bytes.
    QCOMPARE(treeOf(m_point + QStringLiteral("/b")).keys(),
             QStringList({"games/", "games/saves/", "games/saves/big.sav", "games/sector-and-one.z64", "one"}));
    QCOMPARE(readFile(m_point + QStringLiteral("/b/one")), pattern(4096, 1));
    QCOMPARE(readFile(m_point + QStringLiteral("/b/games/saves/big.sav")), pattern(100000, 3));
    // Only "empty" stays in a/, since one, games and sector.bin were moved out.
    QCOMPARE(treeOf(m_point + QStringLiteral("/a")).keys(), QStringList({"empty"}));

    QCOMPARE(runProgram(QStringLiteral("rm"), {"-r", m_point + "/b"}).exitCode, 0);
    QVERIFY(!QFileInfo::exists(m_point + QStringLiteral("/b")));
    QCOMPARE(m_mount->stop(), 0);
    const ProgramRun ls = runCli(target + QStringList{"ls", "-R", "/"});
    // The listing is checked after the mount has stopped, so it shows what the volume itself
    // holds.
    QVERIFY2(!ls.out.contains(QStringLiteral("b/")) && ls.out.contains(QStringLiteral("empty")), qPrintable(ls.out));
}

void MountProgramTest::errorsMeanWhatProgramsExpect()
{
    QStringList target;
    QVERIFY(makeCartridge(false, &target));
    QString error;
    QVERIFY2(m_mount->start(target, m_point, &error), qPrintable(error));
    const QByteArray root = QFile::encodeName(m_point);
    // Names of 54 bytes must be refused and names of 53 bytes accepted, so the limit for a name is
    // 53 bytes.
    const QByteArray longName = root + '/' + QByteArray(54, 'n');
    const QByteArray fullName = root + '/' + QByteArray(53, 'n');
    QVERIFY(writeFile(m_point + QStringLiteral("/file"), "bytes"));
    // These two folders use two of the folder ids counted further down.
    QVERIFY(QDir().mkpath(m_point + QStringLiteral("/full/inner")));

    struct Case {
        const char *name;
        std::function<int()> call;
        int expected;
    };
    // The cases run in order and depend on it. The rename to a 54-byte name needs /file to still
    // exist. The 53-byte rename then moves /file to fullName, which the link, chmod and chown
    // cases use.
    const QList<Case> cases{
        {"create with a 54-byte name", [&] { return openError(longName, O_CREAT | O_WRONLY); }, ENAMETOOLONG},
        {"mkdir with a 54-byte name", [&] { return errnoOf(mkdir(longName.constData(), 0755)); }, ENAMETOOLONG},
        {"rename to a 54-byte name", [&] { return errnoOf(rename((root + "/file").constData(), longName.constData())); }, ENAMETOOLONG},
        {"a 53-byte name is fine", [&] { return errnoOf(rename((root + "/file").constData(), fullName.constData())); }, 0},
        {"rmdir of a folder with something in it", [&] { return errnoOf(rmdir((root + "/full").constData())); }, ENOTEMPTY},
        {"hard link", [&] { return errnoOf(link(fullName.constData(), (root + "/hard").constData())); }, EPERM},
        {"symbolic link", [&] { return errnoOf(symlink("file", (root + "/soft").constData())); }, EPERM},
        {"chmod is taken without effect", [&] { return errnoOf(chmod(fullName.constData(), 0600)); }, 0},
        {"chown is taken without effect", [&] { return errnoOf(chown(fullName.constData(), getuid(), getgid())); }, 0},
        {"a reserved entry is not written", [&] { return openError(root + "/firmware", O_WRONLY); }, EACCES},
        {"a reserved entry is not removed", [&] { return errnoOf(unlink((root + "/flashlist").constData())); }, EPERM},
    };
    for (const Case &c : cases) {
        const int got = c.call();
        // When a case fails, the message shows the errno it got. A case that expected 0 shows the
        // error it hit.
        QVERIFY2(got == c.expected, qPrintable(QStringLiteral("%1: %2").arg(c.name, QString::fromLocal8Bit(strerror(got)))));
    }

    struct stat st;
    QCOMPARE(stat(fullName.constData(), &st), 0);
    // The mode is still 0644, which shows that the chmod to 0600 was accepted but changed nothing.
    QCOMPARE(st.st_mode, mode_t(S_IFREG | 0644));
    // The refused 54-byte attempts left no entry behind under that name.
    QVERIFY(!QFileInfo::exists(QString::fromLocal8Bit(longName)));

    // Folders until the volume has no more: the one that does not fit is EMLINK.
    int made = 0;
    int last = 0;
    // The cap of 32 keeps the loop bounded should the volume never refuse a folder.
    while (made < 32) {
        last = errnoOf(mkdir((root + "/folder" + QByteArray::number(made)).constData(), 0755));
        if (last != 0)
            break;
        ++made;
    }
    QCOMPARE(last, EMLINK);
    // 15 folder ids, two of them used above.
    QCOMPARE(made, 13);

    // A time set on an entry lasts; a write drops it.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    QCOMPARE(utimensat(AT_FDCWD, fullName.constData(), times, 0), 0);
    QCOMPARE(stat(fullName.constData(), &st), 0);
    QCOMPARE(st.st_mtim.tv_sec, time_t(1000000000));
    QVERIFY(writeFile(QString::fromLocal8Bit(fullName), "changed"));
    QCOMPARE(stat(fullName.constData(), &st), 0);
    QVERIFY(st.st_mtim.tv_sec != time_t(1000000000));
}

void MountProgramTest::listEntriesRunOut()
{
    QStringList target;
    QVERIFY(makeCartridge(false, &target));
    QString error;
    QVERIFY2(m_mount->start(target, m_point, &error), qPrintable(error));
    const QByteArray root = QFile::encodeName(m_point);
    int made = 0;
    int last = 0;
    QByteArray name;
    // Empty files are created until one is refused, with a cap of 1000 attempts. O_EXCL makes each
    // attempt a new entry, and a failing close counts as a refusal too.
    while (made < 1000) {
        name = root + "/f" + QByteArray::number(made);
        const int fd = open(name.constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
        if (fd < 0) {
            last = errno;
            break;
        }
        last = close(fd) == 0 ? 0 : errno;
        if (last != 0)
            break;
        ++made;
    }
    QCOMPARE(last, ENOSPC);
    QVERIFY(made > 10);
    // Nothing is left of the file that did not fit.
    QVERIFY(!QFileInfo::exists(QString::fromLocal8Bit(name)));
    struct statvfs vfs;
    QCOMPARE(statvfs(root.constData(), &vfs), 0);
    // Once the list is full, statvfs reports no free entries.
    QCOMPARE(vfs.f_ffree, fsfilcnt_t(0));
    QCOMPARE(m_mount->stop(), 0);
    const ProgramRun check = runCli(target + QStringList{"check"});
    QVERIFY2(check.exitCode == 0, qPrintable(describe(QStringLiteral("check"), check)));
    const ProgramRun ls = runCli(target + QStringList{"ls", "/"});
    // The multiline pattern counts the listing lines that are exactly one of the created names,
    // and their number must equal the files that were made.
    QCOMPARE(ls.out.count(QRegularExpression(QStringLiteral("^f\\d+$"), QRegularExpression::MultilineOption)), made);
}

void MountProgramTest::failedUploadKeepsTheOldFile()
{
    // A dry run counts the cartridge's sector operations up to the upload and through it; the
    // real run refuses one half way through the upload.
    const QString counters = m_dir->filePath(QStringLiteral("counters"));
    const QString replacement = m_dir->filePath(QStringLiteral("new.bin"));
    writeFile(replacement, pattern(160000, 9));
    // The counters file holds lines such as "erases 3", "writes 50" and "reads 120", and with
    // those made-up figures the lambda returns 173.
    const auto operations = [&] {
        const QByteArray text = readFile(counters);
        qint64 total = 0;
        for (const char *kind : {"erases ", "writes ", "reads "}) {
            const qsizetype at = text.indexOf(kind);
            total += text.mid(at + qsizetype(strlen(kind))).split('\n').value(0).toLongLong();
        }
        return total;
    };
    qint64 before = 0;
    qint64 after = 0;
    // Pass 0 runs without faults and measures the operation counts before and after the copy. Pass
    // 1 refuses the operation in the middle. For example, with before 200 and after 300 it refuses
    // operation 250.
    for (int pass = 0; pass < 2; ++pass) {
        QStringList target;
        QStringList proxyArgs{"--counters", counters};
        if (pass == 1)
            proxyArgs += {"--refuse-sector-op", QString::number(before + (after - before) / 2)};
        // The old proxy is dropped before makeCartridge formats the image again, so each pass
        // starts from a fresh volume and a fresh proxy.
        m_proxy.reset();
        QVERIFY(writeFile(m_dir->filePath(QStringLiteral("old.bin")), pattern(20000, 4)));
        QVERIFY(makeCartridge(true, &target, proxyArgs, ProxyProcess::Program::Testing));
        QCOMPARE(runCli(target + QStringList{"put", m_dir->filePath(QStringLiteral("old.bin")), "/game.bin"}).exitCode, 0);
        // The old Mount is destroyed first, which unmounts its folder before the new mount uses
        // the same point.
        delete m_mount;
        m_mount = new Mount;
        QString error;
        QVERIFY2(m_mount->start(target, m_point, &error), qPrintable(error));
        QVERIFY(QFileInfo::exists(m_point + QStringLiteral("/game.bin")));
        // before is taken after mounting and after the first check on the mount, so it covers
        // everything up to the start of the upload.
        if (pass == 0)
            before = operations();
        const ProgramRun cp = runProgram(QStringLiteral("cp"), {replacement, m_point + QStringLiteral("/game.bin")});
        if (pass == 0) {
            QVERIFY2(cp.exitCode == 0, qPrintable(describe(QStringLiteral("cp"), cp)));
            after = operations();
            // Requiring more than 40 operations keeps the midpoint well inside the upload and not
            // at its edges.
            QVERIFY(after - before > 40);
            continue;
        }
        QVERIFY2(cp.exitCode != 0, qPrintable(describe(QStringLiteral("cp with a refused sector"), cp)));
        QVERIFY2(cp.err.contains(QStringLiteral("Input/output error")), qPrintable(cp.err));
        // The refused upload leaves the old 20000 bytes readable under the old name.
        QCOMPARE(readFile(m_point + QStringLiteral("/game.bin")), pattern(20000, 4));
        const QStringList names = QDir(m_point).entryList(QDir::Files | QDir::Hidden);
        // The list includes hidden entries, so a leftover partial file of any name would make it
        // differ from these four.
        QCOMPARE(names, QStringList({"firmware", "flashlist", "flashmap", "game.bin"}));
    }
}

void MountProgramTest::lostProxyGivesEioAndUnmountsCleanly()
{
    QStringList target;
    QVERIFY(makeCartridge(true, &target));
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("f")), pattern(5000, 5)));
    QCOMPARE(runCli(target + QStringList{"put", m_dir->filePath(QStringLiteral("f")), "/f"}).exitCode, 0);
    QString error;
    // The three-second limit bounds how long the mount waits on the lost proxy.
    QVERIFY2(m_mount->start(target + QStringList{"--timeout", "3"}, m_point, &error), qPrintable(error));
    QVERIFY(QFileInfo::exists(m_point + QStringLiteral("/f")));
    ::kill(pid_t(m_proxy->processId()), SIGKILL);
    m_proxy->waitForExit(10000);
    QElapsedTimer clock;
    clock.start();
    // Past the listings' second, every answer needs the cartridge.
    QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() > 1100, 3000);
    const int fd = open(QFile::encodeName(m_point + QStringLiteral("/f")).constData(), O_RDONLY);
    const int openError = fd < 0 ? errno : 0;
    char byte = 0;
    const int readError = fd >= 0 && read(fd, &byte, 1) < 0 ? errno : 0;
    if (fd >= 0)
        close(fd);
    // The failure may come at open or at the first read, and either one must be EIO.
    QVERIFY2(openError == EIO || readError == EIO, qPrintable(QStringLiteral("open %1, read %2").arg(openError).arg(readError)));
    QVERIFY2(clock.elapsed() < 15000, "the lost link took longer than its time limit");
    // Losing the proxy must not stop the mount from unmounting and exiting with status 0.
    QCOMPARE(m_mount->stop(), 0);
    QVERIFY(!mounted(m_point));
}

void MountProgramTest::stalledLinkGivesEioWithinItsLimit_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // made names the file a cut upload may leave behind. It is empty for calls that create
    // nothing.
    QTest::addColumn<QString>("made");

    // Each call needs the cartridge: a folder not listed yet, a file's bytes, an upload at close.
    QTest::newRow("listing") << "ls" << QStringList{"sub"} << QString();
    QTest::newRow("reading") << "cat" << QStringList{"f"} << QString();
    // "LOCAL" stands for the local file. Every other argument is taken as a path inside the mount.
    QTest::newRow("uploading") << "cp" << QStringList{"LOCAL", "new"} << QStringLiteral("new");
}

void MountProgramTest::stalledLinkGivesEioWithinItsLimit()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, made);
    // The limit in seconds is passed to the mount as --timeout, and the time bound checked below
    // is derived from it.
    constexpr int limitSeconds = 2;

    QStringList target;
    QVERIFY(makeCartridge(true, &target));
    const QString local = m_dir->filePath(QStringLiteral("local"));
    QVERIFY(writeFile(local, pattern(5000, 5)));
    QCOMPARE(runCli(target + QStringList{"put", local, "/f"}).exitCode, 0);
    QCOMPARE(runCli(target + QStringList{"mkdir", "/sub"}).exitCode, 0);
    QString error;
    QVERIFY2(m_mount->start(target + QStringList{"--timeout", QString::number(limitSeconds)}, m_point, &error),
             qPrintable(error));

    // A proxy that stops answering but keeps its connections open, unlike one that is killed.
    const pid_t proxy = pid_t(m_proxy->processId());
    // SIGSTOP freezes the proxy but keeps its connections open, so only the mount's time limit can
    // notice the stall.
    QCOMPARE(::kill(proxy, SIGSTOP), 0);
    // The guard resumes the proxy when a check returns early, so the steps after the test do not
    // meet a frozen proxy.
    auto resumeProxy = qScopeGuard([proxy] { ::kill(proxy, SIGCONT); });

    for (QString &argument : arguments)
        argument = argument == QLatin1String("LOCAL") ? local : m_point + QLatin1Char('/') + argument;
    QProcess call;
    QElapsedTimer clock;
    clock.start();
    call.start(program, arguments);
    QVERIFY(call.waitForStarted());
    // The listing cache may answer for up to a second; after that each wait is the link's limit,
    // and a call takes at most a few of them. Far beyond that it hangs.
    const bool ended = call.waitForFinished(60000);
    const qint64 took = clock.elapsed();
    if (!ended) {
        call.kill();
        call.waitForFinished();
    }
    QVERIFY2(ended, "the call hung on the stalled link");
    const QString err = QString::fromLocal8Bit(call.readAllStandardError());
    QVERIFY2(call.exitCode() != 0, qPrintable(program + QStringLiteral(" succeeded on a stalled link")));
    QVERIFY2(err.contains(QStringLiteral("Input/output error")), qPrintable(err));
    // The bound is one second of listing cache plus three link limits, 1000 + 3 × 2 × 1000 = 7000
    // ms.
    QVERIFY2(took < 1000 + 3 * limitSeconds * 1000,
             qPrintable(QStringLiteral("%1 ms for a link limit of %2 s").arg(took).arg(limitSeconds)));

    // Once the proxy answers again the mount ends cleanly and the volume is whole; an upload
    // that was cut is either absent or whole.
    resumeProxy.dismiss();
    ::kill(proxy, SIGCONT);
    QCOMPARE(m_mount->stop(), 0);
    QVERIFY(!mounted(m_point));
    const ProgramRun check = runCli(target + QStringList{"check"});
    QVERIFY2(check.exitCode == 0, qPrintable(describe(QStringLiteral("check"), check)));
    if (!made.isEmpty()) {
        const QString fetched = m_dir->filePath(QStringLiteral("fetched"));
        // A failed get means the cut upload left nothing. When the get succeeds, the file must be
        // whole.
        if (runCli(target + QStringList{"get", QLatin1Char('/') + made, fetched}).exitCode == 0)
            QCOMPARE(readFile(fetched), pattern(5000, 5));
    }
}

void MountProgramTest::damagedVolumeIsReadOnly()
{
    QStringList target;
    QVERIFY(makeCartridge(false, &target));
    const QString healthy = m_dir->filePath(QStringLiteral("healthy"));
    const QString damaged = m_dir->filePath(QStringLiteral("damaged"));
    QVERIFY(writeFile(healthy, pattern(9000, 1)));
    QVERIFY(writeFile(damaged, pattern(5000, 2)));
    QCOMPARE(runCli(target + QStringList{"put", healthy, "/healthy.bin"}).exitCode, 0);
    QCOMPARE(runCli(target + QStringList{"put", damaged, "/damaged.bin"}).exitCode, 0);
    QCOMPARE(runCli(target + QStringList{"mkdir", "/sub"}).exitCode, 0);
    // The entry claims three sectors more than its chain holds.
    QByteArray image = readFile(m_image);
    // The entry is found by searching the raw image for its name's bytes.
    const qsizetype at = image.indexOf("damaged.bin");
    QVERIFY(at >= 0);
    // This writes the little-endian field 60 bytes after the start of the name, setting it to 5000
    // + 3 × 4096 = 17288.
    qToLittleEndian<quint32>(5000 + 3 * 4096, image.data() + at + 60);
    QVERIFY(writeFile(m_image, image));
    // Exit code 1 from check confirms that the edit is seen as damage before the mount starts.
    QCOMPARE(runCli(target + QStringList{"check"}).exitCode, 1);

    QString error;
    QVERIFY2(m_mount->start(target, m_point, &error), qPrintable(error));
    const QByteArray root = QFile::encodeName(m_point);
    // Healthy files still read.
    QCOMPARE(readFile(m_point + QStringLiteral("/healthy.bin")), pattern(9000, 1));

    struct Case {
        const char *name;
        std::function<int()> call;
    };
    // Every kind of change must be refused with EROFS, while reading, as checked above, still
    // works.
    const QList<Case> changes{
        {"create", [&] { return openError(root + "/new", O_CREAT | O_WRONLY); }},
        {"open for writing", [&] { return openError(root + "/healthy.bin", O_WRONLY); }},
        {"truncate", [&] { return errnoOf(truncate((root + "/healthy.bin").constData(), 0)); }},
        {"mkdir", [&] { return errnoOf(mkdir((root + "/folder").constData(), 0755)); }},
        {"rename", [&] { return errnoOf(rename((root + "/healthy.bin").constData(), (root + "/moved.bin").constData())); }},
        {"unlink", [&] { return errnoOf(unlink((root + "/healthy.bin").constData())); }},
        {"rmdir", [&] { return errnoOf(rmdir((root + "/sub").constData())); }},
    };
    for (const Case &c : changes) {
        const int got = c.call();
        QVERIFY2(got == EROFS, qPrintable(QStringLiteral("%1: %2").arg(c.name, QString::fromLocal8Bit(strerror(got)))));
    }
    QCOMPARE(m_mount->stop(), 0);
    // Nothing was changed: the volume is exactly the damaged one it was.
    QCOMPARE(readFile(m_image), image);
}

void MountProgramTest::declaredSizeIsCheckedAtCreate()
{
    QStringList target;
    QVERIFY(makeCartridge(false, &target));
    QString error;
    QVERIFY2(m_mount->start(target, m_point, &error), qPrintable(error));
    const QByteArray root = QFile::encodeName(m_point);
    struct statvfs vfs;
    QCOMPARE(statvfs(root.constData(), &vfs), 0);
    // The free space is computed as f_bavail × f_frsize. The first two cases fall exactly on that
    // figure and one byte past it.
    const off_t freeBytes = off_t(vfs.f_bavail) * off_t(vfs.f_frsize);
    // More than 8192 bytes free leaves room for the 4096-byte case after the others.
    QVERIFY(freeBytes > 8192);

    struct Case {
        const char *name;
        int mode;
        off_t length;
        int expected;
        off_t sizeAfter;
    };
    // FALLOC_FL_KEEP_SIZE reserves space without changing the file's size, so its cases expect a
    // size of 0 whether they succeed or not. The 4 MiB request is larger than the 1 MiB flash.
    const QList<Case> cases{
        {"fits", 0, freeBytes, 0, freeBytes},
        {"one byte too many", 0, freeBytes + 1, ENOSPC, 0},
        {"larger than the flash, size kept", FALLOC_FL_KEEP_SIZE, 4 * 1024 * 1024, ENOSPC, 0},
        {"fits, size kept", FALLOC_FL_KEEP_SIZE, 4096, 0, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QByteArray path = root + "/declared" + QByteArray::number(n++);
        const int fd = open(path.constData(), O_CREAT | O_WRONLY | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        // fallocate returns 0 or -1, so errnoOf applies to it.
        const int got = errnoOf(fallocate(fd, c.mode, 0, c.length));
        struct stat st;
        // The size is read before the truncation below, so it shows what the fallocate left
        // behind.
        QCOMPARE(fstat(fd, &st), 0);
        // Closed without writing, so nothing large is uploaded.
        QCOMPARE(ftruncate(fd, 0), 0);
        QCOMPARE(close(fd), 0);
        // The checks come after the close, so a failing case still truncates and closes its
        // descriptor first.
        QVERIFY2(got == c.expected, qPrintable(QStringLiteral("%1: %2").arg(c.name, QString::fromLocal8Bit(strerror(got)))));
        QVERIFY2(st.st_size == c.sizeAfter, qPrintable(QStringLiteral("%1: size %2").arg(c.name).arg(st.st_size)));
        QCOMPARE(unlink(path.constData()), 0);
    }
    QCOMPARE(m_mount->stop(), 0);
    const ProgramRun check = runCli(target + QStringList{"check"});
    QVERIFY2(check.exitCode == 0, qPrintable(describe(QStringLiteral("check"), check)));
}

void MountProgramTest::sigtermFinishesTheUploadInProgress()
{
    QStringList target;
    // Slow sectors, so that the upload is still under way when the signal comes.
    QVERIFY(makeCartridge(true, &target, {"--delay-ms", "5,5,0"}));
    QString error;
    QVERIFY2(m_mount->start(target, m_point, &error), qPrintable(error));
    const QString local = m_dir->filePath(QStringLiteral("big"));
    QVERIFY(writeFile(local, pattern(200000, 6)));
    QProcess cp;
    cp.start(QStringLiteral("cp"), {local, m_point + QStringLiteral("/big")});
    QVERIFY(cp.waitForStarted());
    // The upload starts once cp has written everything to the mount's buffer and closes it.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(m_mount->process().processId());
    // The lambda looks for an open descriptor of the mount program that points into the cache
    // folder with a size of 200000. QFileInfo's size follows the link, so this means cp has
    // written every byte of the file.
    const auto bufferFull = [&] {
        for (const QFileInfo &fd : QDir(fds).entryInfoList(QDir::Files | QDir::System)) {
            if (fd.symLinkTarget().startsWith(m_cache) && fd.size() == 200000)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(bufferFull(), 20000);
    ::kill(pid_t(m_mount->process().processId()), SIGTERM);
    QVERIFY(cp.waitForFinished(60000));
    // The close that started the upload succeeds, so cp exits with 0.
    QCOMPARE(cp.exitCode(), 0);
    QVERIFY(m_mount->process().waitForFinished(60000));
    QCOMPARE(m_mount->process().exitCode(), 0);
    QVERIFY(!mounted(m_point));
    const QString fetched = m_dir->filePath(QStringLiteral("fetched"));
    // The file fetched afterwards holds every one of the 200000 bytes.
    QCOMPARE(runCli(target + QStringList{"get", "/big", fetched}).exitCode, 0);
    QCOMPARE(readFile(fetched), pattern(200000, 6));
}

void MountProgramTest::sigkillDuringUploadLeavesAHealthyVolume()
{
    QStringList target;
    QVERIFY(makeCartridge(true, &target, {"--delay-ms", "5,5,0"}));
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("old")), pattern(30000, 7)));
    QCOMPARE(runCli(target + QStringList{"put", m_dir->filePath(QStringLiteral("old")), "/game"}).exitCode, 0);
    QString error;
    QVERIFY2(m_mount->start(target, m_point, &error), qPrintable(error));
    const QString local = m_dir->filePath(QStringLiteral("big"));
    QVERIFY(writeFile(local, pattern(200000, 8)));
    QProcess cp;
    cp.start(QStringLiteral("cp"), {local, m_point + QStringLiteral("/game")});
    QVERIFY(cp.waitForStarted());
    const QString fds = QStringLiteral("/proc/%1/fd").arg(m_mount->process().processId());
    const auto bufferFull = [&] {
        for (const QFileInfo &fd : QDir(fds).entryInfoList(QDir::Files | QDir::System)) {
            if (fd.symLinkTarget().startsWith(m_cache) && fd.size() == 200000)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(bufferFull(), 20000);
    ::kill(pid_t(m_mount->process().processId()), SIGKILL);
    QVERIFY(m_mount->process().waitForFinished(10000));
    QVERIFY(cp.waitForFinished(30000));
    // With the mount program gone, cp's write or close fails, so cp must exit with an error.
    QVERIFY(cp.exitCode() != 0);
    // The killed program leaves a dead mount in the table, and this lazy unmount clears it.
    unmount(m_point);

    // The volume is whole, with the old file or the new one, never a part of either.
    const ProgramRun check = runCli(target + QStringList{"check"});
    QVERIFY2(check.exitCode == 0, qPrintable(describe(QStringLiteral("check"), check)));
    const QString fetched = m_dir->filePath(QStringLiteral("fetched"));
    QCOMPARE(runCli(target + QStringList{"get", "/game", fetched}).exitCode, 0);
    const QByteArray now = readFile(fetched);
    // Either the whole old file or the whole new one is accepted, never a mix of the two.
    QVERIFY(now == pattern(30000, 7) || now == pattern(200000, 8));
    const ProgramRun ls = runCli(target + QStringList{"ls", "/"});
    // No entry named with ".fkpart" is left on the volume by the cut upload.
    QVERIFY2(!ls.out.contains(QStringLiteral(".fkpart")), qPrintable(ls.out));
    QVERIFY(QDir(m_cache + QStringLiteral("/flashkeep")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void MountProgramTest::backgroundMountReturnsOnceMounted()
{
    QStringList target;
    QVERIFY(makeCartridge(true, &target));
    // This test runs without the Mount helper, so it creates the folder itself.
    QDir().mkpath(m_point);
    // Without -f the program returns once the folder is mounted, and a failure says why.
    ProgramRun run = runProgram(QStringLiteral(FLASHKEEP_MOUNT_PATH), target + QStringList{m_point});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(QStringLiteral("mount"), run)));
    QVERIFY(mounted(m_point));
    QVERIFY(QFileInfo::exists(m_point + QStringLiteral("/flashmap")));
    unmount(m_point);
    // Port 1 on the loopback address is used as a proxy that cannot be reached. The program must
    // fail with 1, start its message with its own name, and leave the folder unmounted.
    run = runProgram(QStringLiteral(FLASHKEEP_MOUNT_PATH), {"--remote", "127.0.0.1:1", m_point});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("flashkeep-mount: ")), qPrintable(run.err));
    QVERIFY(!mounted(m_point));
    // A call with no mount point must end with exit code 2, a different code from the failure to
    // connect.
    run = runProgram(QStringLiteral(FLASHKEEP_MOUNT_PATH), target);
    QCOMPARE(run.exitCode, 2);
}

int main(int argc, char **argv)
{
    // A QCoreApplication is needed for QProcess and the QTest machinery.
    QCoreApplication app(argc, argv);
    const QString why = whyNoMount();
    if (!why.isEmpty()) {
        std::printf("SKIP: %s\n", qPrintable(why));
        // Exit code 77 is the code that Automake and CTest's SKIP_RETURN_CODE setting use to mean
        // "skipped", so the whole test is reported as skipped with its reason and not as failed.
        return 77;
    }
    MountProgramTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mountprogram_test.moc"
