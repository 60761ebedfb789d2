// The directory model: what each index shows and which indexes exist.

#include "romfsmodel.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds an entry with only the four listing fields set, so type, start and any other member keep
// whatever RomfsEntry defaults them to.
RomfsEntry makeEntry(const QString &name, const QString &path, bool isDirectory, quint64 size)
{
    RomfsEntry entry;
    entry.name = name;
    entry.path = path;
    entry.isDirectory = isDirectory;
    entry.size = size;
    return entry;
}

// Row 0 is a folder of size 0, row 1 a file of exactly 1048576 bytes and row 2 a zero-byte file,
// which lets tests tell a folder's size cell from an empty file's.
QList<RomfsEntry> sampleEntries()
{
    return {
        makeEntry(QStringLiteral("games"), QStringLiteral("/games"), true, 0),
        makeEntry(QStringLiteral("mario.z64"), QStringLiteral("/mario.z64"), false, 1048576),
        makeEntry(QStringLiteral("empty"), QStringLiteral("/empty"), false, 0),
    };
}

} // namespace

// Each slot builds its own RomfsModel, so no state passes between tests; every slot ending in
// _data feeds rows to the slot of the same name without the suffix, which reads them with QFETCH.
class RomfsModelTest : public QObject
{
    Q_OBJECT

private slots:
    void conformsToTheItemModelRules();
    void showsNameAndSize_data();
    void showsNameAndSize();
    void decoratesOnlyTheNameColumn();
    void alignsSizesRight();
    void answersPathAndDirectoryRoles();
    void rejectsIndexesOutsideTheTable_data();
    void rejectsIndexesOutsideTheTable();
    void answersNothingForInvalidIndexesAndOtherRoles();
    void namesTheColumns();
    void leavesOtherHeadersToTheBase();
    void flagsItemsForSelectionAndDragOnly();
    void entryAtOutsideTheListIsDefault();
    void setEntriesResetsTheModel();
    void toolTips_data();
    void toolTips();
    void sortsFoldersFirstAndNamesNaturally_data();
    void sortsFoldersFirstAndNamesNaturally();

    void gameColumnsShowWhatIsKnownOfTheSameFile_data();
    void gameColumnsShowWhatIsKnownOfTheSameFile();
    void scansOnlyFilesWhoseGameIsUnknown();
    void sortsByTitleWithOtherFilesLast();
};

// The tester is attached before the first setEntries, so it watches the model through filling,
// emptying to zero rows and filling again; any item-model rule broken during those resets fails
// the test through QtTest.
void RomfsModelTest::conformsToTheItemModelRules()
{
    RomfsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setEntries(sampleEntries());
    model.setEntries({});
    model.setEntries(sampleEntries());
}

// The size column shows "-" for a folder and a plain decimal byte count for a file, with no unit
// scaling: 1048576 stays "1048576" here, unlike in the tooltip.
void RomfsModelTest::showsNameAndSize_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("size");
    QTest::newRow("directory") << 0 << "games" << "-";
    QTest::newRow("file of 1 MiB") << 1 << "mario.z64" << "1048576";
    QTest::newRow("empty file") << 2 << "empty" << "0";
}

void RomfsModelTest::showsNameAndSize()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, size);
    RomfsModel model;
    model.setEntries(sampleEntries());
    QCOMPARE(model.data(model.index(row, 0), Qt::DisplayRole).toString(), name);
    QCOMPARE(model.data(model.index(row, 1), Qt::DisplayRole).toString(), size);
}

// Column 0 must give a non-null icon for both the folder row and the file row, while the size
// column gives no decoration at all.
void RomfsModelTest::decoratesOnlyTheNameColumn()
{
    RomfsModel model;
    model.setEntries(sampleEntries());
    const QVariant folder = model.data(model.index(0, 0), Qt::DecorationRole);
    const QVariant file = model.data(model.index(1, 0), Qt::DecorationRole);
    QVERIFY(folder.canConvert<QIcon>());
    QVERIFY(!folder.value<QIcon>().isNull());
    QVERIFY(!file.value<QIcon>().isNull());
    QVERIFY(!model.data(model.index(1, 1), Qt::DecorationRole).isValid());
}

// Only the size column is right-aligned; the name column answers with an invalid variant, which
// leaves its alignment to the view's default.
void RomfsModelTest::alignsSizesRight()
{
    RomfsModel model;
    model.setEntries(sampleEntries());
    QCOMPARE(model.data(model.index(1, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    QVERIFY(!model.data(model.index(1, 0), Qt::TextAlignmentRole).isValid());
}

// Qt::UserRole carries the entry's path and Qt::UserRole + 1 whether it is a folder, answered the
// same in both columns tried, so a caller holding any index of a row can read them.
void RomfsModelTest::answersPathAndDirectoryRoles()
{
    RomfsModel model;
    model.setEntries(sampleEntries());
    for (int column : {0, 1}) {
        QCOMPARE(model.data(model.index(0, column), Qt::UserRole).toString(), QStringLiteral("/games"));
        QCOMPARE(model.data(model.index(0, column), Qt::UserRole + 1).toBool(), true);
        QCOMPARE(model.data(model.index(1, column), Qt::UserRole).toString(), QStringLiteral("/mario.z64"));
        QCOMPARE(model.data(model.index(1, column), Qt::UserRole + 1).toBool(), false);
    }
}

// With three sample rows, row 2 column 1 is still inside the table; BootChipColumn is the last
// valid column and ColumnCount one past it; any valid parent must give an invalid index because
// the model is flat.
void RomfsModelTest::rejectsIndexesOutsideTheTable_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("withValidParent");
    QTest::addColumn<bool>("valid");
    QTest::newRow("first cell") << 0 << 0 << false << true;
    QTest::newRow("last cell") << 2 << 1 << false << true;
    QTest::newRow("last game column") << 0 << int(RomfsModel::BootChipColumn) << false << true;
    QTest::newRow("past the columns") << 0 << int(RomfsModel::ColumnCount) << false << false;
    QTest::newRow("negative column") << 0 << -1 << false << false;
    QTest::newRow("negative row") << -1 << 0 << false << false;
    QTest::newRow("row equal to count") << 3 << 0 << false << false;
    QTest::newRow("valid parent") << 0 << 0 << true << false;
}

// A valid index must also show that the table has no tree: its parent is invalid and it has no
// child rows.
void RomfsModelTest::rejectsIndexesOutsideTheTable()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, withValidParent);
    QFETCH(bool, valid);
    RomfsModel model;
    model.setEntries(sampleEntries());
    const QModelIndex parent = withValidParent ? model.index(0, 0) : QModelIndex();
    const QModelIndex index = model.index(row, column, parent);
    QCOMPARE(index.isValid(), valid);
    if (valid) {
        QVERIFY(!model.parent(index).isValid());
        QCOMPARE(model.rowCount(index), 0);
    }
}

// Roles the model does not handle, such as StatusTipRole and UserRole + 3, give invalid variants;
// rowCount equals the three entries and columnCount equals ColumnCount.
void RomfsModelTest::answersNothingForInvalidIndexesAndOtherRoles()
{
    RomfsModel model;
    model.setEntries(sampleEntries());
    QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(model.index(0, 0), Qt::StatusTipRole).isValid());
    QVERIFY(!model.data(model.index(0, 0), Qt::UserRole + 3).isValid());
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), int(RomfsModel::ColumnCount));
}

// No entries are set, so the column names are independent of the listing; ColumnCount is one past
// the last column, and its header text must be empty.
void RomfsModelTest::namesTheColumns()
{
    RomfsModel model;
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Name"));
    QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Size"));
    QCOMPARE(model.headerData(RomfsModel::TitleColumn, Qt::Horizontal).toString(), QStringLiteral("Title"));
    QCOMPARE(model.headerData(RomfsModel::BootChipColumn, Qt::Horizontal).toString(), QStringLiteral("Boot chip"));
    QVERIFY(model.headerData(RomfsModel::ColumnCount, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty());
}

void RomfsModelTest::leavesOtherHeadersToTheBase()
{
    RomfsModel model;
    model.setEntries(sampleEntries());
    // The base numbers vertical sections from 1.
    QCOMPARE(model.headerData(0, Qt::Vertical, Qt::DisplayRole).toInt(), 1);
    QCOMPARE(model.headerData(2, Qt::Vertical, Qt::DisplayRole).toInt(), 3);
}

// Every row tried is selectable, enabled and draggable but neither editable nor a drop target; the
// invalid root index gets exactly the flags QAbstractItemModel::flags gives it.
void RomfsModelTest::flagsItemsForSelectionAndDragOnly()
{
    RomfsModel model;
    model.setEntries(sampleEntries());
    for (int column : {0, 1}) {
        const Qt::ItemFlags flags = model.flags(model.index(0, column));
        QVERIFY(flags.testFlag(Qt::ItemIsSelectable));
        QVERIFY(flags.testFlag(Qt::ItemIsEnabled));
        QVERIFY(flags.testFlag(Qt::ItemIsDragEnabled));
        QVERIFY(!flags.testFlag(Qt::ItemIsEditable));
        QVERIFY(!flags.testFlag(Qt::ItemIsDropEnabled));
    }
    QCOMPARE(model.flags(QModelIndex()), model.QAbstractItemModel::flags(QModelIndex()));
}

// Rows -1 and 3 (one past the last of three) give a default entry rather than failing, so callers
// may pass an unchecked row.
void RomfsModelTest::entryAtOutsideTheListIsDefault()
{
    RomfsModel model;
    model.setEntries(sampleEntries());
    QCOMPARE(model.entryAt(1).path, QStringLiteral("/mario.z64"));
    for (int row : {-1, 3}) {
        const RomfsEntry entry = model.entryAt(row);
        QVERIFY(entry.name.isEmpty());
        QVERIFY(entry.path.isEmpty());
        QVERIFY(!entry.isDirectory);
        QCOMPARE(entry.size, quint64(0));
    }
}

// Each setEntries call emits one modelAboutToBeReset and modelReset pair, an empty list included,
// so two calls leave the reset count at 2.
void RomfsModelTest::setEntriesResetsTheModel()
{
    RomfsModel model;
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setEntries(sampleEntries());
    QCOMPARE(aboutToReset.count(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 3);
    model.setEntries({});
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(reset.count(), 2);
}

// Unlike makeEntry this also sets type: DirectoryType for folders, MapType only for a file named
// "flashmap", the default otherwise; the path is the name under the root, so "games" gives
// "/games".
RomfsEntry entryNamed(const QString &name, bool folder, quint64 size = 0)
{
    RomfsEntry entry;
    entry.name = name;
    entry.path = QLatin1Char('/') + name;
    entry.isDirectory = folder;
    if (folder)
        entry.type = DirectoryType;
    else if (name == QLatin1String("flashmap"))
        entry.type = MapType;
    entry.size = size;
    return entry;
}

// The tip is the whole name, then for the map a line describing it, then a size line for files
// only. Worked sizes: 58720256 / 1048576 = 56, shown "56.0 MiB"; 4096 / 1024 = 4, shown "4.0 KiB";
// 512 is below 1 KiB and stays in bytes.
void RomfsModelTest::toolTips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<QString>("tip");
    QTest::newRow("a file: whole name and both sizes")
        << "Legend of Zelda, The - Ocarina of Time (USA).z64" << false << quint64(58720256)
        << "Legend of Zelda, The - Ocarina of Time (USA).z64\n56.0 MiB (58720256 bytes)";
    QTest::newRow("a small file") << "save.eep" << false << quint64(512) << "save.eep\n512 bytes (512 bytes)";
    QTest::newRow("a folder: its name") << "games" << true << quint64(0) << "games";
    QTest::newRow("the volume's own map")
        << "flashmap" << false << quint64(4096)
        << "flashmap\nThe volume's map of sectors. It belongs to the volume itself.\n4.0 KiB (4096 bytes)";
}

// Also checks that isVolumeEntry is true exactly for the "flashmap" entry, the only one entryNamed
// types as MapType.
void RomfsModelTest::toolTips()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(quint64, size);
    QFETCH(QString, tip);
    RomfsModel model;
    model.setEntries({entryNamed(name, folder, size)});
    QCOMPARE(model.data(model.index(0, 0), Qt::ToolTipRole).toString(), tip);
    QCOMPARE(isVolumeEntry(model.entryAt(0)), name == QLatin1String("flashmap"));
}

// Digit runs compare by value, so disc2 comes before disc10, and v001 (1) < v9 (9) < v010 (10);
// with case ignored, "A" precedes "a2", and "b" precedes "B1" as the shorter name.
void RomfsModelTest::sortsFoldersFirstAndNamesNaturally_data()
{
    QTest::addColumn<QStringList>("names"); // in the volume's order; a trailing "/" marks a folder
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("numbers by value") << QStringList{"disc10", "disc2", "disc1"}
                                      << QStringList{"disc1", "disc2", "disc10"};
    QTest::newRow("case ignored") << QStringList{"b", "A", "a2", "B1"} << QStringList{"A", "a2", "b", "B1"};
    QTest::newRow("folders first") << QStringList{"a.z64", "zeta/", "Alpha/"} << QStringList{"Alpha", "zeta", "a.z64"};
    QTest::newRow("leading zeros") << QStringList{"v010", "v9", "v001"} << QStringList{"v001", "v9", "v010"};
}

// Names ending in "/" become folders with the slash removed; sorting happens in the RomfsSortModel
// proxy, and its entryAt maps each proxy index back to the source entry, while the source rows
// stay in listing order.
void RomfsModelTest::sortsFoldersFirstAndNamesNaturally()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    QList<RomfsEntry> entries;
    for (const QString &name : names)
        entries << entryNamed(QString(name).remove(QLatin1Char('/')), name.endsWith(QLatin1Char('/')));
    RomfsModel model;
    model.setEntries(entries);
    RomfsSortModel view;
    view.setSourceModel(&model);
    view.sort(0, Qt::AscendingOrder);
    QStringList shown;
    for (int row = 0; row < view.rowCount(); ++row)
        shown << view.entryAt(view.index(row, 0)).name;
    QCOMPARE(shown, sorted);
    // The model itself keeps the volume's order.
    QCOMPARE(model.entryAt(0).name, QString(names.first()).remove(QLatin1Char('/')));
}

namespace {

// start is kept alongside size because both decide whether a summary read earlier still belongs to
// the file at that path.
RomfsEntry romFile(const QString &name, quint64 size, quint32 start)
{
    RomfsEntry entry = makeEntry(name, QLatin1Char('/') + name, false, size);
    entry.start = start;
    return entry;
}

// The four strings after the title fill the game columns from TitleColumn onwards in that order,
// as the expected cells below show; a default RomSummary stands for a file that is no ROM image.
RomSummary game(const QString &title)
{
    return RomSummary{true, title, QStringLiteral("Europe"), QStringLiteral("SRAM"), QStringLiteral("6102/7101")};
}

} // namespace

// The summary is read for /a.z64 of 1 << 20 = 1048576 bytes starting at 40; it must survive only a
// listing with the same size and start at that path, so 2 << 20 = 2097152 bytes or start 41 drops
// it.
void RomfsModelTest::gameColumnsShowWhatIsKnownOfTheSameFile_data()
{
    // What a later listing shows at the path the summary was read for.
    QTest::addColumn<quint64>("size");
    QTest::addColumn<quint32>("start");
    QTest::addColumn<bool>("shown");
    QTest::newRow("the same file") << quint64(1 << 20) << quint32(40) << true;
    QTest::newRow("another size") << quint64(2 << 20) << quint32(40) << false;
    QTest::newRow("rewritten elsewhere") << quint64(1 << 20) << quint32(41) << false;
}

// setRomSummary emits dataChanged once, and the title appears both in the Title column and in the
// name column's tooltip.
void RomfsModelTest::gameColumnsShowWhatIsKnownOfTheSameFile()
{
    QFETCH(quint64, size);
    QFETCH(quint32, start);
    QFETCH(bool, shown);
    RomfsModel model;
    model.setEntries({romFile(QStringLiteral("a.z64"), 1 << 20, 40)});
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.setRomSummary(model.entryAt(0), game(QStringLiteral("Test Game (E) [!]")));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(model.index(0, RomfsModel::TitleColumn).data().toString(), QStringLiteral("Test Game (E) [!]"));
    QVERIFY(model.index(0, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("Test Game (E) [!]")));

    // The new listing replaces the entries; a kept summary leaves nothing to scan, while a dropped
    // one puts the file back on the scan list.
    model.setEntries({romFile(QStringLiteral("a.z64"), size, start)});
    const QStringList expected = shown ? QStringList{"Test Game (E) [!]", "Europe", "SRAM", "6102/7101"}
                                       : QStringList{"", "", "", ""};
    QStringList cells;
    for (int column = RomfsModel::TitleColumn; column < RomfsModel::ColumnCount; ++column)
        cells << model.index(0, column).data().toString();
    QCOMPARE(cells, expected);
    QCOMPARE(model.filesToScan().size(), shown ? 0 : 1);

    // Another cartridge: nothing is kept.
    model.forgetRomSummaries();
    QVERIFY(model.index(0, RomfsModel::TitleColumn).data().toString().isEmpty());
    // After forgetting, even a file whose size and start still match must be scanned again.
    QCOMPARE(model.filesToScan().size(), 1);
}

// Of five entries only new.z64 is left to scan: known.z64 has a summary, notes.txt has an empty
// summary that still counts as known, the folder is skipped, and tiny at 63 bytes is too short.
void RomfsModelTest::scansOnlyFilesWhoseGameIsUnknown()
{
    RomfsModel model;
    const RomfsEntry known = romFile(QStringLiteral("known.z64"), 1 << 20, 10);
    const RomfsEntry notRom = romFile(QStringLiteral("notes.txt"), 5000, 20);
    model.setEntries({known, makeEntry(QStringLiteral("games"), QStringLiteral("/games"), true, 0), notRom,
                      romFile(QStringLiteral("tiny"), 63, 30), romFile(QStringLiteral("new.z64"), 1 << 20, 50)});
    model.setRomSummary(known, game(QStringLiteral("Known")));
    // A file that is no ROM image is known too: it is not read again.
    model.setRomSummary(notRom, RomSummary{});
    QStringList names;
    for (const RomfsEntry &entry : model.filesToScan())
        names << entry.name;
    // Folders and files too short for a header are never read.
    QCOMPARE(names, QStringList{QStringLiteral("new.z64")});
    // Row 2 is notes.txt: an empty summary gives no title text.
    QVERIFY(model.index(2, RomfsModel::TitleColumn).data().toString().isEmpty());
}

// Ascending by title gives "Mario", "Zelda 9", "Zelda 10" (numbers by value), with a.bin, which
// has no summary, last; descending reverses the titles but a.bin stays last in both orders.
void RomfsModelTest::sortsByTitleWithOtherFilesLast()
{
    RomfsModel model;
    const QList<RomfsEntry> files = {romFile(QStringLiteral("a.bin"), 100, 1), romFile(QStringLiteral("b.z64"), 100, 2),
                                     romFile(QStringLiteral("c.z64"), 100, 3), romFile(QStringLiteral("d.z64"), 100, 4)};
    model.setEntries(files);
    model.setRomSummary(files[1], game(QStringLiteral("Zelda 10")));
    model.setRomSummary(files[2], game(QStringLiteral("Zelda 9")));
    model.setRomSummary(files[3], game(QStringLiteral("Mario")));
    RomfsSortModel view;
    view.setSourceModel(&model);
    const auto order = [&view] {
        QStringList shown;
        for (int row = 0; row < view.rowCount(); ++row)
            shown << view.entryAt(view.index(row, 0)).name;
        return shown;
    };
    view.sort(RomfsModel::TitleColumn, Qt::AscendingOrder);
    QCOMPARE(order(), (QStringList{"d.z64", "c.z64", "b.z64", "a.bin"}));
    view.sort(RomfsModel::TitleColumn, Qt::DescendingOrder);
    QCOMPARE(order(), (QStringList{"b.z64", "c.z64", "d.z64", "a.bin"}));
}

// Runs every private slot of RomfsModelTest in declaration order, each _data slot feeding its
// test.
QTEST_MAIN(RomfsModelTest)
#include "romfsmodel_test.moc"
