// flashkeep-cli rominfo: the game behind ROM images on this computer and on the cartridge, in
// words and as JSON parsed back, with a small game database of the test's own.
#include "programrun.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Path of the command-line program, fixed at build time.
const QString Cli = QStringLiteral(FLASHKEEP_CLI_PATH);

// A ROM image of SIZE bytes in Z64 order: header fields set, the rest a pattern.
QByteArray z64Image(int size, const QByteArray &name, const QByteArray &gameCode, quint32 crc1, quint32 crc2)
{
    // The body is filled first; the header fields below overwrite their bytes.
    QByteArray image = pattern(size, 3);
    // Stores VALUE most significant byte first at AT.
    const auto put32 = [&](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            image[at + i] = char(value >> (24 - 8 * i));
    };
    put32(0x00, 0x80371240);
    put32(0x0C, 0x0000144C);  // libultra 2.0L
    // The two 32-bit words the database's CRC= lines match; the report shows them as "11112222
    // 33334444".
    put32(0x10, crc1);
    put32(0x14, crc2);
    // The name is padded to 20 bytes with spaces; it comes back as "TEST GAME" without them.
    image.replace(0x20, 20, name.leftJustified(20, ' '));
    // Four bytes, reported as game code "NTEP" with region Europe and PAL.
    image.replace(0x3B, 4, gameCode);
    // Reported as version 1.
    image[0x3F] = 1;
    return image;
}

// The same bytes in the two other orders the cartridge's users keep ROMs in.
QByteArray inOrder(QByteArray image, const QString &order)
{
    // Works word by word; i + 3 < size leaves a trailing partial word as it is. v64 turns ABCD
    // into BADC, n64 turns it into DCBA, and any other order, such as "z64", changes nothing.
    for (int i = 0; i + 3 < image.size(); i += 4) {
        const QByteArray word = image.mid(i, 4);
        if (order == QLatin1String("v64")) {
            image[i] = word[1], image[i + 1] = word[0], image[i + 2] = word[3], image[i + 3] = word[2];
        } else if (order == QLatin1String("n64")) {
            image[i] = word[3], image[i + 1] = word[2], image[i + 2] = word[1], image[i + 3] = word[0];
        }
    }
    return image;
}

QJsonArray parsed(const ProgramRun &run)
{
    // Not valid JSON or not an array gives an empty array, so at(0) yields an empty object and the
    // checks that follow fail.
    return QJsonDocument::fromJson(run.out.toUtf8()).array();
}

} // namespace

class RomInfoProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsLocalImagesInEveryOrder_data();
    void readsLocalImagesInEveryOrder();
    void tellsWhatIsNoRomAndWhatIsMissing();
    void readsFilesOnTheCartridge();
    void worksWithoutTheDatabase();

private:
    // The system environment plus FLASHKEEP_ROM_DATABASE set to DATABASE.
    QProcessEnvironment environment(const QString &database) const;

    // Holds the database and every file the tests write.
    QTemporaryDir m_dir;
    QString m_database;
    // Made once in Z64 order; every other order and the expected MD5 derive from it.
    QByteArray m_image;
};

void RomInfoProgramTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // 64 KiB, whose check words match both database entries.
    m_image = z64Image(64 * 1024, "TEST GAME", "NTEP", 0x11112222, 0x33334444);
    // Two entries share the image's check code; the verified dump ([!]) is the probable one.
    m_database = m_dir.filePath(QStringLiteral("games.ini"));
    QVERIFY(writeFile(m_database, "[0123456789ABCDEF0123456789ABCDEF]\n"
                                  "GoodName=Test Game (E) [b1]\nCRC=11112222 33334444\nSaveType=SRAM\n\n"
                                  "[FEDCBA9876543210FEDCBA9876543210]\n"
                                  "GoodName=Test Game (E) [!]\nCRC=11112222 33334444\nSaveType=Flash RAM\nPlayers=2\n"));
}

QProcessEnvironment RomInfoProgramTest::environment(const QString &database) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FLASHKEEP_ROM_DATABASE"), database);
    return env;
}

void RomInfoProgramTest::readsLocalImagesInEveryOrder_data()
{
    QTest::addColumn<QString>("order");
    QTest::newRow("z64") << "z64";
    QTest::newRow("v64") << "v64";
    QTest::newRow("n64") << "n64";
}

void RomInfoProgramTest::readsLocalImagesInEveryOrder()
{
    QFETCH(QString, order);
    // The extension names the order the file is written in.
    const QString file = m_dir.filePath(QStringLiteral("game.") + order);
    QVERIFY(writeFile(file, inOrder(m_image, order)));

    const ProgramRun json = runProgram(Cli, {QStringLiteral("rominfo"), QStringLiteral("--local"), QStringLiteral("--json"),
                                             QStringLiteral("--md5"), file},
                                       environment(m_database));
    QCOMPARE(json.exitCode, 0);
    const QJsonObject rom = parsed(json).at(0).toObject();
    QCOMPARE(rom.value(QStringLiteral("path")).toString(), file);
    // The order the program detects, upper-cased: "z64" becomes "Z64".
    QCOMPARE(rom.value(QStringLiteral("byte_order")).toString(), order.toUpper());
    QCOMPARE(rom.value(QStringLiteral("image_name")).toString(), QStringLiteral("TEST GAME"));
    QCOMPARE(rom.value(QStringLiteral("game_code")).toString(), QStringLiteral("NTEP"));
    QCOMPARE(rom.value(QStringLiteral("region")).toString(), QStringLiteral("Europe"));
    QCOMPARE(rom.value(QStringLiteral("tv_system")).toString(), QStringLiteral("PAL"));
    QCOMPARE(rom.value(QStringLiteral("version")).toInt(), 1);
    QCOMPARE(rom.value(QStringLiteral("libultra")).toString(), QStringLiteral("2.0L"));
    QCOMPARE(rom.value(QStringLiteral("checksum")).toString(), QStringLiteral("11112222 33334444"));
    QCOMPARE(rom.value(QStringLiteral("cic")).toString(), QStringLiteral("unknown"));
    // A made-up boot code names no chip, so there is no check code to compare: neither valid nor invalid.
    QVERIFY(rom.value(QStringLiteral("checksum_valid")).isNull());
    // Title and save type come from the [!] entry, not the [b1] one.
    QCOMPARE(rom.value(QStringLiteral("title")).toString(), QStringLiteral("Test Game (E) [!]"));
    QCOMPARE(rom.value(QStringLiteral("save_type")).toString(), QStringLiteral("Flash RAM"));
    const QJsonObject entry = rom.value(QStringLiteral("database")).toObject();
    QVERIFY(entry.value(QStringLiteral("probable")).toBool());
    QCOMPARE(entry.value(QStringLiteral("players")).toInt(), 2);
    // The MD5 is of the image in Z64 order, whatever order the file is in.
    QCOMPARE(rom.value(QStringLiteral("md5")).toString(),
             QString::fromLatin1(QCryptographicHash::hash(m_image, QCryptographicHash::Md5).toHex().toUpper()));

    // Without --json the same facts come as labelled lines.
    const ProgramRun words = runProgram(Cli, {QStringLiteral("rominfo"), QStringLiteral("--local"), file}, environment(m_database));
    QCOMPARE(words.exitCode, 0);
    QVERIFY2(words.out.contains(QStringLiteral("Title: Test Game (E) [!] (probable)")), qPrintable(words.out));
    QVERIFY2(words.out.contains(QStringLiteral("Game code: NTEP (Europe, PAL)")), qPrintable(words.out));
    QVERIFY2(words.out.contains(QStringLiteral("Save type: Flash RAM")), qPrintable(words.out));
}

void RomInfoProgramTest::tellsWhatIsNoRomAndWhatIsMissing()
{
    const QString text = m_dir.filePath(QStringLiteral("notes.txt"));
    QVERIFY(writeFile(text, "just some notes"));
    const QString missing = m_dir.filePath(QStringLiteral("missing.z64"));
    const ProgramRun run = runProgram(Cli, {QStringLiteral("rominfo"), QStringLiteral("--local"), QStringLiteral("--json"), text, missing},
                                      environment(m_database));
    // The file that is there is told about; the missing one fails the command.
    QCOMPARE(run.exitCode, 1);
    const QJsonArray reports = parsed(run);
    // Only the existing file is reported, as not a ROM; the missing one goes to stderr.
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).toObject().value(QStringLiteral("rom")).toBool(), false);
    QVERIFY2(run.err.contains(missing), qPrintable(run.err));
}

void RomInfoProgramTest::readsFilesOnTheCartridge()
{
    const QString image = m_dir.filePath(QStringLiteral("cart.img"));
    const QStringList target{QStringLiteral("--image"), image};
    // Creates and formats a 4 MiB cartridge image without asking.
    QCOMPARE(runProgram(Cli, target + QStringList{QStringLiteral("format"), QStringLiteral("--size"), QStringLiteral("4M"), QStringLiteral("-y")}).exitCode, 0);
    const QString local = m_dir.filePath(QStringLiteral("upload.v64"));
    QVERIFY(writeFile(local, inOrder(m_image, QStringLiteral("v64"))));
    // Stored as it is, so that the cartridge holds a V64 file.
    QCOMPARE(runProgram(Cli, target + QStringList{QStringLiteral("put"), QStringLiteral("--convert=never"), local, QStringLiteral("/")}).exitCode, 0);

    const ProgramRun run = runProgram(Cli, target + QStringList{QStringLiteral("rominfo"), QStringLiteral("--json"),
                                                                QStringLiteral("--md5"), QStringLiteral("/upload.v64")},
                                      environment(m_database));
    QCOMPARE(run.exitCode, 0);
    const QJsonObject rom = parsed(run).at(0).toObject();
    QCOMPARE(rom.value(QStringLiteral("path")).toString(), QStringLiteral("/upload.v64"));
    QCOMPARE(rom.value(QStringLiteral("byte_order")).toString(), QStringLiteral("V64"));
    QCOMPARE(rom.value(QStringLiteral("title")).toString(), QStringLiteral("Test Game (E) [!]"));
    // Same MD5 as the Z64 bytes, although the cartridge holds V64.
    QCOMPARE(rom.value(QStringLiteral("md5")).toString(),
             QString::fromLatin1(QCryptographicHash::hash(m_image, QCryptographicHash::Md5).toHex().toUpper()));

    // ls --rom: the listing with the title and region of the ROM images only.
    const QString notes = m_dir.filePath(QStringLiteral("notes.txt"));
    QVERIFY(writeFile(notes, "not a game"));
    // Stored as it is, since it is no ROM.
    QCOMPARE(runProgram(Cli, target + QStringList{QStringLiteral("put"), notes, QStringLiteral("/")}).exitCode, 0);
    const ProgramRun listed = runProgram(Cli, target + QStringList{QStringLiteral("--json"), QStringLiteral("ls"), QStringLiteral("--rom")},
                                         environment(m_database));
    QCOMPARE(listed.exitCode, 0);
    QMap<QString, QJsonObject> byName;
    // Indexed by name, so the listing's order does not matter.
    for (const QJsonValue &value : parsed(listed))
        byName.insert(value.toObject().value(QStringLiteral("name")).toString(), value.toObject());
    QCOMPARE(byName.value(QStringLiteral("upload.v64")).value(QStringLiteral("title")).toString(), QStringLiteral("Test Game (E) [!]"));
    QCOMPARE(byName.value(QStringLiteral("upload.v64")).value(QStringLiteral("region")).toString(), QStringLiteral("Europe"));
    QVERIFY(byName.contains(QStringLiteral("notes.txt")));
    // A file that is no ROM gets no title key at all.
    QVERIFY(!byName.value(QStringLiteral("notes.txt")).contains(QStringLiteral("title")));
    const ProgramRun words = runProgram(Cli, target + QStringList{QStringLiteral("ls"), QStringLiteral("-l"), QStringLiteral("--rom")},
                                        environment(m_database));
    QCOMPARE(words.exitCode, 0);
    // Name, two spaces, title, two spaces, region.
    QVERIFY2(words.out.contains(QStringLiteral(" upload.v64  Test Game (E) [!]  Europe\n")), qPrintable(words.out));
    QVERIFY2(words.out.contains(QStringLiteral(" notes.txt\n")), qPrintable(words.out));

    const ProgramRun missing = runProgram(Cli, target + QStringList{QStringLiteral("rominfo"), QStringLiteral("/nothere.z64")},
                                          environment(m_database));
    // A path missing on the cartridge fails with exit 1 and is named on stderr.
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.contains(QStringLiteral("/nothere.z64")), qPrintable(missing.err));
}

void RomInfoProgramTest::worksWithoutTheDatabase()
{
    const QString file = m_dir.filePath(QStringLiteral("alone.z64"));
    QVERIFY(writeFile(file, m_image));
    // A database path that does not exist.
    const QString nowhere = m_dir.filePath(QStringLiteral("no-such-database.ini"));
    const ProgramRun words = runProgram(Cli, {QStringLiteral("rominfo"), QStringLiteral("--local"), file}, environment(nowhere));
    QCOMPARE(words.exitCode, 0);
    // A missing database is a note on stderr, not a failure.
    QVERIFY2(words.err.contains(QStringLiteral("The game database is not installed (%1).").arg(nowhere)), qPrintable(words.err));
    // The header's own name stands in for the title.
    QVERIFY2(words.out.contains(QStringLiteral("Title: TEST GAME\n")), qPrintable(words.out));

    const ProgramRun json = runProgram(Cli, {QStringLiteral("rominfo"), QStringLiteral("--local"), QStringLiteral("--json"), file},
                                       environment(nowhere));
    QCOMPARE(json.exitCode, 0);
    const QJsonObject rom = parsed(json).at(0).toObject();
    // No database entry: the field is null and the title is the header's name.
    QVERIFY(rom.value(QStringLiteral("database")).isNull());
    QCOMPARE(rom.value(QStringLiteral("title")).toString(), QStringLiteral("TEST GAME"));
}

QTEST_GUILESS_MAIN(RomInfoProgramTest)
#include "rominfoprogram_test.moc"
