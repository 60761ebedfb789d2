// The device's connection handling and its operation frame, driven against an in-process
// virtual cartridge whose transport records every request.

#include "faultycartridge.h"
#include "romfsdevice_cartridge.h"

#include "romfs.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

sim::CartridgeConfig smallFlash()
{
    sim::CartridgeConfig config;
    config.flashSize = 2u * 1024 * 1024;
    config.volumeStart = 0x10000;
    config.version = 0x0207;
    return config;
}

// Sector reads of one mount: both tables, whole sectors.
int mountReads(uint32_t flashSize)
{
    // Both table sizes come from the flash size. Their sum divided by the sector size is the
    // number of reads, taking both as whole sectors.
    uint32_t mapSize = 0;
    uint32_t listSize = 0;
    romfs_get_buffers_sizes(flashSize, &mapSize, &listSize);
    return int((mapSize + listSize) / ROMFS_SECTOR_SIZE);
}

// One frame's log is the switch to SPI mode, READS sector reads, then the switch back to QUAD. For
// example, frameOf(2) gives SPI, read, read, QUAD.
QStringList frameOf(int reads)
{
    QStringList frame{QStringLiteral("SPI")};
    for (int i = 0; i < reads; ++i)
        frame << QStringLiteral("read");
    frame << QStringLiteral("QUAD");
    return frame;
}

// Drops sector traffic so only cartridge commands remain, which checks the order of mode switches
// whatever the size of the tables.
QStringList commandsOnly(const QStringList &log)
{
    QStringList commands;
    for (const QString &entry : log) {
        if (entry != QLatin1String("read") && entry != QLatin1String("write") && entry != QLatin1String("erase"))
            commands << entry;
    }
    return commands;
}

// The first argument of each connectionStateChanged emission, in order.
QList<bool> states(const QSignalSpy &spy)
{
    QList<bool> result;
    for (const QList<QVariant> &arguments : spy)
        result << arguments.at(0).toBool();
    return result;
}

// Tests add an offset to this running total when calling refuseSectorOperation, to pick which
// later sector operation is refused.
uint64_t sectorOperations(const sim::VirtualCartridge &cartridge)
{
    const sim::CartridgeCounters &c = cartridge.counters();
    return c.erases + c.writes + c.reads;
}

const QString NoVolume = QStringLiteral("The cartridge holds no ROMFS volume; format it to create one.");

} // namespace

class FrameTest : public QObject
{
    Q_OBJECT

private:
    // Recreated by init() before each test, so refusals and flash contents never carry over.
    std::unique_ptr<sim::FaultyCartridge> m_cartridge;
    // Shared with the transport, which appends commands by name and sector traffic as read, write
    // and erase.
    QStringList m_log;

    // A device connected to a freshly formatted cartridge, with the log cleared.
    std::unique_ptr<TestDevice> formattedDevice()
    {
        // Returns null when connecting or formatting fails, which each caller checks. The log is
        // cleared so a test sees only its own traffic.
        auto device = std::make_unique<TestDevice>();
        if (!device->connectCartridge(*m_cartridge, &m_log))
            return nullptr;
        QString error;
        if (!device->format(&error)) {
            qWarning() << "format:" << error;
            return nullptr;
        }
        m_log.clear();
        return device;
    }

private slots:
    void init()
    {
        m_cartridge = std::make_unique<sim::FaultyCartridge>(smallFlash());
        m_log.clear();
    }

    void connectAsksForGeometryOnce()
    {
        TestDevice device;
        QSignalSpy spy(&device, &RomfsDevice::connectionStateChanged);
        QVERIFY(device.connectCartridge(*m_cartridge, &m_log));
        // Connecting opens the transport and sends INFO once, with no mode switch and no sector
        // read.
        QCOMPARE(m_log, (QStringList{"open", "INFO"}));
        QCOMPARE(states(spy), QList<bool>{true});
        QVERIFY(device.isConnected());
        QCOMPARE(device.transportType(), int(RomfsDevice::RemoteTransportType));
        QCOMPARE(device.info().start, smallFlash().volumeStart);
        QCOMPARE(device.info().size, smallFlash().flashSize);
        QCOMPARE(device.info().version, 0x0207u);
        // Connecting leaves the flash out of SPI mode.
        QVERIFY(!m_cartridge->inSpiMode());
    }

    void oneOperationIsOneFrame()
    {
        auto device = formattedDevice();
        QVERIFY(device);
        QString error;
        QVERIFY(device->freeSpace(&error) > 0);
        QVERIFY(error.isEmpty());
        // One freeSpace call is exactly one frame: SPI, a full read of both tables, then QUAD.
        QCOMPARE(m_log, frameOf(mountReads(smallFlash().flashSize)));
        QVERIFY(!m_cartridge->inSpiMode());
    }

    void twoOperationsMountTwice()
    {
        auto device = formattedDevice();
        QVERIFY(device);
        QVERIFY(device->freeSpace() > 0);
        QVERIFY(device->makeDirectory(QStringLiteral("/games")));
        const int reads = mountReads(smallFlash().flashSize);
        // The first operation's log is a whole frame. The second operation mounts again in a frame
        // of its own, so the read count doubles.
        QCOMPARE(m_log.mid(0, reads + 2), frameOf(reads));
        QCOMPARE(commandsOnly(m_log), (QStringList{"SPI", "QUAD", "SPI", "QUAD"}));
        QCOMPARE(m_log.count(QStringLiteral("read")), 2 * reads);
        QCOMPARE(m_cartridge->counters().modeViolations, 0u);
    }

    void refusedSpiModeRunsNothing()
    {
        auto device = formattedDevice();
        QVERIFY(device);
        QVERIFY(device->list(QStringLiteral("/missing")).isEmpty());
        // Kept to show that a frame refused at its start leaves lastError() as it was.
        const QString earlier = device->lastError();
        QVERIFY(!earlier.isEmpty());
        m_cartridge->refuseCommand(CMD_SPI_MODE);
        m_log.clear();

        bool ran = false;
        QString error;
        // With SPI mode refused, the operation body never runs and the log holds only the
        // attempted switch: no reads and no QUAD.
        QVERIFY(!device->runRomfsOperation([&](QString *) { return ran = true; }, &error));
        QVERIFY(!ran);
        // The refused command's text reaches the caller, and the connection survives it.
        QCOMPARE(error, QStringLiteral("Device reported error (0x1)"));
        QCOMPARE(device->lastError(), earlier);
        QCOMPARE(m_log, QStringList{"SPI"});

        error.clear();
        QCOMPARE(device->freeSpace(&error), 0u);
        QCOMPARE(error, QStringLiteral("Device reported error (0x1)"));
        QVERIFY(device->isConnected());
    }

    void failingQuadModeDoesNotFailTheOperation()
    {
        auto device = formattedDevice();
        QVERIFY(device);
        // Refusing only the switch back to quad mode still lets the operation report success with
        // an empty error.
        m_cartridge->refuseCommand(CMD_QUAD_MODE);
        QString error;
        QVERIFY(device->makeDirectory(QStringLiteral("/saves"), &error));
        QVERIFY(error.isEmpty());

        // The next frame switches and mounts again rather than trusting the old mode.
        m_cartridge->clearRefusedCommands();
        m_log.clear();
        QVERIFY(device->freeSpace() > 0);
        QCOMPARE(m_log, frameOf(mountReads(smallFlash().flashSize)));
    }

    void refusedInfoLeavesDisconnected()
    {
        // When INFO is refused, the device closes the transport it opened, emits false once and
        // leaves no transport registered with the bridge.
        m_cartridge->refuseCommand(CMD_INFO);
        TestDevice device;
        QSignalSpy spy(&device, &RomfsDevice::connectionStateChanged);
        QVERIFY(!device.connectCartridge(*m_cartridge, &m_log));
        QCOMPARE(states(spy), QList<bool>{false});
        QCOMPARE(device.lastError(), QStringLiteral("Device reported error (0x1)"));
        QCOMPARE(m_log, (QStringList{"open", "INFO", "close"}));
        QVERIFY(!device.isConnected());
        QCOMPARE(device.transportType(), int(RomfsDevice::NoTransport));
        QCOMPARE(currentRomfsTransport(), nullptr);
    }

    void failedOpenStaysSilent()
    {
        TestDevice device;
        QSignalSpy spy(&device, &RomfsDevice::connectionStateChanged);
        auto transport = std::make_unique<CartridgeTransport>(*m_cartridge, &m_log);
        // failOpen makes the transport fail before anything is sent. No state signal follows,
        // since the device never connected, and the transport's message becomes lastError().
        transport->failOpen = true;
        QVERIFY(!device.connectTransport(std::move(transport), RomfsDevice::UsbTransportType));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(device.lastError(), QStringLiteral("Test cartridge is unplugged"));
        QVERIFY(!device.isConnected());
        QCOMPARE(currentRomfsTransport(), nullptr);
    }

    void reconnectingReplacesTheTransport()
    {
        QStringList secondLog;
        TestDevice device;
        QVERIFY(device.connectCartridge(*m_cartridge, &m_log));
        // The spy is made after the first connect, so it sees only the reconnect: false as the old
        // transport closes, then true.
        QSignalSpy spy(&device, &RomfsDevice::connectionStateChanged);
        QVERIFY(device.connectCartridge(*m_cartridge, &secondLog));
        QCOMPARE(states(spy), (QList<bool>{false, true}));
        QCOMPARE(m_log, (QStringList{"open", "INFO", "close"}));
        QCOMPARE(secondLog, (QStringList{"open", "INFO"}));

        // The engine now reaches the flash through the new transport only.
        QVERIFY(device.format());
        QCOMPARE(m_log.size(), 3);
        QVERIFY(secondLog.contains(QStringLiteral("write")));
    }

    void disconnectAndDestructionAnnounceIt()
    {
        QList<bool> seen;
        {
            TestDevice device;
            connect(&device, &RomfsDevice::connectionStateChanged, this, [&](bool connected) { seen << connected; });
            QVERIFY(device.connectCartridge(*m_cartridge, &m_log));
            device.disconnect();
            device.disconnect();  // nothing left to tear down, no second signal
            QCOMPARE(seen, (QList<bool>{true, false}));
            QCOMPARE(m_log, (QStringList{"open", "INFO", "close"}));
            QCOMPARE(device.info().size, smallFlash().flashSize);  // kept after a disconnect
            QVERIFY(device.connectCartridge(*m_cartridge, &m_log));
        }
        // Destroying a connected device emits false, closes its transport and unregisters it from
        // the bridge.
        QCOMPARE(seen, (QList<bool>{true, false, true, false}));
        QCOMPARE(m_log.last(), QStringLiteral("close"));
        QCOMPARE(currentRomfsTransport(), nullptr);
    }

    void everythingNeedsATransport()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString local = dir.filePath(QStringLiteral("a.bin"));
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        // Each case runs on a device that never connected, and every one must fail with "No active
        // transport".
        struct Case {
            const char *name;
            std::function<bool(RomfsDevice &, QString *)> run;
        };
        // list and freeSpace give no boolean, so their success is read from an empty error or a
        // nonzero size.
        const Case cases[] = {
            {"list", [](RomfsDevice &d, QString *e) { d.list(QStringLiteral("/"), e); return e->isEmpty(); }},
            {"makeDirectory", [](RomfsDevice &d, QString *e) { return d.makeDirectory(QStringLiteral("/x"), e); }},
            {"removeDirectory", [](RomfsDevice &d, QString *e) { return d.removeDirectory(QStringLiteral("/x"), e); }},
            {"removeEntry", [](RomfsDevice &d, QString *e) { return d.removeEntry(QStringLiteral("/x"), e); }},
            {"renameEntry", [](RomfsDevice &d, QString *e) { return d.renameEntry(QStringLiteral("/x"), QStringLiteral("/y"), false, e); }},
            {"format", [](RomfsDevice &d, QString *e) { return d.format(e); }},
            {"freeSpace", [](RomfsDevice &d, QString *e) { return d.freeSpace(e) != 0; }},
            {"reboot", [](RomfsDevice &d, QString *e) { return d.reboot(e); }},
            {"bootloader", [](RomfsDevice &d, QString *e) { return d.bootloader(e); }},
            {"uploadFile", [&](RomfsDevice &d, QString *e) { return d.uploadFile(local, QStringLiteral("/a.bin"), false, -1, e); }},
            {"downloadFile", [&](RomfsDevice &d, QString *e) { return d.downloadFile(QStringLiteral("/a.bin"), dir.filePath("b.bin"), e); }},
            {"runRomfsOperation", [](RomfsDevice &d, QString *e) { return d.runRomfsOperation([](QString *) { return true; }, e); }},
        };
        for (const Case &c : cases) {
            TestDevice device;
            QString error;
            QVERIFY2(!c.run(device, &error), c.name);
            QCOMPARE(error, QStringLiteral("No active transport"));
            QCOMPARE(device.lastError(), QStringLiteral("No active transport"));
        }
        // The failed download must not create its local target.
        QVERIFY(!QFile::exists(dir.filePath("b.bin")));
    }

    void cartridgeCommandsSkipTheFrame()
    {
        auto device = formattedDevice();
        QVERIFY(device);
        // Reboot and bootloader go out as single commands outside any frame, with no mode switch
        // and no reads. A refused reboot fails but keeps the connection.
        QVERIFY(device->reboot());
        QVERIFY(device->bootloader());
        QCOMPARE(m_log, (QStringList{"REBOOT", "BOOTLOADER"}));
        QVERIFY(device->isConnected());

        m_cartridge->refuseCommand(CMD_REBOOT);
        QString error;
        QVERIFY(!device->reboot(&error));
        QCOMPARE(error, QStringLiteral("Device reported error (0x1)"));
        QVERIFY(device->isConnected());
    }

    void frameHandsTheOperationAnErrorString()
    {
        auto device = formattedDevice();
        QVERIFY(device);
        // The operation writes into the error string the frame hands it, even though the call
        // passes none. The second call returns true only when its pointer is non-null.
        QVERIFY(!device->runRomfsOperation([](QString *error) {
            *error = QStringLiteral("written by the operation");
            return false;
        }));
        // A failing operation still switches the flash back.
        QCOMPARE(commandsOnly(m_log), (QStringList{"SPI", "QUAD"}));
        QString error;
        QVERIFY(device->runRomfsOperation([](QString *e) { return e != nullptr; }, &error));
    }

    // Without a volume nothing but format may touch the flash.
    void unformattedVolumeIsRefused()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString local = dir.filePath(QStringLiteral("rom.z64"));
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A 12-byte local file for the upload case.
        file.write(QByteArray("\x80\x37\x12\x40payload.", 12));
        file.close();
        const QString downloaded = dir.filePath(QStringLiteral("out.bin"));

        TestDevice device;
        QVERIFY(device.connectCartridge(*m_cartridge, &m_log));
        // The cartridge was never formatted, so it holds no volume. Its flash is kept to show that
        // no case changes it.
        const std::vector<uint8_t> before = m_cartridge->flash();

        struct Case {
            const char *name;
            std::function<bool(RomfsDevice &, QString *)> run;
        };
        // list counts as succeeding when it returns entries or reports no error.
        const Case cases[] = {
            {"list", [](RomfsDevice &d, QString *e) { return !d.list(QStringLiteral("/"), e).isEmpty() || e->isEmpty(); }},
            {"makeDirectory", [](RomfsDevice &d, QString *e) { return d.makeDirectory(QStringLiteral("/x"), e); }},
            {"removeDirectory", [](RomfsDevice &d, QString *e) { return d.removeDirectory(QStringLiteral("/x"), e); }},
            {"removeEntry", [](RomfsDevice &d, QString *e) { return d.removeEntry(QStringLiteral("/x"), e); }},
            {"renameEntry", [](RomfsDevice &d, QString *e) { return d.renameEntry(QStringLiteral("/x"), QStringLiteral("/y"), true, e); }},
            {"freeSpace", [](RomfsDevice &d, QString *e) { return d.freeSpace(e) != 0; }},
            {"uploadFile", [&](RomfsDevice &d, QString *e) { return d.uploadFile(local, QStringLiteral("/d/rom.z64"), true, 3, e); }},
            {"downloadFile", [&](RomfsDevice &d, QString *e) { return d.downloadFile(QStringLiteral("/rom.z64"), downloaded, e); }},
        };
        for (const Case &c : cases) {
            QString error;
            QVERIFY2(!c.run(device, &error), c.name);
            QCOMPARE(error, NoVolume);
            QCOMPARE(device.lastError(), NoVolume);
        }
        QVERIFY(m_cartridge->flash() == before);
        QCOMPARE(m_log.count(QStringLiteral("write")) + m_log.count(QStringLiteral("erase")), 0);
        QVERIFY(!QFile::exists(downloaded));

        // Reboot needs no volume. Format then creates one, after which ordinary operations work.
        QVERIFY(device.reboot());
        QVERIFY(device.format());
        QVERIFY(device.freeSpace() > 0);
        QVERIFY(device.makeDirectory(QStringLiteral("/x")));
    }

    // A failed mount says what the link said.
    void failedMountGivesTheTransportsReason()
    {
        auto device = formattedDevice();
        QVERIFY(device);
        // The mount's second sector read is refused. The mount fails with the transport's reason
        // in the message, and the frame still switches back to quad mode.
        m_cartridge->refuseSectorOperation(sectorOperations(*m_cartridge) + 2);
        QString error;
        QCOMPARE(device->freeSpace(&error), 0u);
        QCOMPARE(error, QStringLiteral("Cannot start ROMFS (Flash read refused)"));
        QCOMPARE(device->lastError(), error);
        // The flash was switched to SPI mode before the mount failed; it is switched back.
        QVERIFY(!m_cartridge->inSpiMode());
        QCOMPARE(commandsOnly(m_log), (QStringList{"SPI", "QUAD"}));
        QVERIFY(device->isConnected());
        error.clear();
        QVERIFY(device->freeSpace(&error) > 0);
        QVERIFY(error.isEmpty());
    }

    // One refused table sector costs nothing: the link is opened again and the rest written.
    void aRefusedTableSectorIsRetriedAtOnce()
    {
        TestDevice device;
        QVERIFY(device.connectCartridge(*m_cartridge, &m_log));
        QSignalSpy notices(&device, &RomfsDevice::volumeNotice);
        // Refuses format's first sector operation after its mount reads. The device reopens the
        // link (the log shows a close) and retries, so format succeeds without any notice.
        m_cartridge->refuseSectorOperation(sectorOperations(*m_cartridge) + mountReads(smallFlash().flashSize) + 1);
        QString error;
        QVERIFY2(device.format(&error), qPrintable(error));
        QVERIFY(error.isEmpty());
        QVERIFY(m_log.contains(QStringLiteral("close")));
        QVERIFY(device.freeSpace() > 0);
        QCOMPARE(notices.size(), 0);
    }

    // When the retry fails too, the user hears why, and that the change is not lost: the next
    // frame finishes it first, whether or not any of its table sectors was written.
    void aTableWriteThatCannotBeFinishedIsSettledNextTime()
    {
        // formatted says whether freeSpace is expected to find a volume once the change is
        // settled.
        const struct {
            const char *name;
            int refusedOperation;  // counted from the first after the mount
            const char *notice;
            bool formatted;
        } cases[] = {
            {"the first erase refused", 1, "The last change to the cartridge was interrupted and has now been completed.", true},
            {"the second sector's erase refused", 3,
             "The last change to the cartridge was interrupted and has now been completed.", true},
        };
        for (const auto &c : cases) {
            // Called by hand, since both cases run in one test, so each case gets a fresh
            // cartridge and log.
            init();
            TestDevice device;
            QVERIFY(device.connectCartridge(*m_cartridge, &m_log));
            QSignalSpy notices(&device, &RomfsDevice::volumeNotice);
            m_cartridge->refuseSectorOperation(sectorOperations(*m_cartridge) + mountReads(smallFlash().flashSize)
                                               + c.refusedOperation);
            m_cartridge->refuseCommand(CMD_SPI_MODE, 2);  // the retry's, after the frame's own
            QString error;
            // Both the write and its retry fail, so format fails but says the change is kept on
            // this computer.
            QVERIFY2(!device.format(&error), c.name);
            QVERIFY2(error.startsWith(QStringLiteral("Format failed (Flash erase returned error). The change is kept "
                                                     "on this computer")),
                     qPrintable(error));
            m_cartridge->clearRefusedCommands();

            error.clear();
            // The next frame on the same device settles the change first and sends the completion
            // notice once. The later format adds no second notice.
            QCOMPARE(device.freeSpace(&error) > 0, c.formatted);
            QVERIFY2(c.formatted ? error.isEmpty() : error == NoVolume, qPrintable(error));
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.first().first().toString(), QString::fromLatin1(c.notice));
            QVERIFY(device.format(&error));
            QCOMPARE(notices.size(), 1);
        }
    }

    // A record left for one cartridge is never applied to another of the same size: it is
    // reported once and left alone, blocks nothing, and goes when the user discards it.
    void aRecordThatDoesNotMatchIsNeverApplied()
    {
        // other gets a volume and /games, while the second cartridge's failed format leaves a
        // record on this computer. Connecting to other must leave that record unapplied.
        sim::VirtualCartridge other(smallFlash());
        {
            TestDevice device;
            QVERIFY(device.connectCartridge(other));
            QVERIFY(device.format());
            QVERIFY(device.makeDirectory(QStringLiteral("/games")));
        }
        {
            TestDevice device;
            QVERIFY(device.connectCartridge(*m_cartridge, &m_log));
            // The third sector operation after the mount is refused and the SPI retry is refused
            // too, so format fails and leaves its record.
            m_cartridge->refuseSectorOperation(sectorOperations(*m_cartridge) + mountReads(smallFlash().flashSize) + 3);
            m_cartridge->refuseCommand(CMD_SPI_MODE, 2);
            QVERIFY(!device.format());
            m_cartridge->clearRefusedCommands();
        }

        TestDevice device;
        QVERIFY(device.connectCartridge(other));
        QSignalSpy stale(&device, &RomfsDevice::staleJournalFound);
        QSignalSpy completed(&device, &RomfsDevice::volumeNotice);
        const std::vector<uint8_t> before = other.flash();
        QString error;
        // The three reserved entries and /games, listed without any write to the flash.
        QCOMPARE(device.list(QStringLiteral("/"), &error).size(), 4);
        QVERIFY(other.flash() == before);
        QVERIFY2(device.makeDirectory(QStringLiteral("/music"), &error), qPrintable(error));
        QCOMPARE(device.list(QStringLiteral("/"), &error).size(), 5);
        // The mismatch is reported once through staleJournalFound, no completion notice is sent,
        // and changes still go through.
        QCOMPARE(stale.size(), 1);
        QVERIFY2(stale.first().first().toString().contains(QStringLiteral("does not match this cartridge")),
                 qPrintable(stale.first().first().toString()));
        QCOMPARE(completed.size(), 0);
        QVERIFY(device.hasStaleJournal());

        // Discarding removes the record without a further signal.
        QVERIFY(device.discardJournal(&error));
        QVERIFY(!device.hasStaleJournal());
        QCOMPARE(stale.size(), 1);
    }

    // Entries an earlier version left under a replace's passing name go on the first mount of a
    // connection, all in one table write and with one notice; names that only look alike, and
    // folders, stay.
    void strayPassingEntriesGoOnConnecting()
    {
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("part.bin"));
        {
            QFile file(local);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(5000, 'p'));
        }
        {
            auto device = formattedDevice();
            QVERIFY(device);
            // Of these, only the lowercase eight-hex-digit names, one in the root and one in
            // /games, are expected to go. The non-hex suffix, the uppercase one, /keep.bin and the
            // folder made next must stay.
            for (const char *path : {"/.fkpart-0a1b2c3d", "/games/.fkpart-00000001", "/.fkpart-notes", "/.fkpart-0A1B2C3D",
                                     "/keep.bin"})
                QVERIFY2(device->uploadFile(local, QString::fromLatin1(path), false, -1), path);
            QVERIFY(device->makeDirectory(QStringLiteral("/.fkpart-12345678")));
        }

        // The flash and erase count just before the connection whose first mount does the cleanup.
        const std::vector<uint8_t> before = m_cartridge->flash();
        const uint64_t erasesBefore = m_cartridge->counters().erases;
        TestDevice device;
        QVERIFY(device.connectCartridge(*m_cartridge, &m_log));
        QSignalSpy notices(&device, &RomfsDevice::volumeNotice);
        QString error;
        QStringList names;
        for (const RomfsEntry &entry : device.list(QStringLiteral("/"), &error))
            names << entry.name;
        QVERIFY2(error.isEmpty(), qPrintable(error));
        names.sort();
        // Sorted so the comparison does not depend on list order. The reserved firmware, flashlist
        // and flashmap entries are included.
        QCOMPARE(names, (QStringList{".fkpart-0A1B2C3D", ".fkpart-12345678", ".fkpart-notes", "firmware", "flashlist",
                                     "flashmap", "games", "keep.bin"}));
        QVERIFY(device.list(QStringLiteral("/games"), &error).isEmpty());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(),
                 QStringLiteral("Removed /.fkpart-0a1b2c3d, /games/.fkpart-00000001, left on the cartridge by an earlier "
                                "version when replacing a file was interrupted."));

        // One table write: each table sector that changed was erased once, and nothing else.
        const std::vector<uint8_t> after = m_cartridge->flash();
        const quint64 tables = romfs_tables_offset(smallFlash().volumeStart);
        uint64_t changed = 0;
        // Table sector i starts at tables + i * ROMFS_SECTOR_SIZE, and it counts as changed when
        // any of its bytes differ.
        for (int i = 0; i < mountReads(smallFlash().flashSize); ++i) {
            const auto at = before.begin() + qsizetype(tables + quint64(i) * ROMFS_SECTOR_SIZE);
            changed += !std::equal(at, at + ROMFS_SECTOR_SIZE, after.begin() + (at - before.begin()));
        }
        QVERIFY(changed > 0);
        QCOMPARE(m_cartridge->counters().erases - erasesBefore, changed);

        QList<VolumeFinding> findings;
        QVERIFY(device.checkVolume(&findings, &error));
        for (const VolumeFinding &finding : findings)
            QVERIFY2(!finding.damage, qPrintable(finding.text));
        // Said once: neither this connection nor the next has more to say.
        QVERIFY(device.makeDirectory(QStringLiteral("/music"), &error));
        QCOMPARE(notices.size(), 1);
        TestDevice again;
        QVERIFY(again.connectCartridge(*m_cartridge));
        QSignalSpy noticesAgain(&again, &RomfsDevice::volumeNotice);
        // The new connection sees nine root entries, the eight above plus /music, and sends no
        // notice, since the strays are already gone.
        QCOMPARE(again.list(QStringLiteral("/"), &error).size(), 9);
        QCOMPARE(noticesAgain.size(), 0);
    }
};

QTEST_GUILESS_MAIN(FrameTest)
#include "frame_test.moc"
