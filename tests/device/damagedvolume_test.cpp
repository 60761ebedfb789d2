// Damaged volumes through the device: they are recognised before anything is written, read as
// far as they safely can, checked in words, and repaired without touching healthy files.

#include "romfsdevice_cartridge.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>

namespace {

// The one error text that every refused change returns while the volume is damaged.
const QString Damaged = QStringLiteral("The volume on the cartridge is damaged; run Check Volume to see what is wrong.");

// Byte values depend on position and seed and shift every 4096 bytes, so a misplaced or swapped
// sector shows in a byte comparison. For example, byte 1 with seed 1 is (131 + 17) & 0xFF = 148.
QByteArray pattern(qsizetype size, int seed)
{
    QByteArray data(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 131 + seed * 17 + i / 4096) & 0xFF);
    return data;
}

// The tables of a volume as bytes of the flash, to damage on purpose.
struct Tables {
    std::vector<uint8_t> &flash;
    // listAt is the byte offset of the entry list in the flash, mapAt the offset of the sector
    // map, and listSize the list's length in bytes.
    uint32_t listAt;
    uint32_t mapAt;
    uint32_t listSize;

    // Walks the list in 64-byte slots and returns the first slot whose first byte is below 0xFE
    // and whose first 54 bytes match NAME. It returns null when none matches, and the callers
    // below use the result unchecked, so NAME must be present.
    uint8_t *slotNamed(const char *name)
    {
        for (uint32_t at = 0; at < listSize; at += 64) {
            uint8_t *slot = flash.data() + listAt + at;
            if (slot[0] < 0xFE && std::strncmp(reinterpret_cast<char *>(slot), name, 54) == 0)
                return slot;
        }
        return nullptr;
    }
    // Reads the four bytes at offset 56 of the entry's slot as its first sector, in the machine's
    // byte order.
    uint32_t start(const char *name)
    {
        uint32_t value = 0;
        std::memcpy(&value, slotNamed(name) + 56, 4);
        return value;
    }
    // Overwrites the four-byte size at offset 60 of the slot.
    void setSize(const char *name, uint32_t size) { std::memcpy(slotNamed(name) + 60, &size, 4); }
    // Keeps the high four bits of byte 55 and puts PARENT in the low four, so only values below 16
    // fit.
    void setParent(const char *name, uint8_t parent)
    {
        uint8_t *slot = slotNamed(name);
        slot[55] = uint8_t((slot[55] & 0xF0) | parent);
    }
    // Clears the 54 name bytes and copies NEWNAME without its terminator. The cleared bytes end
    // the name when it is shorter than 54.
    void setName(const char *name, const char *newName)
    {
        uint8_t *slot = slotNamed(name);
        std::memset(slot, 0, 54);
        std::memcpy(slot, newName, std::strlen(newName));
    }
    // The map holds two bytes per sector naming the next sector of its chain. link points SECTOR
    // at NEXT, and next() reads that value back.
    void link(uint32_t sector, uint16_t next) { std::memcpy(flash.data() + mapAt + 2 * sector, &next, 2); }
    uint16_t next(uint32_t sector)
    {
        uint16_t value = 0;
        std::memcpy(&value, flash.data() + mapAt + 2 * sector, 2);
        return value;
    }
};

// One kind of damage, with how to do it to a healthy volume and what the check and the repair must
// then report.
struct Damage {
    const char *name;
    std::function<void(Tables &)> apply;
    const char *finding;  // part of the text the check gives
    const char *step;     // part of the text of the repair's one step
    qsizetype kept;       // bytes of bad.bin, as written, that /lost+found/bad.bin.partial starts with
};

} // namespace

class DamagedVolumeTest : public QObject
{
    Q_OBJECT

private:
    // Geometry shared by every cartridge in these tests, set once in initTestCase.
    sim::CartridgeConfig m_config;
    QTemporaryDir m_dir;

    QString local(const QString &name) const { return m_dir.filePath(name); }

    // True only when the whole of BYTES reached the file in the temporary folder.
    bool writeLocal(const QString &name, const QByteArray &bytes) const
    {
        QFile file(local(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    // Returns an empty array when the file cannot be opened.
    QByteArray readLocal(const QString &name) const
    {
        QFile file(local(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Two files side by side: /good.bin stays healthy, /bad.bin is damaged.
    std::vector<uint8_t> healthyVolume()
    {
        sim::VirtualCartridge cartridge(m_config);
        TestDevice device;
        // Formats a fresh cartridge and uploads 3 * 4096 + 7 bytes as /good.bin and 2 * 4096 + 9
        // as /games/bad.bin. It returns the flash image, or an empty one when any step fails,
        // which every caller checks.
        if (!device.connectCartridge(cartridge) || !device.format() || !writeLocal("good", pattern(3 * 4096 + 7, 1))
            || !writeLocal("bad", pattern(2 * 4096 + 9, 2))
            || !device.uploadFile(local("good"), "/good.bin", false, -1)
            || !device.uploadFile(local("bad"), "/games/bad.bin", false, -1))
            return {};
        device.disconnect();
        return cartridge.flash();
    }

private slots:
    void initTestCase()
    {
        // An 8 MiB flash whose volume starts at 64 KiB.
        m_config.flashSize = 8u << 20;
        m_config.volumeStart = 64u << 10;
        QVERIFY(m_dir.isValid());
    }

    void damagedVolumesAreReadOnlyUntilRepaired_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("size beyond its chain") << 0;
        QTest::newRow("looping chain") << 1;
        QTest::newRow("cross-linked files") << 2;
        QTest::newRow("chain into the tables") << 3;
    }

    void damagedVolumesAreReadOnlyUntilRepaired()
    {
        QFETCH(int, index);
        // The order matches the _data rows, and each row picks its entry by index.
        const Damage damages[] = {
            {"size beyond its chain", [](Tables &t) { t.setSize("bad.bin", 0xFFFFFFF0u); },
             "/games/bad.bin: holds fewer sectors than its size needs.",
             "/games/bad.bin: its sectors break off after sector", 2 * 4096 + 9},
            {"looping chain", [](Tables &t) {
                 // The second sector of bad.bin links back to its first, so the chain never ends.
                 // The two sectors read before the loop (8192 bytes) are what the repair keeps.
                 const uint32_t first = t.start("bad.bin");
                 t.link(t.next(first), uint16_t(first));
             }, "/games/bad.bin: its sectors run in a loop.", "the 8.0 KiB read up to there are kept as /lost+found/bad.bin.partial",
             2 * 4096},
            {"cross-linked files", [](Tables &t) {
                 // bad.bin runs into good.bin's last sector: the intact file keeps it, bad.bin gets a copy.
                 const uint32_t goodFirst = t.start("good.bin");
                 // Three steps from good.bin's first sector reach its fourth and last, since 3 *
                 // 4096 + 7 bytes fill four sectors.
                 const uint32_t goodLast = t.next(t.next(t.next(goodFirst)));
                 // bad.bin's first sector now leads straight into good.bin's last, so only its
                 // first 4096 bytes are expected to survive in the partial file.
                 t.link(t.start("bad.bin"), uint16_t(goodLast));
             }, "shares sector", "1 sector from sector", 4096},
            {"chain into the tables", [](Tables &t) { t.link(t.start("bad.bin"), 5); },
             "/games/bad.bin: its sectors lead outside the data area.", "kept as /lost+found/bad.bin.partial", 4096},
        };
        const Damage &damage = damages[index];

        std::vector<uint8_t> flash = healthyVolume();
        QVERIFY(!flash.empty());
        // The entry list starts at the volume start and the map follows it, at listAt + listSize.
        // Both sizes are derived from the flash size.
        const uint32_t listAt = m_config.volumeStart;
        uint32_t mapSize = 0, listSize = 0;
        romfs_get_buffers_sizes(m_config.flashSize, &mapSize, &listSize);
        Tables tables{flash, listAt, listAt + listSize, listSize};
        // The damage is done to a copy of the image, which is then loaded into a fresh cartridge
        // so that the device mounts it from scratch.
        damage.apply(tables);

        sim::VirtualCartridge cartridge(m_config);
        cartridge.flash() = flash;
        TestDevice device;
        QVERIFY(device.connectCartridge(cartridge));

        // Reading still works where it is safe.
        QString error;
        QCOMPARE(device.list("/", &error).size(), 5);  // three reserved entries, good.bin, games
        {
            QVERIFY2(device.downloadFile("/good.bin", local("good.back"), &error), qPrintable(error));
            QCOMPARE(readLocal("good.back"), pattern(3 * 4096 + 7, 1));
        }
        // In the cross-linked case bad.bin's chain still ends, so its download is not checked. In
        // the other cases the read stops with "Read failed" and leaves no local file behind.
        if (index != 2) {
            QVERIFY(!device.downloadFile("/games/bad.bin", local("bad.back"), &error));
            QVERIFY2(error.startsWith(QStringLiteral("Read failed")), qPrintable(error));
            QVERIFY(!QFile::exists(local("bad.back")));
        }

        // Every change but repair and format is refused before anything is written.
        const std::vector<uint8_t> before = cartridge.flash();
        QVERIFY(writeLocal("new", pattern(100, 3)));
        const std::function<bool(QString *)> changes[] = {
            [&](QString *e) { return device.makeDirectory("/music", e); },
            [&](QString *e) { return device.removeEntry("/good.bin", e); },
            [&](QString *e) { return device.renameEntry("/good.bin", "/other.bin", false, e); },
            [&](QString *e) { return device.uploadFile(local("new"), "/new.bin", false, -1, e); },
        };
        for (const auto &change : changes) {
            // Cleared each time so the comparison sees only this change's text.
            error.clear();
            QVERIFY(!change(&error));
            QCOMPARE(error, Damaged);
        }
        // Compared with the snapshot taken before the four attempts, so refusing them wrote
        // nothing.
        QVERIFY(cartridge.flash() == before);

        QList<VolumeFinding> findings;
        QVERIFY2(device.checkVolume(&findings, &error), qPrintable(error));
        QStringList texts;
        for (const VolumeFinding &f : findings)
            texts << f.text;
        QVERIFY2(texts.join('\n').contains(QLatin1String(damage.finding)), qPrintable(texts.join('\n')));
        // At least one finding must be damage that a repair can fix.
        QVERIFY(std::any_of(findings.cbegin(), findings.cend(), [](const VolumeFinding &f) { return f.damage && f.repairable; }));

        // The plan is what the repair then does.
        QList<RepairStep> plan, done;
        // Planning only reads, as the flash comparison right after it shows.
        QVERIFY2(device.planRepair(&plan, &error), qPrintable(error));
        QVERIFY(cartridge.flash() == before);
        // A plan the volume no longer gives is refused before anything is written.
        const QList<RepairStep> stale;
        // The empty list differs from the plan the volume gives, so it is refused with the text
        // checked next, and the flash is compared once more.
        QVERIFY(!device.repairVolume(&done, &error, &stale));
        QVERIFY2(error.startsWith(QStringLiteral("The volume changed since its repair was planned")), qPrintable(error));
        QVERIFY(cartridge.flash() == before);
        // Repairs with the plan just made. done must then hold one step per planned step.
        QVERIFY2(device.repairVolume(&done, &error, &plan), qPrintable(error));
        QStringList steps;
        for (const RepairStep &step : done)
            steps << step.text;
        QVERIFY2(steps.join('\n').contains(QLatin1String(damage.step)), qPrintable(steps.join('\n')));
        QCOMPARE(done.size(), plan.size());

        findings.clear();
        // A fresh check after the repair finds no damage, good.bin still reads back intact, and
        // the readable start of bad.bin is in /lost+found.
        QVERIFY(device.checkVolume(&findings, &error));
        QVERIFY(std::none_of(findings.cbegin(), findings.cend(), [](const VolumeFinding &f) { return f.damage; }));
        QVERIFY(device.downloadFile("/good.bin", local("good.again"), &error));
        QCOMPARE(readLocal("good.again"), pattern(3 * 4096 + 7, 1));
        // What could be read of bad.bin is kept.
        QVERIFY2(device.downloadFile("/lost+found/bad.bin.partial", local("bad.partial"), &error), qPrintable(error));
        // Only the kept length is compared, since the partial file may carry more bytes after it.
        QCOMPARE(readLocal("bad.partial").left(damage.kept), pattern(2 * 4096 + 9, 2).left(damage.kept));
        // Once repaired, the volume accepts changes again.
        QVERIFY2(device.uploadFile(local("new"), "/new.bin", false, -1, &error), qPrintable(error));
        QCOMPARE(cartridge.counters().norViolations, 0u);
    }

    // A file whose only fault is a parent id that names no folder keeps its bytes: Repair moves
    // it where a path reaches it, and says so before it asks.
    void filesWithoutAFolderAreMovedNotRemoved_data()
    {
        QTest::addColumn<bool>("lostFoundFile");  // a file /lost+found stands in the folder's way
        QTest::addColumn<QString>("newName");     // the name bad.bin is given before the damage
        QTest::addColumn<QStringList>("plan");
        QTest::addColumn<QString>("movedTo");
        // In the first row no /lost+found exists, so the plan makes it and moves bad.bin there. In
        // the second row a file already holds that name and bad.bin, renamed good.bin, clashes in
        // the root, so it becomes /good.bin.1.
        QTest::newRow("into a new /lost+found") << false << QString()
            << QStringList{"/lost+found: made for the entries no path reaches.", "?/bad.bin: moved to /lost+found/bad.bin."}
            << "/lost+found/bad.bin";
        QTest::newRow("into the root, renamed on a clash") << true << "good.bin"
            << QStringList{"?/good.bin: moved to /good.bin.1."} << "/good.bin.1";
    }

    void filesWithoutAFolderAreMovedNotRemoved()
    {
        QFETCH(bool, lostFoundFile);
        QFETCH(QString, newName);
        QFETCH(QStringList, plan);
        QFETCH(QString, movedTo);

        std::vector<uint8_t> flash = healthyVolume();
        QVERIFY(!flash.empty());
        // A 10-byte file uploaded as /lost+found takes that name before the damage is applied.
        if (lostFoundFile) {
            sim::VirtualCartridge cartridge(m_config);
            cartridge.flash() = flash;
            TestDevice device;
            QVERIFY(device.connectCartridge(cartridge));
            QVERIFY(writeLocal("small", pattern(10, 4)));
            QVERIFY(device.uploadFile(local("small"), "/lost+found", false, -1));
            device.disconnect();
            flash = cartridge.flash();
        }
        uint32_t mapSize = 0, listSize = 0;
        romfs_get_buffers_sizes(m_config.flashSize, &mapSize, &listSize);
        Tables tables{flash, m_config.volumeStart, m_config.volumeStart + listSize, listSize};
        // Parent 9 names no folder in this volume, so no path reaches bad.bin.
        tables.setParent("bad.bin", 9);
        // The rename comes after setParent, because slotNamed looks the entry up by its current
        // name.
        if (!newName.isEmpty())
            tables.setName("bad.bin", qPrintable(newName));

        sim::VirtualCartridge cartridge(m_config);
        cartridge.flash() = flash;
        TestDevice device;
        QVERIFY(device.connectCartridge(cartridge));
        QString error;
        QList<VolumeFinding> findings;
        QVERIFY2(device.checkVolume(&findings, &error), qPrintable(error));
        QCOMPARE(findings.size(), 1);
        // "?/" marks an entry that no path from the root reaches.
        QCOMPARE(findings.first().text, QStringLiteral("?/%1: its folder does not exist.").arg(newName.isEmpty() ? "bad.bin" : newName));
        QVERIFY(findings.first().damage && findings.first().repairable);

        QList<RepairStep> planned, done;
        QVERIFY2(device.planRepair(&planned, &error), qPrintable(error));
        QStringList texts;
        // Every planned step must keep bytes, and none may remove an entry.
        for (const RepairStep &step : std::as_const(planned)) {
            texts << step.text;
            QVERIFY(!step.losesBytes);
            QVERIFY(step.kind != RepairStep::Remove);
        }
        QCOMPARE(texts, plan);
        QVERIFY2(device.repairVolume(&done, &error, &planned), qPrintable(error));
        QCOMPARE(done.size(), planned.size());

        findings.clear();
        QVERIFY(device.checkVolume(&findings, &error));
        QVERIFY(std::none_of(findings.cbegin(), findings.cend(), [](const VolumeFinding &f) { return f.damage; }));
        QVERIFY2(device.downloadFile(movedTo, local("moved.back"), &error), qPrintable(error));
        QCOMPARE(readLocal("moved.back"), pattern(2 * 4096 + 9, 2));
        QVERIFY(device.downloadFile("/good.bin", local("good.back2"), &error));
        QCOMPARE(readLocal("good.back2"), pattern(3 * 4096 + 7, 1));
        // The read-back files are removed so that each row starts without them.
        QVERIFY(QFile::remove(local("moved.back")) && QFile::remove(local("good.back2")));
    }

    void aHealthyVolumeChecksClean()
    {
        std::vector<uint8_t> flash = healthyVolume();
        QVERIFY(!flash.empty());
        sim::VirtualCartridge cartridge(m_config);
        cartridge.flash() = flash;
        TestDevice device;
        QVERIFY(device.connectCartridge(cartridge));
        QString error;
        // Removing good.bin leaves its four sectors held by a deleted entry, which is the 16.0 KiB
        // the check reports.
        QVERIFY(device.removeEntry("/good.bin", &error));
        QList<VolumeFinding> findings;
        QVERIFY(device.checkVolume(&findings, &error));
        QCOMPARE(findings.size(), 1);
        QCOMPARE(findings.first().text, QStringLiteral("Deleted entries hold 16.0 KiB that can be freed."));
        QVERIFY(!findings.first().damage);
        // Any change that needs the space frees it: nothing for a repair to do.
        QVERIFY(!findings.first().repairable);
    }
};

QTEST_GUILESS_MAIN(DamagedVolumeTest)
#include "damagedvolume_test.moc"
