#pragma once

// Words about the volume that the device's units share.

#include "romfs.h"

#include <QString>

extern const char *const NoVolumeMessage;

// One finding of the engine's check, as the user reads it: "PATH: problem." for an entry.
QString describeFinding(const romfs_finding &finding);
