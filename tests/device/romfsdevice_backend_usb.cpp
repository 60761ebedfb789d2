#include "romfsdevice_backends.h"

#include "usbemulation.h"

namespace {

// The emulated cartridge on the bus; the image file is loaded into it and written back from it.
class UsbBackend : public Backend
{
public:
    explicit UsbBackend(testsupport::UsbEmulation &usb)
        : m_usb(usb)
    {
    }

    const sim::CartridgeConfig &config() const override { return m_usb.cartridge().config(); }
    int transportType() const override { return RomfsDevice::UsbTransportType; }

    bool start(const QString &imagePath, uint64_t refuseSectorOp, QString *error) override
    {
        sim::FaultyCartridge &cartridge = m_usb.cartridge();
        std::string message;
        if (!cartridge.openImage(imagePath.toStdString(), &message)) {
            *error = QString::fromStdString(message);
            return false;
        }
        // Forget whatever the firmware still holds of the flash it served before.
        m_usb.reset();
        cartridge.command(CMD_QUAD_MODE);
        const sim::CartridgeCounters &c = cartridge.counters();
        cartridge.refuseSectorOperation(refuseSectorOp ? c.erases + c.writes + c.reads + refuseSectorOp : 0);
        m_running = true;
        return true;
    }

    bool connectDevice(TestDevice &device) override { return m_running && device.connectUsb(); }

    void stop() override
    {
        if (!m_running)
            return;
        m_running = false;
        m_usb.cartridge().refuseSectorOperation(0);
        std::string message;
        if (!m_usb.cartridge().sync(&message))
            qWarning("cannot flush the image: %s", message.c_str());
    }

    // A refused flash read has no way to say so on USB but silence, which costs a time-out.
    bool refusesSectorReads() const override { return false; }
    bool isSlow() const override { return true; }

private:
    testsupport::UsbEmulation &m_usb;
    bool m_running = false;
};

} // namespace

std::unique_ptr<Backend> makeUsbBackend(testsupport::UsbEmulation &usb)
{
    return std::make_unique<UsbBackend>(usb);
}
