/*
 * Looks at the volume before an upload writes anything. Each folder the plan goes into is listed
 * at most once and cached, and folders the plan itself makes are treated as empty without asking
 * the device. Each planned item is matched by name in its parent's listing: a type clash stops the
 * check with an error, and an existing file is collected for the overwrite question. Only when
 * every name has passed does the device judge whether the whole plan fits. A failed listing or fit
 * check is followed by settleLostLink.
 */
#include "uploadcheck.h"

#include "devicework.h"
#include "remotepath.h"
#include "volumename.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

UploadCheck checkUpload(RomfsDevice &device, const QString &destination, const QList<PlannedUpload> &plan)
{
    const RomfsDevice::ActionScope scope(device);
    UploadCheck check;
    // Each folder listed once; a folder the plan makes holds nothing yet.
    QHash<QString, QList<RomfsEntry>> listings;
    // Folders of the plan that are not on the volume yet. Because a folder comes before what it
    // holds in the plan, a later item's parent is found here before any listing of it is tried.
    QSet<QString> absent;
    const auto listed = [&](const QString &folder, QList<RomfsEntry> *children) {
        if (absent.contains(folder)) {
            children->clear();
            return true;
        }
        if (!listings.contains(folder)) {
            QString error;
            const QList<RomfsEntry> read = device.list(folder, &error);
            // A non-empty error marks the failure, whatever list came back.
            if (!error.isEmpty()) {
                check.error = error;
                return false;
            }
            listings.insert(folder, read);
        }
        *children = listings.value(folder);
        return true;
    };

    QList<RomfsEntry> children;
    if (!listed(destination, &children)) {
        settleLostLink(device);
        return check;
    }
    for (const PlannedUpload &item : plan) {
        if (!listed(remoteParent(item.remotePath), &children)) {
            settleLostLink(device);
            return check;
        }
        const QString name = remoteName(item.remotePath);
        const auto found = std::find_if(children.cbegin(), children.cend(),
                                        [&](const RomfsEntry &child) { return child.name == name; });
        if (found == children.cend()) {
            if (item.isFolder)
                absent.insert(item.remotePath);
            continue;
        }
        if (item.isFolder && !found->isDirectory) {
            check.error = QCoreApplication::translate("MainWindow", "%1 is a file on the cartridge, not a folder").arg(escapedVolumeName(item.remotePath));
            return check;
        }
        if (!item.isFolder && found->isDirectory) {
            check.error = QCoreApplication::translate("MainWindow", "%1 is a folder on the cartridge").arg(escapedVolumeName(item.remotePath));
            return check;
        }
        if (!item.isFolder)
            check.existing.append(item);
    }
    check.ok = true;
    check.fits = device.checkUploadPlan(plan, &check.fitError);
    // Falls back to the device's last error so a failed fit always has a text.
    if (!check.fits && check.fitError.isEmpty())
        check.fitError = device.lastError();
    if (!check.fits)
        settleLostLink(device);
    return check;
}

QList<PlannedUpload> withoutSkipped(const QList<PlannedUpload> &plan, const QSet<QString> &skipped)
{
    QList<PlannedUpload> kept;
    for (const PlannedUpload &item : plan) {
        // Folders always stay, because skipped files leave their folders still needed by the rest
        // of the plan.
        if (item.isFolder || !skipped.contains(item.remotePath))
            kept.append(item);
    }
    return kept;
}
