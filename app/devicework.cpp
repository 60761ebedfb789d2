/*
 * Reads a folder's listing, counts the entries below a folder and reads a ROM report on the
 * device. Each gives a failure an error text and, when the failure lost the link, calls
 * settleLostLink.
 */
#include "devicework.h"

FolderListing readListing(RomfsDevice &device, const QString &folder)
{
    FolderListing listing;
    listing.folder = folder;
    listing.ok = device.listWithUsage(folder, &listing.entries, &listing.usage, &listing.error);
    // A failure whose error text is empty takes the device's last error instead.
    if (!listing.ok && listing.error.isEmpty())
        listing.error = device.lastError();
    if (!listing.ok)
        settleLostLink(device);
    return listing;
}

void settleLostLink(RomfsDevice &device)
{
    if (!device.isConnected() || !device.linkLost())
        return;
    VolumeUsage usage;
    // The probe succeeding, or the link no longer lost after it, keeps the connection. Only a
    // second failure with the link still lost disconnects.
    if (device.volumeUsage(&usage) || !device.linkLost())
        return;
    device.disconnect();
}

int countEntriesBelow(RomfsDevice &device, const QString &path)
{
    QString error;
    const QList<RomfsEntry> children = device.list(path, &error);
    if (!error.isEmpty())
        return -1;
    int count = int(children.size());
    for (const RomfsEntry &child : children) {
        if (!child.isDirectory)
            continue;
        // Folders count as entries too, and so do all entries below each one: 3 entries, one of
        // them a folder holding 2, give 5. Any -1 below makes the whole count -1.
        const int below = countEntriesBelow(device, child.path);
        if (below < 0)
            return -1;
        count += below;
    }
    return count;
}

RomOutcome readRomOutcome(RomfsDevice &device, const QString &path, RomReader::Extent extent,
                          const QString &databasePath)
{
    return runAlone<RomOutcome>(device, [&](RomOutcome &outcome) {
        const GameDatabase *database = gameDatabase(databasePath, &outcome.databaseMissing);
        return readRomReport(device, path, extent, database, &outcome.report, &outcome.error);
    });
}
