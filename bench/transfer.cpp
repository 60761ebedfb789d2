// Transfer benchmark: uploads and downloads a 16 MiB file through flashkeep-proxy on loopback
// and sets the rates next to the proxy's raw sector rate measured in the same run.
//
//   transfer [--proxy PATH] [--megabytes N] [--rounds N]
//
// Each round measures all four rates one after the other, and the best of each over the rounds
// is reported, so that a burst of load on a shared machine does not decide the ratio.

#include "proxyprocess.h"
#include "remotetransport.h"
#include "romfsdevice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr quint32 Sector = ROMFS_SECTOR_SIZE;

double mibPerSecond(quint64 bytes, qint64 nanoseconds)
{
    return nanoseconds > 0 ? (double(bytes) / (1024.0 * 1024.0)) / (double(nanoseconds) / 1e9) : 0.0;
}

long peakResidentKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes SIZE bytes of changing content without holding them in memory.
bool writeSourceFile(const QString &path, quint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(Sector, '\0');
    quint32 x = 12345;
    for (quint64 done = 0; done < size; done += Sector) {
        for (char &c : chunk) {
            x = x * 1664525u + 1013904223u;
            c = char(x >> 24);
        }
        if (file.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

bool sameContent(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

struct RawRates {
    double write = 0;
    double read = 0;
};

// The same sector requests that a file transfer causes (erase and write, or read, per 4096
// bytes), straight through the transport with no filesystem in between.
bool measureRaw(quint16 port, quint32 start, quint64 bytes, RawRates *rates, QString *error)
{
    RemoteTransport transport(QHostAddress::LocalHost, port, nullptr);
    if (!transport.connectDevice(error) || !transport.sendCommand(CMD_SPI_MODE, nullptr, error))
        return false;
    QByteArray sector(Sector, '\x5a');
    const auto *data = reinterpret_cast<const quint8 *>(sector.constData());
    QElapsedTimer clock;
    clock.start();
    for (quint64 offset = 0; offset < bytes; offset += Sector) {
        if (!transport.eraseSector(start + quint32(offset), error)
            || !transport.writeSector(start + quint32(offset), data, error))
            return false;
    }
    rates->write = mibPerSecond(bytes, clock.nsecsElapsed());

    auto *buffer = reinterpret_cast<quint8 *>(sector.data());
    clock.restart();
    for (quint64 offset = 0; offset < bytes; offset += Sector) {
        if (!transport.readSector(start + quint32(offset), buffer, Sector, error))
            return false;
    }
    rates->read = mibPerSecond(bytes, clock.nsecsElapsed());
    transport.sendCommand(CMD_QUAD_MODE, nullptr, nullptr);
    transport.disconnectDevice();
    return true;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "transfer: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Upload and download throughput through flashkeep-proxy."));
    parser.addHelpOption();
    const QCommandLineOption proxyOption(QStringLiteral("proxy"), QStringLiteral("flashkeep-proxy program."),
                                         QStringLiteral("path"), ProxyProcess::programPath());
    const QCommandLineOption sizeOption(QStringLiteral("megabytes"), QStringLiteral("File size in MiB (default 16)."),
                                        QStringLiteral("n"), QStringLiteral("16"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Rounds (default 3)."),
                                          QStringLiteral("n"), QStringLiteral("3"));
    parser.addOption(proxyOption);
    parser.addOption(sizeOption);
    parser.addOption(roundsOption);
    parser.process(app);

    const quint64 fileSize = parser.value(sizeOption).toULongLong() * 1024 * 1024;
    if (fileSize == 0 || fileSize > 256u * 1024 * 1024)
        return fail(QStringLiteral("the size must be 1 to 256 MiB"));
    // Room for the file, the tables and the raw area behind the volume's data.
    quint32 flashSize = 64u * 1024 * 1024;
    while (flashSize < 2 * fileSize + 4u * 1024 * 1024)
        flashSize *= 2;

    QTemporaryDir dir;
    if (!dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    const QString copy = dir.filePath(QStringLiteral("copy.bin"));
    if (!writeSourceFile(source, fileSize))
        return fail(QStringLiteral("cannot write %1").arg(source));

    ProxyProcess proxy(parser.value(proxyOption));
    if (!proxy.start(dir.filePath(QStringLiteral("bench.img")), {QStringLiteral("--size"), QString::number(flashSize)}))
        return fail(proxy.errorText());
    QString error;

    const int rounds = std::max(1, parser.value(roundsOption).toInt());
    double upload = 0;
    double download = 0;
    RawRates raw;
    long rssBefore = 0;
    long rssAfter = 0;
    for (int round = 0; round < rounds; ++round) {
        RomfsDevice device;
        if (!device.connectRemote(QHostAddress::LocalHost, proxy.port()))
            return fail(device.lastError());
        if (!device.format(&error))
            return fail(error);
        QFile::remove(copy);

        rssBefore = peakResidentKib();
        QElapsedTimer clock;
        clock.start();
        if (!device.uploadFile(source, QStringLiteral("/bench.bin"), false, -1, &error))
            return fail(error);
        upload = std::max(upload, mibPerSecond(fileSize, clock.nsecsElapsed()));
        clock.restart();
        if (!device.downloadFile(QStringLiteral("/bench.bin"), copy, &error))
            return fail(error);
        download = std::max(download, mibPerSecond(fileSize, clock.nsecsElapsed()));
        rssAfter = peakResidentKib();
        if (!sameContent(source, copy))
            return fail(QStringLiteral("the downloaded copy differs from the source"));
        const quint32 rawStart = device.info().size - quint32(fileSize);
        device.disconnect();

        RawRates once;
        if (!measureRaw(proxy.port(), rawStart, fileSize, &once, &error))
            return fail(error);
        raw.write = std::max(raw.write, once.write);
        raw.read = std::max(raw.read, once.read);
    }
    proxy.stop();

    std::printf("file %llu MiB through flashkeep-proxy on 127.0.0.1:%u, best of %d rounds\n",
                static_cast<unsigned long long>(fileSize >> 20), unsigned(proxy.port()), rounds);
    std::printf("%-10s %14s %14s %8s\n", "direction", "file MiB/s", "raw MiB/s", "ratio");
    std::printf("%-10s %14.2f %14.2f %8.3f\n", "upload", upload, raw.write, raw.write > 0 ? upload / raw.write : 0.0);
    std::printf("%-10s %14.2f %14.2f %8.3f\n", "download", download, raw.read, raw.read > 0 ? download / raw.read : 0.0);
    std::printf("peak resident memory: %ld KiB before the transfers, %ld KiB after\n", rssBefore, rssAfter);
    return 0;
}
