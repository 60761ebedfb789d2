// Transfer benchmark: uploads and downloads a 16 MiB file through flashkeep-proxy on loopback
// and sets the rates next to the physical limit of the same link and disk measured in the same
// run; then, with the flash timing of real hardware, times a delete of 20 files and a new folder
// and measures the longest pause of the caller's event loop during an upload and a stalled proxy.
//
//   transfer [--proxy PATH] [--megabytes N] [--rounds N] [--hardware-megabytes N]
//
// Each round measures the file upload, the raw write, the file download and the raw read one
// right after the other, and gives a ratio of file to raw for each direction; the median of those
// per-round ratios is reported, so that a burst of load on a shared machine moves both sides of a
// ratio together and one odd round does not decide it.

#include "proxyprocess.h"
#include "remotetransport.h"
#include "romfsdevice.h"
#include "romreport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <thread>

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

// The limit of the link and the disk: for writing, the sector requests an upload causes (erase
// and write per 4096 bytes); for reading, the same bytes in the longest requests the link takes,
// written to a local file with the same flush a download makes. No filesystem in between.
bool measureRaw(quint16 port, quint32 start, quint64 bytes, const QString &localCopy, RawRates *rates,
                QString *error)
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

    QByteArray run(int(transport.maxReadLength()), '\0');
    clock.restart();
    QSaveFile local(localCopy);
    if (!local.open(QIODevice::WriteOnly))
        return false;
    for (quint64 offset = 0; offset < bytes; offset += quint64(run.size())) {
        const quint32 length = quint32(std::min<quint64>(quint64(run.size()), bytes - offset));
        if (!transport.readSector(start + quint32(offset), reinterpret_cast<quint8 *>(run.data()), length, error)
            || local.write(run.constData(), length) != qint64(length))
            return false;
    }
    if (!local.commit())
        return false;
    rates->read = mibPerSecond(bytes, clock.nsecsElapsed());
    transport.sendCommand(CMD_QUAD_MODE, nullptr, nullptr);
    transport.disconnectDevice();
    return true;
}

// Runs WORK while a 5 ms timer ticks in this thread; the longest gap between two ticks, in ms.
qint64 longestPause(const std::function<void()> &work)
{
    QTimer ticker;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            longest = std::max(longest, sinceTick.elapsed());
        sinceTick.start();
    });
    ticker.start(5);
    work();
    if (sinceTick.isValid())
        longest = std::max(longest, sinceTick.elapsed());
    return longest;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A process that SIGSTOP has stopped (state T in /proc).
bool processStopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "T";
}

// Bytes waiting unread on the server side of a loopback connection to PORT: a request sent to a
// proxy that is not taking it.
bool requestWaitingAt(quint16 port)
{
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine();  // the heading
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // sl local rem st tx_queue:rx_queue ...; 01 is an established connection.
            if (fields.size() < 5 || fields[3] != "01")
                continue;
            const bool ours = fields[1].split(':').value(1).toUInt(nullptr, 16) == port;
            if (ours && fields[4].split(':').value(1).toULongLong(nullptr, 16) > 0)
                return true;
        }
    }
    return false;
}

struct HardwareFigures {
    qint64 deleteMs = 0;
    qint64 newFolderMs = 0;
    qint64 uploadPauseMs = 0;
    qint64 stallPauseMs = 0;
    qint64 stallEndMs = 0;
    qint64 romHeadersMs = 0;
};

// A small ROM image (Z64, a header with a name) whose bytes differ from SEED to SEED.
QByteArray romImage(int seed)
{
    QByteArray image(8 * 1024, char(seed));
    const QByteArray head = QByteArray::fromHex("80371240");
    image.replace(0, 4, head);
    image.replace(0x20, 20, QStringLiteral("BENCH GAME %1").arg(seed).toLatin1().leftJustified(20, ' '));
    image.replace(0x3B, 4, "NBGE");
    return image;
}

// The window's actions against a proxy with the flash timing of real hardware (45 ms erase,
// 11 ms write, 1 ms read per sector): each command with the reload that follows it, in one action.
bool measureHardware(const QString &proxyPath, const QString &folder, quint64 uploadBytes, HardwareFigures *figures,
                     QString *error)
{
    ProxyProcess proxy(proxyPath);
    if (!proxy.start(folder + QStringLiteral("/hardware.img"),
                     {QStringLiteral("--delay-ms"), QStringLiteral("45,11,1")})) {
        *error = proxy.errorText();
        return false;
    }
    RomfsDevice device;
    if (!device.connectRemote(QHostAddress::LocalHost, proxy.port()) || !device.format(error))
        return false;
    const QString small = folder + QStringLiteral("/small.bin");
    if (!writeSourceFile(small, 100))
        return false;
    QStringList paths;
    for (int i = 0; i < 20; ++i) {
        paths << QStringLiteral("/f%1.bin").arg(i);
        if (!device.uploadFile(small, paths.last(), false, -1, error))
            return false;
    }
    QList<RomfsEntry> entries;
    VolumeUsage usage;
    const auto timed = [&](const std::function<bool()> &command) {
        QElapsedTimer clock;
        clock.start();
        RomfsDevice::ActionScope action(device);
        const bool ok = command() && device.listWithUsage(QStringLiteral("/"), &entries, &usage, error);
        return ok ? clock.elapsed() : -1;
    };
    figures->deleteMs = timed([&] { return device.removeEntries(paths, error); });
    figures->newFolderMs = timed([&] { return device.makeDirectory(QStringLiteral("/new"), error); });
    if (figures->deleteMs < 0 || figures->newFolderMs < 0)
        return false;

    // 60 ROM images listed with their headers, as ls --rom reads them: one sector each. On a
    // fresh volume: with the deleted entries above, 60 more would not fit in its list.
    if (!device.format(error))
        return false;
    const QString rom = folder + QStringLiteral("/rom.z64");
    QStringList roms;
    for (int i = 0; i < 60; ++i) {
        QFile file(rom);
        if (!file.open(QIODevice::WriteOnly) || file.write(romImage(i)) != 8 * 1024)
            return false;
        file.close();
        roms << QStringLiteral("/game%1.z64").arg(i);
        if (!device.uploadFile(rom, roms.last(), false, -1, error))
            return false;
    }
    int titled = 0;
    figures->romHeadersMs = timed([&] {
        for (const QString &path : std::as_const(roms)) {
            RomReport report;
            if (!readRomReport(device, path, RomReader::Header, nullptr, &report, error))
                return false;
            titled += report.header ? 1 : 0;
        }
        return true;
    });
    if (figures->romHeadersMs < 0 || titled != roms.size())
        return false;

    const QString big = folder + QStringLiteral("/upload.bin");
    if (!writeSourceFile(big, uploadBytes))
        return false;
    bool uploaded = false;
    figures->uploadPauseMs = longestPause([&] { uploaded = device.uploadFile(big, QStringLiteral("/big.bin"), false, -1, error); });
    if (!uploaded)
        return false;

    // The proxy stops answering. Cancel is pressed once the call is known to wait: its request
    // sits unread at the stopped proxy, and has for half a second.
    ::kill(pid_t(proxy.processId()), SIGSTOP);
    while (!processStopped(proxy.processId()))
        std::this_thread::yield();
    QElapsedTimer sincePressed;
    QElapsedTimer waiting;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, &device, [&] {
        if (!requestWaitingAt(proxy.port())) {
            waiting.invalidate();
            return;
        }
        if (!waiting.isValid())
            waiting.start();
        if (waiting.elapsed() >= 500 && !sincePressed.isValid()) {
            sincePressed.start();
            device.requestCancel();
        }
    });
    watcher.start(10);
    bool listed = true;
    figures->stallPauseMs = longestPause([&] { listed = device.listWithUsage(QStringLiteral("/"), nullptr, nullptr); });
    watcher.stop();
    if (listed || !sincePressed.isValid()) {
        *error = QStringLiteral("the call to the stopped proxy ended without Cancel");
        ::kill(pid_t(proxy.processId()), SIGCONT);
        return false;
    }
    figures->stallEndMs = sincePressed.elapsed();
    ::kill(pid_t(proxy.processId()), SIGCONT);
    device.disconnect();
    proxy.stop();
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
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Rounds (default 5)."),
                                          QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption hardwareOption(QStringLiteral("hardware-megabytes"),
                                            QStringLiteral("Upload size under the hardware timing in MiB (default 4; 0 skips that part)."),
                                            QStringLiteral("n"), QStringLiteral("4"));
    parser.addOption(proxyOption);
    parser.addOption(sizeOption);
    parser.addOption(roundsOption);
    parser.addOption(hardwareOption);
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
    QList<double> upload, download, rawWrite, rawRead, uploadRatio, downloadRatio;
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
        const quint32 rawStart = device.info().size - quint32(fileSize);
        const QString rawCopy = dir.filePath(QStringLiteral("raw.bin"));
        QElapsedTimer clock;
        clock.start();
        if (!device.uploadFile(source, QStringLiteral("/bench.bin"), false, -1, &error))
            return fail(error);
        upload << mibPerSecond(fileSize, clock.nsecsElapsed());
        device.disconnect();
        RawRates once;
        if (!measureRaw(proxy.port(), rawStart, fileSize, rawCopy, &once, &error))
            return fail(error);
        if (!device.connectRemote(QHostAddress::LocalHost, proxy.port()))
            return fail(device.lastError());
        clock.restart();
        if (!device.downloadFile(QStringLiteral("/bench.bin"), copy, &error))
            return fail(error);
        download << mibPerSecond(fileSize, clock.nsecsElapsed());
        rssAfter = peakResidentKib();
        device.disconnect();
        if (!sameContent(source, copy))
            return fail(QStringLiteral("the downloaded copy differs from the source"));
        rawWrite << once.write;
        rawRead << once.read;
        uploadRatio << (once.write > 0 ? upload.last() / once.write : 0.0);
        downloadRatio << (once.read > 0 ? download.last() / once.read : 0.0);
    }
    proxy.stop();

    std::printf("file %llu MiB through flashkeep-proxy on 127.0.0.1:%u, medians of %d interleaved rounds\n",
                static_cast<unsigned long long>(fileSize >> 20), unsigned(proxy.port()), rounds);
    std::printf("%-10s %14s %14s %8s %8s %8s\n", "direction", "file MiB/s", "raw MiB/s", "ratio", "lowest", "highest");
    const auto row = [](const char *direction, const QList<double> &file, const QList<double> &raw, const QList<double> &ratio) {
        std::printf("%-10s %14.2f %14.2f %8.3f %8.3f %8.3f\n", direction, median(file), median(raw), median(ratio),
                    *std::min_element(ratio.cbegin(), ratio.cend()), *std::max_element(ratio.cbegin(), ratio.cend()));
    };
    row("upload", upload, rawWrite, uploadRatio);
    row("download", download, rawRead, downloadRatio);
    std::printf("peak resident memory: %ld KiB before the transfers, %ld KiB after\n", rssBefore, rssAfter);

    const quint64 hardwareBytes = parser.value(hardwareOption).toULongLong() * 1024 * 1024;
    if (hardwareBytes == 0)
        return 0;
    HardwareFigures hardware;
    if (!measureHardware(parser.value(proxyOption), dir.path(), hardwareBytes, &hardware, &error))
        return fail(error);
    std::printf("\nwith the flash timing of real hardware (45 ms erase, 11 ms write, 1 ms read), 64 MiB flash\n");
    std::printf("%-44s %8lld ms\n", "delete 20 selected files, with the reload", static_cast<long long>(hardware.deleteMs));
    std::printf("%-44s %8lld ms\n", "one new folder, with the reload", static_cast<long long>(hardware.newFolderMs));
    std::printf("%-44s %8lld ms\n", qPrintable(QStringLiteral("longest event-loop pause, %1 MiB upload").arg(hardwareBytes >> 20)),
                static_cast<long long>(hardware.uploadPauseMs));
    std::printf("%-44s %8lld ms\n", "longest event-loop pause, stalled proxy", static_cast<long long>(hardware.stallPauseMs));
    std::printf("%-44s %8lld ms\n", "stalled call ended, after Cancel was pressed", static_cast<long long>(hardware.stallEndMs));
    std::printf("%-44s %8lld ms\n", "headers of 60 ROM files, with the listing", static_cast<long long>(hardware.romHeadersMs));
    return 0;
}
