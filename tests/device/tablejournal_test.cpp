/*
 * Tests the table journal from four sides. classifySector decides what an interrupted rewrite left
 * in one sector. TableJournalRecord serializes and parses a record holding each changed table
 * sector's old and new bytes, with digests of the rest. matchJournal compares such a record with a
 * flash size, volume start and the mounted sectors. TableJournal keeps each record in a file of
 * its own inside one folder. The Volume fixture supplies four patterned sectors at 0x100000 and a
 * record for them, which each test then alters to reach one verdict.
 */
#include "tablejournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

// One sector of 4096 identical bytes; filled('\xFF') is what the cases below treat as an erased
// sector.
QByteArray filled(char byte)
{
    return QByteArray(4096, byte);
}

// Byte i is (i*31 + seed*7) mod 256, so seed 1 starts 7, 38, 69 and seed 2 starts 14, 45, 76;
// sectors from different small seeds differ in every byte.
QByteArray patterned(int seed)
{
    QByteArray bytes(4096, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31 + seed * 7) & 0xFF);
    return bytes;
}

// Four table sectors as mounted, and a record that changes the second and the third, written in
// that order.
struct Volume {
    // mounted() places sector i at 0x100000 + i*4096, so index 1 is 0x101000 and index 2 is
    // 0x102000, the two offsets the record rewrites.
    QList<QByteArray> sectors{patterned(1), patterned(2), patterned(3), patterned(4)};
    QByteArray changed = patterned(9);
    QByteArray changedToo = patterned(10);

    // The pointers reach into this Volume's QByteArrays, so the list describes the bytes as they
    // are now and must be built again after a sector is replaced, as the match test does.
    QList<MountedTableSector> mounted() const
    {
        QList<MountedTableSector> out;
        for (int i = 0; i < sectors.size(); ++i)
            out.append({quint32(0x100000 + i * 4096), reinterpret_cast<const uchar *>(sectors[i].constData())});
        return out;
    }

    TableJournalRecord record() const
    {
        TableJournalRecord r;
        // 64 MiB; the geometry case passes 8 MiB to matchJournal instead, and the file test asks
        // paths for 8 MiB to find nothing.
        r.flashSize = 64u << 20;
        r.volumeStart = 0x100000;
        r.tableSectors = quint32(sectors.size());
        r.sectors.append({0x101000, sectors[1], changed});
        r.sectors.append({0x102000, sectors[2], changedToo});
        // The digest is taken over the mounted sectors other than the two being rewritten, so a
        // change to sector 0 or 3 must make the record not match.
        r.unchangedDigest = tableDigest(mounted(), {0x101000, 0x102000});
        r.created = QDateTime::fromString(QStringLiteral("2026-12-16T10:00:00Z"), Qt::ISODate);
        r.cartridge = QStringLiteral("image /tmp/a.img");
        r.dataSectors = {0x200000, 0x201000};
        // Only a round trip through serialize and parse is checked for these data fields, not
        // their values.
        r.dataDigest = dataDigest({QByteArray(32, 'a'), QByteArray(32, 'b')});
        return r;
    }
};

} // namespace

TEST(TableJournal, ClassifiesWhatAnInterruptionLeaves)
{
    const QByteArray old = patterned(1);
    const QByteArray made = patterned(2);
    // halfErased keeps the old bytes but has 0xFF in its first 2048; halfProgrammed has the new
    // bytes in its first 2048 and 0xFF after, the two pictures a cut-off erase or program leaves.
    QByteArray halfErased = old;
    QByteArray halfProgrammed = filled('\xFF');
    for (int i = 0; i < 2048; ++i) {
        halfErased[i] = '\xFF';
        halfProgrammed[i] = made[i];
    }
    QByteArray bitsErased = old;
    // ORing 0x81 into one byte only sets bits, the direction an erase moves them, and the case
    // expects PartlyErased for it.
    bitsErased[100] = char(old[100] | 0x81);
    // All-zero bytes clear bits that neither old nor made has clear, and an unrelated pattern
    // matches neither; both are expected to be Foreign.
    const struct {
        const char *name;
        QByteArray onFlash;
        JournaledSectorState state;
    } cases[] = {
        {"untouched", old, JournaledSectorState::Old},
        {"written", made, JournaledSectorState::New},
        {"erased", filled('\xFF'), JournaledSectorState::PartlyErased},
        {"half erased", halfErased, JournaledSectorState::PartlyErased},
        {"some bits erased", bitsErased, JournaledSectorState::PartlyErased},
        {"half programmed", halfProgrammed, JournaledSectorState::PartlyProgrammed},
        {"bits cleared that neither has", QByteArray(4096, '\0'), JournaledSectorState::Foreign},
        {"another sector", patterned(5), JournaledSectorState::Foreign},
    };
    // Each row compares one flash picture against the same pair: old is the sector before the
    // rewrite, made the one after.
    for (const auto &c : cases)
        EXPECT_EQ(classifySector(reinterpret_cast<const uchar *>(c.onFlash.constData()), old, made), c.state) << c.name;
}

TEST(TableJournal, RecordsSurviveOnlyWhole)
{
    const TableJournalRecord record = Volume().record();
    // Every field must come back from parse as it went in, and the format read back must be
    // CurrentFormat.
    const QByteArray bytes = record.serialize();
    const auto back = TableJournalRecord::parse(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->flashSize, record.flashSize);
    EXPECT_EQ(back->volumeStart, record.volumeStart);
    EXPECT_EQ(back->tableSectors, record.tableSectors);
    EXPECT_EQ(back->unchangedDigest, record.unchangedDigest);
    ASSERT_EQ(back->sectors.size(), 2);
    EXPECT_EQ(back->sectors[0].offset, 0x101000u);
    EXPECT_EQ(back->sectors[0].oldBytes, record.sectors[0].oldBytes);
    EXPECT_EQ(back->sectors[0].newBytes, record.sectors[0].newBytes);
    EXPECT_EQ(back->sectors[1].offset, 0x102000u);
    EXPECT_EQ(back->created, record.created);
    EXPECT_EQ(back->cartridge, record.cartridge);
    EXPECT_EQ(back->dataSectors, record.dataSectors);
    EXPECT_EQ(back->dataDigest, record.dataDigest);
    EXPECT_EQ(back->format, TableJournalRecord::CurrentFormat);

    QByteArray flipped = bytes;
    // Flips the low bit of one byte well inside the record, past its first 4096 bytes, which parse
    // must notice.
    flipped[5000] = char(flipped[5000] ^ 1);
    const struct {
        const char *name;
        QByteArray bytes;
    } damaged[] = {
        {"empty", QByteArray()},
        {"cut short", bytes.left(bytes.size() - 1)},
        {"one byte more", bytes + 'x'},
        {"a flipped bit", flipped},
        {"another magic", QByteArray("FKJOURNX") + bytes.mid(8)},
    };
    // A record one byte longer or shorter than written, empty, with a changed bit or with other
    // leading bytes must be refused whole, not read in part.
    for (const auto &d : damaged)
        EXPECT_FALSE(TableJournalRecord::parse(d.bytes)) << d.name;
}

// The sectors are written in the record's order, so an interruption leaves them new up to one
// that is caught half way, and old after it. Any other picture is another volume, even one whose
// bits look like an interrupted erase everywhere (a freshly formatted volume's do).
TEST(TableJournal, AppliesOnlyToTheVolumeItWasWrittenFor)
{
    // set puts given bytes in a sector; written puts the record's new bytes for index 1 or 2 in
    // place, as a finished write of that sector would.
    const auto set = [](int index, QByteArray bytes) {
        return [=](Volume &v) { v.sectors[index] = bytes; };
    };
    const auto written = [](int index) {
        return [=](Volume &v) { v.sectors[index] = index == 1 ? v.changed : v.changedToo; };
    };
    using Change = std::function<void(Volume &)>;
    const struct {
        const char *name;
        QList<Change> changes;
        quint32 flashSize;
        JournalMatch match;
    } cases[] = {
        {"interrupted before the first erase", {}, 64u << 20, JournalMatch::Untouched},
        {"the first sector erased", {set(1, filled('\xFF'))}, 64u << 20, JournalMatch::Partial},
        {"the first written", {written(1)}, 64u << 20, JournalMatch::Partial},
        {"the first written, the second erased", {written(1), set(2, filled('\xFF'))}, 64u << 20, JournalMatch::Partial},
        {"both written", {written(1), written(2)}, 64u << 20, JournalMatch::Written},
        {"the second written before the first", {written(2)}, 64u << 20, JournalMatch::Foreign},
        {"both erased", {set(1, filled('\xFF')), set(2, filled('\xFF'))}, 64u << 20, JournalMatch::Foreign},
        {"the sector changed elsewhere", {set(1, patterned(7))}, 64u << 20, JournalMatch::Foreign},
        {"another sector changed elsewhere", {set(3, patterned(8))}, 64u << 20, JournalMatch::Foreign},
        {"another geometry", {}, 8u << 20, JournalMatch::Foreign},
        {"fewer table sectors", {[](Volume &v) { v.sectors.removeLast(); }}, 64u << 20, JournalMatch::Foreign},
    };
    // Each case starts from a fresh Volume and takes its record before any change, so the record
    // still describes the volume as it was mounted.
    for (const auto &c : cases) {
        Volume volume;
        const TableJournalRecord record = volume.record();
        for (const Change &change : c.changes)
            change(volume);
        // The volume start stays 0x100000; only the flash size and the mounted sectors differ
        // between rows.
        EXPECT_EQ(matchJournal(record, c.flashSize, 0x100000, volume.mounted()), c.match) << c.name;
    }
}

// Each record is a file of its own, named after its geometry: a record of another cartridge
// never stands in the way of this one's.
TEST(TableJournal, OneFilePerRecord)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TableJournal journal(dir.filePath(QStringLiteral("journal")));
    const QString suffix = QStringLiteral(".journal");
    const TableJournalRecord record = Volume().record();
    // Before any write, paths finds nothing for this geometry and suffix.
    EXPECT_TRUE(journal.paths(record.flashSize, record.volumeStart, suffix).isEmpty());

    QString first, second, error;
    ASSERT_TRUE(journal.write(record, &first, &error)) << error.toStdString();
    // Writing the same record twice yields two distinct files, listed in the order they were
    // written.
    ASSERT_TRUE(journal.write(record, &second, &error)) << error.toStdString();
    EXPECT_NE(first, second);
    EXPECT_EQ(journal.paths(record.flashSize, record.volumeStart, suffix), (QStringList{first, second}) );
    // Neither file is listed for another flash size or another suffix.
    EXPECT_TRUE(journal.paths(8u << 20, record.volumeStart, suffix).isEmpty());
    EXPECT_TRUE(journal.paths(record.flashSize, record.volumeStart, QStringLiteral(".restore")).isEmpty());
    const auto back = TableJournal::read(first, &error);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->serialize(), record.serialize());
    // Nothing is left beside the records.
    EXPECT_EQ(QDir(journal.directory()).entryList(QDir::Files).size(), 2);

    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Overwrites byte 100 in place, and read must then report damage naming that file.
    file.seek(100);
    file.write("x");
    file.close();
    EXPECT_FALSE(TableJournal::read(first, &error));
    EXPECT_EQ(error, QStringLiteral("The journal %1 is damaged").arg(first));

    // Removing the first file leaves only the second listed.
    ASSERT_TRUE(journal.remove(first, &error));
    EXPECT_EQ(journal.paths(record.flashSize, record.volumeStart, suffix), QStringList{second});
}

TEST(TableJournal, AFolderThatCannotBeWrittenIsNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file where the folder should be.
    const QString blocked = dir.filePath(QStringLiteral("journal"));
    // A plain file at the folder's path stands in the way of the journal's folder, and the message
    // must begin with that path.
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TableJournal journal(blocked);
    QString path, error;
    EXPECT_FALSE(journal.write(Volume().record(), &path, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write the journal ") + blocked)) << error.toStdString();
}
