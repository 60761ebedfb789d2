/*
 * Runs the proxy program: parses the command line, answers --help or --version, then serves either
 * a virtual cartridge kept in an image file or a real cartridge reached over USB, until SIGINT or
 * SIGTERM sets a shared stop flag. runProxyProgram installs the signal handlers and configures one
 * ProxyServer, then passes it to serveImage or serveUsb. Both of these bind the listener and go
 * through serve, which prints the address and runs the loop with g_stop. The image path locks the
 * file before opening it, and after the loop it syncs the image and prints the cartridge's
 * counters.
 */
#include "proxyprogram.h"

#include "cartridgebackend.h"
#include "imagelock.h"
#include "proxyserver.h"
#include "transportbackend.h"
#include "usbtransport.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>

#include <sys/stat.h>

namespace {

// Written only by the signal handler and read by ProxyServer::run between poll slices; atomic, so
// the loop sees the handler's store.
std::atomic<bool> g_stop{false};

// C linkage because it is passed to sigaction as a handler; it does nothing but set the flag.
extern "C" void requestStop(int)
{
    g_stop = true;
}

void installSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked wait returns and sees the flag
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A send to a client that has vanished then fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

int failure(const std::string &message)
{
    std::fprintf(stderr, "flashkeep-proxy: %s\n", message.c_str());
    return 1;
}

// The flash size of the image: an existing file keeps its own, a new one takes the option or
// the default.
bool chooseFlashSize(const ProxyOptions &options, uint32_t *size, std::string *error)
{
    struct stat info {};
    // Any stat failure, not only a missing file, is treated as a new image: with no --size it gets
    // sim::DefaultFlashSize.
    if (::stat(options.imagePath.c_str(), &info) != 0) {
        *size = options.flashSize.value_or(sim::DefaultFlashSize);
        return true;
    }
    const auto existing = uint64_t(info.st_size);
    // An existing image must be a whole number of 4096-byte units within the allowed range; a
    // 1000000-byte file fails, since 1000000 % 4096 = 576.
    if (existing % 4096 != 0 || existing < sim::MinFlashSize || existing > sim::MaxFlashSize) {
        *error = options.imagePath + " holds " + std::to_string(existing)
                 + " bytes, which is not a flash size this proxy serves";
        return false;
    }
    // --size may restate an existing image's size but never resize it; a mismatch is an error
    // rather than a grow or shrink.
    if (options.flashSize && *options.flashSize != existing) {
        *error = options.imagePath + " holds " + std::to_string(existing) + " bytes, not the "
                 + std::to_string(*options.flashSize) + " that --size asks for";
        return false;
    }
    *size = uint32_t(existing);
    return true;
}

bool serve(proxy::ProxyServer &server, proxy::ProxyBackend &backend)
{
    if (!server.isLoopback())
        std::fprintf(stderr,
                     "flashkeep-proxy: warning: listening on %s, which other machines may reach. "
                     "The protocol has no authentication: anyone who can connect can read and "
                     "overwrite the cartridge.\n",
                     server.address().c_str());
    std::printf("flashkeep-proxy listening on %s\n", server.address().c_str());
    std::fflush(stdout);
    // run blocks until g_stop is set or the listener fails; false reports only the second case,
    // never a single client's failure.
    if (!server.run(backend, g_stop)) {
        std::fprintf(stderr, "flashkeep-proxy: accepting clients failed\n");
        return false;
    }
    return true;
}

int serveImage(const ProxyOptions &options, const ProxyVariant &variant, proxy::ProxyServer &server)
{
    sim::CartridgeConfig config;
    std::string error;
    if (!chooseFlashSize(options, &config.flashSize, &error))
        return failure(error);
    // A start equal to the flash size is already refused; without --start the default is derived
    // from the chosen size.
    if (options.volumeStart && *options.volumeStart >= config.flashSize)
        return failure("--start must lie inside the flash");
    config.volumeStart = options.volumeStart.value_or(sim::defaultVolumeStart(config.flashSize));
    config.version = options.firmware;

    // Held until the image is written out for the last time.
    sim::ImageLock lock;
    // lock is declared before cartridge, so it is destroyed after it and still holds the file
    // through the cartridge's final sync and destruction.
    switch (lock.acquire(options.imagePath, &error)) {
    case sim::ImageLock::Result::Locked:
        break;
    case sim::ImageLock::Result::InUse:
        return failure(sim::ImageLock::inUseMessage(options.imagePath));
    case sim::ImageLock::Result::Failed:
        return failure(error);
    }

    // A variant's factory, when set, supplies a subclass of the cartridge built from the same
    // config.
    const std::unique_ptr<sim::VirtualCartridge> cartridge =
        variant.makeCartridge ? variant.makeCartridge(config) : std::make_unique<sim::VirtualCartridge>(config);
    if (!cartridge->openImage(options.imagePath, &error))
        return failure(error);
    cartridge->setDelaysMs(options.eraseDelayMs, options.writeDelayMs, options.readDelayMs);

    if (!server.listen(options.listenHost, options.listenPort, &error))
        return failure(error);
    proxy::CartridgeBackend backend(*cartridge);
    const bool served = serve(server, backend);

    // Every write is in the file already; this makes a stop in the middle of a client durable too.
    if (!cartridge->sync(&error))
        return failure("cannot flush the image: " + error);
    const sim::CartridgeCounters &counters = cartridge->counters();
    std::fprintf(stderr,
                 "flashkeep-proxy: stopped, image %s flushed; %llu requests: %llu commands, "
                 "%llu erases, %llu writes, %llu reads, %llu refused, %llu NOR violations, "
                 "%llu mode violations\n",
                 options.imagePath.c_str(), (unsigned long long)counters.requests,
                 (unsigned long long)counters.commands, (unsigned long long)counters.erases,
                 (unsigned long long)counters.writes, (unsigned long long)counters.reads,
                 (unsigned long long)counters.refusals, (unsigned long long)counters.norViolations,
                 (unsigned long long)counters.modeViolations);
    // 0 only when the loop ended through the stop flag and the image was flushed.
    return served ? 0 : 1;
}

int serveUsb(const ProxyOptions &options, proxy::ProxyServer &server, int argc, char **argv)
{
    // Lives on this frame for the whole serve, outliving the transport and backend declared after
    // it.
    QCoreApplication application(argc, argv);
    UsbTransport transport;
    TransportBackend backend(transport);
    std::string error;
    // The cartridge is reached before the port is bound, so nothing listens when the USB side is
    // unavailable.
    if (!backend.start(&error))
        return failure("cannot reach the cartridge on USB: " + error);
    if (!server.listen(options.listenHost, options.listenPort, &error))
        return failure(error);
    const bool served = serve(server, backend);
    transport.disconnectDevice();
    return served ? 0 : 1;
}

} // namespace

int runProxyProgram(int argc, char **argv, const ProxyVariant &variant)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    ProxyOptions options;
    std::string error;
    // A bad command line exits with 2, before any signal handler or socket exists.
    if (!parseProxyOptions(args, &options, &error, variant.extraOptions)) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", variant.name.c_str(), error.c_str(),
                     variant.name.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(proxyHelpText(variant.name, variant.extraHelp).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", variant.name.c_str(), FLASHKEEP_VERSION);
        return 0;
    }

    // Installed only once serving begins, so --help and --version keep the default signal
    // behaviour.
    installSignalHandlers();
    proxy::ProxyServer server;
    server.setLog(stderr, options.verbose);
    server.setSilenceLimitMs(int(options.silenceLimitMs));
    return options.usb ? serveUsb(options, server, argc, argv) : serveImage(options, variant, server);
}
