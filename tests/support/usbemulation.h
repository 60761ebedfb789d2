#pragma once

// The cartridge's USB face for tests: an emulated device under umockdev (vendor 0x1209, product
// 0x6800, bulk endpoints 0x01 and 0x82) whose transfers are served by sim::UsbFirmware on top of
// a sim::FaultyCartridge, so that the real libusb and UsbTransport run unchanged.
//
// umockdev changes the environment and starts a worker thread, and libusb looks at the emulated
// /sys only when a context is created, so build the one UsbEmulation of a process at the very
// start of main(): before QCoreApplication, before any other thread and before libusb_init.
// The emulated /sys is process-wide; keep USB tests in executables of their own, run through
// umockdev-wrapper (register them with USB in flashkeep_add_test).

#include "faultycartridge.h"
#include "usbfirmware.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// One completed transfer as the bus saw it.
struct UsbTransferRecord {
    uint8_t endpoint = 0;        // 0x01 out, 0x82 in
    int status = 0;              // 0, or the negative errno the transfer completed with
    std::vector<uint8_t> bytes;  // what moved (empty for a stall)
};

class UsbEmulation {
public:
    static constexpr int SkipExitCode = 77;

    // True when the process runs with umockdev's preload library, the only reliable sign that the
    // emulation can work. Tests exit with SkipExitCode otherwise.
    static bool preloadActive();

    // A 1 MiB flash with the volume allowed from 32 KiB: big enough for two table sectors and a
    // few files, small enough for the emulation's speed.
    static sim::CartridgeConfig smallFlash();

    // With cartridgeAttached false the bus holds only an unrelated device, so looking for the
    // cartridge fails the way it does on a machine without one.
    explicit UsbEmulation(const sim::CartridgeConfig &config = smallFlash(), bool cartridgeAttached = true);

    // For the top of a test program's main(): builds the emulation when the preload library is
    // there. Null means main() returns *exitCode: SkipExitCode without the preload, 1 when the
    // emulation fails (the reason goes to stderr).
    static std::unique_ptr<UsbEmulation> startForTest(int *exitCode, const sim::CartridgeConfig &config = smallFlash(),
                                                      bool cartridgeAttached = true);
    ~UsbEmulation();
    UsbEmulation(const UsbEmulation &) = delete;
    UsbEmulation &operator=(const UsbEmulation &) = delete;

    // The emulation of this process, or null.
    static UsbEmulation *instance();

    bool ok() const { return m_error.empty(); }
    const std::string &error() const { return m_error; }

    // Test hooks. They act on the transfers that come after the call; `after` lets that many
    // transfers on the endpoint pass first.
    // The next `times` transfers on the endpoint stall (complete with -EPIPE, nothing moves).
    void stallEndpoint(uint8_t endpoint, int times, int after = 0);
    // An IN packet is cut to `bytes` bytes.
    void shortenReply(size_t bytes, int after = 0);
    // An IN packet never arrives: the cartridge stays silent and the host's transfer times out.
    void swallowReply(int after = 0);
    // The n-th acknowledgement from now (1 = the next) carries the refusal code `type`.
    void refuseAck(uint64_t n, uint16_t type = ACK_REFUSED);
    // Claiming the interface fails with this errno (0: it succeeds), as when another program
    // holds the cartridge.
    void refuseClaim(int error);
    // A kernel driver holds interface 0 until the host detaches it; claiming fails while it does.
    void bindKernelDriver();
    int kernelDriverDetaches() const;
    // Back to a well-behaved cartridge: hooks off, firmware idle, log cleared. The flash stays.
    void reset();

    // Transfers since the last clearLog() or reset(), in completion order.
    std::vector<UsbTransferRecord> transfers() const;
    std::vector<std::vector<uint8_t>> outPackets() const;
    std::vector<std::vector<uint8_t>> inPackets() const;
    int clearHalts(uint8_t endpoint) const;
    void clearLog();

    // The cartridge behind the USB face. Touch it only between transfers (the transports are
    // synchronous, so between two calls on a transport is fine).
    sim::FaultyCartridge &cartridge() { return *m_cartridge; }
    sim::UsbFirmware &firmware() { return *m_firmware; }

    struct Bus;  // the umockdev side, internal

private:
    void setUp(bool cartridgeAttached);

    std::unique_ptr<sim::FaultyCartridge> m_cartridge;
    std::unique_ptr<sim::UsbFirmware> m_firmware;
    std::unique_ptr<Bus> m_bus;
    std::string m_error;
};

} // namespace testsupport
