#include "tablejournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

QByteArray filled(char byte)
{
    return QByteArray(4096, byte);
}

QByteArray patterned(int seed)
{
    QByteArray bytes(4096, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31 + seed * 7) & 0xFF);
    return bytes;
}

// Four table sectors as mounted, and a record that changes the second.
struct Volume {
    QList<QByteArray> sectors{patterned(1), patterned(2), patterned(3), patterned(4)};
    QByteArray changed = patterned(9);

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
        r.flashSize = 64u << 20;
        r.volumeStart = 0x100000;
        r.tableSectors = quint32(sectors.size());
        r.sectors.append({0x101000, sectors[1], changed});
        r.unchangedDigest = tableDigest(mounted(), {0x101000});
        return r;
    }
};

} // namespace

TEST(TableJournal, ClassifiesWhatAnInterruptionLeaves)
{
    const QByteArray old = patterned(1);
    const QByteArray made = patterned(2);
    QByteArray halfErased = old;
    QByteArray halfProgrammed = filled('\xFF');
    for (int i = 0; i < 2048; ++i) {
        halfErased[i] = '\xFF';
        halfProgrammed[i] = made[i];
    }
    QByteArray bitsErased = old;
    bitsErased[100] = char(old[100] | 0x81);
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
    for (const auto &c : cases)
        EXPECT_EQ(classifySector(reinterpret_cast<const uchar *>(c.onFlash.constData()), old, made), c.state) << c.name;
}

TEST(TableJournal, RecordsSurviveOnlyWhole)
{
    const TableJournalRecord record = Volume().record();
    const QByteArray bytes = record.serialize();
    const auto back = TableJournalRecord::parse(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->flashSize, record.flashSize);
    EXPECT_EQ(back->volumeStart, record.volumeStart);
    EXPECT_EQ(back->tableSectors, record.tableSectors);
    EXPECT_EQ(back->unchangedDigest, record.unchangedDigest);
    ASSERT_EQ(back->sectors.size(), 1);
    EXPECT_EQ(back->sectors[0].offset, 0x101000u);
    EXPECT_EQ(back->sectors[0].oldBytes, record.sectors[0].oldBytes);
    EXPECT_EQ(back->sectors[0].newBytes, record.sectors[0].newBytes);

    QByteArray flipped = bytes;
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
    for (const auto &d : damaged)
        EXPECT_FALSE(TableJournalRecord::parse(d.bytes)) << d.name;
}

TEST(TableJournal, AppliesOnlyToTheCartridgeItWasWrittenFor)
{
    const struct {
        const char *name;
        std::function<void(Volume &)> damage;
        quint32 flashSize;
        JournalMatch match;
    } cases[] = {
        {"interrupted before the erase", [](Volume &) {}, 64u << 20, JournalMatch::Finish},
        {"interrupted after the erase", [](Volume &v) { v.sectors[1] = filled('\xFF'); }, 64u << 20, JournalMatch::Finish},
        {"finished", [](Volume &v) { v.sectors[1] = v.changed; }, 64u << 20, JournalMatch::Done},
        {"the sector changed elsewhere", [](Volume &v) { v.sectors[1] = patterned(7); }, 64u << 20, JournalMatch::Foreign},
        {"another sector changed elsewhere", [](Volume &v) { v.sectors[3] = patterned(8); }, 64u << 20, JournalMatch::Foreign},
        {"another geometry", [](Volume &) {}, 8u << 20, JournalMatch::Foreign},
        {"fewer table sectors", [](Volume &v) { v.sectors.removeLast(); }, 64u << 20, JournalMatch::Foreign},
    };
    for (const auto &c : cases) {
        Volume volume;
        const TableJournalRecord record = volume.record();
        c.damage(volume);
        EXPECT_EQ(matchJournal(record, c.flashSize, 0x100000, volume.mounted()), c.match) << c.name;
    }
}

TEST(TableJournal, OneFilePerGeometry)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TableJournal journal(dir.filePath(QStringLiteral("journal")));
    const TableJournalRecord record = Volume().record();
    QString error;
    EXPECT_FALSE(journal.read(record.flashSize, record.volumeStart, &error));
    EXPECT_TRUE(error.isEmpty());

    ASSERT_TRUE(journal.write(record, &error)) << error.toStdString();
    EXPECT_TRUE(journal.exists(record.flashSize, record.volumeStart));
    EXPECT_FALSE(journal.exists(8u << 20, record.volumeStart));
    const auto back = journal.read(record.flashSize, record.volumeStart, &error);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->serialize(), record.serialize());
    // Nothing is left beside the record.
    EXPECT_EQ(QDir(journal.directory()).entryList(QDir::Files).size(), 1);

    QFile file(journal.pathFor(record.flashSize, record.volumeStart));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(100);
    file.write("x");
    file.close();
    EXPECT_FALSE(journal.read(record.flashSize, record.volumeStart, &error));
    EXPECT_TRUE(error.contains(journal.pathFor(record.flashSize, record.volumeStart))) << error.toStdString();

    ASSERT_TRUE(journal.remove(record.flashSize, record.volumeStart, &error));
    EXPECT_FALSE(journal.exists(record.flashSize, record.volumeStart));
}

TEST(TableJournal, AFolderThatCannotBeWrittenIsNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file where the folder should be.
    const QString blocked = dir.filePath(QStringLiteral("journal"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TableJournal journal(blocked);
    QString error;
    EXPECT_FALSE(journal.write(Volume().record(), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write the journal ") + blocked)) << error.toStdString();
}
