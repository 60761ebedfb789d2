// The sector bridge forwards the engine's three calls to whichever transport is registered.

#include "romfsbridge.h"

#include <QtTest>

#include <array>

namespace {

// Records what reaches it and answers as told.
class RecordingTransport : public RomfsTransport
{
public:
    using RomfsTransport::RomfsTransport;

    // The calls the bridge does not forward in these tests answer success at once and record
    // nothing, so calls holds only sector traffic.
    bool connectDevice(QString *) override { return true; }
    void disconnectDevice() override {}
    bool sendCommand(quint16, ack_header *, QString *) override { return true; }
    // Each sector call logs its kind and its offset in hex, so an erase at 0x8000 logs "erase
    // 8000" and a test can compare the exact sequence.
    bool eraseSector(quint32 offset, QString *error) override
    {
        calls.append(QStringLiteral("erase %1").arg(offset, 0, 16));
        return answer(error);
    }
    bool writeSector(quint32 offset, const quint8 *data, QString *error) override
    {
        calls.append(QStringLiteral("write %1").arg(offset, 0, 16));
        // Copies exactly one sector's worth from DATA. The forwarding test checks that it matches
        // the source sector byte for byte.
        written = QByteArray(reinterpret_cast<const char *>(data), ROMFS_SECTOR_SIZE);
        return answer(error);
    }
    bool readSector(quint32 offset, quint8 *buffer, quint32 length, QString *error) override
    {
        // The length is logged in decimal after the hex offset, so a 100-byte read at 0x8123 logs
        // "read 8123 100".
        calls.append(QStringLiteral("read %1 %2").arg(offset, 0, 16).arg(length));
        // Only a successful read fills the buffer with the marker 0xA5, so a test can tell whether
        // bytes reached the caller.
        if (succeed)
            std::fill(buffer, buffer + length, quint8(0xA5));
        return answer(error);
    }

    // Set false to make every sector call fail through answer().
    bool succeed = true;
    // Becomes true once any sector call receives a non-null error string. The forwarding test
    // expects it to stay false.
    bool sawErrorString = false;
    QStringList calls;
    QByteArray written;

private:
    // Notes whether an error string was offered, then succeeds, or fails through the base class's
    // fail() with "refused". The failure test reads that text back from lastError().
    bool answer(QString *error)
    {
        sawErrorString = sawErrorString || error;
        return succeed ? true : fail(QStringLiteral("refused"), error);
    }
};

} // namespace

class BridgeTest : public QObject
{
    Q_OBJECT

private slots:
    // Clearing the registration after each test keeps a transport registered by one test from
    // reaching the next.
    void cleanup() { registerRomfsTransport(nullptr); }

    void nothingRegisteredTouchesNothing()
    {
        // With nothing registered, every bridge call must return 0 and leave the buffer as it was.
        // The 0x3C fill makes any write into it visible.
        QCOMPARE(currentRomfsTransport(), nullptr);
        std::array<uint8_t, ROMFS_SECTOR_SIZE> buffer;
        buffer.fill(0x3C);
        const auto before = buffer;
        QCOMPARE(romfs_flash_sector_read(0, buffer.data(), ROMFS_SECTOR_SIZE), 0);
        QCOMPARE(romfs_flash_sector_erase(0), 0);
        QCOMPARE(romfs_flash_sector_write(0, buffer.data()), 0);
        QCOMPARE(buffer, before);
    }

    void forwardsEveryCallUnchanged()
    {
        RecordingTransport transport;
        registerRomfsTransport(&transport);
        QCOMPARE(currentRomfsTransport(), &transport);

        QByteArray sector(ROMFS_SECTOR_SIZE, '\0');
        for (int i = 0; i < sector.size(); ++i)
            sector[i] = char(i);
        std::array<uint8_t, 100> buffer{};
        // Success is any nonzero return from the bridge calls.
        QVERIFY(romfs_flash_sector_erase(0x8000) != 0);
        QVERIFY(romfs_flash_sector_write(0x8000, reinterpret_cast<const uint8_t *>(sector.constData())) != 0);
        // Unaligned and short reads pass through as they are.
        QVERIFY(romfs_flash_sector_read(0x8123, buffer.data(), 100) != 0);
        QCOMPARE(transport.calls, QStringList({"erase 8000", "write 8000", "read 8123 100"}));
        QCOMPARE(transport.written, sector);
        // The last of the 100 bytes carries the transport's 0xA5 fill, so the whole short read
        // reached the caller's buffer.
        QCOMPARE(buffer[99], uint8_t(0xA5));
        // The bridge hands the transport no error string, so any failure text stays in the
        // transport.
        QVERIFY(!transport.sawErrorString);
    }

    void failuresBecomeZeroAndStayInTheTransport()
    {
        RecordingTransport transport;
        transport.succeed = false;
        registerRomfsTransport(&transport);
        std::array<uint8_t, ROMFS_SECTOR_SIZE> buffer{};
        // Each refused call returns 0, yet all three still reached the transport, and the last
        // failure text stays readable there.
        QCOMPARE(romfs_flash_sector_erase(0), 0);
        QCOMPARE(romfs_flash_sector_write(0, buffer.data()), 0);
        QCOMPARE(romfs_flash_sector_read(0, buffer.data(), 16), 0);
        QCOMPARE(transport.calls.size(), 3);
        QCOMPARE(transport.lastError(), QStringLiteral("refused"));
    }

    void unregisteringAndReplacing()
    {
        RecordingTransport first, second;
        registerRomfsTransport(&first);
        // Registering a second transport replaces the first rather than adding to it.
        registerRomfsTransport(&second);
        QVERIFY(romfs_flash_sector_erase(0));
        QCOMPARE(first.calls.size(), 0);
        QCOMPARE(second.calls.size(), 1);
        // After unregistering, calls return 0 and no longer reach the old transport.
        registerRomfsTransport(nullptr);
        QCOMPARE(romfs_flash_sector_erase(0), 0);
        QCOMPARE(second.calls.size(), 1);
    }

    void aDeletedTransportIsNoLongerCalled()
    {
        // The transport is deleted without being unregistered. currentRomfsTransport() then
        // reports null and calls return 0, so the registration follows the transport's lifetime.
        auto *transport = new RecordingTransport;
        registerRomfsTransport(transport);
        delete transport;
        QCOMPARE(currentRomfsTransport(), nullptr);
        QCOMPARE(romfs_flash_sector_erase(0), 0);
    }
};

QTEST_GUILESS_MAIN(BridgeTest)
#include "bridge_test.moc"
