// Table-write benchmark: a delete, a new folder and a rename through the device against
// flashkeep-proxy with the flash timing of real hardware, each set next to the time of writing
// both tables whole, measured in the same run.
//
//   bench-tablewrites [--rounds N] [--delay-ms ERASE,WRITE,READ]
//
// Each figure is the median over the rounds.

#include "proxyprocess.h"
#include "remotetransport.h"
#include "romfs.h"
#include "romfsdevice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// These match the --size 64M and --start 1M the proxy is started with in main; changing one
// without the other makes wholeTableWriteMs read and rewrite sectors that are not the tables.
constexpr quint32 FlashSize = 64u << 20;
constexpr quint32 VolumeStart = 1u << 20;

// Takes a copy and sorts it. For an even count the upper middle value is returned: {3,1,4,2} sorts
// to {1,2,3,4}, and index 2 gives 3. An empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double timeMs(const std::function<bool()> &step, bool *ok)
{
    QElapsedTimer timer;
    timer.start();
    *ok = step() && *ok;
    return double(timer.nsecsElapsed()) / 1e6;
}

// Erases and writes every table sector with the bytes it already holds, as a table write
// that takes the tables whole does.
double wholeTableWriteMs(quint16 port, bool *ok)
{
    RemoteTransport link(QHostAddress(QHostAddress::LocalHost), port);
    uint32_t mapSize = 0, listSize = 0;
    romfs_get_buffers_sizes(FlashSize, &mapSize, &listSize);
    // The table sectors are the map and list buffers for a FlashSize flash, counted in whole
    // sectors; a partial sector left over by the division is not written.
    const quint32 tables = (mapSize + listSize) / ROMFS_SECTOR_SIZE;
    std::vector<QByteArray> sectors(tables, QByteArray(ROMFS_SECTOR_SIZE, '\0'));
    QString error;
    *ok = link.connectDevice(&error) && link.sendCommand(CMD_SPI_MODE, nullptr, &error) && *ok;
    // The current bytes are read outside the timing, so the figure counts only erase and write.
    // Reading stops at the first failure.
    for (quint32 i = 0; i < tables && *ok; ++i)
        *ok = link.readSector(VolumeStart + i * ROMFS_SECTOR_SIZE, reinterpret_cast<quint8 *>(sectors[i].data()),
                              ROMFS_SECTOR_SIZE, &error);
    const double ms = timeMs(
        [&] {
            for (quint32 i = 0; i < tables; ++i) {
                const quint32 offset = VolumeStart + i * ROMFS_SECTOR_SIZE;
                if (!link.eraseSector(offset, &error)
                    || !link.writeSector(offset, reinterpret_cast<const quint8 *>(sectors[i].constData()), &error))
                    return false;
            }
            return true;
        },
        ok);
    // This runs even after a failure, so the proxy is left in quad mode and disconnected before
    // the next round.
    link.sendCommand(CMD_QUAD_MODE, nullptr, &error);
    link.disconnectDevice();
    if (!*ok)
        std::fprintf(stderr, "bench-tablewrites: %s\n", qPrintable(error));
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Rounds to take the median of."), QStringLiteral("N"),
                      QStringLiteral("5")});
    parser.addOption({QStringLiteral("delay-ms"), QStringLiteral("Flash timing of the virtual cartridge."),
                      QStringLiteral("ERASE,WRITE,READ"), QStringLiteral("45,11,1")});
    parser.process(app);
    // A missing or non-numeric value reads as 0 and becomes 1 round.
    const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());

    QTemporaryDir dir;
    ProxyProcess proxy;
    if (!proxy.start(dir.filePath(QStringLiteral("cart.img")),
                     {QStringLiteral("--size"), QStringLiteral("64M"), QStringLiteral("--start"), QStringLiteral("1M"),
                      QStringLiteral("--delay-ms"), parser.value(QStringLiteral("delay-ms"))})) {
        std::fprintf(stderr, "bench-tablewrites: %s\n", qPrintable(proxy.errorText()));
        return 1;
    }

    const QString local = dir.filePath(QStringLiteral("victim.bin"));
    QFile victim(local);
    if (!victim.open(QIODevice::WriteOnly) || victim.write(QByteArray(5000, 'x')) != 5000)
        return 1;
    victim.close();

    bool ok = true;
    std::vector<double> deletes, folders, renames, whole;
    for (int round = 0; round < rounds && ok; ++round) {
        {
            RomfsDevice device;
            ok = device.connectRemote(QHostAddress(QHostAddress::LocalHost), proxy.port())
                 && (round > 0 || device.format()) && device.uploadFile(local, QStringLiteral("/victim.bin"), false, -1);
            const QString folder = QStringLiteral("/folder%1").arg(round);
            // Each figure times only its own call. After a failure the later calls still run and
            // are timed, but the loop ends after this round.
            deletes.push_back(timeMs([&] { return device.removeEntry(QStringLiteral("/victim.bin")); }, &ok));
            folders.push_back(timeMs([&] { return device.makeDirectory(folder); }, &ok));
            renames.push_back(timeMs([&] { return device.renameEntry(folder, folder + QStringLiteral("r"), false); }, &ok));
            if (!ok)
                std::fprintf(stderr, "bench-tablewrites: %s\n", qPrintable(device.lastError()));
        }
        whole.push_back(wholeTableWriteMs(proxy.port(), &ok));
    }
    proxy.stop();
    // Any failure ends the run with status 1 and no table.
    if (!ok)
        return 1;

    const double wholeMs = median(whole);
    std::printf("Flash timing %s ms (erase, write, read); 64 MiB flash; median of %d rounds\n",
                qPrintable(parser.value(QStringLiteral("delay-ms"))), rounds);
    // Each ratio is the operation's median over the median of whole-table writes: a 300 ms delete
    // against 600 ms prints 0.50. When the whole-table median is 0, the ratio prints as 0.
    std::printf("| Operation | Through the device | Ratio to writing both tables whole (%.0f ms) |\n", wholeMs);
    std::printf("|---|---|---|\n");
    const struct {
        const char *name;
        double ms;
    } rows[] = {{"Delete", median(deletes)}, {"New folder", median(folders)}, {"Rename", median(renames)}};
    for (const auto &row : rows)
        std::printf("| %s | %.0f ms | %.2f |\n", row.name, row.ms, wholeMs > 0 ? row.ms / wholeMs : 0.0);
    return 0;
}
