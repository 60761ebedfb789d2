// flashkeep-cli --image and flashkeep-proxy --image on a 1 GiB image: each command's memory stays
// far below the image's size, a new image takes no room until written, and a listing through
// the proxy reads the volume's tables from the file, not the image.

#include "programrun.h"
#include "proxyprocess.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <vector>

extern char **environ;

namespace {

constexpr quint64 ImageSize = 1024ull * 1024 * 1024;
// Far below the image's size, well above what the sanitized programs need for themselves.
constexpr quint64 MemoryBound = ImageSize / 4;

struct Measured {
    int exitCode = -1;
    quint64 peakBytes = 0;
    QString err;
};

// Runs the program to its end and asks the kernel for its peak resident memory (wait4).
Measured runMeasured(const QString &program, const QStringList &args, const QString &errorFile)
{
    Measured result;
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString &arg : args)
        words.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const QByteArray errorPath = errorFile.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakBytes = quint64(usage.ru_maxrss) * 1024;
    result.err = QString::fromLocal8Bit(readFile(errorFile));
    return result;
}

// A figure of /proc/PID/FILE ("VmHWM:" in status, "rchar:" in io), in bytes.
quint64 procFigure(qint64 pid, const char *file, const QString &key)
{
    QFile text(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!text.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : text.readAll().split('\n')) {
        if (!line.startsWith(key.toLatin1()))
            continue;
        const QStringList parts = QString::fromLatin1(line).simplified().split(' ');
        const quint64 value = parts.value(1).toULongLong();
        return parts.value(2) == QLatin1String("kB") ? value * 1024 : value;
    }
    return 0;
}

} // namespace

class ImageSizeTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_image;

    QString local(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_image = local("large.img");
        QVERIFY(writeFile(local("game.bin"), pattern(3 * 1024 * 1024 + 100, 4)));
    }

    // One image through a whole life; each command must succeed with flat memory.
    void cliMemoryStaysFlat()
    {
        struct Step {
            const char *what;
            QStringList args;
        };
        const Step steps[] = {
            {"format a new image", {"format", "--size", QString::number(ImageSize), "--yes"}},
            {"put", {"put", local("game.bin"), "/game.bin"}},
            {"mkdir", {"mkdir", "/games"}},
            {"ls", {"ls", "-l", "/"}},
            {"get", {"get", "/game.bin", local("back.bin")}},
            {"check", {"check"}},
        };
        for (const Step &step : steps) {
            const Measured run = runMeasured(QStringLiteral(FLASHKEEP_CLI_PATH),
                                             QStringList{"--image", m_image} + step.args, local("stderr.txt"));
            QVERIFY2(run.exitCode == 0, qPrintable(QStringLiteral("%1: %2").arg(step.what, run.err)));
            QVERIFY2(run.peakBytes > 0 && run.peakBytes < MemoryBound,
                     qPrintable(QStringLiteral("%1: peak %2 MiB").arg(step.what).arg(run.peakBytes >> 20)));
            if (step.args.first() == QLatin1String("format")) {
                QCOMPARE(quint64(QFileInfo(m_image).size()), ImageSize);
                struct stat info {};
                QCOMPARE(::stat(QFile::encodeName(m_image).constData(), &info), 0);
                // A file system without holes gets the blank written out; either way it reads blank.
                if (quint64(info.st_blocks) * 512 < ImageSize)
                    QVERIFY2(quint64(info.st_blocks) * 512 < 16 * 1024 * 1024, "the new image is not sparse");
            }
        }
        QCOMPARE(readFile(local("back.bin")), readFile(local("game.bin")));
    }

    // The proxy serves the same image with flat memory, and a listing reads only the tables.
    void proxyReadsWhatAListingNeeds()
    {
        QVERIFY(QFile::exists(m_image));
        ProxyProcess proxy;
        QVERIFY2(proxy.start(m_image), qPrintable(proxy.errorText()));
        const QStringList remote{"--remote", QStringLiteral("127.0.0.1:%1").arg(proxy.port())};

        const quint64 before = procFigure(proxy.processId(), "io", "rchar:");
        ProgramRun ls = runProgram(QStringLiteral(FLASHKEEP_CLI_PATH), remote + QStringList{"ls", "-l", "/"});
        QVERIFY2(ls.exitCode == 0, qPrintable(ls.err));
        QVERIFY(ls.out.contains("game.bin"));
        const quint64 read = procFigure(proxy.processId(), "io", "rchar:") - before;
        // The tables of a 1 GiB volume are under 1 MiB; a whole-image read would be 1 GiB.
        QVERIFY2(read > 0 && read < 8 * 1024 * 1024, qPrintable(QStringLiteral("the listing read %1 bytes").arg(read)));

        ProgramRun put = runProgram(QStringLiteral(FLASHKEEP_CLI_PATH), remote + QStringList{"put", local("game.bin"), "/games/again.bin"});
        QVERIFY2(put.exitCode == 0, qPrintable(put.err));
        const quint64 peak = procFigure(proxy.processId(), "status", "VmHWM:");
        QVERIFY2(peak > 0 && peak < MemoryBound, qPrintable(QStringLiteral("proxy peak %1 MiB").arg(peak >> 20)));
        proxy.stop();
        QCOMPARE(proxy.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(ImageSizeTest)
#include "imagesize_test.moc"
