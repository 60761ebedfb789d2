// RomfsDevice end to end: every operation against a virtual cartridge behind a real link, with
// a fresh flash image per test. What landed on flash is checked by mounting the image file
// apart from the device, after the cartridge was stopped.
//
// The same cases run over each link: "local" (an in-process transport) and "proxy"
// (flashkeep-proxy on a free loopback port), chosen with -link NAME on the command line, and,
// in an executable of its own, the emulated USB cartridge.

#include "romfsdevice_backends.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#ifdef FLASHKEEP_DEVICE_TEST_USB
#include "usbemulation.h"
#endif

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/resource.h>

namespace {

// The exact text every operation except format is expected to return on a flash with no volume;
// compared in unformattedVolumeRefusesAllButFormat.
const QString NoVolume = QStringLiteral("The cartridge holds no ROMFS volume; format it to create one.");

// Each int becomes one char, so literals such as 0x80 stay single bytes in the array.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

// Deterministic content that differs from sector to sector.
QByteArray pattern(qsizetype size, int seed = 1)
{
    QByteArray data(size, '\0');
    // The seed scales the starting state, so different seeds give different streams; each step is
    // a linear congruential update of a 32-bit state and the top byte of that state is stored. The
    // same size and seed always give the same bytes.
    quint32 x = 0x9e3779b9u * quint32(seed);
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = char(x >> 24);
    }
    return data;
}

// A ROM image in the given order: header bytes then pattern, length a multiple of 4.
QByteArray romImage(const QByteArray &header, qsizetype size)
{
    QByteArray data = pattern(size, 7);
    // The header overwrites the first bytes of the pattern; the size is not forced to a multiple
    // of 4, which lets the refusal tests build unaligned images.
    data.replace(0, header.size(), header);
    return data;
}

// Converts to Z64 order word by word: with n64 each 4-byte word is reversed (40 12 37 80 becomes
// 80 37 12 40), otherwise the bytes of each pair swap (37 80 40 12 becomes 80 37 12 40). Because
// the loop needs i + 3 inside the array, 1 to 3 trailing bytes past the last whole word are left
// as they are.
QByteArray toZ64(const QByteArray &source, bool n64)
{
    QByteArray out = source;
    for (qsizetype i = 0; i + 3 < out.size(); i += 4) {
        if (n64) {
            std::swap(out[i], out[i + 3]);
            std::swap(out[i + 1], out[i + 2]);
        } else {
            std::swap(out[i], out[i + 1]);
            std::swap(out[i + 2], out[i + 3]);
        }
    }
    return out;
}

// The same four header bytes in Z64 order, then reversed per word (N64), then with pairs swapped
// (V64); toZ64 maps both of the latter back to the first.
const QByteArray Z64Header = bytes({0x80, 0x37, 0x12, 0x40});
const QByteArray N64Header = bytes({0x40, 0x12, 0x37, 0x80});
const QByteArray V64Header = bytes({0x37, 0x80, 0x40, 0x12});

// One operationProgress emission; the defaulted == compares all three fields, so throttledProblem
// matches reports exactly.
struct Progress {
    QString description;
    quint64 processed;
    quint64 total;
    bool operator==(const Progress &) const = default;
};

// Turns each recorded signal's three arguments (description, processed, total) into a Progress, in
// emission order.
QList<Progress> progressOf(const QSignalSpy &spy)
{
    QList<Progress> result;
    for (const QList<QVariant> &arguments : spy)
        result.append({arguments.at(0).toString(), arguments.at(1).toULongLong(), arguments.at(2).toULongLong()});
    return result;
}

// Progress comes at a human rate: SEEN must be reports of EVERYCHUNK, in order, with the first and
// last report of each pass (description) among them. Empty when it is; else what is wrong.
QString throttledProblem(const QList<Progress> &seen, const QList<Progress> &everyChunk)
{
    // at only moves forward, so each seen report must match an entry at or after the previous
    // match. With everyChunk 4096, 8192, 10000, seen 4096, 10000 passes, while seen 8192, 4096
    // fails at 4096 because at has already passed it.
    qsizetype at = 0;
    for (const Progress &report : seen) {
        while (at < everyChunk.size() && !(everyChunk[at] == report))
            ++at;
        if (at == everyChunk.size())
            return QStringLiteral("unexpected or out of order: %1 %2/%3").arg(report.description).arg(report.processed).arg(report.total);
        // Stepping past the match keeps a repeated report from matching the same entry twice.
        ++at;
    }
    for (qsizetype i = 0; i < everyChunk.size(); ++i) {
        // A pass is a run of entries with the same description; its first and last entry must both
        // have been seen. For an upload with verification that means Uploading 4096, Uploading
        // total, Verifying 4096 and Verifying total.
        const bool firstOfPass = i == 0 || everyChunk[i - 1].description != everyChunk[i].description;
        const bool lastOfPass = i + 1 == everyChunk.size() || everyChunk[i + 1].description != everyChunk[i].description;
        if ((firstOfPass || lastOfPass) && !seen.contains(everyChunk[i]))
            return QStringLiteral("missing: %1 %2/%3").arg(everyChunk[i].description).arg(everyChunk[i].processed).arg(everyChunk[i].total);
    }
    return {};
}

bool writeLocal(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // True only when the file opened and every byte was written; empty content writes 0 of 0 bytes
    // and also counts as success.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The files in FOLDER, leaving out the lock a proxy holds on its image while it runs.
QStringList filesIn(const QString &folder)
{
    // Hidden is included so that a dot file left in the folder would still show up in the
    // comparisons.
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    files.removeAll(QStringLiteral("cartridge.img.lock"));
    return files;
}

QByteArray readLocal(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Runs every case against the one Backend given by main. init gives each test its own temporary
// folder and image, starts the link and formats the volume; cleanup stops everything and removes
// the folder. Tests inspect the flash through settle (stop and mount the image) or checkpoint (the
// same, then start again).
class RomfsDeviceTest : public QObject
{
    Q_OBJECT

public:
    explicit RomfsDeviceTest(Backend &backend)
        : m_backend(backend)
    {
    }

private:
    // Owned by main and outlives the test object; the same backend is started and stopped again by
    // each test.
    Backend &m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestDevice> m_device;
    QString m_image;

    // Every local file of a test, the cartridge image included, lives in that test's temporary
    // folder.
    QString local(const QString &name) const { return m_dir->filePath(name); }

    // Starts the cartridge on the current image and connects a new device to it; with
    // refuseSectorOp n above 0 the cartridge refuses its n-th sector request from now on.
    bool bringUp(uint64_t refuseSectorOp = 0)
    {
        // A failed start or connect only warns and returns false, so the callers wrap bringUp in
        // QVERIFY to end the test.
        QString error;
        if (!m_backend.start(m_image, refuseSectorOp, &error)) {
            qWarning().noquote() << "cannot start the cartridge:" << error;
            return false;
        }
        // A new device on every bring-up, so no state from an earlier connection reaches the next
        // step.
        m_device = std::make_unique<TestDevice>();
        if (!m_backend.connectDevice(*m_device)) {
            qWarning().noquote() << "cannot connect:" << m_device->lastError();
            return false;
        }
        return true;
    }

    // Disconnects, stops the cartridge and mounts what it left on flash.
    std::unique_ptr<VolumeImage> settle()
    {
        // The device lets go before the backend stops, and the backend stops before the image is
        // read, because the image file holds the flash only once the link is stopped.
        if (m_device)
            m_device->disconnect();
        m_device.reset();
        m_backend.stop();
        // VolumeImage copies the file as it is at this moment, so later writes by a restarted link
        // do not change it.
        return std::make_unique<VolumeImage>(m_image, m_backend.config());
    }

    // The image as it is now, then the cartridge back up for the next step.
    std::unique_ptr<VolumeImage> checkpoint(uint64_t refuseSectorOp = 0)
    {
        auto image = settle();
        // nullptr when the restart fails; tests check the result with QVERIFY before using it.
        return bringUp(refuseSectorOp) ? std::move(image) : nullptr;
    }

    TestDevice &device() { return *m_device; }

    // On a slow link a table of cases runs only the rows named here; the fast links run them all.
    bool skippedOnSlowLink(std::initializer_list<const char *> rowsForSlowLinks) const
    {
        // Fast links run every row; a slow link runs a row only when its data tag is in the list.
        if (!m_backend.isSlow())
            return false;
        for (const char *row : rowsForSlowLinks) {
            if (qstrcmp(row, QTest::currentDataTag()) == 0)
                return false;
        }
        return true;
    }

private slots:
    void init()
    {
        // A new folder per test means the image path does not exist yet, so the first start serves
        // a blank flash.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_image = local(QStringLiteral("cartridge.img"));
        QVERIFY(bringUp());
        QString error;
        // Every test starts on a freshly formatted, empty volume.
        QVERIFY2(device().format(&error), qPrintable(error));
    }

    void cleanup()
    {
        // The same teardown as settle without mounting the image; after a test that already called
        // settle, stop returns at once because nothing is running.
        if (m_device)
            m_device->disconnect();
        m_device.reset();
        m_backend.stop();
        // The folder goes only after stop, so the image is flushed before it is deleted.
        m_dir.reset();
    }

    // ---- connection, volume-wide operations ----

    void connectReportsGeometry()
    {
        // The info reply must carry the backend's own geometry and version, and the device must
        // report the transport type the backend names.
        const ack_header info = device().info();
        QCOMPARE(info.type, quint16(ACK_OK));
        QCOMPARE(info.size, m_backend.config().flashSize);
        QCOMPARE(info.start, m_backend.config().volumeStart);
        QCOMPARE(info.version, m_backend.config().version);
        QCOMPARE(device().transportType(), m_backend.transportType());
    }

    void formatEmptiesTheVolume()
    {
        QVERIFY(writeLocal(local("a.bin"), pattern(9000)));
        QVERIFY(device().makeDirectory("/keep"));
        QVERIFY(device().uploadFile(local("a.bin"), "/keep/a.bin", false, -1));
        const quint64 freeBefore = device().freeSpace();
        QVERIFY(device().format());
        // The folder and the 9000-byte file are gone, so the free space grows.
        QVERIFY(device().freeSpace() > freeBefore);
        QString error;
        QVERIFY(device().list("/keep", &error).isEmpty());
        // Only the prefix is fixed; the reason after the colon comes from the engine.
        QVERIFY(error.startsWith("Cannot open /keep: "));

        auto image = settle();
        QVERIFY(image->isValid());
        QVERIFY(image->isFormatted());
        // names returns no value for a missing directory, so the folder is gone from flash too,
        // not just from the device's view.
        QVERIFY(!image->names("/keep"));
    }

    void freeSpaceCountsSectors()
    {
        const quint64 before = device().freeSpace();
        QVERIFY(before > 0);
        // Free space is always counted in whole sectors.
        QCOMPARE(before % ROMFS_SECTOR_SIZE, 0u);
        QVERIFY(writeLocal(local("a.bin"), pattern(3 * 4096 + 1)));
        QVERIFY(device().uploadFile(local("a.bin"), "/a.bin", false, -1));
        // 3 * 4096 + 1 bytes need four sectors, since the last byte starts a fourth one, so the
        // free space drops by exactly four sectors.
        QCOMPARE(device().freeSpace(), before - 4 * ROMFS_SECTOR_SIZE);

        auto image = settle();
        // The mounted image must agree with what the device reported.
        QCOMPARE(image->freeBytes(), before - 4 * ROMFS_SECTOR_SIZE);
    }

    void rebootAndBootloaderKeepTheConnection()
    {
        QString error;
        // Both commands must leave the device connected and able to reach the volume afterwards.
        QVERIFY2(device().reboot(&error), qPrintable(error));
        QVERIFY2(device().bootloader(&error), qPrintable(error));
        QVERIFY(device().isConnected());
        QVERIFY(device().freeSpace() > 0);
    }

    // ---- listing and entry operations ----

    void listingBuildsEntries()
    {
        // 53 characters is the longest name the cartridge takes (see the name-length rows below).
        const QString longName(53, QLatin1Char('n'));
        QVERIFY(writeLocal(local("a.bin"), pattern(5000)));
        QVERIFY(device().makeDirectory("/games"));
        QVERIFY(device().uploadFile(local("a.bin"), "/games/demo.z64", false, -1));
        QVERIFY(device().makeDirectory("/games/" + longName));

        // An empty path and "/" both list the root, and every root entry's path is "/" followed by
        // its name.
        for (const QString &root : {QString(), QStringLiteral("/")}) {
            QString error;
            const QList<RomfsEntry> entries = device().list(root, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            const auto games = std::find_if(entries.begin(), entries.end(),
                                            [](const RomfsEntry &e) { return e.name == "games"; });
            QVERIFY(games != entries.end());
            QCOMPARE(games->path, QStringLiteral("/games"));
            QVERIFY(games->isDirectory);
            // 3 is the type of a directory, the same value VolumeImage::names tests for.
            QCOMPARE(games->type, quint16(3));
            for (const RomfsEntry &e : entries)
                QCOMPARE(e.path, "/" + e.name);
        }

        // The three spellings of one folder; the prefix keeps the caller's spelling, so "games"
        // gives paths like "games/demo.z64" with no leading slash added.
        for (const QString &path : {QStringLiteral("/games"), QStringLiteral("/games/"), QStringLiteral("games")}) {
            QString error;
            const QList<RomfsEntry> entries = device().list(path, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(entries.size(), 2);
            const QString prefix = path.endsWith('/') ? path : path + "/";
            // The listing order of the file and the folder is not assumed; the file is whichever
            // entry is not a directory.
            const RomfsEntry &file = entries.at(entries.at(0).isDirectory ? 1 : 0);
            const RomfsEntry &dir = entries.at(entries.at(0).isDirectory ? 0 : 1);
            QCOMPARE(file.name, QStringLiteral("demo.z64"));
            QCOMPARE(file.path, prefix + "demo.z64");
            QCOMPARE(file.size, 5000u);
            // 31 is the type the volume gives an uploaded plain file.
            QCOMPARE(file.type, quint16(31));
            QVERIFY(!file.isDirectory);
            QCOMPARE(dir.name, longName);
            QCOMPARE(dir.path, prefix + longName);
        }
    }

    void listingEmptyAndMissingDirectories()
    {
        QVERIFY(device().makeDirectory("/empty"));
        // Preset so the test can show that a successful listing leaves the caller's error text
        // untouched.
        QString error = QStringLiteral("left over by the caller");
        QVERIFY(device().list("/empty", &error).isEmpty());
        QCOMPARE(error, QStringLiteral("left over by the caller"));  // success does not touch it

        error.clear();
        QVERIFY(device().list("/nowhere/", &error).isEmpty());
        // The message keeps the path as given, trailing slash included.
        QCOMPARE(error, QStringLiteral("Cannot open /nowhere/: No list entry"));
        // A failure is also stored as lastError.
        QCOMPARE(device().lastError(), error);
    }

    void entryOperations()
    {
        QVERIFY(writeLocal(local("a.bin"), pattern(100)));
        QVERIFY(device().makeDirectory("/a/b/c"));  // parents made on the way
        QVERIFY(device().uploadFile(local("a.bin"), "/a/b/file.bin", false, -1));
        QVERIFY(device().renameEntry("/a/b/file.bin", "/a/moved.bin", false));
        // The last argument lets the rename create the missing folders /x/y; the earlier rename
        // passes false into an existing folder.
        QVERIFY(device().renameEntry("/a/moved.bin", "/x/y/deep.bin", true));
        QVERIFY(device().removeDirectory("/a/b/c"));
        QVERIFY(device().makeDirectory("/gone"));
        // A trailing slash is accepted by removeDirectory.
        QVERIFY(device().removeDirectory("/gone/"));

        auto image = checkpoint();
        QVERIFY(image);
        // Directories are listed with a trailing slash; /a/b is empty because c was removed and
        // file.bin moved out.
        QCOMPARE(image->names("/a"), QStringList{"b/"});
        QCOMPARE(image->names("/a/b"), QStringList{});
        QCOMPARE(image->file("/x/y/deep.bin"), pattern(100));
        QVERIFY(!image->names("/gone"));

        QVERIFY(device().removeEntry("/x/y/deep.bin"));
        image = settle();
        // Removing the file leaves its folders in place, just empty.
        QCOMPARE(image->names("/x/y"), QStringList{});
    }

    void entryOperationMessages_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        // Each row names an operation, the path it is applied to and the exact message expected;
        // the fixture creates /dir, /dir/file.bin and /other.bin before each row.
        QTest::newRow("mkdir over a file") << "mkdir" << "/other.bin" << "mkdir failed: File exists";
        QTest::newRow("rmdir missing") << "rmdir" << "/nothing" << "rmdir failed: No list entry";
        QTest::newRow("rmdir not empty") << "rmdir" << "/dir" << "rmdir failed: Directory not empty";
        QTest::newRow("delete missing") << "delete" << "/nothing" << "Delete failed: No list entry";
        QTest::newRow("rename missing") << "rename" << "/nothing" << "rename failed: No list entry";
        QTest::newRow("rename onto existing") << "rename" << "/dir/file.bin" << "rename failed: File exists";
        // rename-deep moves to a folder that does not exist, and the last argument false forbids
        // creating it.
        QTest::newRow("rename into missing dir") << "rename-deep" << "/dir/file.bin" << "rename failed: No list entry";
        // 54 characters, one more than the 53 that fit.
        QTest::newRow("name too long") << "mkdir" << "/" + QString(54, 'x') << "mkdir failed: File data too long";
    }

    void entryOperationMessages()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(QString, message);
        // On a slow link only these two rows run.
        if (skippedOnSlowLink({"rmdir not empty", "rename onto existing"}))
            QSKIP("the fast links cover this row");
        QVERIFY(writeLocal(local("a.bin"), pattern(10)));
        QVERIFY(device().makeDirectory("/dir"));
        QVERIFY(device().uploadFile(local("a.bin"), "/dir/file.bin", false, -1));
        QVERIFY(device().uploadFile(local("a.bin"), "/other.bin", false, -1));
        // The tables read before the failing call are compared byte for byte at the end.
        auto before = checkpoint();
        QVERIFY(before);

        QString error;
        bool ok = true;
        if (operation == "mkdir")
            ok = device().makeDirectory(path, &error);
        else if (operation == "rmdir")
            ok = device().removeDirectory(path, &error);
        else if (operation == "delete")
            ok = device().removeEntry(path, &error);
        else if (operation == "rename")
            ok = device().renameEntry(path, "/other.bin", false, &error);
        else if (operation == "rename-deep")
            ok = device().renameEntry(path, "/no/such/place.bin", false, &error);
        // Every row must fail with its message and leave the device connected.
        QVERIFY(!ok);
        QCOMPARE(error, message);
        QCOMPARE(device().lastError(), message);
        QVERIFY(device().isConnected());

        auto after = settle();
        // A refused operation must write neither table.
        QCOMPARE(after->tables(), before->tables());
    }

    // Several entries, folders with everything in them, in one change: all or nothing.
    void removeEntries_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("message");   // empty: succeeds
        QTest::addColumn<QStringList>("left");  // names in the root afterwards
        QTest::addColumn<int>("removed");       // entries, with what the folders held
        // Removing /other.bin and /dir counts /other.bin, /dir, /dir/file.bin, /dir/sub and
        // /dir/sub/deep.bin, so 5; firmware, flashlist and flashmap are the entries a freshly
        // formatted volume holds.
        QTest::newRow("files and a full folder") << QStringList{"/other.bin", "/dir"} << QString()
                                                 << QStringList{"firmware", "flashlist", "flashmap"} << 5;
        // deep.bin also goes with /dir and is counted once, so /dir, file.bin, sub and deep.bin
        // make 4, and other.bin stays.
        QTest::newRow("a folder and something inside it") << QStringList{"/dir/sub/deep.bin", "/dir"} << QString()
                                                          << QStringList{"firmware", "flashlist", "flashmap", "other.bin"} << 4;
        // A missing path fails the whole batch before anything is removed, so 0 are removed and
        // the root is unchanged.
        QTest::newRow("a missing entry stops all")
            << QStringList{"/other.bin", "/nothing"} << "Delete failed for /nothing: No list entry"
            << QStringList{"firmware", "flashlist", "flashmap", "dir", "other.bin"} << 0;
        // The volume's own entries cannot be deleted, and that refusal also stops the folder named
        // before it.
        QTest::newRow("the volume's own entry stops all")
            << QStringList{"/dir", "/flashmap"} << "Delete failed for /flashmap: Operation error"
            << QStringList{"firmware", "flashlist", "flashmap", "dir", "other.bin"} << 0;
    }

    void removeEntries()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, message);
        QFETCH(QStringList, left);
        QFETCH(int, removed);
        // On a slow link only one succeeding and one failing row run.
        if (skippedOnSlowLink({"files and a full folder", "a missing entry stops all"}))
            QSKIP("the fast links cover this row");
        QVERIFY(writeLocal(local("a.bin"), pattern(5000)));
        QVERIFY(device().makeDirectory("/dir/sub"));
        QVERIFY(device().uploadFile(local("a.bin"), "/dir/file.bin", false, -1));
        QVERIFY(device().uploadFile(local("a.bin"), "/dir/sub/deep.bin", false, -1));
        QVERIFY(device().uploadFile(local("a.bin"), "/other.bin", false, -1));
        const quint64 freeBefore = device().freeSpace();
        auto before = checkpoint();
        QVERIFY(before);

        QStringList progress;
        // Every progress report is kept as one "description done/total" string, to check the first
        // and the last.
        connect(&device(), &RomfsDevice::operationProgress, this,
                [&](const QString &description, quint64 done, quint64 total) {
                    progress << QStringLiteral("%1 %2/%3").arg(description).arg(done).arg(total);
                });
        QString error;
        const bool ok = device().removeEntries(paths, &error);
        QCOMPARE(error, message);
        QCOMPARE(ok, message.isEmpty());
        QStringList names;
        for (const RomfsEntry &entry : device().list("/"))
            names << entry.name;
        QCOMPARE(names, left);
        if (ok) {
            QVERIFY(device().freeSpace() > freeBefore);
            // The first report counts 1 of all removed entries, and the last names the last path
            // given with the full count, e.g. "Deleting /dir 5/5" in the first row.
            QVERIFY(progress.first().endsWith(QStringLiteral(" 1/%1").arg(removed)));
            QCOMPARE(progress.last(), QStringLiteral("Deleting %1 %2/%2").arg(paths.last()).arg(removed));
        }

        auto after = settle();
        // On failure nothing may have been written; on success the tables change and are not
        // compared.
        if (!ok)
            QCOMPARE(after->tables(), before->tables());
    }

    // A batch is measured against the volume before any of it is written.
    void checkUploadPlan_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("message");
        QTest::newRow("fits") << "fits" << QString();
        QTest::newRow("53-byte names fit") << "53" << QString();
        // The named path is the local one, and 52 letters plus ".z64" make 56 bytes against the
        // limit of 53.
        QTest::newRow("name too long") << "long"
                                       << "The name is too long for the cartridge (56 bytes, at most 53): /local/" + QString(52, 'n') + ".z64";
        // 54 letters for a folder, one over the limit; again the local path is named.
        QTest::newRow("folder name too long") << "longfolder"
                                              << "The name is too long for the cartridge (54 bytes, at most 53): /local/f";
        // %1 and %2 are filled in by the test from the volume's real free entry count.
        QTest::newRow("entries") << "entries" << "The cartridge has %1 free entries; this upload needs %2.";
        QTest::newRow("one entry left") << "oneentry" << "The cartridge has 1 free entry; this upload needs 2.";
        // The plan asks for two more folders than are free, so the message says 2.
        QTest::newRow("folders") << "folders" << "The cartridge holds at most 15 folders; this upload needs 2 more than are free.";
        QTest::newRow("space") << "space" << "Not enough free space: this upload needs %1, %2 are free.";
    }

    void checkUploadPlan()
    {
        QFETCH(QString, shape);
        QFETCH(QString, message);
        QVERIFY(device().makeDirectory("/dir"));
        VolumeUsage usage;
        QVERIFY(device().volumeUsage(&usage));
        // /dir takes one folder and one entry; the other three used entries are the volume's own,
        // as seen in the root listing of removeEntries.
        QCOMPARE(usage.foldersFree, usage.foldersTotal - 1);
        QCOMPARE(usage.entriesFree, usage.entriesTotal - 4);
        QVERIFY(usage.freeBytes > 0 && usage.freeBytes <= usage.totalBytes);

        QList<PlannedUpload> plan;
        // Adds a plain file to the plan whose local path ends in the remote name's last part.
        const auto file = [&](const QString &remote, quint64 size) {
            plan.append({"/local/" + remote.section('/', -1), remote, size, false});
        };
        if (shape == "fits" || shape == "space") {
            // Existing folders cost nothing; a new one costs an entry and a folder.
            file("/dir/a.bin", 10);
            plan.append({"/local/new", "/dir/new", 0, true});
            // The 10-byte a.bin needs one sector, so freeBytes - 4096 for b.bin fills the volume
            // exactly; in the space row b.bin takes all of freeBytes, and the plan needs freeBytes
            // + 4096.
            file("/dir/new/b.bin", shape == "fits" ? usage.freeBytes - 4096 : usage.freeBytes);
        } else if (shape == "53" || shape == "long") {
            file("/dir/ok.bin", 1);
            // 49 letters plus ".z64" make exactly 53 bytes; 52 letters make 56.
            file("/" + QString(shape == "53" ? 49 : 52, 'n') + ".z64", 1);
            if (shape == "long")
                file("/" + QString(60, 'x'), 1);  // a later offender is not the one named
        } else if (shape == "longfolder") {
            plan.append({"/local/f", "/dir/" + QString(54, 'f'), 0, true});
        } else if (shape == "entries") {
            // One more file than there are free entries: with 10 free the plan holds 11, and the
            // message reads "has 10 free entries; this upload needs 11."
            for (int i = 0; i <= usage.entriesFree; ++i)
                file(QStringLiteral("/f%1").arg(i), 0);
            message = message.arg(usage.entriesFree).arg(usage.entriesFree + 1);
        } else if (shape == "oneentry") {
            // English counts in the singular here, chosen by the device rather than a catalogue.
            QVERIFY(writeLocal(local("empty"), {}));
            // Fills all but one free entry with empty files, so the plan of two files finds
            // exactly one entry left.
            for (int i = 1; i < usage.entriesFree; ++i)
                QVERIFY(device().uploadFile(local("empty"), QStringLiteral("/fill%1").arg(i), false, -1));
            file("/f1", 0);
            file("/f2", 0);
        } else if (shape == "folders") {
            // Two more new folders than are free; each also costs an entry, hence the check below.
            for (int i = 0; i < usage.foldersFree + 2; ++i)
                plan.append({"/local", QStringLiteral("/dir/d%1").arg(i), 0, true});
            // The entries must not be the first limit reached.
            QVERIFY(usage.foldersFree + 2 <= usage.entriesFree);
        }
        if (shape == "space") {
            // The expected sizes use the default locale's IEC format with one decimal, the same
            // way the device has to print them.
            const QLocale locale;
            message = message.arg(locale.formattedDataSize(qint64(usage.freeBytes + 4096), 1, QLocale::DataSizeIecFormat),
                                  locale.formattedDataSize(qint64(usage.freeBytes), 1, QLocale::DataSizeIecFormat));
        }
        auto before = checkpoint();
        QVERIFY(before);

        QString error;
        // The check returns true exactly when no message is expected, and it must not write to
        // flash either way.
        QCOMPARE(device().checkUploadPlan(plan, &error), message.isEmpty());
        QCOMPARE(error, message);
        auto after = settle();
        QCOMPARE(after->tables(), before->tables());
    }

    // ---- upload ----

    void uploadStoresBytes_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("convert");
        QTest::addColumn<int>("piBusFix");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("suffix");

        const QByteArray v64 = bytes({0x37, 0x80, 0x40, 0x12, 0xAA, 0xBB, 0xCC, 0xDD});
        const QByteArray n64 = bytes({0x40, 0x12, 0x37, 0x80, 0xAA, 0xBB, 0xCC, 0xDD});
        const QByteArray z64 = bytes({0x80, 0x37, 0x12, 0x40, 0xAA, 0xBB, 0xCC, 0xDD});
        // Converting V64 swaps every byte pair, so AA BB CC DD becomes BB AA DD CC, and the
        // progress text names the detected order.
        QTest::newRow("v64 converted") << v64 << true << -1 << bytes({0x80, 0x37, 0x12, 0x40, 0xBB, 0xAA, 0xDD, 0xCC}) << " (V64)";
        // Converting N64 reverses every word, so AA BB CC DD becomes DD CC BB AA.
        QTest::newRow("n64 converted") << n64 << true << -1 << bytes({0x80, 0x37, 0x12, 0x40, 0xDD, 0xCC, 0xBB, 0xAA}) << " (N64)";
        // A Z64 image is stored unchanged, but with conversion on its order is still named.
        QTest::newRow("z64 with conversion") << z64 << true << -1 << z64 << " (Z64)";
        // Without conversion the bytes go as they are and the progress text has no suffix.
        QTest::newRow("v64 without conversion") << v64 << false << -1 << v64 << "";
        QTest::newRow("n64 without conversion") << n64 << false << -1 << n64 << "";

        const QByteArray bigN64 = romImage(N64Header, 3 * 4096 + 1024);
        // 3 * 4096 + 1024 bytes: several whole sectors and a partial one, all whole words.
        QTest::newRow("multi-sector n64") << bigN64 << true << -1 << toZ64(bigN64, true) << " (N64)";
        const QByteArray bigV64 = romImage(V64Header, 2 * 4096);
        QTest::newRow("two whole sectors v64") << bigV64 << true << -1 << toZ64(bigV64, false) << " (V64)";
        const QByteArray odd = pattern(2 * 4096 + 3);
        // An odd size is only fine without conversion; with it the refusal rows fail on alignment.
        QTest::newRow("odd size plain") << odd << false << -1 << odd << "";
        QTest::newRow("one byte") << QByteArray("x") << false << -1 << QByteArray("x") << "";
        QTest::newRow("empty") << QByteArray() << false << -1 << QByteArray() << "";
        // An empty file passes even with conversion and a bus fix; the order shown is Z64.
        QTest::newRow("empty with conversion and fix") << QByteArray() << true << 5 << QByteArray() << " (Z64)";

        QByteArray fixed = z64;
        // 300 is 0x12C, and the stored header's third byte becomes 0x2C, its low byte.
        fixed[2] = char(0x2C);
        QTest::newRow("pi bus fix 300") << z64 << false << 300 << fixed << "";
        QByteArray fixedV64 = bytes({0x80, 0x37, 0x00, 0x40, 0xBB, 0xAA, 0xDD, 0xCC});
        // The fix is applied after conversion: the converted header 80 37 12 40 gets 00 as its
        // third byte.
        QTest::newRow("pi bus fix 0 after v64 conversion") << v64 << true << 0 << fixedV64 << " (V64)";
        // -1 leaves the header untouched.
        QTest::newRow("pi bus fix -1 leaves the header") << z64 << false << -1 << z64 << "";
    }

    void uploadStoresBytes()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, convert);
        QFETCH(int, piBusFix);
        QFETCH(QByteArray, stored);
        QFETCH(QString, suffix);
        // On a slow link only these four rows run.
        if (skippedOnSlowLink({"v64 converted", "multi-sector n64", "empty with conversion and fix", "pi bus fix 300"}))
            QSKIP("the fast links cover this row");

        QVERIFY(writeLocal(local("image.rom"), content));
        QSignalSpy spy(&device(), &RomfsDevice::operationProgress);
        QString error;
        QVERIFY2(device().uploadFile(local("image.rom"), "/roms/image.rom", convert, piBusFix, &error),
                 qPrintable(error));
        QVERIFY(error.isEmpty());

        QList<Progress> expected;
        const quint64 total = quint64(content.size());
        // One expected report per 4096-byte chunk, the last one at total: 13312 bytes give 4096,
        // 8192, 12288, 13312. Empty content gives none.
        for (quint64 done = 0; done < total;) {
            done = std::min<quint64>(done + 4096, total);
            expected.append({"Uploading image.rom" + suffix, done, total});
        }
        QCOMPARE(throttledProblem(progressOf(spy), expected), QString());

        auto image = settle();
        QCOMPARE(image->file("/roms/image.rom"), stored);
    }

    // A refused file changes nothing on the volume, however far the upload got.
    void uploadRefusedLeavesVolumeAsItWas_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("convert");
        QTest::addColumn<int>("piBusFix");
        QTest::addColumn<QString>("message");

        // The fourth byte matches none of the three known headers.
        QTest::newRow("unknown order") << bytes({0x80, 0x37, 0x12, 0x41, 1, 2, 3, 4}) << true << -1
                                       << "Unknown ROM byte order";
        // Three bytes are shorter than one 4-byte word.
        QTest::newRow("first chunk too short") << bytes({0x80, 0x37, 0x12}) << true << -1 << "Unaligned ROM data chunk";
        // 4094 bytes end with a partial word in the only chunk.
        QTest::newRow("unaligned single chunk") << romImage(Z64Header, 4094) << true << -1 << "Unaligned ROM data chunk";
        // Whole first chunks, then a final chunk of 2 bytes.
        QTest::newRow("unaligned last chunk") << romImage(V64Header, 3 * 4096 + 2) << true << -1
                                              << "Unaligned ROM data chunk";
        // Without conversion a V64 image cannot take the bus fix.
        QTest::newRow("pi bus fix on v64 kept as is") << romImage(V64Header, 4096) << false << 1
                                                      << "PI bus fix requires Z64 byte order";
        // Two bytes cannot carry a full Z64 header, so the fix is refused there too.
        QTest::newRow("pi bus fix on tiny file") << bytes({0x80, 0x37}) << false << 1 << "PI bus fix requires Z64 byte order";
    }

    void uploadRefusedLeavesVolumeAsItWas()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, convert);
        QFETCH(int, piBusFix);
        QFETCH(QString, message);
        if (skippedOnSlowLink({"unknown order", "unaligned last chunk"}))
            QSKIP("the fast links cover this row");

        QVERIFY(device().makeDirectory("/roms"));
        auto before = checkpoint();
        QVERIFY(before);

        QVERIFY(writeLocal(local("image.rom"), content));
        // Once into an existing folder and once into folders that do not exist yet; neither may
        // leave anything behind.
        for (const QString &remote : {QStringLiteral("/roms/image.rom"), QStringLiteral("/new/deeper/image.rom")}) {
            QString error;
            QVERIFY(!device().uploadFile(local("image.rom"), remote, convert, piBusFix, &error));
            QCOMPARE(error, message);
            QCOMPARE(device().lastError(), message);
        }
        QCOMPARE(device().list("/roms").size(), 0);

        auto after = settle();
        QCOMPARE(after->names("/roms"), QStringList{});
        QVERIFY(!after->names("/new"));
        // Free bytes and both tables must match the checkpoint taken before the two attempts.
        QCOMPARE(after->freeBytes(), before->freeBytes());
        QCOMPARE(after->tables(), before->tables());
    }

    void uploadOntoExistingNameKeepsTheOld()
    {
        QVERIFY(writeLocal(local("old.bin"), pattern(5000, 1)));
        QVERIFY(writeLocal(local("new.bin"), pattern(3000, 2)));
        QVERIFY(device().uploadFile(local("old.bin"), "/dir/file.bin", false, -1));
        auto before = checkpoint();
        QVERIFY(before);

        QSignalSpy spy(&device(), &RomfsDevice::operationProgress);
        QString error;
        // The name clash is found before any data moves, so no progress is reported.
        QVERIFY(!device().uploadFile(local("new.bin"), "/dir/file.bin", false, -1, &error));
        QCOMPARE(error, QStringLiteral("ROMFS create failed: File exists"));
        QCOMPARE(spy.count(), 0);

        auto after = settle();
        // The old file's content and the tables are both unchanged.
        QCOMPARE(after->file("/dir/file.bin"), pattern(5000, 1));
        QCOMPARE(after->tables(), before->tables());
    }

    void uploadLocalFileProblems()
    {
        auto before = checkpoint();
        QVERIFY(before);
        QString error;
        const QString missing = local("missing.bin");
        QVERIFY(!device().uploadFile(missing, "/missing.bin", false, -1, &error));
        // The message names the full local path.
        QCOMPARE(error, "Local file does not exist: " + missing);

        QVERIFY(QDir(m_dir->path()).mkdir("folder"));
        QVERIFY(!device().uploadFile(local("folder"), "/folder", false, -1, &error));
        QCOMPARE(error, "Cannot open " + local("folder") + " for reading");

        // The kernel refuses to read this one's first page.
        QVERIFY(!device().uploadFile("/proc/self/mem", "/mem", false, -1, &error));
        QCOMPARE(error, QStringLiteral("Cannot read /proc/self/mem"));
        // Local file problems do not cost the connection.
        QVERIFY(device().isConnected());

        auto after = settle();
        QCOMPARE(after->tables(), before->tables());
    }

    // The local file shrinks under the upload: what was read so far is not stored.
    void uploadLocalFileShrinking()
    {
        QVERIFY(writeLocal(local("big.bin"), pattern(4 * 4096)));
        auto before = checkpoint();
        QVERIFY(before);
        // At the first chunk's report the file is cut to 6000 bytes, so the read of the second
        // whole sector comes up short.
        connect(&device(), &RomfsDevice::operationProgress, this, [&](const QString &, quint64 processed, quint64) {
            if (processed == 4096)
                QFile::resize(local("big.bin"), 6000);
        });
        QString error;
        QVERIFY(!device().uploadFile(local("big.bin"), "/big.bin", false, -1, &error));
        QCOMPARE(error, "Cannot read " + local("big.bin"));

        auto after = settle();
        // Nothing of the partly read file is stored.
        QVERIFY(!after->file("/big.bin"));
        QCOMPARE(after->tables(), before->tables());
    }

    void uploadCanceled()
    {
        QVERIFY(writeLocal(local("big.bin"), pattern(5 * 4096)));
        auto before = checkpoint();
        QVERIFY(before);
        QList<quint64> seen;
        // The handler asks to cancel at every report; seeing only 4096 shows the upload stops
        // right after its first chunk.
        auto canceling = connect(&device(), &RomfsDevice::operationProgress, this,
                                 [&](const QString &, quint64 processed, quint64) {
            seen << processed;
            device().requestCancel();
        });
        // This request while idle must not cancel the upload that follows.
        device().requestCancel();  // asked while idle: belongs to no transfer
        QString error;
        QVERIFY(!device().uploadFile(local("big.bin"), "/sub/big.bin", false, -1, &error));
        QCOMPARE(error, QStringLiteral("Upload canceled"));
        QCOMPARE(seen, (QList<quint64>{4096}));
        disconnect(canceling);

        // A cancel belongs to the transfer it was asked for, the next one runs.
        QVERIFY(device().uploadFile(local("big.bin"), "/other.bin", false, -1, &error));

        auto after = settle();
        QVERIFY(!after->names("/sub"));
        QCOMPARE(after->file("/other.bin"), pattern(5 * 4096));
        // The /sub folder of the canceled upload is absent, and the 5 * 4096 bytes of the finished
        // one cost exactly five sectors.
        QCOMPARE(after->freeBytes(), before->freeBytes() - 5 * ROMFS_SECTOR_SIZE);
    }

    void uploadWithoutSpace()
    {
        // A slow link skips this test because it fills the whole flash.
        if (m_backend.isSlow())
            QSKIP("fills the whole flash; the other links cover it");
        const quint64 free = device().freeSpace();
        // One byte over the free space, and one sector under it for the file that grows later.
        QVERIFY(writeLocal(local("huge.bin"), pattern(qsizetype(free) + 1)));
        QVERIFY(writeLocal(local("fits.bin"), pattern(qsizetype(free) - 4096)));
        auto before = checkpoint();
        QVERIFY(before);
        QString error;
        QVERIFY(!device().uploadFile(local("huge.bin"), "/huge.bin", false, -1, &error));
        QCOMPARE(error, QStringLiteral("Write failed: No free space"));

        // Grows past the free space while it is being copied: the engine runs out part-way.
        auto growing = connect(&device(), &RomfsDevice::operationProgress, this, [&](const QString &, quint64 processed) {
            if (processed == 4096) {
                QFile file(local("fits.bin"));
                QVERIFY(file.open(QIODevice::Append));
                file.write(pattern(3 * 4096, 9));
            }
        });
        QVERIFY(!device().uploadFile(local("fits.bin"), "/fits.bin", false, -1, &error));
        QCOMPARE(error, QStringLiteral("Write failed: No free space"));
        disconnect(growing);

        auto after = checkpoint();
        QVERIFY(after);
        QVERIFY(!after->file("/huge.bin"));
        QVERIFY(!after->file("/fits.bin"));
        // Neither failed upload left a file or changed the tables.
        QCOMPARE(after->tables(), before->tables());

        // Exactly the free space fits.
        QVERIFY(writeLocal(local("exact.bin"), pattern(qsizetype(free), 5)));
        QVERIFY2(device().uploadFile(local("exact.bin"), "/exact.bin", false, -1, &error), qPrintable(error));
        // A file of exactly the free space fits and leaves zero.
        QCOMPARE(device().freeSpace(), 0u);
        after = settle();
        QCOMPARE(after->file("/exact.bin"), pattern(qsizetype(free), 5));
    }

    // ---- download ----

    void downloadReportsProgress_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<quint64>>("reports");
        QTest::newRow("empty") << 0 << QList<quint64>{};
        QTest::newRow("one sector") << 4096 << QList<quint64>{4096};
        // 10000 bytes come as two whole sectors and a rest: 4096, 8192, 10000. An empty file gives
        // no reports.
        QTest::newRow("10000 bytes") << 10000 << QList<quint64>{4096, 8192, 10000};
    }

    void downloadReportsProgress()
    {
        QFETCH(int, size);
        QFETCH(QList<quint64>, reports);
        QVERIFY(writeLocal(local("up.bin"), pattern(size, 3)));
        QVERIFY(device().uploadFile(local("up.bin"), "/games/demo.z64", false, -1));

        QSignalSpy spy(&device(), &RomfsDevice::operationProgress);
        QString error;
        QVERIFY2(device().downloadFile("/games/demo.z64", local("down.bin"), &error), qPrintable(error));
        QList<Progress> expected;
        for (quint64 done : reports)
            expected.append({QStringLiteral("Downloading /games/demo.z64"), done, quint64(size)});
        QCOMPARE(throttledProblem(progressOf(spy), expected), QString());
        QVERIFY(QFile::exists(local("down.bin")));
        // The downloaded file must equal what was uploaded.
        QCOMPARE(readLocal(local("down.bin")), pattern(size, 3));
    }

    // With verification the data is read back after it is written and before the file is
    // committed; the progress shows both passes.
    void uploadVerifiesBeforeCommitting()
    {
        const QByteArray content = pattern(2 * 4096 + 100, 12);
        QVERIFY(writeLocal(local("save.bin"), content));
        device().setVerifyUploads(true);
        QSignalSpy spy(&device(), &RomfsDevice::operationProgress);
        QString error;
        QVERIFY2(device().uploadFile(local("save.bin"), "/dir/save.bin", false, -1, &error), qPrintable(error));
        const quint64 total = quint64(content.size());
        // 2 * 4096 + 100 bytes give three reports per pass, first the whole upload, then the whole
        // verification.
        const QList<Progress> expected{
            {"Uploading save.bin", 4096, total}, {"Uploading save.bin", 8192, total}, {"Uploading save.bin", total, total},
            {"Verifying save.bin", 4096, total}, {"Verifying save.bin", 8192, total}, {"Verifying save.bin", total, total}};
        QCOMPARE(throttledProblem(progressOf(spy), expected), QString());
        auto image = settle();
        QCOMPARE(image->file("/dir/save.bin"), content);
    }

    // What one link wrote, a fresh start of the same link on the same image reads back: the
    // flash is all there is, nothing stays in the device or the link between two starts.
    void aFileSurvivesARestartOfTheLink()
    {
        // Ten whole sectors and part of an eleventh, in a folder.
        const QByteArray content = pattern(10 * 4096 + 777, 11);
        QVERIFY(writeLocal(local("game.sav"), content));
        QString error;
        QVERIFY2(device().uploadFile(local("game.sav"), "/saves/game.sav", false, -1, &error), qPrintable(error));
        const quint64 freeBefore = device().freeSpace();

        QVERIFY(checkpoint());
        // After the restart the device reads the same free space from flash.
        QCOMPARE(device().freeSpace(), freeBefore);
        QVERIFY2(device().downloadFile("/saves/game.sav", local("back.sav"), &error), qPrintable(error));
        QCOMPARE(readLocal(local("back.sav")), content);
        const QList<RomfsEntry> saves = device().list("/saves", &error);
        QCOMPARE(saves.size(), 1);
        // The listed size is the byte length, not the sectors it uses.
        QCOMPARE(saves.first().size, quint64(content.size()));
    }

    void downloadReplacesAnExistingFileOnlyOnSuccess()
    {
        QVERIFY(writeLocal(local("up.bin"), pattern(9000, 4)));
        QVERIFY(device().uploadFile(local("up.bin"), "/file.bin", false, -1));
        QVERIFY(writeLocal(local("target.bin"), "precious"));

        QString error;
        QVERIFY(!device().downloadFile("/missing.bin", local("target.bin"), &error));
        QCOMPARE(error, QStringLiteral("Cannot open /missing.bin: No list entry"));
        // A failed download leaves the existing target untouched.
        QCOMPARE(readLocal(local("target.bin")), QByteArray("precious"));

        QVERIFY(device().downloadFile("/file.bin", local("target.bin"), &error));
        // A successful one replaces it.
        QCOMPARE(readLocal(local("target.bin")), pattern(9000, 4));
    }

    void downloadFailuresLeaveNoFile()
    {
        QVERIFY(writeLocal(local("up.bin"), pattern(100)));
        QVERIFY(device().uploadFile(local("up.bin"), "/dir/file.bin", false, -1));

        QString error;
        QVERIFY(!device().downloadFile("/nothing.bin", local("a.bin"), &error));
        QCOMPARE(error, QStringLiteral("Cannot open /nothing.bin: No list entry"));
        QVERIFY(!QFile::exists(local("a.bin")));

        QVERIFY(!device().downloadFile("/dir", local("b.bin"), &error));
        QVERIFY2(error.startsWith(QStringLiteral("Cannot open /dir: ")), qPrintable(error));
        QVERIFY(!QFile::exists(local("b.bin")));

        const QString unreachable = local("no/such/folder/c.bin");
        QVERIFY(!device().downloadFile("/dir/file.bin", unreachable, &error));
        QCOMPARE(error, "Cannot open " + unreachable + " for writing");

        // An exact list of the folder, so a temporary file left behind by any of the failures
        // would show up here.
        QCOMPARE(filesIn(m_dir->path()),
                 (QStringList{"cartridge.img", "up.bin"}));
    }

    void downloadCanceled()
    {
        QVERIFY(writeLocal(local("up.bin"), pattern(5 * 4096)));
        QVERIFY(device().uploadFile(local("up.bin"), "/big.bin", false, -1));
        QVERIFY(writeLocal(local("existing.bin"), "keep me"));
        // Cancel is asked at the first chunk, for both a new target and an existing one.
        connect(&device(), &RomfsDevice::operationProgress, this, [&](const QString &, quint64 processed, quint64) {
            if (processed == 4096)
                device().requestCancel();
        });
        for (const QString &target : {local("fresh.bin"), local("existing.bin")}) {
            QString error;
            QVERIFY(!device().downloadFile("/big.bin", target, &error));
            QCOMPARE(error, QStringLiteral("Download canceled"));
        }
        QVERIFY(!QFile::exists(local("fresh.bin")));
        // The new target is never created and the existing one keeps its content.
        QCOMPARE(readLocal(local("existing.bin")), QByteArray("keep me"));
        QCOMPARE(filesIn(m_dir->path()),
                 (QStringList{"cartridge.img", "existing.bin", "up.bin"}));
    }

    // A full disk, made with a file size limit on this process.
    void downloadOntoFullDisk()
    {
        QVERIFY(writeLocal(local("up.bin"), pattern(40000)));
        QVERIFY(device().uploadFile(local("up.bin"), "/big.bin", false, -1));
        QVERIFY(writeLocal(local("existing.bin"), "keep me"));

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // With SIGXFSZ ignored, writing past the limit returns an error instead of ending the
        // process.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // 10000 bytes, below the 40000-byte file, so each download hits the limit part-way.
        limited.rlim_cur = 10000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        QStringList errors;
        for (const QString &target : {local("fresh.bin"), local("existing.bin")}) {
            QString error;
            const bool ok = device().downloadFile("/big.bin", target, &error);
            errors << (ok ? QStringLiteral("succeeded") : error);
        }
        // The old limit and handler come back before any QCOMPARE can end the test.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        // Both downloads must fail with a write error, leaving neither a partial file nor a
        // changed original.
        QCOMPARE(errors, (QStringList{"Cannot write " + local("fresh.bin"), "Cannot write " + local("existing.bin")}));
        QVERIFY(!QFile::exists(local("fresh.bin")));
        QCOMPARE(readLocal(local("existing.bin")), QByteArray("keep me"));
        QCOMPARE(filesIn(m_dir->path()),
                 (QStringList{"cartridge.img", "existing.bin", "up.bin"}));
    }

    // ---- the transport's reason reaches the user ----

    void failedSectorWriteAbandonsTheUpload()
    {
        // Skipped where the link cannot refuse a write.
        if (!m_backend.refusesSectorWrites())
            QSKIP("this link cannot refuse a sector write");
        QVERIFY(writeLocal(local("big.bin"), pattern(3 * 4096)));
        // After the mount's reads each sector costs an erase and a write: the second write fails.
        auto before = checkpoint(m_backend.mountReads() + 4);
        QVERIFY(before);
        QString error;
        QVERIFY(!device().uploadFile(local("big.bin"), "/big.bin", false, -1, &error));
        // The reason in parentheses must not be empty.
        QVERIFY2(error.startsWith(QStringLiteral("Write failed: Operation error (")) && error.endsWith(')')
                     && error.size() > int(strlen("Write failed: Operation error ()")),
                 qPrintable(error));
        // The device stays connected after the refused write.
        QCOMPARE(device().lastError(), error);
        QVERIFY(device().isConnected());

        auto after = settle();
        QVERIFY(!after->file("/big.bin"));
        QCOMPARE(after->tables(), before->tables());
    }

    void failedSectorReadLeavesNoLocalFile()
    {
        if (!m_backend.refusesSectorReads())
            QSKIP("this link cannot refuse a sector read");
        QVERIFY(writeLocal(local("up.bin"), pattern(3 * 4096)));
        QVERIFY(device().uploadFile(local("up.bin"), "/big.bin", false, -1));
        QVERIFY(writeLocal(local("existing.bin"), "keep me"));
        for (const QString &target : {local("existing.bin"), local("fresh.bin")}) {
            // The mount's reads first, then the file's: its second sector (or its one long read) fails.
            QVERIFY(checkpoint(m_backend.mountReads() + (m_backend.readsInRuns() ? 1 : 2)));
            QString error;
            QVERIFY(!device().downloadFile("/big.bin", target, &error));
            QVERIFY2(error.startsWith(QStringLiteral("Read failed: Operation error (")) && error.endsWith(')'),
                     qPrintable(error));
        }
        // The existing target keeps its content and the new one is not created.
        QCOMPARE(readLocal(local("existing.bin")), QByteArray("keep me"));
        QVERIFY(!QFile::exists(local("fresh.bin")));
    }

    void unformattedVolumeRefusesAllButFormat()
    {
        // A blank flash: stop, replace the image, start again.
        settle();
        // With the image gone, the next start serves a blank flash.
        QFile::remove(m_image);
        QVERIFY(bringUp());
        QVERIFY(writeLocal(local("a.bin"), pattern(10)));
        QString error;
        QVERIFY(device().list("/", &error).isEmpty());
        QCOMPARE(error, NoVolume);
        QVERIFY(!device().uploadFile(local("a.bin"), "/a.bin", false, -1, &error));
        QCOMPARE(error, NoVolume);
        // freeSpace reports 0 and gives the same message.
        QCOMPARE(device().freeSpace(&error), 0u);
        QCOMPARE(error, NoVolume);
        QVERIFY(!device().downloadFile("/a.bin", local("b.bin"), &error));
        QCOMPARE(error, NoVolume);
        QVERIFY(!QFile::exists(local("b.bin")));

        auto blank = checkpoint();
        QVERIFY(blank);
        QVERIFY(!blank->isFormatted());
        // A blank flash is all 0xFF, and none of the refused operations wrote to it.
        QVERIFY(blank->cartridge().flash() == std::vector<uint8_t>(m_backend.config().flashSize, 0xFF));

        // Format works on the blank flash and makes it usable.
        QVERIFY(device().format(&error));
        QVERIFY(device().uploadFile(local("a.bin"), "/a.bin", false, -1, &error));
        auto formatted = settle();
        QCOMPARE(formatted->file("/a.bin"), pattern(10));
    }
};

int main(int argc, char **argv)
{
#ifdef FLASHKEEP_DEVICE_TEST_USB
    // The emulated bus must exist before any thread and before libusb looks at the system.
    int exitCode = 0;
    // On failure startForTest leaves the exit code to return.
    const auto usb = testsupport::UsbEmulation::startForTest(&exitCode);
    if (!usb)
        return exitCode;
#endif
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    QString link = QStringLiteral("local");
    // -link and its value are taken out before QTest sees the arguments; a -link with no value
    // after it is left in place and the local link is used.
    const qsizetype at = arguments.indexOf(QStringLiteral("-link"));
    if (at >= 0 && at + 1 < arguments.size()) {
        link = arguments.at(at + 1);
        arguments.remove(at, 2);
    }
    std::unique_ptr<Backend> backend;
#ifdef FLASHKEEP_DEVICE_TEST_USB
    // The USB build always uses the emulated cartridge, whatever -link says.
    backend = makeUsbBackend(*usb);
#else
    if (link == QLatin1String("local"))
        backend = makeLocalBackend();
    else if (link == QLatin1String("proxy"))
        backend = makeProxyBackend();
#endif
    if (!backend) {
        qCritical().noquote() << "unknown link" << link;
        // An unknown link name ends the run with exit code 2 before any test.
        return 2;
    }
    RomfsDeviceTest test(*backend);
    // QTest gets the remaining arguments, so its own options such as test function names still
    // work.
    return QTest::qExec(&test, arguments);
}

#include "romfsdevice_test.moc"
