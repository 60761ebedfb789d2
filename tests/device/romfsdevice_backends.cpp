#include "romfsdevice_backends.h"

namespace {

// The cartridge in this process, reached through a transport that calls it directly.
class LocalBackend : public Backend
{
public:
    const sim::CartridgeConfig &config() const override { return m_config; }
    int transportType() const override { return RomfsDevice::RemoteTransportType; }

    bool start(const QString &imagePath, QString *error) override
    {
        m_cartridge = std::make_unique<sim::VirtualCartridge>(m_config);
        std::string message;
        if (m_cartridge->openImage(imagePath.toStdString(), &message))
            return true;
        *error = QString::fromStdString(message);
        m_cartridge.reset();
        return false;
    }

    bool connectDevice(TestDevice &device) override
    {
        return m_cartridge && device.connectCartridge(*m_cartridge);
    }

    void stop() override
    {
        if (!m_cartridge)
            return;
        std::string message;
        if (!m_cartridge->save(&message))
            qWarning("cannot save the image: %s", message.c_str());
        m_cartridge.reset();
    }

    bool canRefuseSectorOperations() const override { return true; }
    bool refuseSectorOperation(uint64_t n) override
    {
        if (!m_cartridge)
            return false;
        const sim::CartridgeCounters &c = m_cartridge->counters();
        m_cartridge->refuseSectorOperation(c.erases + c.writes + c.reads + n);
        return true;
    }

private:
    sim::CartridgeConfig m_config = smallCartridge();
    std::unique_ptr<sim::VirtualCartridge> m_cartridge;
};

} // namespace

std::unique_ptr<Backend> makeBackend(const QString &name)
{
    if (name == QLatin1String("local"))
        return std::make_unique<LocalBackend>();
    return nullptr;
}
