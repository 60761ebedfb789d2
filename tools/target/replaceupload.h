#pragma once

// A file on the volume replaced by a local one, with the old file whole until the new one is.

#include "romfsdevice.h"

#include <QString>

// Uploads LOCALPATH beside REMOTEPATH under a passing name, then removes the old file and gives
// the new one its name in one table write. On a failure the old file is as it was and the new
// one is gone.
bool uploadReplacing(RomfsDevice &device, const QString &localPath, const QString &remotePath, bool convertByteOrder,
                     QString *error);

// Removes the entry at TO (a file, or with FOLDER an empty folder) and renames FROM to TO in one
// table write: both or neither. Refused on a damaged volume, as every change is.
bool renameReplacing(RomfsDevice &device, const QString &from, const QString &to, bool folder, QString *error);
