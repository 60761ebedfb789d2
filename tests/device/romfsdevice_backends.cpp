/*
 * Provides two Backend implementations that serve a cartridge configured by smallCartridge(): one
 * keeps a FaultyCartridge in this process and hands it to the device directly, the other starts a
 * proxy process on the image and connects to it over loopback. Each is driven as start, then
 * connectDevice, then stop. start creates the cartridge or process, connectDevice returns false
 * while none exists, and stop flushes or ends it and releases it, so a second stop returns at
 * once. Both report the remote transport type.
 */
#include "romfsdevice_backends.h"

#include "faultycartridge.h"
#include "proxyprocess.h"

#include <QHostAddress>

namespace {

class LocalBackend : public Backend
{
public:
    const sim::CartridgeConfig &config() const override { return m_config; }
    int transportType() const override { return RomfsDevice::RemoteTransportType; }

    bool start(const QString &imagePath, uint64_t refuseSectorOp, QString *error) override
    {
        // A fresh cartridge on every start, so nothing from an earlier start carries over; on a
        // failed open it is released again, which makes connectDevice return false.
        m_cartridge = std::make_unique<sim::FaultyCartridge>(m_config);
        std::string message;
        if (!m_cartridge->openImage(imagePath.toStdString(), &message)) {
            *error = QString::fromStdString(message);
            m_cartridge.reset();
            return false;
        }
        // Passed on unchanged; 0 leaves every sector request served.
        m_cartridge->refuseSectorOperation(refuseSectorOp);
        return true;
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
        // sync writes the flash back to the image file; stop has no way to report failure, so it
        // only warns and still releases the cartridge.
        if (!m_cartridge->sync(&message))
            qWarning("cannot flush the image: %s", message.c_str());
        m_cartridge.reset();
    }

private:
    sim::CartridgeConfig m_config = smallCartridge();
    std::unique_ptr<sim::FaultyCartridge> m_cartridge;
};

class ProxyBackend : public Backend
{
public:
    const sim::CartridgeConfig &config() const override { return m_config; }
    int transportType() const override { return RomfsDevice::RemoteTransportType; }
    // The proxy takes consecutive sectors in one request, so mountReads() counts a whole mount as
    // a single read.
    bool readsInRuns() const override { return true; }

    bool start(const QString &imagePath, uint64_t refuseSectorOp, QString *error) override
    {
        // The proxy gets its geometry and firmware version from m_config; the version's high and
        // low bytes become major and minor, so 0x0207 is passed as "2.7".
        QStringList options{QStringLiteral("--size"), QString::number(m_config.flashSize),
                            QStringLiteral("--start"), QString::number(m_config.volumeStart),
                            QStringLiteral("--firmware"),
                            QStringLiteral("%1.%2").arg(m_config.version >> 8).arg(m_config.version & 0xFF)};
        // Only the test-only proxy can refuse on purpose; the shipped one serves the rest.
        auto program = ProxyProcess::Program::Installed;
        // The refusal option exists only for the testing program, so asking for a refusal also
        // switches which program runs.
        if (refuseSectorOp > 0) {
            options << QStringLiteral("--refuse-sector-op") << QString::number(refuseSectorOp);
            program = ProxyProcess::Program::Testing;
        }
        m_proxy = std::make_unique<ProxyProcess>(program);
        if (m_proxy->start(imagePath, options))
            return true;
        *error = m_proxy->errorText();
        return false;
    }

    bool connectDevice(TestDevice &device) override
    {
        // The device reaches the proxy on the loopback address at whatever port the running
        // process reports.
        return m_proxy && device.connectRemote(QHostAddress::LocalHost, m_proxy->port());
    }

    void stop() override
    {
        if (!m_proxy)
            return;
        m_proxy->stop();
        // A nonzero exit code is logged together with the process's error output but does not fail
        // the test.
        if (m_proxy->exitCode() != 0)
            qWarning().noquote() << "flashkeep-proxy ended with" << m_proxy->exitCode() << m_proxy->errorOutput();
        m_proxy.reset();
    }

private:
    sim::CartridgeConfig m_config = smallCartridge();
    std::unique_ptr<ProxyProcess> m_proxy;
};

} // namespace

std::unique_ptr<Backend> makeLocalBackend()
{
    return std::make_unique<LocalBackend>();
}

std::unique_ptr<Backend> makeProxyBackend()
{
    return std::make_unique<ProxyBackend>();
}
