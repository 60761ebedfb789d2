#include "usbemulation.h"
#include "usbtransport.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>

using testsupport::UsbEmulation;

class UsbTransportTest : public QObject
{
    Q_OBJECT
public:
    explicit UsbTransportTest(UsbEmulation &usb) : m_usb(usb) {}

private slots:
    void init() { m_usb.reset(); }

    void info()
    {
        UsbTransport transport;
        ack_header ack{};
        QString error;
        QVERIFY2(transport.sendCommand(CMD_INFO, &ack, &error), qPrintable(error));
        QCOMPARE(ack.type, quint16(ACK_OK));
        QCOMPARE(ack.size, 1024u * 1024u);
    }

private:
    UsbEmulation &m_usb;
};

int main(int argc, char **argv)
{
    if (!UsbEmulation::preloadActive()) {
        std::fprintf(stderr, "skipped: run under umockdev-wrapper\n");
        return UsbEmulation::SkipExitCode;
    }
    UsbEmulation usb;
    if (!usb.ok()) {
        std::fprintf(stderr, "USB emulation: %s\n", usb.error().c_str());
        return 1;
    }
    QCoreApplication app(argc, argv);
    UsbTransportTest test(usb);
    return QTest::qExec(&test, argc, argv);
}

#include "usbtransport_test.moc"
