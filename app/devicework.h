#pragma once

// The window's work on the device's thread: plain functions, called inside a job (see
// RomfsDevice::start), that gather what the window shows next. They touch no widget.

#include "romfsdevice.h"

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

// COMMAND alone, with no listing after it; a failure that lost the link is settled.
CommandOutcome runAlone(RomfsDevice &device, const std::function<bool(QString *error)> &command);

// COMMAND and the listing of FOLDER after it in one action (one mount); the listing is read
// after a failure too when ALWAYSLIST. A failure that lost the link is settled (settleLostLink).
CommandOutcome runCommand(RomfsDevice &device, const QString &folder,
                          const std::function<bool(QString *error)> &command, bool alwaysList);

// After a failure: when the link to the cartridge is gone, one more try (the remote link
// reconnects by itself when the proxy is back), and when it is still gone the device lets go of
// it, so that the window shows it disconnected.
void settleLostLink(RomfsDevice &device);

// Entries below the folder PATH, folders among them, or -1 when it cannot be listed.
int countEntriesBelow(RomfsDevice &device, const QString &path);
