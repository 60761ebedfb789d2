#pragma once

// The window's work on the device's thread: plain functions, called inside a job (see
// RomfsDevice::start), that gather what the window shows next. They touch no widget.

#include "romfsdevice.h"
#include "romreport.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One folder as the window shows it: its entries and the volume's figures, from one mount.
struct FolderListing {
    QString folder;
    bool ok = false;
    QString error;
    QList<RomfsEntry> entries;
    VolumeUsage usage;
};

// A command's result and, read in the same action, the listing after it.
struct CommandOutcome {
    bool ok = false;
    QString error;
    std::optional<FolderListing> listing;
};

FolderListing readListing(RomfsDevice &device, const QString &folder);

// After a failure: when the link to the cartridge is gone, one more try (the remote link
// reconnects by itself when the proxy is back), and when it is still gone the device lets go of
// it, so that the window shows it disconnected.
void settleLostLink(RomfsDevice &device);

// COMMAND alone, with no listing after it: it fills an OUTCOME (ok and error, and whatever else
// that kind of outcome gathers) and says whether it worked. A failure that lost the link is settled.
template <typename Outcome = CommandOutcome, typename Command>
Outcome runAlone(RomfsDevice &device, Command command)
{
    Outcome outcome;
    outcome.ok = command(outcome);
    if (!outcome.ok && outcome.error.isEmpty())
        outcome.error = device.lastError();
    if (!outcome.ok)
        settleLostLink(device);
    return outcome;
}

// COMMAND, as runAlone, and the listing of FOLDER after it (into OUTCOME.listing) in one action,
// one mount; the listing is read after a failure too when ALWAYSLIST.
template <typename Outcome = CommandOutcome, typename Command>
Outcome runCommand(RomfsDevice &device, const QString &folder, Command command, bool alwaysList)
{
    const RomfsDevice::ActionScope scope(device);
    return runAlone<Outcome>(device, [&](Outcome &outcome) {
        const bool ok = command(outcome);
        // The command's own failure, before the listing has its say in lastError.
        if (!ok && outcome.error.isEmpty())
            outcome.error = device.lastError();
        if (device.isConnected() && (ok || alwaysList))
            outcome.listing = readListing(device, folder);
        return ok;
    });
}

// Entries below the folder PATH, folders among them, or -1 when it cannot be listed.
int countEntriesBelow(RomfsDevice &device, const QString &path);

// One file told as a ROM image (see readRomReport), with the reason the game database is
// missing, if it is.
struct RomOutcome {
    bool ok = false;
    QString error;
    RomReport report;
    QString databaseMissing;
};

// The file at PATH read as far as EXTENT asks and looked up in the database at DATABASEPATH
// (empty: its usual place); a failure that lost the link is settled.
RomOutcome readRomOutcome(RomfsDevice &device, const QString &path, RomReader::Extent extent,
                          const QString &databasePath);
