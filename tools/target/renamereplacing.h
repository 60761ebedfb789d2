#pragma once

// An entry on the volume replaced by another one, with the old one whole until the new one is in place.

#include "romfsdevice.h"

#include <QString>

// Removes the entry at TO (a file, or with FOLDER an empty folder) and renames FROM to TO in one
// table write: both or neither. Refused on a damaged volume, as every change is.
bool renameReplacing(RomfsDevice &device, const QString &from, const QString &to, bool folder, QString *error);
