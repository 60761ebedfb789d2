// flashkeep-format HOST:PORT
// Gives the cartridge behind a proxy a fresh, empty ROMFS volume. The run script uses it once,
// for the virtual cartridge's brand-new image; everything on the volume is lost.

#include "romfsdevice.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>

namespace {

bool parseAddress(const QString &text, QHostAddress *address, quint16 *port)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == text.size() - 1)
        return false;
    bool ok = false;
    const int number = text.mid(colon + 1).toInt(&ok);
    if (!ok || number < 1 || number > 65535)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    *port = quint16(number);
    return address->setAddress(host);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QHostAddress address;
    quint16 port = 0;
    if (args.size() != 1 || !parseAddress(args.first(), &address, &port)) {
        std::fprintf(stderr, "usage: flashkeep-format HOST:PORT   (HOST a numeric address)\n");
        return 2;
    }

    RomfsDevice device;
    if (!device.connectRemote(address, port)) {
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
    std::printf("flashkeep-format: the volume at %s is formatted\n", qPrintable(args.first()));
    return 0;
}
