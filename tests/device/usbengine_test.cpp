// The ROMFS engine on a cartridge reached through UsbTransport and the real libusb: format,
// make a folder, write a file of several sectors, mount again and read it back.
#include "romfs.h"
#include "romfsbridge.h"
#include "usbemulation.h"
#include "usbtransport.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>
#include <vector>

using testsupport::UsbEmulation;

class UsbEngineTest : public QObject
{
    Q_OBJECT
public:
    explicit UsbEngineTest(UsbEmulation &usb) : m_usb(usb) {}

private:
    // Reads both tables from the flash, as every operation of the device layer does.
    bool mount()
    {
        uint32_t mapSize = 0;
        uint32_t listSize = 0;
        romfs_get_buffers_sizes(m_info.size, &mapSize, &listSize);
        m_map.assign(mapSize / 2, 0);
        m_list.assign(listSize, 0);
        return romfs_start(m_info.start, m_info.size, m_map.data(), m_list.data());
    }

    UsbEmulation &m_usb;
    UsbTransport m_transport;
    ack_header m_info{};
    std::vector<uint16_t> m_map;
    std::vector<uint8_t> m_list;
    std::vector<uint8_t> m_io = std::vector<uint8_t>(4096);

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_transport.sendCommand(CMD_INFO, &m_info, &error), qPrintable(error));
        QCOMPARE(m_info.size, 1024u * 1024u);
        QVERIFY2(m_transport.sendCommand(CMD_SPI_MODE, nullptr, &error), qPrintable(error));
        registerRomfsTransport(&m_transport);
    }

    void cleanupTestCase()
    {
        registerRomfsTransport(nullptr);
        QVERIFY(m_transport.sendCommand(CMD_QUAD_MODE, nullptr));
        m_transport.disconnectDevice();
    }

    void formatFolderAndMultiSectorFile()
    {
        QVERIFY(mount());
        QVERIFY(!romfs_is_formatted());
        QCOMPARE(romfs_format(), 1);
        QVERIFY(romfs_is_formatted());
        const uint32_t freeAfterFormat = romfs_free();
        QVERIFY(freeAfterFormat > 0);

        romfs_dir dir{};
        QCOMPARE(romfs_mkdir_path("/saves", false, &dir), uint32_t(ROMFS_NOERR));

        // Three whole sectors and a part of a fourth, with no repeating period of 4096.
        std::vector<uint8_t> data(3 * 4096 + 1000);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 31 + i / 4096 + 5);
        romfs_file file{};
        QCOMPARE(romfs_create_path("/saves/game.sav", &file, 0, 31, m_io.data(), false), uint32_t(ROMFS_NOERR));
        QCOMPARE(romfs_write_file(data.data(), uint32_t(data.size()), &file), uint32_t(data.size()));
        QCOMPARE(romfs_close_file(&file), uint32_t(ROMFS_NOERR));

        // Everything below comes back from the flash over USB.
        QVERIFY(mount());
        QVERIFY(romfs_is_formatted());
        romfs_list_entry entry{};
        QCOMPARE(romfs_get_entry_path("/saves/game.sav", &entry), uint32_t(ROMFS_NOERR));
        QCOMPARE(entry.size, uint32_t(data.size()));
        QVERIFY(romfs_free() < freeAfterFormat);

        romfs_file reader{};
        QCOMPARE(romfs_open_path("/saves/game.sav", &reader, m_io.data()), uint32_t(ROMFS_NOERR));
        std::vector<uint8_t> back(data.size() + 16, 0);
        QCOMPARE(romfs_read_file(back.data(), uint32_t(back.size()), &reader), uint32_t(data.size()));
        back.resize(data.size());
        QCOMPARE(back, data);
        romfs_close_file(&reader);

        // The flash was only ever programmed over erased bytes, and only in SPI mode.
        const sim::CartridgeCounters &counters = m_usb.cartridge().counters();
        QCOMPARE(counters.norViolations, uint64_t(0));
        QCOMPARE(counters.modeViolations, uint64_t(0));
        QVERIFY(counters.writes >= 4);
    }
};

int main(int argc, char **argv)
{
    int exitCode = 0;
    const auto usb = UsbEmulation::startForTest(&exitCode);
    if (!usb)
        return exitCode;
    QCoreApplication app(argc, argv);
    UsbEngineTest test(*usb);
    return QTest::qExec(&test, argc, argv);
}

#include "usbengine_test.moc"
