// The game behind each ROM image in the window: the game columns filled in after a listing, the
// header menu that chooses them, the Properties dialog and its exact identification, against a
// cartridge behind flashkeep-proxy and a game database of the test's own.

#include "bootchip.h"
#include "propertiesdialog.h"
#include "romfixture.h"
#include "transfer_support.h"

#include <QCryptographicHash>
#include <QHeaderView>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

namespace {

// A Z64 image of SIZE bytes: its header, boot code whose CRC-32 is the one of CHIP (or a
// made-up one for Unknown), and a stored check code that is right for that chip when it can
// be computed, else CRC1/CRC2.
QByteArray makeImage(size_t size, const char *name, const char *gameCode, BootChip chip, quint32 crc1, quint32 crc2)
{
    // Filler that varies within each 4 KiB block and from one block to the next: i = 0 gives 0x00,
    // i = 4096 gives (28672 + 1) & 0xFF = 0x01, so no two blocks read the same.
    Bytes image(size);
    for (size_t i = 0; i < size; ++i)
        image[i] = uint8_t((i * 7 + i / 4096) & 0xFF);
    putWord(image, 0x00, 0x80371240);
    putWord(image, 0x0C, 0x0000144C);
    // The 20-byte name field at 0x20..0x33 is blanked first, so a shorter name keeps trailing
    // spaces: "TEST GAME" is 9 bytes and leaves 11.
    std::fill(image.begin() + 0x20, image.begin() + 0x34, uint8_t(' '));
    std::copy(name, name + std::strlen(name), image.begin() + 0x20);
    // Takes exactly four characters from gameCode into 0x3B..0x3E, so the caller must pass at
    // least four.
    std::copy(gameCode, gameCode + 4, image.begin() + 0x3B);
    // The version byte; propertiesShowTheHeaderAndIdentifyExactly expects it shown as "1".
    image[0x3F] = 1;
    // Only this chip gets its boot code area 0x40..0x1000 (0xFC0 bytes) forced to a chosen CRC-32;
    // an Unknown image keeps the filler's CRC, which the tests expect to show as "unknown".
    if (chip == BootChip::Cic6102_7101)
        forceCrc32(&image[0x40], 0x1000 - 0x40, 0x90BB6CB5);
    // When the chip's check code can be computed, it replaces the caller's CRC1/CRC2, so the
    // stored code is valid; otherwise the caller's words are stored as given.
    if (const auto code = computeCheckCode(chip, image.data(), image.size())) {
        crc1 = code->crc1;
        crc2 = code->crc2;
    }
    // checkCodeOf reads back these same offsets, 0x10 and 0x14, so the CRC= lines written to the
    // database match what is stored here.
    putWord(image, 0x10, crc1);
    putWord(image, 0x14, crc2);
    return QByteArray(reinterpret_cast<const char *>(image.data()), qsizetype(image.size()));
}

// The same bytes as a V64 dump stores them.
QByteArray swappedPairs(QByteArray image)
{
    // Swaps each byte pair in place, so the bytes 0x80 0x37 become 0x37 0x80; with an odd size the
    // last byte would stay where it is, and the tests only use even sizes.
    for (qsizetype i = 0; i + 1 < image.size(); i += 2)
        std::swap(image[i], image[i + 1]);
    return image;
}

// Upper-case hex, the same form as the section names written to the test's database.
QString md5Of(const QByteArray &z64)
{
    return QString::fromLatin1(QCryptographicHash::hash(z64, QCryptographicHash::Md5).toHex().toUpper());
}

// Two upper-case hex words joined by one space, read from offsets 0x10 and 0x14 of the Z64 bytes;
// this is the text both the CRC= lines and the dialog's check code use.
QString checkCodeOf(const QByteArray &z64)
{
    const auto word = [&](int at) {
        return QString::fromLatin1(z64.mid(at, 4).toHex().toUpper());
    };
    return word(0x10) + QLatin1Char(' ') + word(0x14);
}

// Finds the row in the order the view shows; a missing row gives a placeholder text instead of
// failing, so QTRY_COMPARE keeps retrying and prints a readable mismatch.
QString cell(MainWindow &window, const QString &name, int column)
{
    const QStringList names = shownOrder(window);
    const int row = int(names.indexOf(name));
    if (row < 0)
        return QStringLiteral("<no row %1>").arg(name);
    return shownModel(window)->index(row, column).data().toString();
}

// Every column from TitleColumn up to ColumnCount; the tests compare the result against four
// values: title, region, save type and boot chip.
QStringList gameCells(MainWindow &window, const QString &name)
{
    QStringList cells;
    for (int column = RomfsModel::TitleColumn; column < RomfsModel::ColumnCount; ++column)
        cells << cell(window, name, column);
    return cells;
}

QString shownProperty(const PropertiesDialog &dialog, const char *key)
{
    const auto *label = dialog.findChild<QLabel *>(QString::fromLatin1(key));
    return label ? label->text() : QStringLiteral("<none>");
}

// Returns the first button whose text matches, or nullptr; several callers click the result
// without checking it.
QPushButton *dialogButton(const PropertiesDialog &dialog, const QString &text)
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

class GamesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void columnsFillInAfterTheListingAndKeepWhatIsUnchanged();
    void anOperationStopsTheScanWhichGoesOnAfterIt();
    void theHeaderMenuChoosesColumnsAndTheyAreRemembered();
    void theSettingPointsAtAnotherDatabase();
    void propertiesShowTheHeaderAndIdentifyExactly();
    void identifyingCanBeCanceled();
    void propertiesOfAFileThatIsNoRom();
    void theUploadProgressNamesTheGame();

private:
    MainWindow &window() { return m_cart->window(); }
    // Puts the test's images on the cartridge and shows the root.
    void putGames();
    // Selects the one row, triggers Properties and returns the dialog found among the window's
    // children, or nullptr when the row could not be selected.
    PropertiesDialog *openProperties(const QString &name);

    QTemporaryDir m_dir;
    QByteArray m_game;   // Z64, big enough for its check code, known to the database by MD5
    QByteArray m_other;  // V64, small, known only by its check code
    // Lives inside m_dir, which lasts for the whole test case, so every test can read the file.
    QString m_database;
    std::unique_ptr<CartridgeFixture> m_cart;
};

// Runs once, before any window exists, so the environment variable set at its end is in place when
// each init starts a cartridge.
void GamesTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // 0x101000 + 0x1000 = 0x102000 bytes (1,056,768).
    m_game = makeImage(0x101000 + 0x1000, "TEST GAME", "NTGP", BootChip::Cic6102_7101, 0, 0);
    const QByteArray otherZ64 = makeImage(64 * 1024, "OTHER GAME", "NOTE", BootChip::Unknown, 0x0BADC0DE, 0x12345678);
    // The database gets the check code of the Z64 form, so identifying other.v64 by that code
    // relies on the window reading the V64 bytes in Z64 order.
    m_other = swappedPairs(otherZ64);
    m_database = m_dir.filePath(QStringLiteral("games.ini"));
    QFile ini(m_database);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The game is there twice: a bad dump that shares its check code, and its good dump by MD5.
    ini.write(QStringLiteral("[%1]\nGoodName=Test Game (E) [!]\nCRC=%2\nSaveType=SRAM\nPlayers=2\nRumble=Yes\n\n"
                             "[0123456789ABCDEF0123456789ABCDEF]\nGoodName=Test Game (E) [b1]\nCRC=%2\n\n"
                             "[FEDCBA9876543210FEDCBA9876543210]\nGoodName=Other Game (U) [!]\nCRC=%3\n"
                             "SaveType=Eeprom 4KB\n")
                  .arg(md5Of(m_game), checkCodeOf(m_game), checkCodeOf(otherZ64))
                  .toUtf8());
    ini.close();
    // The database reaches the program through the environment; theSettingPointsAtAnotherDatabase
    // shows that the gameDatabasePath setting takes over from it.
    qputenv("FLASHKEEP_ROM_DATABASE", QFile::encodeName(m_database));
}

void GamesTest::init()
{
    // Tests write column choices and the database path to QSettings; clearing them keeps one
    // test's choices out of the next.
    QSettings().clear();
    m_cart = std::make_unique<CartridgeFixture>();
    QVERIFY2(m_cart->start(), qPrintable(m_cart->failure()));
}

void GamesTest::cleanup()
{
    // The cartridge is stopped before it is destroyed.
    m_cart->stop();
    m_cart.reset();
}

void GamesTest::putGames()
{
    QVERIFY(m_cart->putRemote(QStringLiteral("/game.z64"), m_game));
    QVERIFY(m_cart->putRemote(QStringLiteral("/other.v64"), m_other));
    // 5000 bytes that are no ROM image; its game cells stay empty and its size shows as 4.9 KiB.
    QVERIFY(m_cart->putRemote(QStringLiteral("/notes.txt"), QByteArray(5000, 'n')));
    trigger(window(), "actionRefresh");
}

PropertiesDialog *GamesTest::openProperties(const QString &name)
{
    if (!m_cart->selectRows({name}))
        return nullptr;
    trigger(window(), "actionProperties");
    return window().findChild<PropertiesDialog *>();
}

void GamesTest::columnsFillInAfterTheListingAndKeepWhatIsUnchanged()
{
    putGames();
    const QStringList game{"Test Game (E) [!]", "Europe", "SRAM", "6102/7101"};
    const QStringList other{"Other Game (U) [!]", "North America", "Eeprom 4KB", "unknown"};
    // QTRY because the game columns fill in after the listing, not with it.
    QTRY_COMPARE(gameCells(window(), "game.z64"), game);
    QTRY_COMPARE(gameCells(window(), "other.v64"), other);
    QCOMPARE(gameCells(window(), "notes.txt"), (QStringList{"", "", "", ""}));

    // A reload shows what is known at once, with the listing.
    trigger(window(), "actionRefresh");
    // Plain QCOMPARE: after a reload the known values must be there at once, not after another
    // scan.
    QCOMPARE(gameCells(window(), "game.z64"), game);
    QCOMPARE(gameCells(window(), "other.v64"), other);

    // A file changed behind the window's back is read again.
    QString error;
    QVERIFY2(window().device().removeEntries({QStringLiteral("/other.v64")}, &error), qPrintable(error));
    // Same name, new bytes: the V64 form of the test game, so the title must change to prove the
    // file was read again.
    QVERIFY(m_cart->putRemote(QStringLiteral("/other.v64"), swappedPairs(m_game)));
    trigger(window(), "actionRefresh");
    QTRY_COMPARE(cell(window(), "other.v64", RomfsModel::TitleColumn), QStringLiteral("Test Game (E) [!]"));
}

void GamesTest::anOperationStopsTheScanWhichGoesOnAfterIt()
{
    QVERIFY(m_cart->putRemote(QStringLiteral("/game.z64"), m_game));
    QVERIFY(m_cart->putRemote(QStringLiteral("/other.v64"), m_other));
    {
        // The listing ends with the scan queued behind the second gate; Refresh comes before it runs.
        DeviceGate first(window().device());
        startAction(window(), "actionRefresh");
        DeviceGate second(window().device());
        first.release();
        QVERIFY(waitUntilIdle(window()));
        startAction(window(), "actionRefresh");
        QVERIFY(window().operationRunning());
        second.release();
        QVERIFY(waitUntilIdle(window()));
    }
    QTRY_COMPARE(cell(window(), "game.z64", RomfsModel::TitleColumn), QStringLiteral("Test Game (E) [!]"));
    QTRY_COMPARE(cell(window(), "other.v64", RomfsModel::TitleColumn), QStringLiteral("Other Game (U) [!]"));
}

void GamesTest::theHeaderMenuChoosesColumnsAndTheyAreRemembered()
{
    // Collects the titles of the visible sections in logical column order.
    const auto shownColumns = [this] {
        QStringList shown;
        QHeaderView *header = listView(window())->header();
        for (int column = 0; column < header->count(); ++column) {
            if (!header->isSectionHidden(column))
                shown << shownModel(window())->headerData(column, Qt::Horizontal).toString();
        }
        return shown;
    };
    putGames();
    QCOMPARE(shownColumns(), (QStringList{"Name", "Size", "Title"}));
    QCOMPARE(listView(window())->header()->contextMenuPolicy(), Qt::CustomContextMenu);

    // Each action toggles one column: Region and Boot chip appear and Title goes.
    windowAction(window(), "showColumn_region")->trigger();
    windowAction(window(), "showColumn_bootChip")->trigger();
    windowAction(window(), "showColumn_title")->trigger();
    QCOMPARE(shownColumns(), (QStringList{"Name", "Size", "Region", "Boot chip"}));
    // A listing resets the model; the columns stay as chosen.
    trigger(window(), "actionRefresh");
    QCOMPARE(shownColumns(), (QStringList{"Name", "Size", "Region", "Boot chip"}));

    // The reopened window must restore the choices from QSettings, which init cleared before this
    // test.
    QVERIFY(m_cart->reopenWindow());
    QCOMPARE(shownColumns(), (QStringList{"Name", "Size", "Region", "Boot chip"}));
    QVERIFY(!windowAction(window(), "showColumn_title")->isChecked());
    QVERIFY(windowAction(window(), "showColumn_region")->isChecked());
}

void GamesTest::theSettingPointsAtAnotherDatabase()
{
    const QString another = m_dir.filePath(QStringLiteral("another.ini"));
    QFile ini(another);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[%1]\nGoodName=Renamed Game (E)\n").arg(md5Of(m_game)).toUtf8());
    ini.close();
    // Not in either file: the header's own name.
    QVERIFY(m_cart->putRemote(QStringLiteral("/other.v64"), m_other));
    QSettings().setValue(QStringLiteral("gameDatabasePath"), another);
    QVERIFY(m_cart->reopenWindow());
    PropertiesDialog *dialog = openProperties(QStringLiteral("other.v64"));
    QVERIFY(dialog);
    QCOMPARE(shownProperty(*dialog, "title"), QStringLiteral("OTHER GAME"));
    QCOMPARE(shownProperty(*dialog, "database"), QStringLiteral("No entry for this image"));
    QTRY_COMPARE(cell(window(), "other.v64", RomfsModel::TitleColumn), QStringLiteral("OTHER GAME"));

    // A file that is not there says so where the entry would be.
    dialog->close();
    // Waits until the old dialog is gone, or the next openProperties could return it through
    // findChild.
    QTRY_VERIFY(!window().findChild<PropertiesDialog *>());
    QSettings().setValue(QStringLiteral("gameDatabasePath"), m_dir.filePath(QStringLiteral("missing.ini")));
    QVERIFY(m_cart->reopenWindow());
    dialog = openProperties(QStringLiteral("other.v64"));
    QVERIFY(dialog);
    QVERIFY2(shownProperty(*dialog, "database").startsWith(QStringLiteral("The game database is not installed (")),
             qPrintable(shownProperty(*dialog, "database")));
}

void GamesTest::propertiesShowTheHeaderAndIdentifyExactly()
{
    putGames();
    PropertiesDialog *dialog = openProperties(QStringLiteral("game.z64"));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    const QList<std::pair<const char *, QString>> expected = {
        {"title", "Test Game (E) [!]"},
        {"imageName", "TEST GAME"},
        {"gameCode", "NTGP"},
        {"region", "Europe (PAL)"},
        {"version", "1"},
        {"libultra", "2.0L"},
        {"byteOrder", "Z64"},
        {"bootChip", "6102/7101 (by boot code)"},
        {"checkCode", checkCodeOf(m_game) + ", valid"},
        // Two entries share the check code; the verified dump is the probable one.
        {"database", "Test Game (E) [!] (probable: 2 entries share this check code)"},
        {"saveType", "SRAM"},
        {"players", "2"},
        {"accessories", "Rumble Pak"},
    };
    for (const auto &[key, value] : expected)
        QCOMPARE(shownProperty(*dialog, key), value);
    // No MD5 is shown until the exact identification reads the whole file.
    QCOMPARE(shownProperty(*dialog, "md5"), QStringLiteral("<none>"));

    QPushButton *identify = dialogButton(*dialog, QStringLiteral("Identify exactly"));
    QVERIFY(identify && identify->isVisible());
    QProgressBar *bar = dialog->findChild<QProgressBar *>();
    QVERIFY(bar);
    // The highest value the bar held at any progress report; it must reach the bar's maximum.
    int furthest = -1;
    connect(&window().device(), &RomfsDevice::operationProgress, this, [&] { furthest = std::max(furthest, bar->value()); });
    identify->click();
    QVERIFY(waitUntilIdle(window()));
    QCOMPARE(shownProperty(*dialog, "md5"), md5Of(m_game));
    QCOMPARE(shownProperty(*dialog, "database"), QStringLiteral("Test Game (E) [!] (exact)"));
    // The read's progress reached the dialog's own bar.
    QCOMPARE(furthest, bar->maximum());
    // Once identified exactly, the button has no more to do and is hidden.
    QVERIFY(!identify->isVisible());
}

void GamesTest::identifyingCanBeCanceled()
{
    putGames();
    PropertiesDialog *dialog = openProperties(QStringLiteral("game.z64"));
    QVERIFY(dialog);
    {
        DeviceGate gate(window().device());
        dialogButton(*dialog, QStringLiteral("Identify exactly"))->click();
        QVERIFY(window().operationRunning());
        QPushButton *cancel = dialogButton(*dialog, QStringLiteral("Cancel"));
        QVERIFY(cancel && cancel->isVisible());
        cancel->click();
    }
    QVERIFY(waitUntilIdle(window()));
    QCOMPARE(shownProperty(*dialog, "md5"), QStringLiteral("<none>"));
    // A stop the user asked for is no error, and the button is back for another try.
    QVERIFY(dialog->findChildren<QLabel *>().size() > 0);
    for (QLabel *label : dialog->findChildren<QLabel *>())
        QVERIFY2(!label->isVisible() || !label->text().contains(QStringLiteral("canceled")), qPrintable(label->text()));
    QVERIFY(dialogButton(*dialog, QStringLiteral("Identify exactly"))->isVisible());

    // Closing the dialog while it reads stops the read, and the window goes on.
    {
        DeviceGate gate(window().device());
        dialogButton(*dialog, QStringLiteral("Identify exactly"))->click();
        dialog->close();
    }
    QVERIFY(waitUntilIdle(window()));
    QTRY_VERIFY(!window().findChild<PropertiesDialog *>());
    // Refresh enabled again means the window is no longer busy with the stopped read.
    QVERIFY(windowAction(window(), "actionRefresh")->isEnabled());
}

void GamesTest::propertiesOfAFileThatIsNoRom()
{
    putGames();
    PropertiesDialog *dialog = openProperties(QStringLiteral("notes.txt"));
    QVERIFY(dialog);
    QCOMPARE(shownProperty(*dialog, "rom"), QStringLiteral("Not a ROM image"));
    // 5000 / 1024 = 4.88, shown with one decimal as 4.9 KiB.
    QCOMPARE(shownProperty(*dialog, "size"), QStringLiteral("4.9 KiB (5000 bytes)"));
    // The button exists but is hidden, since there is nothing to identify.
    QVERIFY(!dialogButton(*dialog, QStringLiteral("Identify exactly"))->isVisible());
    dialog->close();

    // Properties is for one file: not a folder, not two entries.
    QVERIFY(m_cart->makeRemoteDirectory(QStringLiteral("/dir")));
    trigger(window(), "actionRefresh");
    QVERIFY(m_cart->selectRows({QStringLiteral("dir")}));
    QVERIFY(!windowAction(window(), "actionProperties")->isEnabled());
    QVERIFY(m_cart->selectRows({QStringLiteral("notes.txt"), QStringLiteral("game.z64")}));
    QVERIFY(!windowAction(window(), "actionProperties")->isEnabled());
}

void GamesTest::theUploadProgressNamesTheGame()
{
    // Names the ROM question does not ask about.
    QVERIFY(m_cart->writeLocal(QStringLiteral("game.bin"), m_game));
    // 70000 bytes of 'p': no ROM image, so its progress line has no game title.
    QVERIFY(m_cart->writeLocal(QStringLiteral("plain.bin"), QByteArray(70000, 'p')));
    QStringList texts;
    // Samples the label at each progress report, since the text changes while the batch runs.
    connect(&window().device(), &RomfsDevice::operationProgress, this,
            [&] { texts << statusLabel(window())->text(); });
    QVERIFY(dropOnto(listView(window()),
                     {QUrl::fromLocalFile(m_cart->local(QStringLiteral("game.bin"))),
                      QUrl::fromLocalFile(m_cart->local(QStringLiteral("plain.bin")))}));
    // Both files keep their own names on the cartridge, with no question answered.
    QCOMPARE(m_cart->remoteNames(QStringLiteral("/")), (QStringList{"game.bin", "plain.bin"}));
    const auto startingWith = [&texts](const QString &prefix) {
        return std::count_if(texts.cbegin(), texts.cend(), [&](const QString &text) { return text.startsWith(prefix); });
    };
    // Prefix match: the rest of the line changes as the upload goes on; only the ROM's line
    // carries the title after a colon.
    QVERIFY2(startingWith(QStringLiteral("Uploading game.bin: Test Game (E) [!] | file 1 of 2")) > 0, qPrintable(texts.join('\n')));
    QVERIFY2(startingWith(QStringLiteral("Uploading plain.bin | file 2 of 2")) > 0, qPrintable(texts.join('\n')));
}

QTEST_MAIN(GamesTest)
#include "games_test.moc"
