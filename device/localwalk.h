#pragma once

// Where folders on this computer and names from the cartridge meet, the same for every program
// that copies between them.

#include <QFileInfoList>
#include <QString>

// A volume holds at most 15 folders besides the root, so no sound folder path has more slashes
// than this; a deeper one can only come from a damaged volume whose folders loop.
constexpr qsizetype MaxRemoteDirectoryDepth = 15;

// The entries of one local folder that a folder upload visits, unsorted: files and folders, but
// no hidden or system entries, and no link into a folder (following one could leave the chosen
// folder or, for a link to a parent, recurse without end).
QFileInfoList localFolderEntries(const QString &directory);

// A name read from the cartridge may become one component of a local path: not empty, not "."
// or "..", without a separator (either kind), a control character or a byte that is not UTF-8.
bool isSafeLocalName(const QString &name);
