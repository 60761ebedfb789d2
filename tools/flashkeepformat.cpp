// flashkeep-format HOST:PORT
// Gives the cartridge behind a proxy a fresh, empty ROMFS volume. The run script uses it once,
// for the virtual cartridge's brand-new image; everything on the volume is lost.

#include "address.h"
#include "romfsdevice.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

const char *const Usage =
    "Usage: flashkeep-format HOST:PORT\n"
    "       flashkeep-format --help | --version\n";

const char *const Help =
    "\n"
    "Formats the ROMFS volume of the cartridge behind a flashkeep-proxy at HOST:PORT: everything\n"
    "on the volume is lost. HOST is an IPv4 address, an IPv6 address in brackets ([::1]:6464) or\n"
    "a host name.\n"
    "\n"
    "  --help     Show this text.\n"
    "  --version  Show the program's version.\n";

int usageError(const char *message)
{
    std::fprintf(stderr, "flashkeep-format: %s\n%s", message, Usage);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::printf("%s%s", Usage, Help);
        return 0;
    }
    if (args.contains(QLatin1String("--version"))) {
        std::printf("flashkeep-format %s\n", FLASHKEEP_VERSION);
        return 0;
    }
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-')))
        return usageError(args.isEmpty() ? "give the proxy's address" : "give exactly one address");

    tcp_address address;
    const tcp_address_error parsed = tcp_parse_address(args.first().toStdString(), &address);
    if (parsed != tcp_address_error::none) {
        const std::string message = "invalid address " + args.first().toStdString() + ": "
                                    + tcp_address_problem(parsed);
        return usageError(message.c_str());
    }

    RomfsDevice device;
    if (!device.connectRemote(QString::fromStdString(address.host), address.port)) {
        std::fprintf(stderr, "flashkeep-format: %s\n", qPrintable(device.lastError()));
        return 1;
    }
    QString error;
    const bool formatted = device.format(&error);
    device.disconnect();
    if (!formatted) {
        std::fprintf(stderr, "flashkeep-format: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("flashkeep-format: the volume at %s is formatted\n",
                tcp_format_address(address.host, address.port).c_str());
    return 0;
}
