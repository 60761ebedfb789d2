#pragma once

// The look an upload batch takes at the volume before anything is written: the destination is
// there, which of its names exist already, and whether the whole batch fits.

#include "romfsdevice.h"

#include <QList>
#include <QSet>
#include <QString>

struct UploadCheck {
    // The destination and every name of the plan could be looked at, and none is in the way (a
    // file where the plan has a folder, or a folder where it has a file).
    bool ok = false;
    QString error;
    // Files of the plan that exist on the volume as files, in the plan's order.
    QList<PlannedUpload> existing;
    // The whole plan fits, each existing file counted as a replace does: one more entry and all
    // of its new bytes, since the old file stays until the new one is whole.
    bool fits = false;
    QString fitError;
};

// On the device's thread (inside a job), in one mount. DESTINATION is the folder the plan goes
// into: it must exist, for the batch makes no folder the user did not name.
UploadCheck checkUpload(RomfsDevice &device, const QString &destination, const QList<PlannedUpload> &plan);

// PLAN without the files at SKIPPED (remote paths).
QList<PlannedUpload> withoutSkipped(const QList<PlannedUpload> &plan, const QSet<QString> &skipped);
