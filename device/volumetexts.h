#pragma once

// Words that the device's units share. Every text the device shows the user is in the
// catalogues' RomfsDevice context, also where it is worded outside RomfsDevice's own members.

#include "romfs.h"

#include <QCoreApplication>
#include <QString>

// DeviceText::tr translates in the RomfsDevice context.
struct DeviceText {
    Q_DECLARE_TR_FUNCTIONS(RomfsDevice)
};

// The cartridge holds no volume to work on.
QString noVolumeText();

// One finding of the engine's check, as the user reads it: "PATH: problem." for an entry.
QString describeFinding(const romfs_finding &finding);
