#pragma once

// The game behind each ROM image of a listing, for the window's columns: read after the listing
// has been shown, one sector per file, and kept for as long as the file stays the same.

#include "romfsdevice.h"
#include "romreport.h"

#include <QList>
#include <QString>

#include <functional>

// What the columns show of one file; isRom false for anything else.
struct RomSummary {
    bool isRom = false;
    QString title;
    QString region;
    QString saveType;  // from the game database; empty when it has no entry
    QString bootChip;  // "unknown" when the boot code is not a known one
};

RomSummary summarizeRom(const RomReport &report);

// Files short of a header are no ROM images and are not read.
bool mayBeRom(const RomfsEntry &entry);

// On the device's thread: the files among ENTRIES that may be ROM images, in one mount, each
// summary handed to DELIVER as soon as it has been read. DATABASEPATH as gameDatabase takes it.
// Stops at the first file that cannot be read: a Cancel, or a link that failed (that the
// window's next command tells).
void scanRomHeads(RomfsDevice &device, const QList<RomfsEntry> &entries, const QString &databasePath,
                  const std::function<void(const RomfsEntry &, const RomSummary &)> &deliver);
