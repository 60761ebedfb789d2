// flashkeep-format HOST:PORT
// Gives the cartridge behind a proxy a fresh, empty ROMFS volume. The run script uses it once,
// for the virtual cartridge's brand-new image; everything on the volume is lost.

#include "address.h"
#include "romfsdevice.h"
#include "translationloader.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Printed to stdout after the help text and to stderr after a usage error, so it carries its own
// trailing newline.
const char *const Usage =
    "Usage: flashkeep-format HOST:PORT\n"
    "       flashkeep-format --help | --version\n";

QString help()
{
    return QCoreApplication::translate(
               "FormatProgram",
               "Formats the ROMFS volume of the cartridge behind a flashkeep-proxy at HOST:PORT: everything\n"
               "on the volume is lost. HOST is an IPv4 address, an IPv6 address in brackets ([::1]:6464) or\n"
               "a host name.\n")
           + QLatin1Char('\n')
           + QStringLiteral("  --help     %1\n").arg(QCoreApplication::translate("FormatProgram", "Show this text."))
           + QStringLiteral("  --version  %1\n")
                 .arg(QCoreApplication::translate("FormatProgram", "Show the program's version."));
}

// Exit status 2 marks a wrong command line, apart from 1, which main returns when the connection
// or the format itself fails.
int usageError(const QString &message)
{
    std::fprintf(stderr, "flashkeep-format: %s\n%s", qPrintable(message), Usage);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    loadTranslations(app);
    const QStringList args = app.arguments().mid(1);
    // Help and version are checked before the argument count, so "flashkeep-format --help extra"
    // still prints help rather than a usage error; if both flags are given, help wins.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::printf("%s\n%s", Usage, qPrintable(help()));
        return 0;
    }
    if (args.contains(QLatin1String("--version"))) {
        std::printf("flashkeep-format %s\n", FLASHKEEP_VERSION);
        return 0;
    }
    // Exactly one argument, and it must not look like an option: no arguments asks for the
    // address, while "-x" or two addresses give the "exactly one" message, both with status 2.
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-')))
        return usageError(args.isEmpty() ? QCoreApplication::translate("FormatProgram", "give the proxy's address")
                                         : QCoreApplication::translate("FormatProgram", "give exactly one address"));

    tcp_address address;
    const tcp_address_error parsed = tcp_parse_address(args.first().toStdString(), &address);
    if (parsed != tcp_address_error::none) {
        // The parser's reasons are shared with programs that have no catalogue: English.
        return usageError(QCoreApplication::translate("FormatProgram", "invalid address %1: %2")
                              .arg(args.first(), QString::fromStdString(tcp_address_problem(parsed))));
    }

    RomfsDevice device;
    if (!device.connectRemote(QString::fromStdString(address.host), address.port)) {
        std::fprintf(stderr, "flashkeep-format: %s\n", qPrintable(device.lastError()));
        return 1;
    }
    QString error;
    const bool formatted = device.format(&error);
    // Disconnects before looking at the result, so the link is closed on both the failure and the
    // success path.
    device.disconnect();
    if (!formatted) {
        std::fprintf(stderr, "flashkeep-format: %s\n", qPrintable(error));
        return 1;
    }
    // The address is printed from the parsed host and port rather than from the argument text as
    // typed.
    const QString done = QCoreApplication::translate("FormatProgram", "the volume at %1 is formatted")
                             .arg(QString::fromStdString(tcp_format_address(address.host, address.port)));
    std::printf("flashkeep-format: %s\n", qPrintable(done));
    return 0;
}
