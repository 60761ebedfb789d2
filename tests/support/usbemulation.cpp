/*
 * Emulates the cartridge's USB device node for tests. It puts two device records into a umockdev
 * testbed and answers usbdevfs ioctls on the cartridge's node from umockdev's worker thread. Bus
 * queues each submitted bulk URB: OUT data goes to the firmware at once, and pending IN URBs are
 * filled from firmware replies in submission order. Every completion passes through finish, which
 * also appends to the transfer log. A FIFO that replaces the node tells poll() whether a finished
 * URB waits to be reaped, and the test hooks set counters in Bus under the same mutex the ioctl
 * handler holds.
 */
#include "usbemulation.h"

#include <umockdev.h>

#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Set only when construction succeeded; the destructor clears it only while it still points at the
// object being destroyed.
UsbEmulation *g_instance = nullptr;

// Must match the N: line of CartridgeRecord, because setUp replaces the file at this path with a
// FIFO and attaches the ioctl handler here.
constexpr const char *DeviceNode = "/dev/bus/usb/001/002";

// Device, configuration, interface 0 (vendor class, two endpoints), bulk OUT 0x01 and bulk IN
// 0x82 with 64-byte packets: what the kernel shows in the sysfs "descriptors" attribute.
constexpr const char *CartridgeDescriptors =
    "120100020000004009120068000100000001"
    "090220000101008032"
    "090400000002ff000000"
    "07050102400000"
    "07058202400000";

constexpr const char *CartridgeRecord =
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-1\n"
    "N: bus/usb/001/002\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_device\n"
    "E: DRIVER=usb\n"
    "E: BUSNUM=001\n"
    "E: DEVNUM=002\n"
    "E: DEVNAME=/dev/bus/usb/001/002\n"
    "E: PRODUCT=1209/6800/100\n"
    "A: busnum=1\n"
    "A: devnum=2\n"
    "A: speed=12\n"
    "A: bConfigurationValue=1\n"
    "A: bNumConfigurations=1\n"
    "A: idVendor=1209\n"
    "A: idProduct=6800\n";

// Some other device (a mouse-like vendor class thing), so that the bus is not empty.
constexpr const char *OtherDescriptors =
    "12010002000000400d0c0100000100000001"
    "090212000101008032"
    "090400000000ff000000";

// A second device with its own node; no ioctl handler is attached to it, so only its sysfs entry
// matters.
constexpr const char *OtherRecord =
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-2\n"
    "N: bus/usb/001/003\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_device\n"
    "E: DRIVER=usb\n"
    "E: BUSNUM=001\n"
    "E: DEVNUM=003\n"
    "E: DEVNAME=/dev/bus/usb/001/003\n"
    "E: PRODUCT=c0d/1/100\n"
    "A: busnum=1\n"
    "A: devnum=3\n"
    "A: speed=12\n"
    "A: bConfigurationValue=1\n"
    "A: bNumConfigurations=1\n"
    "A: idVendor=0c0d\n"
    "A: idProduct=0001\n";

// Adds the hex descriptors as an H: attribute line, so the testbed's sysfs entry gets a
// descriptors file.
std::string recordWithDescriptors(const char *record, const char *descriptors)
{
    return std::string(record) + "H: descriptors=" + descriptors + "\n";
}

// A submitted URB, kept until the host reaps it.
struct Urb {
    UMockdevIoctlData *urbData = nullptr;  // the struct usbdevfs_urb in the caller's memory
    UMockdevIoctlData *buffer = nullptr;   // its data buffer
    // Set by finish; a done URB stays queued until reap hands it back and removes it.
    bool done = false;

    // A view of the host's usbdevfs_urb through the resolved data; status and actual_length are
    // written here.
    usbdevfs_urb *urb() const { return reinterpret_cast<usbdevfs_urb *>(urbData->data); }
    // Bit 7 of the endpoint address gives the direction: 0x82 is IN, 0x01 is OUT.
    bool isIn() const { return urb()->endpoint & 0x80; }
};

} // namespace

// State shared by the ioctl handler thread and the test hooks; every access goes through mutex.
struct UsbEmulation::Bus {
    UMockdevTestbed *testbed = nullptr;
    UMockdevIoctlBase *handler = nullptr;
    std::string nodePath;  // the node's real path inside the testbed
    int readiness = -1;    // our end of the FIFO that stands in for the node
    // True while the FIFO holds its one byte, so poll() sees the node as not writable.
    bool readinessFull = false;

    // Not owned; UsbEmulation sets it at construction and again in reset.
    sim::UsbFirmware *firmware = nullptr;

    mutable std::mutex mutex;
    // Kept in submission order; reap returns the first done URB, and serveInUrbs serves IN URBs in
    // this order.
    std::deque<Urb> urbs;
    // Hooks: a countdown of transfers to let pass, then what to do.
    int stallsOut = 0;
    int stallsOutAfter = 0;
    int stallsIn = 0;
    int stallsInAfter = 0;
    // -1 means off; it goes back to -1 after it has cut one reply.
    long shortenTo = -1;
    int shortenAfter = 0;
    // -1 means off; it counts IN replies down, and the reply that meets zero is dropped, after
    // which the hook is off again.
    int swallowAfter = -1;
    // The errno for CLAIMINTERFACE; with 0 the claim succeeds unless driverBound.
    int claimError = 0;
    bool driverBound = false;
    int driverDetaches = 0;
    // Counts USBDEVFS_CLEAR_HALT calls per direction; other endpoint values go uncounted.
    int clearHaltsOut = 0;
    int clearHaltsIn = 0;
    // Appended by finish, so it follows completion order, not submission order.
    std::vector<UsbTransferRecord> log;

    ~Bus();
    gboolean handle(UMockdevIoctlClient *client);
    void submit(UMockdevIoctlClient *client, UMockdevIoctlData *arg);
    void reap(UMockdevIoctlClient *client, UMockdevIoctlData *arg);
    void discard(UMockdevIoctlClient *client, UMockdevIoctlData *arg);
    void clearHalt(UMockdevIoctlClient *client, UMockdevIoctlData *arg);
    void getDriver(UMockdevIoctlClient *client, UMockdevIoctlData *arg);
    void interfaceIoctl(UMockdevIoctlClient *client, UMockdevIoctlData *arg);
    void completeOut(Urb &urb);
    void serveInUrbs();
    // Completes the URB with what moved: an IN transfer's bytes go into the host's buffer.
    void finish(Urb &urb, int status, std::vector<uint8_t> bytes = {});
    void updateReadiness();
};

namespace {

// GLib signal trampoline: self is the Bus given to g_signal_connect in setUp, and FALSE leaves the
// ioctl unhandled.
gboolean onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self)
{
    return static_cast<UsbEmulation::Bus *>(self)->handle(client);
}

// Checks each pointer, so it accepts a URB whose buffer never resolved; nulling them makes a
// second call do nothing.
void releaseUrb(Urb &urb)
{
    if (urb.buffer)
        g_object_unref(urb.buffer);
    if (urb.urbData)
        g_object_unref(urb.urbData);
    urb.buffer = nullptr;
    urb.urbData = nullptr;
}

} // namespace

// Unreaped URBs still hold ioctl data references; they are dropped first, then the handler, the
// testbed and the FIFO descriptor.
UsbEmulation::Bus::~Bus()
{
    for (Urb &urb : urbs)
        releaseUrb(urb);
    if (handler)
        g_object_unref(handler);
    if (testbed)
        g_object_unref(testbed);
    if (readiness >= 0)
        close(readiness);
}

// Each handled case completes the client itself and returns TRUE; only a failed resolve in
// GET_CAPABILITIES falls through to the shared EFAULT path below.
gboolean UsbEmulation::Bus::handle(UMockdevIoctlClient *client)
{
    // Runs on umockdev's worker thread: it must never wait for the host.
    std::lock_guard lock(mutex);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    const gulong request = umockdev_ioctl_client_get_request(client);
    GError *error = nullptr;

    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData *caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), &error);
        if (!caps)
            break;
        // One URB per transfer, whatever its size.
        const guint32 value = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION
                              | USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_BULK_SCATTER_GATHER
                              | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        std::memcpy(caps->data, &value, sizeof value);
        umockdev_ioctl_client_complete(client, 0, 0);
        g_object_unref(caps);
        return TRUE;
    }
    case USBDEVFS_GETDRIVER:
        getDriver(client, arg);
        return TRUE;
    case USBDEVFS_IOCTL:
        interfaceIoctl(client, arg);
        return TRUE;
    case USBDEVFS_CLAIMINTERFACE:
        // claimError wins over a bound driver: refuseClaim(0) plus bindKernelDriver gives EBUSY,
        // while refuseClaim(EACCES) gives EACCES either way.
        if (claimError || driverBound)
            umockdev_ioctl_client_complete(client, -1, claimError ? claimError : EBUSY);
        else
            umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    case USBDEVFS_RELEASEINTERFACE:
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    case USBDEVFS_CLEAR_HALT:
        clearHalt(client, arg);
        return TRUE;
    case USBDEVFS_SUBMITURB:
        submit(client, arg);
        return TRUE;
    case USBDEVFS_REAPURBNDELAY:
        reap(client, arg);
        return TRUE;
    case USBDEVFS_DISCARDURB:
        discard(client, arg);
        return TRUE;
    default:
        return FALSE;  // reaches the host as ENOTTY
    }
    // Reached only when the GET_CAPABILITIES argument could not be resolved.
    if (error)
        g_error_free(error);
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return TRUE;
}

// With no bound driver it answers ENODATA, so the host sees no driver; otherwise it writes a fixed
// driver name into the host's struct.
void UsbEmulation::Bus::getDriver(UMockdevIoctlClient *client, UMockdevIoctlData *arg)
{
    if (!driverBound) {
        umockdev_ioctl_client_complete(client, -1, ENODATA);
        return;
    }
    UMockdevIoctlData *request = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_getdriver), nullptr);
    if (!request) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    auto *getdriver = reinterpret_cast<usbdevfs_getdriver *>(request->data);
    // The name is shorter than the field, so strncpy zero-pads the rest and the result is
    // terminated.
    std::strncpy(getdriver->driver, "usbhid", sizeof getdriver->driver);
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(request);
}

void UsbEmulation::Bus::interfaceIoctl(UMockdevIoctlClient *client, UMockdevIoctlData *arg)
{
    // Only the request to let go of the kernel driver is known here.
    UMockdevIoctlData *request = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_ioctl), nullptr);
    if (!request) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    const auto *command = reinterpret_cast<const usbdevfs_ioctl *>(request->data);
    // Only DISCONNECT while a driver is bound succeeds and counts a detach; DISCONNECT with no
    // driver gives ENODATA, and any other code gives ENOTTY.
    if (command->ioctl_code == int(USBDEVFS_DISCONNECT) && driverBound) {
        driverBound = false;
        ++driverDetaches;
        umockdev_ioctl_client_complete(client, 0, 0);
    } else {
        umockdev_ioctl_client_complete(client, -1, command->ioctl_code == int(USBDEVFS_DISCONNECT) ? ENODATA : ENOTTY);
    }
    g_object_unref(request);
}

// Counts calls only: the halt itself is not modelled, since stalls come from the hook counters
// alone, and every resolvable call succeeds.
void UsbEmulation::Bus::clearHalt(UMockdevIoctlClient *client, UMockdevIoctlData *arg)
{
    UMockdevIoctlData *endpoint = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned int), nullptr);
    if (!endpoint) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    unsigned int value = 0;
    std::memcpy(&value, endpoint->data, sizeof value);
    if (value == USB_ENDPOINT_OUT)
        ++clearHaltsOut;
    else if (value == USB_ENDPOINT_IN)
        ++clearHaltsIn;
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(endpoint);
}

// Once the firmware reports detached, every submit fails with ENODEV. Otherwise it resolves the
// URB struct, then its buffer from the struct's buffer pointer. Non-bulk URBs get EINVAL.
void UsbEmulation::Bus::submit(UMockdevIoctlClient *client, UMockdevIoctlData *arg)
{
    if (firmware->detached()) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    // Both stay referenced until the URB is reaped: changes to them reach the host's memory
    // when an ioctl that can see them completes.
    Urb urb;
    urb.urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    if (urb.urbData) {
        // A negative buffer_length resolves a zero-byte buffer instead of a huge one.
        const int length = std::max(urb.urb()->buffer_length, 0);
        urb.buffer = umockdev_ioctl_data_resolve(urb.urbData, offsetof(usbdevfs_urb, buffer), size_t(length), nullptr);
    }
    if (!urb.urbData || !urb.buffer || urb.urb()->type != USBDEVFS_URB_TYPE_BULK) {
        releaseUrb(urb);
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    // The URB reads as pending until finish writes its real status.
    urb.urb()->status = -EINPROGRESS;
    urb.urb()->actual_length = 0;
    urbs.push_back(urb);
    // An OUT URB completes at once; serveInUrbs then runs because that OUT may have produced a
    // reply for an IN URB already waiting.
    if (!urbs.back().isIn())
        completeOut(urbs.back());
    serveInUrbs();
    updateReadiness();
    umockdev_ioctl_client_complete(client, 0, 0);
}

// The after-count runs down before any stall. For example, stallEndpoint(0x01, 2, 1) lets the
// first OUT pass and stalls the next two with -EPIPE, so the firmware never sees them; the fourth
// passes.
void UsbEmulation::Bus::completeOut(Urb &urb)
{
    if (stallsOutAfter > 0) {
        --stallsOutAfter;
    } else if (stallsOut > 0) {
        --stallsOut;
        finish(urb, -EPIPE);
        return;
    }
    // The whole buffer_length goes to the firmware, and the log records exactly those bytes.
    std::vector<uint8_t> bytes(urb.buffer->data, urb.buffer->data + urb.urb()->buffer_length);
    firmware->receive(bytes.data(), bytes.size());
    finish(urb, 0, std::move(bytes));
}

// Stops at the first pending IN URB with no reply, so replies fill URBs strictly in submission
// order.
void UsbEmulation::Bus::serveInUrbs()
{
    for (Urb &urb : urbs) {
        if (urb.done || !urb.isIn())
            continue;
        // A stall does not need a reply, and stallsInAfter counts only IN URBs that got one. With
        // stallEndpoint(0x82, 1, 1), the first answered IN passes and the next IN URB stalls at
        // once.
        if (stallsInAfter == 0 && stallsIn > 0) {
            --stallsIn;
            finish(urb, -EPIPE);
            continue;
        }
        if (firmware->detached()) {
            finish(urb, -ENODEV);
            continue;
        }
        if (!firmware->hasReply())
            return;  // waits for the cartridge, or for the host's time-out
        if (stallsInAfter > 0)
            --stallsInAfter;
        std::vector<uint8_t> reply = firmware->takeReply();
        // The reply is already taken from the firmware and is lost. This URB stays pending and
        // could take a later reply if the host does not discard it first.
        if (swallowAfter >= 0 && swallowAfter-- == 0)
            return;  // this URB waits until the host gives up on it
        // shortenAfter counts down only while the hook is on. shortenReply(10) cuts a 64-byte
        // reply to 10 bytes and leaves a 6-byte one unchanged.
        if (shortenTo >= 0 && shortenAfter-- == 0) {
            reply.resize(std::min(reply.size(), size_t(shortenTo)));
            shortenTo = -1;
        }
        // Nothing is copied and the reply is dropped.
        if (reply.size() > size_t(urb.urb()->buffer_length)) {
            finish(urb, -EOVERFLOW);  // the packet did not fit: babble
            continue;
        }
        finish(urb, 0, std::move(reply));
    }
}

// actual_length is the byte count in both directions, so a stall or discard, which passes no
// bytes, reports 0.
void UsbEmulation::Bus::finish(Urb &urb, int status, std::vector<uint8_t> bytes)
{
    if (urb.isIn() && !bytes.empty())
        std::memcpy(urb.buffer->data, bytes.data(), bytes.size());
    urb.urb()->status = status;
    urb.urb()->actual_length = int(bytes.size());
    urb.done = true;
    log.push_back({urb.urb()->endpoint, status, std::move(bytes)});
}

// Never blocks. With no done URB it answers EAGAIN, or ENODEV after a detach so the host learns
// the device is gone.
void UsbEmulation::Bus::reap(UMockdevIoctlClient *client, UMockdevIoctlData *arg)
{
    auto done = std::find_if(urbs.begin(), urbs.end(), [](const Urb &urb) { return urb.done; });
    if (done == urbs.end()) {
        updateReadiness();
        umockdev_ioctl_client_complete(client, -1, firmware->detached() ? ENODEV : EAGAIN);
        return;
    }
    UMockdevIoctlData *slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), nullptr);
    if (!slot) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    // Writes the host-side address of the URB struct into the host's pointer slot, which is what
    // the host matches to its transfer.
    umockdev_ioctl_data_set_ptr(slot, 0, done->urbData);
    // Copied before erase invalidates the iterator; the references are released only after the
    // completion, so the struct's updates have reached the host first.
    Urb urb = *done;
    urbs.erase(done);
    updateReadiness();
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(slot);
    releaseUrb(urb);
}

// Matches pending URBs by their address in the host; a match completes with -ENOENT and still
// waits for reap. An unknown or finished URB gives EINVAL.
void UsbEmulation::Bus::discard(UMockdevIoctlClient *client, UMockdevIoctlData *arg)
{
    // The argument is the URB's address in the host's memory.
    gulong address = 0;
    // Copies at most data_len bytes, so a shorter argument leaves the upper bytes zero.
    std::memcpy(&address, arg->data, std::min(sizeof address, size_t(arg->data_len)));
    for (Urb &urb : urbs) {
        if (urb.urbData->client_addr == address && !urb.done) {
            finish(urb, -ENOENT);
            updateReadiness();
            umockdev_ioctl_client_complete(client, 0, 0);
            return;
        }
    }
    umockdev_ioctl_client_complete(client, -1, EINVAL);
}

void UsbEmulation::Bus::updateReadiness()
{
    // libusb waits in poll() for the node to become writable, which means "a URB can be reaped".
    // The node is a FIFO of one page: one byte in it makes it full (not writable), empty makes it
    // writable.
    if (readiness < 0)
        return;
    // The flag keeps at most one byte in the FIFO: read only when full with something reapable,
    // write only when empty with nothing reapable. A failed write leaves the flag false, so the
    // next call tries again.
    const bool reapable = std::any_of(urbs.begin(), urbs.end(), [](const Urb &urb) { return urb.done; });
    char byte = 0;
    if (reapable && readinessFull) {
        readinessFull = read(readiness, &byte, 1) != 1;
    } else if (!reapable && !readinessFull) {
        readinessFull = write(readiness, &byte, 1) == 1;
    }
}

bool UsbEmulation::preloadActive()
{
    const char *preload = std::getenv("LD_PRELOAD");
    // A substring test, so any preload path containing the library name counts.
    return preload && std::strstr(preload, "libumockdev-preload");
}

std::unique_ptr<UsbEmulation> UsbEmulation::startForTest(int *exitCode, const sim::CartridgeConfig &config,
                                                        bool cartridgeAttached)
{
    if (!preloadActive()) {
        std::fprintf(stderr, "skipped: run under umockdev-wrapper\n");
        *exitCode = SkipExitCode;
        return nullptr;
    }
    // The constructor repeats the preload check; here it only decides between skip and failure.
    auto usb = std::make_unique<UsbEmulation>(config, cartridgeAttached);
    if (!usb->ok()) {
        std::fprintf(stderr, "USB emulation: %s\n", usb->error().c_str());
        *exitCode = 1;
        return nullptr;
    }
    *exitCode = 0;
    return usb;
}

sim::CartridgeConfig UsbEmulation::smallFlash()
{
    sim::CartridgeConfig config;
    // Other config fields keep their defaults.
    config.flashSize = 1024 * 1024;
    config.volumeStart = 32 * 1024;
    return config;
}

// m_firmware references m_cartridge, which works because m_cartridge is declared, and so built,
// first.
UsbEmulation::UsbEmulation(const sim::CartridgeConfig &config, bool cartridgeAttached)
    : m_cartridge(std::make_unique<sim::FaultyCartridge>(config))
    , m_firmware(std::make_unique<sim::UsbFirmware>(*m_cartridge))
    , m_bus(std::make_unique<Bus>())
{
    // Set before the preload check, so Bus never holds a null firmware.
    m_bus->firmware = m_firmware.get();
    if (!preloadActive()) {
        m_error = "not running under umockdev-wrapper (LD_PRELOAD lacks libumockdev-preload)";
        return;
    }
    setUp(cartridgeAttached);
    if (ok())
        g_instance = this;
}

UsbEmulation::~UsbEmulation()
{
    if (g_instance == this)
        g_instance = nullptr;
    // Bus and its handler go first, before the firmware that Bus points at.
    m_bus.reset();
}

UsbEmulation *UsbEmulation::instance()
{
    return g_instance;
}

// The other device goes in first, so the bus is never empty. Without the cartridge it stops before
// the FIFO and handler, leaving no cartridge node.
void UsbEmulation::setUp(bool cartridgeAttached)
{
    Bus &bus = *m_bus;
    bus.testbed = umockdev_testbed_new();
    if (!bus.testbed) {
        m_error = "cannot create the umockdev testbed";
        return;
    }

    GError *error = nullptr;
    const std::string other = recordWithDescriptors(OtherRecord, OtherDescriptors);
    if (!umockdev_testbed_add_from_string(bus.testbed, other.c_str(), &error)) {
        m_error = std::string("cannot add the USB device: ") + (error ? error->message : "?");
        g_clear_error(&error);
        return;
    }
    if (!cartridgeAttached)
        return;

    const std::string cartridge = recordWithDescriptors(CartridgeRecord, CartridgeDescriptors);
    if (!umockdev_testbed_add_from_string(bus.testbed, cartridge.c_str(), &error)) {
        m_error = std::string("cannot add the cartridge: ") + (error ? error->message : "?");
        g_clear_error(&error);
        return;
    }

    // A regular file is always "ready" to poll(), which would make libusb spin; a one-page FIFO
    // lets the emulation say when there is something to reap.
    gchar *root = umockdev_testbed_get_root_dir(bus.testbed);
    bus.nodePath = std::string(root) + DeviceNode;
    g_free(root);
    // Removes the node umockdev created and puts the FIFO at the same path.
    if (unlink(bus.nodePath.c_str()) != 0 || mkfifo(bus.nodePath.c_str(), 0666) != 0) {
        m_error = "cannot replace the device node with a FIFO: " + std::string(std::strerror(errno));
        return;
    }
    // O_RDWR lets the open succeed with no other opener and lets one descriptor both read and
    // write. O_NONBLOCK keeps updateReadiness from ever waiting.
    bus.readiness = open(bus.nodePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (bus.readiness < 0 || fcntl(bus.readiness, F_SETPIPE_SZ, 4096) < 0) {
        m_error = "cannot open the device FIFO: " + std::string(std::strerror(errno));
        return;
    }
    // No URBs yet, so this writes the byte and the node starts out not writable.
    bus.updateReadiness();

    bus.handler = umockdev_ioctl_base_new();
    g_signal_connect(bus.handler, "handle-ioctl", G_CALLBACK(onIoctl), &bus);
    if (!umockdev_testbed_attach_ioctl(bus.testbed, DeviceNode, bus.handler, &error)) {
        m_error = std::string("cannot attach the USB handler: ") + (error ? error->message : "?");
        g_clear_error(&error);
    }
}

void UsbEmulation::stallEndpoint(uint8_t endpoint, int times, int after)
{
    std::lock_guard lock(m_bus->mutex);
    // Bit 7 picks the IN counters; each call overwrites the earlier settings for that direction.
    if (endpoint & 0x80) {
        m_bus->stallsIn = times;
        m_bus->stallsInAfter = after;
    } else {
        m_bus->stallsOut = times;
        m_bus->stallsOutAfter = after;
    }
}

void UsbEmulation::shortenReply(size_t bytes, int after)
{
    std::lock_guard lock(m_bus->mutex);
    m_bus->shortenTo = long(bytes);
    m_bus->shortenAfter = after;
}

void UsbEmulation::swallowReply(int after)
{
    std::lock_guard lock(m_bus->mutex);
    m_bus->swallowAfter = after;
}

void UsbEmulation::refuseAck(uint64_t n, uint16_t type)
{
    std::lock_guard lock(m_bus->mutex);
    // Taken under the bus mutex because the handler thread uses the firmware inside submit.
    m_firmware->refuseAck(n, type);
}

void UsbEmulation::bindKernelDriver()
{
    std::lock_guard lock(m_bus->mutex);
    m_bus->driverBound = true;
}

int UsbEmulation::kernelDriverDetaches() const
{
    std::lock_guard lock(m_bus->mutex);
    return m_bus->driverDetaches;
}

void UsbEmulation::refuseClaim(int error)
{
    std::lock_guard lock(m_bus->mutex);
    m_bus->claimError = error;
}

void UsbEmulation::reset()
{
    std::lock_guard lock(m_bus->mutex);
    m_bus->stallsIn = m_bus->stallsOut = 0;
    m_bus->stallsInAfter = m_bus->stallsOutAfter = 0;
    m_bus->shortenTo = -1;
    m_bus->shortenAfter = 0;
    m_bus->swallowAfter = -1;
    m_bus->claimError = 0;
    m_bus->driverBound = false;
    m_bus->driverDetaches = 0;
    m_bus->clearHaltsIn = m_bus->clearHaltsOut = 0;
    m_bus->log.clear();
    // The new firmware drops pending replies and firmware state; queued URBs stay in urbs. Holding
    // the mutex keeps the handler from using the old firmware while it is destroyed.
    m_firmware = std::make_unique<sim::UsbFirmware>(*m_cartridge);
    m_bus->firmware = m_firmware.get();
}

std::vector<UsbTransferRecord> UsbEmulation::transfers() const
{
    std::lock_guard lock(m_bus->mutex);
    return m_bus->log;
}

// Keeps only successful transfers; transfers() copies the log, so the lock is held just for the
// copy.
std::vector<std::vector<uint8_t>> UsbEmulation::outPackets() const
{
    std::vector<std::vector<uint8_t>> packets;
    for (const UsbTransferRecord &record : transfers())
        if (record.endpoint == USB_ENDPOINT_OUT && record.status == 0)
            packets.push_back(record.bytes);
    return packets;
}

std::vector<std::vector<uint8_t>> UsbEmulation::inPackets() const
{
    std::vector<std::vector<uint8_t>> packets;
    for (const UsbTransferRecord &record : transfers())
        if (record.endpoint == USB_ENDPOINT_IN && record.status == 0)
            packets.push_back(record.bytes);
    return packets;
}

int UsbEmulation::clearHalts(uint8_t endpoint) const
{
    std::lock_guard lock(m_bus->mutex);
    // Bit 7 selects the IN count, as in stallEndpoint.
    return endpoint & 0x80 ? m_bus->clearHaltsIn : m_bus->clearHaltsOut;
}

// Unlike reset, this leaves the hooks, the bound driver and the detach count as they are.
void UsbEmulation::clearLog()
{
    std::lock_guard lock(m_bus->mutex);
    m_bus->log.clear();
    m_bus->clearHaltsIn = m_bus->clearHaltsOut = 0;
}

} // namespace testsupport
