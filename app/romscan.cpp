/*
 * Turns the header of each file that may be a ROM image into the strings of the listing's columns.
 * scanRomHeads skips entries that mayBeRom rejects, reads only the header of the rest under one
 * device scope, and hands each summary to DELIVER as soon as it is read, so rows can fill in one
 * by one.
 */
#include "romscan.h"

#include "romheader.h"

RomSummary summarizeRom(const RomReport &report)
{
    RomSummary summary;
    // Without a header the summary stays isRom false, with every string empty.
    if (!report.header)
        return summary;
    summary.isRom = true;
    summary.title = romTitle(report);
    summary.region = QString::fromLatin1(report.header->region());
    if (report.game.entry && report.game.entry->saveType)
        summary.saveType = QString::fromStdString(*report.game.entry->saveType);
    summary.bootChip = QString::fromLatin1(bootChipName(report.chip.chip));
    return summary;
}

bool mayBeRom(const RomfsEntry &entry)
{
    return !entry.isDirectory && entry.size >= RomHeaderSize;
}

void scanRomHeads(RomfsDevice &device, const QList<RomfsEntry> &entries, const QString &databasePath,
                  const std::function<void(const RomfsEntry &, const RomSummary &)> &deliver)
{
    // Looked up once, before the loop, and shared by every read of the scan.
    const GameDatabase *database = gameDatabase(databasePath);
    const RomfsDevice::ActionScope scope(device);
    for (const RomfsEntry &entry : entries) {
        if (!mayBeRom(entry))
            continue;
        RomReport report;
        if (!readRomReport(device, entry.path, RomReader::Header, database, &report, nullptr)) {
            // A file that cannot be read is left for the next scan; a Cancel or a lost link
            // ends this one.
            if (device.cancelRequested() || !device.isConnected())
                return;
            continue;
        }
        deliver(entry, summarizeRom(report));
    }
}
