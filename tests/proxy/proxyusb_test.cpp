// The proxy's USB mode end to end: RemoteTransport -> proxy server -> TransportBackend ->
// UsbTransport -> real libusb -> the emulated cartridge.

#include "proxyserver.h"
#include "remotetransport.h"
#include "transportbackend.h"
#include "usbemulation.h"
#include "usbtransport.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <future>
#include <thread>

using testsupport::UsbEmulation;

namespace {

QByteArray pattern(int seed)
{
    // Byte i is seed + 11*i + i/256 cut to a char. For seed 7: byte 0 is 7, byte 1 is 18, and byte
    // 256 is 2824, which becomes 8. Different seeds give different sectors, so writing pattern(4)
    // where pattern(3) was is visible.
    QByteArray data(ROMFS_SECTOR_SIZE, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(seed + i * 11 + i / 256);
    return data;
}

const quint8 *bytes(const QByteArray &data)
{
    return reinterpret_cast<const quint8 *>(data.constData());
}

} // namespace

class ProxyUsbTest : public QObject
{
    Q_OBJECT
public:
    explicit ProxyUsbTest(UsbEmulation &usb) : m_usb(usb) {}

private:
    UsbEmulation &m_usb;
    proxy::ProxyServer m_server;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Created only after the server thread reports the backend started, and reset before the stop
    // flag in cleanupTestCase.
    std::unique_ptr<RemoteTransport> m_client;

private slots:
    void initTestCase()
    {
        std::string error;
        QVERIFY2(m_server.listen("127.0.0.1", 0, &error), error.c_str());
        // The thread reports success (an empty string) or start's message through this promise.
        // initTestCase blocks on it, so no request goes out before the USB side is up.
        std::promise<std::string> started;
        auto result = started.get_future();
        // The USB side lives in the server's thread, as it would in the proxy program.
        m_thread = std::thread([this, &started] {
            UsbTransport usb;
            TransportBackend backend(usb);
            std::string message;
            const bool ok = backend.start(&message);
            started.set_value(ok ? std::string() : message);
            if (ok)
                m_server.run(backend, m_stop);
            usb.disconnectDevice();
        });
        const std::string startError = result.get();
        QVERIFY2(startError.empty(), startError.c_str());
        m_client = std::make_unique<RemoteTransport>(QHostAddress::LocalHost, m_server.port());
    }

    void cleanupTestCase()
    {
        // The client goes first, then stop is raised and the join waits for run to return.
        m_client.reset();
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    void commandsAndSectorsTravelThrough()
    {
        ack_header info{};
        QString error;
        QVERIFY2(m_client->sendCommand(CMD_INFO, &info, &error), qPrintable(error));
        const sim::CartridgeConfig config = UsbEmulation::smallFlash();
        // CMD_INFO's ack must carry the flash size, volume start and version of the emulated
        // cartridge's small-flash configuration.
        QCOMPARE(info.size, config.flashSize);
        QCOMPARE(info.start, config.volumeStart);
        QCOMPARE(info.version, config.version);

        // Here and in the tests below, sector operations sit between CMD_SPI_MODE and
        // CMD_QUAD_MODE.
        QVERIFY2(m_client->sendCommand(CMD_SPI_MODE, nullptr, &error), qPrintable(error));
        const QByteArray data = pattern(7);
        QVERIFY2(m_client->eraseSector(0x8000, &error), qPrintable(error));
        QVERIFY2(m_client->writeSector(0x8000, bytes(data), &error), qPrintable(error));
        QByteArray back(ROMFS_SECTOR_SIZE, '\0');
        QVERIFY2(m_client->readSector(0x8000, reinterpret_cast<quint8 *>(back.data()), ROMFS_SECTOR_SIZE, &error),
                 qPrintable(error));
        QCOMPARE(back, data);
        QByteArray part(100, '\0');
        // A read starting inside the sector, 100 bytes at offset 1000, must return the matching
        // slice of the pattern.
        QVERIFY(m_client->readSector(0x8000 + 1000, reinterpret_cast<quint8 *>(part.data()), 100));
        QCOMPARE(part, data.mid(1000, 100));
        QVERIFY(m_client->sendCommand(CMD_QUAD_MODE, nullptr));

        const auto &flash = m_usb.cartridge().flash();
        // Reads the emulated cartridge's flash directly, so the data is shown to have reached the
        // device and not just to have made a round trip.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(flash.data()) + 0x8000, ROMFS_SECTOR_SIZE), data);
    }

    void aCartridgeRefusalReachesTheClient()
    {
        // The refusal's 0x77 must come back both in ack.type and in the error text. The next SPI
        // command succeeds, so only one command was refused.
        m_usb.refuseAck(1, 0x77);
        ack_header ack{};
        QString error;
        QVERIFY(!m_client->sendCommand(CMD_SPI_MODE, &ack, &error));
        QCOMPARE(error, QStringLiteral("Remote command failed (0x77)"));
        QCOMPARE(ack.type, quint16(0x77));
        QVERIFY(m_client->sendCommand(CMD_SPI_MODE, nullptr, &error));
    }

    void aFailedChunkFailsTheRemoteWrite()
    {
        QString error;
        QVERIFY(m_client->sendCommand(CMD_SPI_MODE, nullptr, &error));
        QVERIFY(m_client->eraseSector(0x9000, &error));
        m_usb.refuseAck(2);  // the first chunk's acknowledgement
        // A refusal for one chunk fails the whole remote write, with the client's own message.
        QVERIFY(!m_client->writeSector(0x9000, bytes(pattern(3)), &error));
        QCOMPARE(error, QStringLiteral("Remote write command failed"));
        // The proxy still serves, on a fresh USB link.
        QVERIFY2(m_client->eraseSector(0x9000, &error), qPrintable(error));
        QVERIFY2(m_client->writeSector(0x9000, bytes(pattern(4)), &error), qPrintable(error));
        QVERIFY(m_client->sendCommand(CMD_QUAD_MODE, nullptr));
    }
};

int main(int argc, char **argv)
{
    int exitCode = 0;
    // The emulation is started before QCoreApplication. If it cannot start, main returns the exit
    // code it set.
    const auto usb = UsbEmulation::startForTest(&exitCode);
    if (!usb)
        return exitCode;
    QCoreApplication app(argc, argv);
    ProxyUsbTest test(*usb);
    return QTest::qExec(&test, argc, argv);
}

#include "proxyusb_test.moc"
