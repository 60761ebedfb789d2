#pragma once

// flashkeep-mount's command line: the cartridge (as flashkeep-cli chooses it), the mount point,
// -f and the FUSE options given with -o.

#include "targetoptions.h"

#include <QString>
#include <QStringList>

struct MountOptions {
    TargetOptions target;
    QString mountPoint;     // absolute
    bool foreground = false;
    QStringList fuseOptions;  // each -o value, as given
    bool help = false;
    bool version = false;
};

// False with the message for the user on a bad command line (exit status 2). Relative paths
// (the mount point, the image) are made absolute: the mount runs from /.
bool parseMountOptions(const QStringList &arguments, MountOptions *options, QString *error);

QString mountHelp();
