// File > Mount as Folder through the real window against a real flashkeep-proxy: the folder the
// user picks is mounted by flashkeep-mount, opened in the "file manager" (a URL handler of the
// test's own), and goes when the user unmounts, disconnects or quits. Where /dev/fuse or the
// right to mount is missing, the mounting cases say why and are skipped.

#include "cartridgeprotocol.h"
#include "mountaction.h"
#include "mountprobe.h"
#include "transfer_support.h"

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString MountText = QStringLiteral("Mount as Folder…");
const QString UnmountText = QStringLiteral("Unmount Folder");
const QString FolderDialogTitle = QStringLiteral("Mount the Cartridge at");

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot open ") + path.toUtf8() + ')';
}

// Sets an environment variable for as long as it lives.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

// The process id of this process's child running PROGRAM, 0 when there is none.
qint64 childNamed(const QByteArray &program)
{
    const QByteArray me = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...; the name in the kernel is cut at 15 bytes.
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> after = text.mid(close + 2).split(' ');
        if (text.mid(open + 1, close - open - 1) == program.left(15) && after.value(1) == me)
            return entry.toLongLong();
    }
    return 0;
}

// A stand-in for flashkeep-mount in a folder of its own that runs SCRIPT.
bool writeStandIn(const QString &folder, const QByteArray &script)
{
    QFile file(folder + QStringLiteral("/flashkeep-mount"));
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + script) < 0)
        return false;
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A stand-in flashkeep-mount running SCRIPT, found first on the search path while this lives.
class StandInMount
{
public:
    explicit StandInMount(const QByteArray &script)
        : m_written(m_programs.isValid() && writeStandIn(m_programs.path(), script)),
          m_searchPath("PATH", QFile::encodeName(m_programs.path()) + ':' + qgetenv("PATH"))
    {
    }
    bool isValid() const { return m_written; }

private:
    QTemporaryDir m_programs;
    bool m_written;
    ScopedEnv m_searchPath;
};

} // namespace

// Stands in for the desktop's file manager: QDesktopServices hands it every file URL.
class FileManager : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void openUrl(const QUrl &url) { opened.append(url); }
};

class MountFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void mountsAndTheFolderGoes_data();
    void mountsAndTheFolderGoes();
    void aFailedMountSaysWhy();
    void aFolderThatNeverAppearsIsGivenUp();
    void saysWhyItIsOff_data();
    void saysWhyItIsOff();

private:
    MainWindow &window() { return m_cart->window(); }
    QAction *mountAction() { return windowAction(window(), "actionMountFolder"); }
    // Why the case cannot mount here (this computer may not, or the proxy turns a second client
    // away), empty when it can.
    QString whyNotHere();

    std::unique_ptr<CartridgeFixture> m_cart;
    FileManager m_fileManager;
    QString m_whyNoMount;
};

void MountFolderTest::initTestCase()
{
    // The window finds flashkeep-mount on the PATH when it is not beside the program.
    const QString mountDirectory = QFileInfo(QStringLiteral(FLASHKEEP_MOUNT_PATH)).absolutePath();
    qputenv("PATH", QFile::encodeName(mountDirectory) + ':' + qgetenv("PATH"));
    m_whyNoMount = whyNoMount();
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_fileManager, "openUrl");
}

void MountFolderTest::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void MountFolderTest::init()
{
    QSettings().clear();
    m_fileManager.opened.clear();
    m_cart = std::make_unique<CartridgeFixture>();
}

void MountFolderTest::cleanup()
{
    m_cart->stop();
    m_cart.reset();
}

QString MountFolderTest::whyNotHere()
{
    if (!m_whyNoMount.isEmpty())
        return m_whyNoMount;
    // The mount opens a connection of its own beside the window's. Asked on a bare socket: a
    // second device in this process would take over the engine the window's device uses.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_cart->proxyPort());
    QByteArray request;
    QDataStream(&request, QIODevice::WriteOnly) << quint16(PROXY_OP_COMMAND) << quint16(CMD_INFO) << quint32(0);
    bool served = socket.waitForConnected(5000) && socket.write(request) == request.size();
    while (served && socket.bytesAvailable() < qint64(sizeof(ack_header)))
        served = socket.waitForReadyRead(5000);
    if (!served)
        return QStringLiteral("this flashkeep-proxy serves one client at a time, so the mount cannot connect beside the window");
    return QString();
}

// Each way the folder ends: the menu item, Disconnect, quitting; in a folder of the user's, or
// in the one offered under $XDG_RUNTIME_DIR, which goes with the mount.
void MountFolderTest::mountsAndTheFolderGoes_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("offered");
    QTest::newRow("unmount item") << QStringLiteral("unmount") << false;
    QTest::newRow("disconnect") << QStringLiteral("disconnect") << false;
    QTest::newRow("quit") << QStringLiteral("quit") << false;
    QTest::newRow("offered folder, disconnect") << QStringLiteral("disconnect") << true;
    // Ended without the window: fusermount3 -u in a terminal, or the mount program dying.
    QTest::newRow("unmounted outside") << QStringLiteral("outside") << false;
    QTest::newRow("mount killed") << QStringLiteral("killed") << true;
}

void MountFolderTest::mountsAndTheFolderGoes()
{
    QFETCH(QString, end);
    QFETCH(bool, offered);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString runtime = QFileInfo(scratch.path()).canonicalFilePath();
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    QVERIFY2(m_cart->start(), qPrintable(m_cart->failure()));
    if (const QString why = whyNotHere(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QByteArray bytes = patternBytes(70000, 7);
    QVERIFY2(m_cart->putRemote(QStringLiteral("/saves/game.eep"), bytes), qPrintable(m_cart->failure()));
    QCOMPARE(mountAction()->text(), MountText);
    QVERIFY(mountAction()->isEnabled());

    const QString point = offered ? runtime + QStringLiteral("/flashkeep/cartridge") : runtime + QStringLiteral("/mine");
    if (!offered)
        QVERIFY(QDir().mkpath(point));
    ModalAnswerer answers;
    answers.thenChooseDirectory(point);
    trigger(window(), "actionMountFolder");
    QCOMPARE(answers.seenSummaries(), QStringList{FolderDialogTitle});

    // Opened in the file manager once it is mounted, and the cartridge's file is there.
    QTRY_COMPARE_WITH_TIMEOUT(m_fileManager.opened, QList<QUrl>{QUrl::fromLocalFile(point)}, 30000);
    QVERIFY(MountAction::isMounted(point));
    QCOMPARE(readFile(point + QStringLiteral("/saves/game.eep")), bytes);
    QCOMPARE(mountAction()->text(), UnmountText);
    QVERIFY(mountAction()->isEnabled());
    QCOMPARE(noticeText(window()), QStringLiteral("The cartridge is mounted at %1.").arg(point));
    // The window's own connection goes on beside the mount.
    goTo(window(), QStringLiteral("/saves"));
    QCOMPARE(m_cart->shownNames(), QStringList{"game.eep"});

    if (end == QLatin1String("unmount")) {
        trigger(window(), "actionMountFolder");
        QTRY_VERIFY_WITH_TIMEOUT(!MountAction::isMounted(point), 20000);
        QTRY_COMPARE(mountAction()->text(), MountText);
        QVERIFY(mountAction()->isEnabled());
        QCOMPARE(noticeText(window()), QStringLiteral("The folder %1 is unmounted.").arg(point));
        QVERIFY(window().device().isConnected());
    } else if (end == QLatin1String("disconnect")) {
        trigger(window(), "actionDisconnect");
        QTRY_VERIFY_WITH_TIMEOUT(!MountAction::isMounted(point), 20000);
        QTRY_COMPARE(mountAction()->text(), MountText);
        QVERIFY(!mountAction()->isEnabled());
    } else if (end == QLatin1String("outside") || end == QLatin1String("killed")) {
        if (end == QLatin1String("outside")) {
            QCOMPARE(QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), point}), 0);
        } else {
            const qint64 child = childNamed("flashkeep-mount");
            QVERIFY(child > 0);
            QCOMPARE(::kill(pid_t(child), SIGKILL), 0);
        }
        // The window lets go of the folder, a dead one too, and can mount again.
        QTRY_VERIFY_WITH_TIMEOUT(!MountAction::isMounted(point), 20000);
        QTRY_COMPARE(mountAction()->text(), MountText);
        QVERIFY(mountAction()->isEnabled());
        QCOMPARE(noticeText(window()), QStringLiteral("The folder %1 is unmounted.").arg(point));
        QVERIFY(window().device().isConnected());
    } else {
        // Quitting waits for the folder, then the window goes.
        window().close();
        QVERIFY(window().isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!MountAction::isMounted(point), 20000);
        QTRY_VERIFY(!window().isVisible());
    }
    // The folder offered is the mount's own and goes with it; the user's own stays.
    QTRY_COMPARE(QFileInfo::exists(point), !offered);
    QCOMPARE(answers.unexpected(), 0);
    QCOMPARE(m_fileManager.opened.size(), 1);
}

// A mount program that fails before the folder shows: its words reach the user, and the item is
// ready for another try. A stand-in fails here, so that no proxy or right to mount is needed.
void MountFolderTest::aFailedMountSaysWhy()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
        QSKIP("no /dev/fuse: the item is off");
    const StandInMount standIn("echo \"flashkeep-mount: arguments $*\" >&2\nexit 1\n");
    QVERIFY(standIn.isValid());
    QVERIFY2(m_cart->start(), qPrintable(m_cart->failure()));
    QVERIFY(mountAction()->isEnabled());

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString point = QFileInfo(folder.path()).canonicalFilePath();
    ModalAnswerer answers;
    answers.thenChooseDirectory(point);
    answers.thenPress(QMessageBox::Ok);
    trigger(window(), "actionMountFolder");
    QTRY_COMPARE(answers.pending(), 0);
    // The program was asked for the window's own proxy, in the foreground.
    QCOMPARE(answers.seenSummaries().value(1),
             QStringLiteral("Error | The cartridge could not be mounted at %1.\n\nflashkeep-mount: arguments "
                            "-f --remote %2 %1")
                 .arg(point, QStringLiteral("127.0.0.1:%1").arg(m_cart->proxyPort())));
    QCOMPARE(answers.unexpected(), 0);
    QTRY_COMPARE(mountAction()->text(), MountText);
    QVERIFY(mountAction()->isEnabled());
    QVERIFY(m_fileManager.opened.isEmpty());
    QVERIFY(!MountAction::isMounted(point));
}

// A mount program that neither mounts nor ends: the window gives up on it after its wait, says
// so, stops it, and the item is ready again.
void MountFolderTest::aFolderThatNeverAppearsIsGivenUp()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
        QSKIP("no /dev/fuse: the item is off");
    const StandInMount standIn("exec sleep 600\n");
    QVERIFY(standIn.isValid());
    QVERIFY2(m_cart->start(), qPrintable(m_cart->failure()));

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString point = QFileInfo(folder.path()).canonicalFilePath();
    ModalAnswerer answers;
    answers.thenChooseDirectory(point);
    answers.thenPress(QMessageBox::Ok);
    trigger(window(), "actionMountFolder");
    QTRY_VERIFY(childNamed("sleep") > 0);
    QTRY_COMPARE_WITH_TIMEOUT(answers.pending(), 0, 60000);
    QCOMPARE(answers.seenSummaries().value(1),
             QStringLiteral("Error | The cartridge could not be mounted at %1: the folder did not appear in time.").arg(point));
    QTRY_COMPARE_WITH_TIMEOUT(childNamed("sleep"), qint64(0), 20000);
    QTRY_COMPARE(mountAction()->text(), MountText);
    QVERIFY(mountAction()->isEnabled());
    QVERIFY(m_fileManager.opened.isEmpty());
    QCOMPARE(answers.unexpected(), 0);
}

// Where mounting cannot work the item is off and its tooltip says why.
void MountFolderTest::saysWhyItIsOff_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("why");
    const QString mountDirectory = QFileInfo(QStringLiteral(FLASHKEEP_MOUNT_PATH)).absolutePath();
    const QString fusermount = QStandardPaths::findExecutable(QStringLiteral("fusermount3"));
    QTest::newRow("no fusermount3") << mountDirectory
                                    << QStringLiteral("Mounting needs fusermount3 (package fuse3), which is not installed.");
    // Unless flashkeep-mount is installed beside it.
    if (!fusermount.isEmpty() && !QFileInfo::exists(QFileInfo(fusermount).absolutePath() + QStringLiteral("/flashkeep-mount"))) {
        QTest::newRow("no flashkeep-mount")
            << QFileInfo(fusermount).absolutePath()
            << QStringLiteral("Mounting needs flashkeep-mount, which is not installed.");
    }
}

void MountFolderTest::saysWhyItIsOff()
{
    QFETCH(QString, path);
    QFETCH(QString, why);
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
        why = QStringLiteral("Mounting needs /dev/fuse, which this computer does not have.");
    // The proxy is started by its full path; the window looks the programs up when it connects.
    ScopedEnv searchPath("PATH", QFile::encodeName(path));
    QVERIFY2(m_cart->start(), qPrintable(m_cart->failure()));
    QVERIFY(window().device().isConnected());
    QVERIFY(!mountAction()->isEnabled());
    QCOMPARE(mountAction()->toolTip(), why);
}

TRANSFER_TEST_MAIN(MountFolderTest)

#include "mountfolder_test.moc"
