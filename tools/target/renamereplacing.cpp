/*
 * Replaces one volume entry with another inside a single romfs change, run through the device's
 * runRomfsOperation. The target is removed and the source renamed between romfs_begin_change and
 * romfs_end_change, which commits only when both steps succeeded. A damaged volume is refused
 * before any change begins.
 */
#include "renamereplacing.h"

#include "targettext.h"
#include "volumename.h"

#include "romfs.h"

namespace {

// The device's own words for a damaged volume.
struct DeviceWords {
    // Gives this file the RomfsDevice translation context, so the damaged-volume message uses the
    // device's translated text.
    Q_DECLARE_TR_FUNCTIONS(RomfsDevice)
};

} // namespace

bool renameReplacing(RomfsDevice &device, const QString &from, const QString &to, bool folder, QString *error)
{
    const QByteArray fromBytes = volumeNameToBytes(from);
    const QByteArray toBytes = volumeNameToBytes(to);
    uint32_t status = ROMFS_NOERR;
    bool damaged = false;
    const bool swapped = device.runRomfsOperation(
        [&](QString *) {
            // A change written onto damaged tables could spread the damage.
            damaged = romfs_check(nullptr, nullptr) != 0;
            if (damaged)
                return false;
            romfs_begin_change();
            status = folder ? romfs_rmdir_path(toBytes.constData()) : romfs_delete_path(toBytes.constData());
            if (status == ROMFS_NOERR)
                status = romfs_rename_path(fromBytes.constData(), toBytes.constData(), false);
            // end_change runs on every path past begin_change, with false after a failed step. A
            // commit failure replaces only a NOERR status, so an earlier error is never hidden.
            const uint32_t committed = romfs_end_change(status == ROMFS_NOERR);
            if (status == ROMFS_NOERR)
                status = committed;
            return status == ROMFS_NOERR;
        },
        error);
    if (swapped)
        return true;
    // An empty error means the operation returned false without a message, so one is built from
    // the damaged flag or the romfs status.
    if (error->isEmpty()) {
        *error = damaged ? DeviceWords::tr("The volume on the cartridge is damaged; run Check Volume to see what is wrong.")
                         : TargetText::tr("Cannot replace %1: %2").arg(escapedVolumeName(to), QString::fromUtf8(romfs_strerror(status)));
    }
    return false;
}
