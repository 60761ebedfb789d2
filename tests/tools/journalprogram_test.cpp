// The records of unfinished changes as a user meets them through flashkeep-cli: an interrupted
// restore, a damaged record, listing and discarding them, and a restore of a file that holds no
// volume. Each test has a data folder of its own, so the records are only its own.

#include "programrun.h"
#include "proxyprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

class JournalProgramTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString journalFolder() const { return path(QStringLiteral("data/Orlenta/Flashkeep/journal")); }

    ProgramRun cli(const QStringList &args, const QByteArray &input = {}) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        return runProgram(QStringLiteral(FLASHKEEP_CLI_PATH), args, environment, input);
    }

    static QString describe(const QStringList &args, const ProgramRun &run)
    {
        return QStringLiteral("flashkeep-cli %1 -> %2\nout: %3\nerr: %4")
            .arg(args.join(QLatin1Char(' ')))
            .arg(run.exitCode)
            .arg(run.out, run.err);
    }

    // Runs ARGS and checks the exit status; the run for what it printed.
    ProgramRun expect(const QStringList &args, int status, const QByteArray &input = {}) const
    {
        const ProgramRun run = cli(args, input);
        if (run.exitCode != status)
            qWarning().noquote() << describe(args, run);
        return run;
    }

    // A 1 MiB image with FILES (name and seed) on it.
    bool makeImage(const QString &image, const QList<QPair<QString, int>> &files) const
    {
        if (cli({"--image", image, "format", "--size", "1M", "--yes"}).exitCode != 0)
            return false;
        for (const auto &[name, seed] : files) {
            const QString local = path(name + QStringLiteral(".local"));
            if (!writeFile(local, pattern(9000 + seed * 100, seed))
                || cli({"--image", image, "put", local, QLatin1Char('/') + name}).exitCode != 0)
                return false;
        }
        return true;
    }

    QJsonArray records() const
    {
        const ProgramRun run = cli({"--json", "journal"});
        return run.exitCode == 0 ? QJsonDocument::fromJson(run.out.toUtf8()).array() : QJsonArray();
    }

private slots:
    void init()
    {
        QDir(path(QStringLiteral("data"))).removeRecursively();
    }

    // A restore cut half way through a proxy blocks changes on that cartridge only: another
    // image of the same size is not held up by it, and the record goes once the user says so.
    void anInterruptedRestoreBlocksOnlyItsCartridge()
    {
        const QString a = path(QStringLiteral("a.img")), b = path(QStringLiteral("b.img"));
        const QString backup = path(QStringLiteral("a.backup"));
        QVERIFY(makeImage(a, {{QStringLiteral("first.bin"), 1}}));
        QCOMPARE(expect({"--image", a, "backup", backup}, 0).exitCode, 0);
        QCOMPARE(expect({"--image", a, "mkdir", "/later"}, 0).exitCode, 0);
        for (const auto &[name, seed] : QList<QPair<QString, int>>{{QStringLiteral("second.bin"), 2},
                                                                  {QStringLiteral("third.bin"), 3}}) {
            QVERIFY(writeFile(path(name), pattern(40000, seed)));
            QCOMPARE(expect({"--image", a, "put", path(name), QLatin1Char('/') + name}, 0).exitCode, 0);
        }
        QVERIFY(makeImage(b, {{QStringLiteral("other.bin"), 4}}));
        const QByteArray bBefore = readFile(b);

        {
            // The restore reads and rewrites the tables first; a refused request further on
            // leaves the flash partly restored.
            ProxyProcess proxy(ProxyProcess::Program::Testing);
            QVERIFY2(proxy.start(a, {"--refuse-sector-op", "60"}), qPrintable(proxy.errorText()));
            const QStringList args{"--remote", QStringLiteral("127.0.0.1:%1").arg(proxy.port()), "--yes", "restore", backup};
            const ProgramRun restore = expect(args, 1);
            QCOMPARE(restore.exitCode, 1);
            QVERIFY2(restore.err.contains(QStringLiteral("partly restored")), qPrintable(describe(args, restore)));
            proxy.stop();
        }
        QJsonArray listed = records();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("restore"));
        QCOMPARE(listed[0].toObject().value(QStringLiteral("state")).toString(), QStringLiteral("pending"));
        QVERIFY(listed[0].toObject().value(QStringLiteral("cartridge")).toString().startsWith(QStringLiteral("proxy at")));

        // Another image: told once, not held up.
        const ProgramRun onB = expect({"--image", b, "mkdir", "/mine"}, 0);
        QCOMPARE(onB.exitCode, 0);
        QVERIFY2(onB.err.contains(QStringLiteral("does not match this cartridge")), qPrintable(onB.err));
        QVERIFY(readFile(b) != bBefore);
        QVERIFY(expect({"--image", b, "ls"}, 0).out.contains(QStringLiteral("mine/")));

        // Its own cartridge: reads work, changes wait for the restore.
        const ProgramRun onA = expect({"--image", a, "mkdir", "/blocked"}, 1);
        QCOMPARE(onA.exitCode, 1);
        QVERIFY2(onA.err.contains(QStringLiteral("Changes are refused until the restore is finished")), qPrintable(onA.err));
        QCOMPARE(expect({"--image", a, "ls"}, 0).exitCode, 0);

        // Discarding asks first; "no" keeps the record.
        const ProgramRun kept = expect({"journal", "--discard", "1"}, 1, "n\n");
        QCOMPARE(kept.exitCode, 1);
        QVERIFY2(kept.err.contains(QStringLiteral("[y/N]")), qPrintable(kept.err));
        QCOMPARE(records().size(), 1);
        QCOMPARE(expect({"journal", "--discard", "1"}, 0, "y\n").exitCode, 0);
        QCOMPARE(records().size(), 0);
        QCOMPARE(expect({"--image", a, "mkdir", "/free"}, 0).exitCode, 0);
    }

    // A record that cannot be read is called damaged, blocks nothing, and a format drops it.
    void aDamagedRecordIsNamedAndBlocksNothing()
    {
        const QString image = path(QStringLiteral("c.img"));
        QVERIFY(makeImage(image, {}));
        const QJsonObject info = QJsonDocument::fromJson(expect({"--image", image, "--json", "info"}, 0).out.toUtf8()).object();
        const QString name = QStringLiteral("cartridge-%1-%2-1.journal")
                                 .arg(info.value(QStringLiteral("flash_size")).toInteger(), 8, 16, QLatin1Char('0'))
                                 .arg(info.value(QStringLiteral("volume_start")).toInteger(), 8, 16, QLatin1Char('0'));
        const struct {
            const char *what;
            QByteArray bytes;
        } cases[] = {
            {"empty", QByteArray()},
            {"random", pattern(5000, 9)},
            {"cut short", QByteArray("FKJOURNL\x02\0\0\0", 12)},
        };
        for (const auto &c : cases) {
            QVERIFY(QDir().mkpath(journalFolder()));
            QVERIFY(writeFile(QDir(journalFolder()).filePath(name), c.bytes));
            const QJsonArray listed = records();
            QCOMPARE(listed.size(), 1);
            QCOMPARE(listed[0].toObject().value(QStringLiteral("state")).toString(), QStringLiteral("damaged"));

            const ProgramRun made = expect({"--image", image, "mkdir", "-p", "/still"}, 0);
            QVERIFY2(made.exitCode == 0, c.what);
            QVERIFY2(made.err.contains(QStringLiteral("is damaged")), qPrintable(made.err));
            QVERIFY2(!made.err.contains(QStringLiteral("does not match")), qPrintable(made.err));

            QCOMPARE(expect({"--image", image, "format", "--yes"}, 0).exitCode, 0);
            QVERIFY2(records().isEmpty(), c.what);
        }
    }

    // A file of the flash's size may hold anything: restore asks before it writes one that holds
    // no volume, and "no" leaves the cartridge as it was.
    void restoreAsksBeforeWritingWhatIsNoVolume()
    {
        const QString image = path(QStringLiteral("d.img"));
        QVERIFY(makeImage(image, {{QStringLiteral("keep.bin"), 5}}));
        const QByteArray before = readFile(image);
        const QString random = path(QStringLiteral("random.bin"));
        QVERIFY(writeFile(random, pattern(before.size(), 77)));

        const ProgramRun refused = expect({"--image", image, "restore", random}, 1, "n\n");
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("holds no volume laid out for this cartridge")), qPrintable(refused.err));
        QCOMPARE(readFile(image), before);
        QVERIFY(records().isEmpty());

        // A real backup is asked about only once.
        const QString backup = path(QStringLiteral("d.backup"));
        QCOMPARE(expect({"--image", image, "backup", backup}, 0).exitCode, 0);
        const ProgramRun restored = expect({"--image", image, "restore", backup}, 0, "y\n");
        QCOMPARE(restored.exitCode, 0);
        QCOMPARE(restored.err.count(QStringLiteral("[y/N]")), 1);
    }
};

QTEST_GUILESS_MAIN(JournalProgramTest)
#include "journalprogram_test.moc"
