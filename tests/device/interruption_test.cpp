// No interruption costs the volume. Every changing operation is run with its k-th sector request
// refused, and separately with the link cut at its k-th request, for every k; then a new device
// connects (with the same journal folder) and finds the volume exactly as it was before or
// exactly as the operation leaves it, never anything else, and never a success that did not
// happen. The volume must then take a further upload and give it back.

#include "proxyprocess.h"
#include "romfsdevice_cartridge.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <iterator>
#include <memory>

namespace {

enum class Fault { None, Refuse, Cut, FlipData };

// The cartridge behind a link that fails as told: one refused sector request, or a link that is
// cut at one request and stays dead until it is opened again.
class FaultyTransport : public RomfsTransport
{
public:
    FaultyTransport(sim::VirtualCartridge &cartridge, Fault fault, int at)
        : m_inner(cartridge), m_fault(fault), m_at(at)
    {
    }

    int requests() const { return m_requests; }
    int sectorRequests() const { return m_sectorRequests; }

    // The fault counts from here.
    void arm(Fault fault, int at)
    {
        m_fault = fault;
        m_at = at;
        m_requests = 0;
        m_sectorRequests = 0;
    }

    bool connectDevice(QString *error) override
    {
        m_cut = false;
        return m_inner.connectDevice(error);
    }
    void disconnectDevice() override { m_inner.disconnectDevice(); }
    bool sendCommand(quint16 command, ack_header *reply, QString *error) override
    {
        return pass(false, error) && keep(m_inner.sendCommand(command, reply, error));
    }
    bool eraseSector(quint32 offset, QString *error) override
    {
        return pass(true, error) && keep(m_inner.eraseSector(offset, error));
    }
    bool writeSector(quint32 offset, const quint8 *data, QString *error) override
    {
        return pass(true, error) && keep(m_inner.writeSector(offset, data, error));
    }
    bool readSector(quint32 offset, quint8 *buffer, quint32 length, QString *error) override
    {
        if (!pass(true, error) || !keep(m_inner.readSector(offset, buffer, length, error)))
            return false;
        // A cell that does not hold what was programmed: data sectors read back one bit off.
        if (m_fault == Fault::FlipData && offset >= quint32(m_at) && length > 0)
            buffer[0] ^= 0x01;
        return true;
    }

private:
    bool pass(bool sectorRequest, QString *error)
    {
        if (m_cut)
            return fail(QStringLiteral("link is down"), error);
        ++m_requests;
        if (sectorRequest)
            ++m_sectorRequests;
        if (m_fault == Fault::Cut && m_requests == m_at) {
            m_cut = true;
            return fail(QStringLiteral("link cut"), error);
        }
        if (m_fault == Fault::Refuse && sectorRequest && m_sectorRequests == m_at)
            return fail(QStringLiteral("sector refused"), error);
        return true;
    }
    bool keep(bool ok)
    {
        if (!ok)
            m_lastError = m_inner.lastError();
        return ok;
    }

    CartridgeTransport m_inner;
    Fault m_fault;
    int m_at;
    int m_requests = 0;
    int m_sectorRequests = 0;
    bool m_cut = false;
};

class FaultyDevice : public RomfsDevice
{
public:
    bool connect(sim::VirtualCartridge &cartridge, Fault fault, int at, FaultyTransport **transport)
    {
        auto link = std::make_unique<FaultyTransport>(cartridge, fault, at);
        *transport = link.get();
        return connectTransport(std::move(link), RemoteTransportType);
    }
};

QByteArray pattern(qsizetype size, int seed)
{
    QByteArray data(size, '\0');
    quint32 x = 0x9e3779b9u * quint32(seed);
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = char(x >> 24);
    }
    return data;
}

// What a user can see of a volume: every entry, every file's bytes, the free space, and what a
// check says of it.
struct Snapshot {
    QStringList entries;
    QMap<QString, QByteArray> files;
    quint64 freeBytes = 0;
    QStringList findings;
    bool operator==(const Snapshot &) const = default;

    QString describe() const
    {
        return entries.join(QLatin1Char(' ')) + QStringLiteral(" free %1 ").arg(freeBytes) + findings.join(QLatin1Char(' '));
    }
};

bool walk(RomfsDevice &device, const QString &directory, const QString &scratch, Snapshot *snapshot)
{
    QString error;
    const QList<RomfsEntry> entries = device.list(directory, &error);
    if (!error.isEmpty())
        return false;
    for (const RomfsEntry &entry : entries) {
        if (entry.type < 3)
            continue;  // the volume's own areas
        snapshot->entries << entry.path + (entry.isDirectory ? QStringLiteral("/") : QStringLiteral(":%1").arg(entry.size));
        if (entry.isDirectory) {
            if (!walk(device, entry.path, scratch, snapshot))
                return false;
            continue;
        }
        const QString local = QDir(scratch).filePath(QStringLiteral("file"));
        if (!device.downloadFile(entry.path, local, &error))
            return false;
        QFile file(local);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        snapshot->files.insert(entry.path, file.readAll());
    }
    return true;
}

std::optional<Snapshot> snapshotOf(RomfsDevice &device)
{
    QTemporaryDir scratch;
    Snapshot snapshot;
    QString error;
    snapshot.freeBytes = device.freeSpace(&error);
    if (!error.isEmpty() || !walk(device, QStringLiteral("/"), scratch.path(), &snapshot))
        return std::nullopt;
    QList<VolumeFinding> findings;
    if (!device.checkVolume(&findings, &error))
        return std::nullopt;
    for (const VolumeFinding &finding : findings)
        snapshot.findings << finding.text;
    return snapshot;
}

struct Operation {
    const char *name;
    std::function<bool(RomfsDevice &, const QString &scratch, QString *error)> run;
};

bool uploadNew(RomfsDevice &device, const QString &scratch, QString *error)
{
    const QString local = QDir(scratch).filePath(QStringLiteral("upload.bin"));
    QFile file(local);
    if (!file.open(QIODevice::WriteOnly) || file.write(pattern(3 * 4096, 5)) != 3 * 4096)
        return false;
    file.close();
    return device.uploadFile(local, QStringLiteral("/newdir/file.bin"), false, -1, error);
}

// /a.bin in place: a file of another size, so that old and new tell apart.
bool replaceExisting(RomfsDevice &device, const QString &scratch, QString *error)
{
    const QString local = QDir(scratch).filePath(QStringLiteral("replacement.bin"));
    QFile file(local);
    if (!file.open(QIODevice::WriteOnly) || file.write(pattern(3 * 4096 + 7, 6)) != 3 * 4096 + 7)
        return false;
    file.close();
    return device.replaceFile(local, QStringLiteral("/a.bin"), false, -1, error);
}

const Operation Operations[] = {
    {"upload into a new folder", uploadNew},
    {"replace a file", replaceExisting},
    {"make folder", [](RomfsDevice &d, const QString &, QString *e) { return d.makeDirectory("/music", e); }},
    {"rename", [](RomfsDevice &d, const QString &, QString *e) { return d.renameEntry("/a.bin", "/saves/b.bin", false, e); }},
    {"delete file", [](RomfsDevice &d, const QString &, QString *e) { return d.removeEntry("/a.bin", e); }},
    {"remove folder", [](RomfsDevice &d, const QString &, QString *e) { return d.removeDirectory("/empty", e); }},
    {"format", [](RomfsDevice &d, const QString &, QString *e) { return d.format(e); }},
    {"repair", [](RomfsDevice &d, const QString &, QString *e) { return d.repairVolume(nullptr, e); }},
};

const char *const Completing = "The change is kept on this computer";

// What a new device finds after an interrupted operation: the volume exactly as before or as
// after, success only for a change that is there, and failure for one that is there only with
// the word that it will be completed. Empty when all holds, else what is wrong.
QString judgeOutcome(RomfsDevice &again, const Snapshot &before, const Snapshot &after, bool ok, const QString &error)
{
    const std::optional<Snapshot> seen = snapshotOf(again);
    if (!seen)
        return QStringLiteral("the volume cannot be read");
    const bool isNew = *seen == after;
    if (!isNew && !(*seen == before))
        return seen->describe();
    if (ok && !isNew)
        return QStringLiteral("reported success, but the change is not there");
    if (!ok && isNew && !error.contains(QLatin1String(Completing)))
        return QStringLiteral("reported plain failure for a change that is there: ") + error;
    return {};
}

} // namespace

class InterruptionTest : public QObject
{
    Q_OBJECT

private:
    QString journalFolder() const
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("journal"));
    }

    // The cartridge of the single cases: 8 MiB, the volume at 64 KiB.
    static sim::CartridgeConfig smallCartridge()
    {
        sim::CartridgeConfig config;
        config.flashSize = 8u << 20;
        config.volumeStart = 64u << 10;
        return config;
    }

    // A formatted volume with a file in the root, a folder with a file, an empty folder and a
    // deleted file.
    static std::vector<uint8_t> baseVolume(const sim::CartridgeConfig &config)
    {
        sim::VirtualCartridge cartridge(config);
        FaultyDevice device;
        FaultyTransport *link = nullptr;
        QTemporaryDir scratch;
        const QString a = scratch.filePath(QStringLiteral("a.bin"));
        const QString save = scratch.filePath(QStringLiteral("game.sav"));
        {
            QFile file(a);
            file.open(QIODevice::WriteOnly);
            file.write(pattern(2 * 4096 + 10, 1));
        }
        {
            QFile file(save);
            file.open(QIODevice::WriteOnly);
            file.write(pattern(4000, 2));
        }
        const bool ok = device.connect(cartridge, Fault::None, 0, &link) && device.format()
            && device.uploadFile(a, "/a.bin", false, -1) && device.uploadFile(save, "/saves/game.sav", false, -1)
            && device.makeDirectory("/empty") && device.uploadFile(save, "/gone.bin", false, -1)
            && device.removeEntry("/gone.bin");  // space for repair to collect
        device.disconnect();
        return ok ? cartridge.flash() : std::vector<uint8_t>();
    }

private slots:
    // One row per change and flash size, so that each stays well inside a test's time.
    void everyStepOfEveryChange_data()
    {
        QTest::addColumn<quint32>("flashSize");
        QTest::addColumn<quint32>("volumeStart");
        QTest::addColumn<int>("operation");
        for (int i = 0; i < int(std::size(Operations)); ++i) {
            QTest::addRow("64 MiB, %s", Operations[i].name) << (64u << 20) << (1u << 20) << i;
            QTest::addRow("8 MiB, %s", Operations[i].name) << (8u << 20) << (64u << 10) << i;
        }
    }

    void everyStepOfEveryChange()
    {
        QFETCH(quint32, flashSize);
        QFETCH(quint32, volumeStart);
        QFETCH(int, operation);
        sim::CartridgeConfig config;
        config.flashSize = flashSize;
        config.volumeStart = volumeStart;
        const std::vector<uint8_t> base = baseVolume(config);
        QVERIFY(!base.empty());
        QTemporaryDir scratch;

        const Operation &op = Operations[operation];
        // The volume before and after, and how many requests the operation makes.
        std::optional<Snapshot> before, after;
        int requests = 0, sectorRequests = 0;
        {
            sim::VirtualCartridge cartridge(config);
            cartridge.flash() = base;
            FaultyDevice device;
            FaultyTransport *link = nullptr;
            QVERIFY(device.connect(cartridge, Fault::None, 0, &link));
            before = snapshotOf(device);
            link->arm(Fault::None, 0);
            QString error;
            QVERIFY2(op.run(device, scratch.path(), &error), qPrintable(error));
            requests = link->requests();
            sectorRequests = link->sectorRequests();
            after = snapshotOf(device);
        }
        QVERIFY(before && after);
        QVERIFY2(!(*before == *after), op.name);

        for (Fault fault : {Fault::Refuse, Fault::Cut}) {
            for (int k = 1; k <= (fault == Fault::Cut ? requests : sectorRequests); ++k) {
                const QByteArray where = QByteArray(op.name) + (fault == Fault::Refuse ? " refused at " : " cut at ")
                                         + QByteArray::number(k);
                QDir(journalFolder()).removeRecursively();
                sim::VirtualCartridge cartridge(config);
                cartridge.flash() = base;
                bool ok = false;
                QString error;
                {
                    FaultyDevice device;
                    FaultyTransport *link = nullptr;
                    QVERIFY(device.connect(cartridge, Fault::None, 0, &link));
                    link->arm(fault, k);
                    ok = op.run(device, scratch.path(), &error);
                }
                QCOMPARE(cartridge.counters().norViolations, 0u);

                FaultyDevice again;
                FaultyTransport *link = nullptr;
                QVERIFY(again.connect(cartridge, Fault::None, 0, &link));
                const QString problem = judgeOutcome(again, *before, *after, ok, error);
                QVERIFY2(problem.isEmpty(), (where + ": " + problem.toUtf8()).constData());

                // Still usable.
                const QString local = QDir(scratch.path()).filePath(QStringLiteral("later.bin"));
                QFile file(local);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(pattern(5000, 9));
                file.close();
                QString laterError;
                QVERIFY2(again.uploadFile(local, "/later.bin", false, -1, &laterError),
                         (where + ": " + laterError.toUtf8()).constData());
                QVERIFY(again.downloadFile("/later.bin", local + ".back", &laterError));
                QFile back(local + ".back");
                QVERIFY(back.open(QIODevice::ReadOnly));
                QCOMPARE(back.readAll(), pattern(5000, 9));
            }
        }
    }

    // The cartridge loses power right after each erase of a change in turn (its process is
    // killed with the flash as it then was); a new device on the restarted cartridge finds the
    // volume as it was or as the change leaves it.
    void powerCutAfterEveryErase()
    {
        const sim::CartridgeConfig config = smallCartridge();
        const std::vector<uint8_t> base = baseVolume(config);
        QVERIFY(!base.empty());
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("cart.img"));
        const QStringList geometry{QStringLiteral("--size"), QStringLiteral("8M"), QStringLiteral("--start"),
                                   QStringLiteral("64K")};
        const auto restoreImage = [&] {
            QFile file(image);
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                && file.write(reinterpret_cast<const char *>(base.data()), qint64(base.size())) == qint64(base.size());
        };

        for (const Operation &op : {Operations[0], Operations[1], Operations[2], Operations[4]}) {
            std::optional<Snapshot> before, after;
            {
                QVERIFY(restoreImage());
                ProxyProcess proxy;
                QVERIFY2(proxy.start(image, geometry), qPrintable(proxy.errorText()));
                RomfsDevice device;
                QVERIFY(device.connectRemote(QHostAddress::LocalHost, proxy.port()));
                before = snapshotOf(device);
                QString error;
                QVERIFY2(op.run(device, dir.path(), &error), qPrintable(error));
                after = snapshotOf(device);
            }
            QVERIFY(before && after);

            bool cut = true;
            int cuts = 0;
            for (int k = 1; cut; ++k) {
                const QByteArray where = QByteArray(op.name) + " power cut after erase " + QByteArray::number(k);
                QDir(journalFolder()).removeRecursively();
                QVERIFY(restoreImage());
                bool ok = false;
                QString error;
                {
                    ProxyProcess dying(ProxyProcess::Program::Testing);
                    QVERIFY2(dying.start(image, geometry + QStringList{QStringLiteral("--power-cut-after-erase"),
                                                                       QString::number(k)}),
                             qPrintable(dying.errorText()));
                    RomfsDevice device;
                    QVERIFY(device.connectRemote(QHostAddress::LocalHost, dying.port()));
                    ok = op.run(device, dir.path(), &error);
                    cut = dying.waitForExit(ok ? 200 : 5000);
                    cuts += cut;
                    if (!cut)
                        dying.stop();
                }
                ProxyProcess proxy;
                QVERIFY2(proxy.start(image, geometry), qPrintable(proxy.errorText()));
                RomfsDevice again;
                QVERIFY(again.connectRemote(QHostAddress::LocalHost, proxy.port()));
                const QString problem = judgeOutcome(again, *before, *after, ok, error);
                QVERIFY2(problem.isEmpty(), (where + ": " + problem.toUtf8()).constData());
                QVERIFY2(again.makeDirectory(QStringLiteral("/later"), &error), (where + ": " + error.toUtf8()).constData());
                QVERIFY(k < 50);
            }
            QVERIFY2(cuts > 0, op.name);
        }
    }

    // A file that does not read back as written is never committed, nor the folder made for it.
    void aFileThatDoesNotReadBackIsNotCommitted()
    {
        const sim::CartridgeConfig config = smallCartridge();
        const std::vector<uint8_t> base = baseVolume(config);
        QVERIFY(!base.empty());
        QDir(journalFolder()).removeRecursively();
        sim::VirtualCartridge cartridge(config);
        cartridge.flash() = base;
        FaultyDevice device;
        FaultyTransport *link = nullptr;
        QVERIFY(device.connect(cartridge, Fault::None, 0, &link));
        const std::optional<Snapshot> before = snapshotOf(device);
        QVERIFY(before);
        device.setVerifyUploads(true);
        QTemporaryDir scratch;
        uint32_t mapSize = 0, listSize = 0;
        romfs_get_buffers_sizes(config.flashSize, &mapSize, &listSize);
        link->arm(Fault::FlipData, int(config.volumeStart + mapSize + listSize));
        QString error;
        QVERIFY(!uploadNew(device, scratch.path(), &error));
        QCOMPARE(error, QStringLiteral("Verify failed: /newdir/file.bin does not read back as written"));
        link->arm(Fault::None, 0);
        QCOMPARE(snapshotOf(device), before);
    }

    // A journal that cannot be written stops the change before anything is erased, and says where.
    void aJournalThatCannotBeWrittenStopsTheChange()
    {
        const sim::CartridgeConfig config = smallCartridge();
        const std::vector<uint8_t> base = baseVolume(config);
        QVERIFY(!base.empty());
        QDir(journalFolder()).removeRecursively();
        QDir().mkpath(QFileInfo(journalFolder()).path());
        QFile blocker(journalFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
        blocker.close();

        sim::VirtualCartridge cartridge(config);
        cartridge.flash() = base;
        FaultyDevice device;
        FaultyTransport *link = nullptr;
        QVERIFY(device.connect(cartridge, Fault::None, 0, &link));
        const quint64 erasesBefore = cartridge.counters().erases;
        QString error;
        QVERIFY(!device.makeDirectory("/music", &error));
        QVERIFY2(error.contains(QStringLiteral("Cannot write the journal ") + journalFolder()), qPrintable(error));
        QCOMPARE(cartridge.counters().erases, erasesBefore);
        QVERIFY(cartridge.flash() == base);
        QFile::remove(journalFolder());
    }
};

QTEST_GUILESS_MAIN(InterruptionTest)
#include "interruption_test.moc"
