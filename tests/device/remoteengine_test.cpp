// The ROMFS engine on a virtual cartridge reached through RemoteTransport and the real
// flashkeep-proxy: format, make a folder, write a file of several sectors, read it back, and
// find it again after the proxy has been restarted on the same image.

#include "proxyprocess.h"
#include "remotetransport.h"
#include "romfs.h"
#include "romfsbridge.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

class RemoteEngineTest : public QObject
{
    Q_OBJECT

private:
    // Connects, asks for the geometry, switches to SPI mode and registers, as the device does.
    bool attach(QString *error)
    {
        m_transport = std::make_unique<RemoteTransport>(QHostAddress::LocalHost, m_proxy.port());
        if (!m_transport->sendCommand(CMD_INFO, &m_info, error) || !m_transport->sendCommand(CMD_SPI_MODE, nullptr, error))
            return false;
        registerRomfsTransport(m_transport.get());
        return true;
    }
    void detach()
    {
        registerRomfsTransport(nullptr);
        if (m_transport)
            QVERIFY(m_transport->sendCommand(CMD_QUAD_MODE, nullptr));
        m_transport.reset();
    }
    bool mount()
    {
        uint32_t mapSize = 0;
        uint32_t listSize = 0;
        romfs_get_buffers_sizes(m_info.size, &mapSize, &listSize);
        m_map.assign(mapSize / 2, 0);
        m_list.assign(listSize, 0);
        return romfs_start(m_info.start, m_info.size, m_map.data(), m_list.data());
    }
    std::vector<uint8_t> readBack(const char *path)
    {
        romfs_list_entry entry{};
        if (romfs_get_entry_path(path, &entry) != ROMFS_NOERR)
            return {};
        romfs_file reader{};
        if (romfs_open_path(path, &reader, m_io.data()) != ROMFS_NOERR)
            return {};
        std::vector<uint8_t> back(entry.size + 16, 0);
        back.resize(romfs_read_file(back.data(), uint32_t(back.size()), &reader));
        romfs_close_file(&reader);
        return back;
    }

    QTemporaryDir m_dir;
    ProxyProcess m_proxy;
    std::unique_ptr<RemoteTransport> m_transport;
    ack_header m_info{};
    std::vector<uint16_t> m_map;
    std::vector<uint8_t> m_list;
    std::vector<uint8_t> m_io = std::vector<uint8_t>(4096);

private slots:
    void formatFolderFileAndRestart()
    {
        QVERIFY(m_dir.isValid());
        const QString image = m_dir.filePath(QStringLiteral("cart.img"));
        const QStringList geometry{"--size", "2M", "--start", "64K"};
        QVERIFY2(m_proxy.start(image, geometry), qPrintable(m_proxy.errorText()));
        QString error;
        QVERIFY2(attach(&error), qPrintable(error));
        QCOMPARE(m_info.size, 2u * 1024 * 1024);
        QCOMPARE(m_info.start, 64u * 1024);
        QCOMPARE(m_info.version, 0x0103u);

        QVERIFY(mount());
        QVERIFY(!romfs_is_formatted());
        QCOMPARE(romfs_format(), 1);
        const uint32_t freeAfterFormat = romfs_free();
        QVERIFY(freeAfterFormat > 0);
        romfs_dir dir{};
        QCOMPARE(romfs_mkdir_path("/saves", false, &dir), uint32_t(ROMFS_NOERR));

        // Ten whole sectors and part of an eleventh, with no period of 4096.
        std::vector<uint8_t> data(10 * 4096 + 777);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 29 + i / 4096 + 3);
        romfs_file file{};
        QCOMPARE(romfs_create_path("/saves/game.sav", &file, 0, 31, m_io.data(), false), uint32_t(ROMFS_NOERR));
        QCOMPARE(romfs_write_file(data.data(), uint32_t(data.size()), &file), uint32_t(data.size()));
        QCOMPARE(romfs_close_file(&file), uint32_t(ROMFS_NOERR));

        QVERIFY(mount());
        QCOMPARE(readBack("/saves/game.sav"), data);
        QVERIFY(romfs_free() < freeAfterFormat);
        detach();

        // The proxy writes the image out when stopped and serves it again as it was.
        m_proxy.stop();
        QCOMPARE(m_proxy.exitCode(), 0);
        const QString log = m_proxy.errorOutput();
        QVERIFY2(log.contains(QStringLiteral(" 0 NOR violations, 0 mode violations")), qPrintable(log));
        QFile file0(image);
        QCOMPARE(file0.size(), qint64(2 * 1024 * 1024));

        QVERIFY2(m_proxy.start(image, {"--start", "64K"}), qPrintable(m_proxy.errorText()));
        QVERIFY2(attach(&error), qPrintable(error));
        QCOMPARE(m_info.size, 2u * 1024 * 1024);  // the image keeps its size without --size
        QVERIFY(mount());
        QVERIFY(romfs_is_formatted());
        QCOMPARE(readBack("/saves/game.sav"), data);
        detach();
    }
};

QTEST_GUILESS_MAIN(RemoteEngineTest)
#include "remoteengine_test.moc"
