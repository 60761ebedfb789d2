// UsbTransport on a machine whose USB bus holds no cartridge.
#include "usbemulation.h"
#include "usbtransport.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using testsupport::UsbEmulation;

// Runs against an emulated bus with no cartridge attached, so every call that needs the device
// fails to open it.
class UsbNoCartridgeTest : public QObject
{
    Q_OBJECT
private slots:
    void connectFails()
    {
        UsbTransport transport;
        QString error;
        QVERIFY(!transport.connectDevice(&error));
        QCOMPARE(error, QString("Cannot open Zephrin USB device"));
        QCOMPARE(transport.lastError(), error);

        // Left closed: the next attempt looks again instead of claiming to be open.
        error.clear();
        // A second attempt fails the same way rather than reporting an open link.
        QVERIFY(!transport.connectDevice(&error));
        QCOMPARE(error, QString("Cannot open Zephrin USB device"));
        transport.disconnectDevice();
    }

    // Each operation must fail with the same open error before doing anything else.
    void everyOperationReportsIt()
    {
        UsbTransport transport;
        const QString message("Cannot open Zephrin USB device");
        QString error;
        ack_header ack{};
        QVERIFY(!transport.sendCommand(CMD_INFO, &ack, &error));
        QCOMPARE(error, message);

        error.clear();
        QVERIFY(!transport.eraseSector(0x8000, &error));
        QCOMPARE(error, message);

        std::vector<quint8> sector(4096, 0x5A);
        error.clear();
        QVERIFY(!transport.writeSector(0x8000, sector.data(), &error));
        QCOMPARE(error, message);

        error.clear();
        QVERIFY(!transport.readSector(0x8000, sector.data(), 4096, &error));
        QCOMPARE(error, message);
        // The failed read leaves the caller's buffer as it was, checked by its 0x5A fill.
        QVERIFY(std::all_of(sector.begin(), sector.end(), [](quint8 b) { return b == 0x5A; }));

        // With a null error pointer the message still goes to lastError.
        QVERIFY(!transport.readSector(0x8000, sector.data(), 16, nullptr));
        QCOMPARE(transport.lastError(), message);
    }
};

int main(int argc, char **argv)
{
    int exitCode = 0;
    // A null result means the emulation did not start, and exitCode then holds the value to
    // return.
    const auto usb = UsbEmulation::startForTest(&exitCode, UsbEmulation::smallFlash(), /*cartridgeAttached=*/false);
    if (!usb)
        return exitCode;
    QCoreApplication app(argc, argv);
    UsbNoCartridgeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "usbnocartridge_test.moc"
