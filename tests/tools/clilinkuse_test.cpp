// What flashkeep-cli asks of the cartridge, counted by the test proxy behind it: every command
// mounts the volume once (each table sector read once), rewrites only the table sectors its
// change touches, and put reads each file back unless --no-verify says not to.

#include "programrun.h"
#include "proxyprocess.h"
#include "romfsdevice.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr quint32 SectorSize = 4096;

// What the cartridge was asked, as the test proxy writes it out at every command.
struct Counts {
    QMap<QString, quint64> figures;
    QMap<quint32, quint64> erasesAt;
    QMap<quint32, quint64> sectorReadsAt;  // per sector a read covered
};

Counts readCounts(const QString &path)
{
    Counts counts;
    for (const QByteArray &line : readFile(path).split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2)
            counts.figures[QString::fromLatin1(words[0])] = words[1].toULongLong();
        else if (words.size() == 3 && words[0] == "erase_at")
            counts.erasesAt[words[1].toUInt()] = words[2].toULongLong();
        else if (words.size() == 3 && words[0] == "sector_read_at")
            counts.sectorReadsAt[words[1].toUInt()] = words[2].toULongLong();
    }
    return counts;
}

ProgramRun runCli(const QStringList &args)
{
    return runProgram(QStringLiteral(FLASHKEEP_CLI_PATH), args);
}

QString describe(const QStringList &args, const ProgramRun &run)
{
    return QStringLiteral("flashkeep-cli %1 -> %2\nout: %3\nerr: %4")
        .arg(args.join(QLatin1Char(' ')))
        .arg(run.exitCode)
        .arg(run.out, run.err);
}

} // namespace

class CliLinkUseTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QSet<quint32> m_tableSectors;

    QString local(const QString &name) const { return m_dir.filePath(name); }
    bool isTableSector(quint32 offset) const { return m_tableSectors.contains(offset); }

private slots:
    // A 16 MiB volume (three table sectors: the list and two of the map) with /f01.bin, /f02.bin, /f03.bin (two sectors each) and /d0/x.bin (one),
    // made once and copied for every case.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (const char *name : {"tree/f01.bin", "tree/f02.bin", "tree/f03.bin"})
            QVERIFY(writeFile(local(QLatin1String(name)), pattern(5000, name[7])));
        QVERIFY(writeFile(local("tree/d0/x.bin"), pattern(3000, 9)));
        // Four sectors.
        QVERIFY(writeFile(local("upload.bin"), pattern(3 * SectorSize + 100, 5)));

        const QStringList image{"--image", local("base.img")};
        const QList<QStringList> steps{
            image + QStringList{"format", "--size", "16M", "--yes"},
            image + QStringList{"put", "-r", local("tree/f01.bin"), local("tree/f02.bin"), local("tree/f03.bin"),
                                local("tree/d0"), "/"},
        };
        for (const QStringList &args : steps) {
            const ProgramRun run = runCli(args);
            QVERIFY2(run.exitCode == 0, qPrintable(describe(args, run)));
        }

        // Where the tables lie, as the device finds them (on a copy: the proxy keeps its image).
        QVERIFY(QFile::copy(local("base.img"), local("layout.img")));
        ProxyProcess proxy;
        QVERIFY2(proxy.start(local("layout.img")), qPrintable(proxy.errorText()));
        RomfsDevice device;
        QVERIFY2(device.connectRemote(QHostAddress(QHostAddress::LocalHost), proxy.port()), qPrintable(device.lastError()));
        QList<TableSectorBytes> tables;
        QString error;
        QVERIFY2(device.tableSectors(&tables, &error), qPrintable(error));
        for (const TableSectorBytes &sector : std::as_const(tables))
            m_tableSectors.insert(sector.offset);
        // Enough table sectors that rewriting all of them would show.
        QVERIFY(m_tableSectors.size() > 2);
    }

    void eachCommandMountsOnce_data()
    {
        // "@file": a local path that is not there yet; "@dir": an empty local folder.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("tableRewrites");
        QTest::addColumn<int>("dataSectorReads");
        QTest::newRow("info") << QStringList{"info"} << 0 << 0;
        QTest::newRow("df") << QStringList{"df"} << 0 << 0;
        QTest::newRow("ls -R") << QStringList{"ls", "-R", "/"} << 0 << 0;
        QTest::newRow("check") << QStringList{"check"} << 0 << 0;
        QTest::newRow("get of a file") << QStringList{"get", "/f01.bin", "@file"} << 0 << 2;
        QTest::newRow("get of several files") << QStringList{"get", "/f01.bin", "/f02.bin", "/d0/x.bin", "@dir"} << 0 << 5;
        // Not of the root, whose entries include the tables themselves (/flashlist, /flashmap).
        QTest::newRow("get -r") << QStringList{"get", "-r", "/d0", "@dir"} << 0 << 1;
        QTest::newRow("rm") << QStringList{"rm", "/f01.bin"} << 1 << 0;
        QTest::newRow("rm of many paths") << QStringList{"rm", "/f01.bin", "/f03.bin", "/d0/x.bin"} << 1 << 0;
        QTest::newRow("rm -r") << QStringList{"rm", "-r", "/d0"} << 1 << 0;
        QTest::newRow("mkdir") << QStringList{"mkdir", "/d"} << 1 << 0;
        QTest::newRow("mkdir -p") << QStringList{"mkdir", "-p", "/d0", "/n1/n2"} << 1 << 0;
        QTest::newRow("mv") << QStringList{"mv", "/f01.bin", "/g.bin"} << 1 << 0;
        QTest::newRow("mv into a folder") << QStringList{"mv", "/f01.bin", "/d0"} << 1 << 0;
        // The new file's four sectors are read back before its entry is written.
        QTest::newRow("put") << QStringList{"put", "@upload", "/"} << 2 << 4;
        QTest::newRow("put --no-verify") << QStringList{"put", "--no-verify", "@upload", "/"} << 2 << 0;
    }

    void eachCommandMountsOnce()
    {
        QFETCH(QStringList, args);
        QFETCH(int, tableRewrites);
        QFETCH(int, dataSectorReads);

        QTemporaryDir row(local("row-XXXXXX"));
        QVERIFY(row.isValid());
        const QString image = row.filePath("cart.img");
        const QString counters = row.filePath("counters");
        QVERIFY(QFile::copy(local("base.img"), image));
        QVERIFY(QDir().mkdir(row.filePath("out")));
        for (QString &arg : args) {
            if (arg == QLatin1String("@file"))
                arg = row.filePath("file");
            else if (arg == QLatin1String("@dir"))
                arg = row.filePath("out");
            else if (arg == QLatin1String("@upload"))
                arg = local("upload.bin");
        }

        ProxyProcess proxy(ProxyProcess::Program::Testing);
        QVERIFY2(proxy.start(image, {"--counters", counters}), qPrintable(proxy.errorText()));
        const QStringList full = QStringList{"--remote", QStringLiteral("127.0.0.1:%1").arg(proxy.port())} + args;
        const ProgramRun run = runCli(full);
        QVERIFY2(run.exitCode == 0, qPrintable(describe(full, run)));
        // The switch back at the end of the command writes the counts out.
        const Counts counts = readCounts(counters);

        QCOMPARE(counts.figures.value("spi_switches"), quint64(1));
        for (const quint32 sector : std::as_const(m_tableSectors))
            QVERIFY2(counts.sectorReadsAt.value(sector) == 1,
                     qPrintable(QStringLiteral("table sector 0x%1 read %2 times")
                                    .arg(sector, 0, 16)
                                    .arg(counts.sectorReadsAt.value(sector))));
        int rewrites = 0;
        for (auto it = counts.erasesAt.cbegin(); it != counts.erasesAt.cend(); ++it) {
            if (!isTableSector(it.key()))
                continue;
            QVERIFY2(it.value() == 1, qPrintable(QStringLiteral("table sector 0x%1 rewritten %2 times")
                                                     .arg(it.key(), 0, 16)
                                                     .arg(it.value())));
            ++rewrites;
        }
        QCOMPARE(rewrites, tableRewrites);
        quint64 dataReads = 0;
        for (auto it = counts.sectorReadsAt.cbegin(); it != counts.sectorReadsAt.cend(); ++it)
            dataReads += isTableSector(it.key()) ? 0 : it.value();
        QCOMPARE(dataReads, quint64(dataSectorReads));
        proxy.stop();
    }
};

QTEST_GUILESS_MAIN(CliLinkUseTest)
#include "clilinkuse_test.moc"
