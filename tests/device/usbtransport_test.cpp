// UsbTransport through the real libusb against the emulated cartridge, byte for byte.
#include "usbemulation.h"
#include "usbtransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using testsupport::UsbEmulation;
using Bytes = std::vector<uint8_t>;

namespace {

// Endpoint direction bits, passed to stallEndpoint and clearHalts to pick the host-to-device or
// device-to-host side.
constexpr uint8_t Out = USB_ENDPOINT_OUT;
constexpr uint8_t In = USB_ENDPOINT_IN;

// Lower-case hex of a packet, so whole packets can be compared with literal strings.
QByteArray hex(const Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())).toHex();
}

// The six-byte request the transport is expected to send: 16-bit code then 32-bit argument, both
// little-endian, so request(code, 0x9010) ends in 10 90 00 00.
Bytes request(uint16_t code, uint32_t argument)
{
    return {uint8_t(code), uint8_t(code >> 8), uint8_t(argument), uint8_t(argument >> 8),
            uint8_t(argument >> 16), uint8_t(argument >> 24)};
}

// Byte i is seed + 7*i + i/256, cut to 8 bits; the i/256 term stops the pattern repeating every
// 256 bytes, so a misplaced 64-byte chunk shows up as a mismatch.
Bytes pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7 + (i >> 8));
    return bytes;
}

// Which transport call failureMessages makes and which fault it injects first.
enum class Operation { Command, Erase, Write, Read };
enum class Fault { StallOut, StallIn, ShortReply, Refuse };

} // namespace

// Registering the enums lets QTest data columns hold them.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Fault)

class UsbTransportTest : public QObject
{
    Q_OBJECT
public:
    explicit UsbTransportTest(UsbEmulation &usb) : m_usb(usb) {}

private:
    // Puts the cartridge's flash into SPI mode, as the device layer does before sector work, and
    // forgets the traffic that took.
    void enterSpiMode(UsbTransport &transport)
    {
        QString error;
        QVERIFY2(transport.sendCommand(CMD_SPI_MODE, nullptr, &error), qPrintable(error));
        // Clearing the log afterwards means packet counts in each test start at the operation
        // under test.
        m_usb.clearLog();
    }

    // Points straight into the emulated flash, so tests set up and inspect bytes without going
    // through USB.
    uint8_t *flashAt(uint32_t offset) { return m_usb.cartridge().flash().data() + offset; }

    UsbEmulation &m_usb;

private slots:
    // Runs before each test so stalls, refusals and logged packets from one row do not reach the
    // next.
    void init()
    {
        m_usb.reset();
        m_usb.cartridge().dropAtRequest(0);
    }

    void commandLayout_data()
    {
        QTest::addColumn<quint16>("command");
        QTest::addColumn<QByteArray>("request");
        // Each expected request is two code bytes followed by a zero argument.
        QTest::newRow("info") << quint16(CMD_INFO) << QByteArray("452300000000");
        QTest::newRow("spi mode") << quint16(CMD_SPI_MODE) << QByteArray("4c2300000000");
        QTest::newRow("quad mode") << quint16(CMD_QUAD_MODE) << QByteArray("4d2300000000");
        QTest::newRow("bootloader") << quint16(CMD_BOOTLOADER) << QByteArray("4e2300000000");
        QTest::newRow("reboot") << quint16(CMD_REBOOT) << QByteArray("4f2300000000");
    }

    void commandLayout()
    {
        QFETCH(quint16, command);
        QFETCH(QByteArray, request);
        UsbTransport transport;
        ack_header ack{};
        QString error;
        QVERIFY2(transport.sendCommand(command, &ack, &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        QCOMPARE(ack.type, quint16(ACK_OK));

        const auto out = m_usb.outPackets();
        const auto in = m_usb.inPackets();
        QCOMPARE(out.size(), size_t(1));
        QCOMPARE(hex(out[0]), request);
        QCOMPARE(in.size(), size_t(1));
        // Every command is one request out and one 14-byte reply in.
        QCOMPARE(in[0].size(), size_t(14));
        // Every acknowledgement starts with the same two bytes; writeSectorLayout checks this
        // prefix on all 65 of a sector write's replies.
        QCOMPARE(hex(in[0]).left(4), QByteArray("3254"));
    }

    void infoReplyFields()
    {
        // start 0x8000, size 0x100000 and version 1.3, little-endian as they travel.
        UsbTransport transport;
        ack_header ack{};
        QVERIFY(transport.sendCommand(CMD_INFO, &ack));
        QCOMPARE(hex(m_usb.inPackets().at(0)), QByteArray("3254008000000000100003010000"));
        // Read from that reply: start from bytes 2 to 5, size from 6 to 9 and version from 10 and
        // 11.
        QCOMPARE(ack.start, 0x8000u);
        QCOMPARE(ack.size, 0x100000u);
        QCOMPARE(ack.version, 0x0103u);
    }

    void nullReplyRecordIsStillChecked()
    {
        UsbTransport transport;
        // A null reply record still makes the transport read the reply and check it.
        QVERIFY(transport.sendCommand(CMD_INFO, nullptr));
        QCOMPARE(m_usb.inPackets().size(), size_t(1));

        // refuseAck(n) refuses the nth acknowledgement from here; with no type given the message
        // shows 0x1.
        m_usb.refuseAck(1);
        QVERIFY(!transport.sendCommand(CMD_INFO, nullptr));
        QCOMPARE(transport.lastError(), QString("Device reported error (0x1)"));

        m_usb.shortenReply(13);
        QVERIFY(!transport.sendCommand(CMD_INFO, nullptr));
        // A reply one byte short of 14 is a read failure with code 0, not a refusal.
        QCOMPARE(transport.lastError(), QString("USB command read failed (0)"));
    }

    void refusal_data()
    {
        QTest::addColumn<quint16>("type");
        QTest::addColumn<QString>("message");
        // The type is printed in lower-case hex without padding: 0xBEEF gives 0xbeef and 0 gives
        // 0x0.
        QTest::newRow("1") << quint16(0x0001) << QString("Device reported error (0x1)");
        QTest::newRow("lower-case hex") << quint16(0xBEEF) << QString("Device reported error (0xbeef)");
        QTest::newRow("next to ACK_OK") << quint16(0x5433) << QString("Device reported error (0x5433)");
        QTest::newRow("zero") << quint16(0) << QString("Device reported error (0x0)");
    }

    void refusal()
    {
        QFETCH(quint16, type);
        QFETCH(QString, message);
        UsbTransport transport;
        m_usb.refuseAck(1, type);
        ack_header ack{};
        QString error;
        QVERIFY(!transport.sendCommand(CMD_INFO, &ack, &error));
        QCOMPARE(error, message);
        QCOMPARE(transport.lastError(), message);
        // The refusal stays in the caller's record.
        QCOMPARE(ack.type, type);

        // Without an error string the text is still kept.
        m_usb.refuseAck(1, type);
        UsbTransport quiet;
        // A second transport and another command, with no error pointer, still leave the same text
        // in lastError.
        QVERIFY(!quiet.sendCommand(CMD_QUAD_MODE, nullptr, nullptr));
        QCOMPARE(quiet.lastError(), message);
    }

    void stallRule_data()
    {
        QTest::addColumn<quint8>("endpoint");
        QTest::addColumn<int>("stalls");
        QTest::addColumn<QString>("message");
        // Stalls are retried: 49 in a row still succeed, the 50th fails with -9, the libusb pipe
        // error.
        QTest::newRow("out, 49 stalls") << Out << 49 << QString();
        QTest::newRow("out, 50 stalls") << Out << 50 << QString("USB command write failed (-9)");
        QTest::newRow("in, 49 stalls") << In << 49 << QString();
        QTest::newRow("in, 50 stalls") << In << 50 << QString("USB command read failed (-9)");
    }

    void stallRule()
    {
        QFETCH(quint8, endpoint);
        QFETCH(int, stalls);
        QFETCH(QString, message);
        UsbTransport transport;
        m_usb.stallEndpoint(endpoint, stalls);
        ack_header ack{};
        QString error;
        const bool ok = transport.sendCommand(CMD_INFO, &ack, &error);
        QCOMPARE(error, message);
        QCOMPARE(ok, message.isEmpty());
        // Every stall is cleared on the endpoint that stalled, the last one too.
        QCOMPARE(m_usb.clearHalts(endpoint), stalls);
        QCOMPARE(m_usb.clearHalts(endpoint == Out ? In : Out), 0);
        if (ok) {
            QCOMPARE(ack.size, 0x100000u);
            // However many stalls came first, only one request reached the cartridge.
            QCOMPARE(m_usb.outPackets().size(), size_t(1));
        }
    }

    void eraseLayout()
    {
        UsbTransport transport;
        enterSpiMode(transport);
        // Zeroes the sector and marks the first byte of the next, so the test sees the erase set
        // exactly 4096 bytes to 0xFF and stopped at 0x9000.
        std::fill_n(flashAt(0x8000), 4096, 0x00);
        flashAt(0x9000)[0] = 0x12;

        QString error;
        QVERIFY2(transport.eraseSector(0x8000, &error), qPrintable(error));
        // The erase request carries 0x8000 as its little-endian argument and gets one reply.
        QCOMPARE(hex(m_usb.outPackets().at(0)), QByteArray("4a2300800000"));
        QCOMPARE(m_usb.inPackets().size(), size_t(1));
        QVERIFY(std::all_of(flashAt(0x8000), flashAt(0x9000), [](uint8_t b) { return b == 0xFF; }));
        QCOMPARE(flashAt(0x9000)[0], uint8_t(0x12));
    }

    void writeSectorLayout()
    {
        UsbTransport transport;
        enterSpiMode(transport);
        // Erasing first means programming only clears bits; the NOR violation count taken now must
        // not grow.
        QVERIFY(transport.eraseSector(0x9000));
        m_usb.clearLog();
        const uint64_t violations = m_usb.cartridge().counters().norViolations;

        const Bytes data = pattern(4096, 3);
        QString error;
        QVERIFY2(transport.writeSector(0x9000, data.data(), &error), qPrintable(error));

        const auto out = m_usb.outPackets();
        // One header and 64 data packets of 64 bytes in sector order, with an acknowledgement
        // after each packet: 65 out and 65 in.
        QCOMPARE(out.size(), size_t(65));
        QCOMPARE(hex(out[0]), QByteArray("482300900000"));
        for (size_t chunk = 0; chunk < 64; ++chunk)
            QCOMPARE(out[chunk + 1], Bytes(data.begin() + chunk * 64, data.begin() + chunk * 64 + 64));
        const auto in = m_usb.inPackets();
        QCOMPARE(in.size(), size_t(65));
        for (const Bytes &ack : in)
            QCOMPARE(hex(ack).left(4), QByteArray("3254"));
        QCOMPARE(Bytes(flashAt(0x9000), flashAt(0xA000)), data);
        QCOMPARE(m_usb.cartridge().counters().norViolations, violations);
    }

    void refusedChunkStopsTheWrite()
    {
        UsbTransport transport;
        enterSpiMode(transport);
        const Bytes data = pattern(4096, 9);
        // The header's acknowledgement is the first, so the 17th chunk's is the 18th.
        m_usb.refuseAck(18);
        QString error;
        QVERIFY(!transport.writeSector(0xA000, data.data(), &error));
        QCOMPARE(error, QString("Chunk ack error"));
        // The write stops at the refused chunk: header and 17 chunks out, 18 acknowledgements in,
        // and the other 47 chunks never sent.
        QCOMPARE(m_usb.outPackets().size(), size_t(1 + 17));
        QCOMPARE(m_usb.inPackets().size(), size_t(18));

        // Nothing is retried at this level, and the cartridge understands the next request.
        ack_header ack{};
        QVERIFY(transport.sendCommand(CMD_INFO, &ack));
        QCOMPARE(ack.size, 0x100000u);
    }

    void readPacketisation_data()
    {
        QTest::addColumn<quint32>("length");
        // Lengths around the 64-byte packet size, plus zero and a whole sector.
        QTest::newRow("0 bytes") << 0u;
        QTest::newRow("10 bytes") << 10u;
        QTest::newRow("64 bytes") << 64u;
        QTest::newRow("65 bytes") << 65u;
        QTest::newRow("100 bytes") << 100u;
        QTest::newRow("4096 bytes") << 4096u;
    }

    void readPacketisation()
    {
        QFETCH(quint32, length);
        const uint32_t offset = 0x9010;  // reads need not be sector-aligned
        const Bytes flash = pattern(4096 + 64, 41);
        std::copy(flash.begin(), flash.end(), flashAt(offset));

        UsbTransport transport;
        enterSpiMode(transport);
        const uint64_t reads = m_usb.cartridge().counters().reads;
        // 32 bytes of 0xA5 past the length catch any write beyond it.
        Bytes buffer(length + 32, 0xA5);
        QString error;
        QVERIFY2(transport.readSector(offset, buffer.data(), length, &error), qPrintable(error));

        QCOMPARE(Bytes(buffer.begin(), buffer.begin() + length), Bytes(flash.begin(), flash.begin() + length));
        // Bytes of the last packet beyond the length are dropped, not written past the end.
        QVERIFY(std::all_of(buffer.begin() + length, buffer.end(), [](uint8_t b) { return b == 0xA5; }));

        // Rounds up, so 65 bytes take 2 packets and 0 bytes none, though the first request is
        // still sent.
        const uint32_t packets = (length + 63) / 64;
        std::vector<Bytes> expectedOut = {request(CMD_FLASH_READ, offset)};
        // Each packet after the first is asked for with CMD_FLASH_READ_NEXT carrying the bytes
        // received so far: 100 bytes send READ at 0x9010, then READ_NEXT with 64.
        for (uint32_t received = 64; received < length; received += 64)
            expectedOut.push_back(request(CMD_FLASH_READ_NEXT, received));
        QCOMPARE(m_usb.outPackets(), expectedOut);
        QCOMPARE(m_usb.inPackets().size(), size_t(packets));
        // The cartridge reads its flash once for the whole request.
        QCOMPARE(m_usb.cartridge().counters().reads, reads + 1);

        // However the read ended, the next exchange is in step.
        ack_header ack{};
        QVERIFY(transport.sendCommand(CMD_INFO, &ack));
        QCOMPARE(ack.size, 0x100000u);
    }

    void refusedRead()
    {
        // A read cannot be refused with an acknowledgement: the cartridge answers an empty packet.
        UsbTransport transport;
        enterSpiMode(transport);
        // Arms the refusal for the next sector operation, numbered one past all reads, writes and
        // erases so far.
        m_usb.cartridge().refuseSectorOperation(m_usb.cartridge().counters().reads
                                                + m_usb.cartridge().counters().writes
                                                + m_usb.cartridge().counters().erases + 1);
        Bytes buffer(4096, 0x11);
        QString error;
        QVERIFY(!transport.readSector(0x8000, buffer.data(), 4096, &error));
        m_usb.cartridge().refuseSectorOperation(0);
        // The empty reply surfaces as a read failure with code 0, and the buffer keeps its 0x11
        // fill.
        QCOMPARE(error, QString("Flash read reply failed (0)"));
        QVERIFY(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0x11; }));
    }

    void failureMessages_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<Fault>("fault");
        // after is how many packets pass before the fault; for Refuse it is the acknowledgement
        // number, 1 for a write header's and 65 for its last chunk's.
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("message");
        const auto C = Operation::Command, E = Operation::Erase, W = Operation::Write, R = Operation::Read;
        QTest::newRow("command request") << C << Fault::StallOut << 0 << "USB command write failed (-9)";
        QTest::newRow("command reply") << C << Fault::StallIn << 0 << "USB command read failed (-9)";
        QTest::newRow("command reply 13 bytes") << C << Fault::ShortReply << 0 << "USB command read failed (0)";
        QTest::newRow("erase request") << E << Fault::StallOut << 0 << "Flash erase request failed (-9)";
        QTest::newRow("erase reply") << E << Fault::StallIn << 0 << "Flash erase reply failed (-9)";
        QTest::newRow("erase reply short") << E << Fault::ShortReply << 0 << "Flash erase reply failed (0)";
        QTest::newRow("erase refused") << E << Fault::Refuse << 1 << "Flash erase returned error";
        QTest::newRow("write header") << W << Fault::StallOut << 0 << "Flash write header failed (-9)";
        QTest::newRow("write ack") << W << Fault::StallIn << 0 << "Flash write ack failed (-9)";
        QTest::newRow("write ack short") << W << Fault::ShortReply << 0 << "Flash write ack failed (0)";
        QTest::newRow("write rejected") << W << Fault::Refuse << 1 << "Flash write rejected";
        QTest::newRow("first chunk") << W << Fault::StallOut << 1 << "Data chunk write failed (-9)";
        QTest::newRow("last chunk") << W << Fault::StallOut << 64 << "Data chunk write failed (-9)";
        QTest::newRow("chunk ack") << W << Fault::StallIn << 30 << "Chunk ack failed (-9)";
        QTest::newRow("chunk ack short") << W << Fault::ShortReply << 5 << "Chunk ack failed (0)";
        QTest::newRow("first chunk refused") << W << Fault::Refuse << 2 << "Chunk ack error";
        QTest::newRow("last chunk refused") << W << Fault::Refuse << 65 << "Chunk ack error";
        QTest::newRow("read request") << R << Fault::StallOut << 0 << "Flash read header failed (-9)";
        QTest::newRow("read packet") << R << Fault::StallIn << 0 << "Flash read reply failed (-9)";
        QTest::newRow("later read packet") << R << Fault::StallIn << 2 << "Flash read reply failed (-9)";
        QTest::newRow("short read packet") << R << Fault::ShortReply << 1 << "Flash read reply failed (0)";
        QTest::newRow("read continuation") << R << Fault::StallOut << 1 << "Flash read continuation failed (-9)";
    }

    void failureMessages()
    {
        QFETCH(Operation, operation);
        QFETCH(Fault, fault);
        QFETCH(int, after);
        QFETCH(QString, message);

        UsbTransport transport;
        enterSpiMode(transport);
        switch (fault) {
        case Fault::StallOut: m_usb.stallEndpoint(Out, 50, after); break;
        case Fault::StallIn: m_usb.stallEndpoint(In, 50, after); break;
        // Reads expect full 64-byte packets and other replies 14 bytes, so the short reply is one
        // byte less than either.
        case Fault::ShortReply: m_usb.shortenReply(operation == Operation::Read ? 63 : 13, after); break;
        case Fault::Refuse: m_usb.refuseAck(uint64_t(after)); break;
        }

        const Bytes data = pattern(4096, 1);
        // 200 bytes span four packets, leaving room for faults at a later packet or at a
        // continuation.
        Bytes buffer(200);
        QString error;
        bool ok = true;
        switch (operation) {
        case Operation::Command: ok = transport.sendCommand(CMD_INFO, nullptr, &error); break;
        case Operation::Erase: ok = transport.eraseSector(0xB000, &error); break;
        case Operation::Write: ok = transport.writeSector(0xB000, data.data(), &error); break;
        case Operation::Read: ok = transport.readSector(0xB000, buffer.data(), 200, &error); break;
        }
        QVERIFY(!ok);
        QCOMPARE(error, message);
        QCOMPARE(transport.lastError(), message);

        // A failed operation leaves the link open: the next one needs no new claim.
        m_usb.reset();
        QVERIFY(transport.sendCommand(CMD_SPI_MODE, nullptr));
    }

    void silentCartridgeTimesOut()
    {
        // One wait of the full time limit, and no second attempt: only stalls are retried.
        UsbTransport transport;
        m_usb.swallowReply();
        QElapsedTimer timer;
        timer.start();
        QString error;
        QVERIFY(!transport.sendCommand(CMD_INFO, nullptr, &error));
        QCOMPARE(error, QString("USB command read failed (-7)"));
        // A single wait of about five seconds passes these bounds; two full waits would pass 9000
        // ms. -7 is libusb's timeout code.
        QVERIFY(timer.elapsed() >= 4900);
        QVERIFY(timer.elapsed() < 9000);
        // No halt was cleared: a timeout is not handled as a stall.
        QCOMPARE(m_usb.clearHalts(In), 0);

        // The swallowed reply does not leave the next exchange out of step.
        QVERIFY(transport.sendCommand(CMD_INFO, nullptr));
    }

    void claimRefused_data()
    {
        QTest::addColumn<int>("kernelError");
        QTest::addColumn<QString>("expected");
        // The kernel's answer when another program has claimed the interface, in the user's words.
        QTest::newRow("claimed by another program") << int(EBUSY) << QString("The cartridge is in use by another program.");
        // Other claim failures keep the numeric libusb error, here -5.
        QTest::newRow("interface missing") << int(ENOENT) << QString("Cannot claim USB interface (-5)");
    }

    void claimRefused()
    {
        QFETCH(int, kernelError);
        QFETCH(QString, expected);
        m_usb.refuseClaim(kernelError);
        UsbTransport transport;
        QString error;
        QVERIFY(!transport.connectDevice(&error));
        QCOMPARE(error, expected);
        QCOMPARE(transport.lastError(), error);

        // The failed attempt left it closed, so the next one starts from the beginning.
        m_usb.refuseClaim(0);
        QVERIFY2(transport.connectDevice(&error), qPrintable(error));
        QVERIFY(transport.sendCommand(CMD_INFO, nullptr));
    }

    void kernelDriverIsDetachedBeforeTheClaim()
    {
        // With a kernel driver bound, connectDevice must detach it exactly once before its claim
        // succeeds.
        m_usb.bindKernelDriver();
        UsbTransport transport;
        QString error;
        QVERIFY2(transport.connectDevice(&error), qPrintable(error));
        QCOMPARE(m_usb.kernelDriverDetaches(), 1);
        QVERIFY(transport.sendCommand(CMD_INFO, nullptr));
    }

    void cartridgeRefusals_data()
    {
        // What the emulated cartridge turns down, and how each reaches the program.
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<quint32>("offset");
        QTest::addColumn<QString>("message");
        // The emulated flash is 1 MiB, so end is one past its last byte.
        const quint32 end = 1024 * 1024;
        QTest::newRow("erase past the end") << Operation::Erase << end << "Flash erase returned error";
        QTest::newRow("erase not aligned") << Operation::Erase << 0x8010u << "Flash erase returned error";
        QTest::newRow("write past the end") << Operation::Write << end << "Flash write rejected";
        QTest::newRow("write not aligned") << Operation::Write << 0x8100u << "Flash write rejected";
        QTest::newRow("read past the end") << Operation::Read << end << "Flash read reply failed (0)";
        // 100 bytes from end - 64 run 36 bytes past the flash and are refused, while 100 bytes
        // from end - 100 end exactly at it and succeed.
        QTest::newRow("read running past the end") << Operation::Read << end - 64 << "Flash read reply failed (0)";
        QTest::newRow("read of the last bytes") << Operation::Read << end - 100 << QString();
    }

    void cartridgeRefusals()
    {
        QFETCH(Operation, operation);
        QFETCH(quint32, offset);
        QFETCH(QString, message);
        UsbTransport transport;
        enterSpiMode(transport);
        const Bytes data = pattern(4096, 2);
        Bytes buffer(100);
        QString error;
        bool ok = false;
        switch (operation) {
        case Operation::Erase: ok = transport.eraseSector(offset, &error); break;
        case Operation::Write: ok = transport.writeSector(offset, data.data(), &error); break;
        case Operation::Read: ok = transport.readSector(offset, buffer.data(), 100, &error); break;
        // Commands take no offset, so no row of this test uses them.
        case Operation::Command: break;
        }
        QCOMPARE(error, message);
        QCOMPARE(ok, message.isEmpty());
        // A successful read must match the flash bytes directly.
        if (ok)
            QCOMPARE(buffer, Bytes(flashAt(offset), flashAt(offset) + 100));
        // Turned down, not confused: the next request is understood.
        QVERIFY(transport.sendCommand(CMD_INFO, nullptr));
    }

    void reconnectAfterDisconnect()
    {
        UsbTransport transport;
        // disconnectDevice is harmless before any connect and twice in a row; connectDevice on an
        // open link succeeds.
        transport.disconnectDevice();  // nothing open yet
        QVERIFY(transport.connectDevice());
        QVERIFY(transport.connectDevice());  // already open
        QVERIFY(transport.sendCommand(CMD_INFO, nullptr));
        transport.disconnectDevice();
        transport.disconnectDevice();
        // After a disconnect, sendCommand opens the link again without an explicit connect.
        QVERIFY(transport.sendCommand(CMD_INFO, nullptr));
    }

    void cartridgeUnplugged()
    {
        UsbTransport transport;
        QVERIFY(transport.sendCommand(CMD_INFO, nullptr));
        // Arms a drop at the cartridge's next request: that command's reply fails with -4,
        // libusb's no-device code, and the one after already fails at the write.
        m_usb.cartridge().dropAtRequest(m_usb.cartridge().counters().requests + 1);
        QString error;
        QVERIFY(!transport.sendCommand(CMD_INFO, nullptr, &error));
        QCOMPARE(error, QString("USB command read failed (-4)"));
        QVERIFY(!transport.sendCommand(CMD_INFO, nullptr, &error));
        QCOMPARE(error, QString("USB command write failed (-4)"));
    }
};

int main(int argc, char **argv)
{
    // The emulation must exist before Qt or libusb start anything.
    int exitCode = 0;
    // A null result means the emulation did not start, and exitCode then holds the value to
    // return.
    const auto usb = UsbEmulation::startForTest(&exitCode);
    if (!usb)
        return exitCode;
    QCoreApplication app(argc, argv);
    // The test object gets the emulation so it can inject faults and read the packet log.
    UsbTransportTest test(*usb);
    return QTest::qExec(&test, argc, argv);
}

#include "usbtransport_test.moc"
