// The volume check, the repair, the salvage of files off a damaged volume, and the format.
#include "romfsdevice.h"

#include "enginelink.h"
#include "volumename.h"
#include "volumetexts.h"

#include "romfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <vector>

// Gives the text for a volume with no ROMFS on it; describeFinding returns it for an unformatted
// finding.
QString noVolumeText()
{
    return DeviceText::tr("The cartridge holds no ROMFS volume; format it to create one.");
}

namespace {

// Reads the entry's full path into a fixed 1024-byte buffer and stops at the first zero or at the
// buffer's end, whichever comes first, so a path that is not terminated inside the buffer is still
// cut to its size. The bytes are then turned into a volume name and escaped for display.
QString entryPath(uint32_t slot)
{
    char path[1024];
    romfs_entry_path(slot, path, sizeof path);
    return escapedVolumeName(volumeNameFromBytes(QByteArrayView(path, qstrnlen(path, sizeof path))));
}

// Uses the C locale, one decimal and IEC units, so the same size reads the same everywhere: 1536
// bytes gives "1.5 KiB".
QString sizeText(quint64 bytes)
{
    return QLocale::c().formattedDataSize(qint64(bytes), 1, QLocale::DataSizeIecFormat);
}

} // namespace

// Turns one finding of romfs_check into a sentence. Each slot is resolved to a path only when it
// is not ROMFS_FINDING_NONE; otherwise an empty string fills its placeholder. problemOf relies on
// the texts that name an entry beginning with that entry's path followed by ": ".
QString describeFinding(const romfs_finding &f)
{
    const QString entry = f.slot != ROMFS_FINDING_NONE ? entryPath(f.slot) : QString();
    const QString other = f.other_slot != ROMFS_FINDING_NONE ? entryPath(f.other_slot) : QString();
    switch (f.kind) {
    case ROMFS_FINDING_UNFORMATTED:
        return noVolumeText();
    case ROMFS_FINDING_RESERVED:
        return DeviceText::tr("The volume's own areas (firmware, list and map) are not as formatting laid them out.");
    case ROMFS_FINDING_CHAIN_OUTSIDE:
        return DeviceText::tr("%1: its sectors lead outside the data area.").arg(entry);
    case ROMFS_FINDING_CHAIN_LOOP:
        return DeviceText::tr("%1: its sectors run in a loop.").arg(entry);
    case ROMFS_FINDING_CHAIN_SHORT:
        return DeviceText::tr("%1: holds fewer sectors than its size needs.").arg(entry);
    case ROMFS_FINDING_CHAIN_LONG:
        return DeviceText::tr("%1: holds more sectors than its size needs.").arg(entry);
    case ROMFS_FINDING_CROSS_LINKED:
        return DeviceText::tr("%1: shares sector %2 with %3.").arg(entry, QString::number(f.sector), other);
    case ROMFS_FINDING_DELETED_OVERLAP:
        return DeviceText::tr("%1 (deleted) still claims sectors of %2.").arg(entry, other);
    case ROMFS_FINDING_DUPLICATE_DIR_ID:
        return DeviceText::tr("%1: uses the same folder number as %2.").arg(entry, other);
    case ROMFS_FINDING_DIR_ID_RANGE:
        return DeviceText::tr("%1: has no valid folder number.").arg(entry);
    case ROMFS_FINDING_ORPHAN:
        return DeviceText::tr("%1: its folder does not exist.").arg(entry);
    case ROMFS_FINDING_PARENT_LOOP:
        return DeviceText::tr("%1: is a folder inside itself.").arg(entry);
    case ROMFS_FINDING_BAD_NAME:
        return DeviceText::tr("%1: has a name that no path can reach.").arg(entry);
    case ROMFS_FINDING_DELETED_SPACE:
        return DeviceText::tr("Deleted entries hold %1 that can be freed.").arg(sizeText(f.count));
    case ROMFS_FINDING_LEAKED: {
        // English has no catalogue, so its singular is chosen here; the catalogues' numerus forms
        // of the %n text cover the other counts.
        const QString bytes = sizeText(quint64(f.count) * ROMFS_SECTOR_SIZE);
        return f.count == 1 ? DeviceText::tr("%1 in 1 sector belongs to no entry (leaked).").arg(bytes)
                            : DeviceText::tr("%1 in %n sectors belong to no entry (leaked).", nullptr, int(f.count))
                                  .arg(bytes);
    }
    // A kind this switch does not know still gives a line, carrying its number, so no finding is
    // silently dropped from the list.
    default:
        return DeviceText::tr("Unknown finding %1").arg(f.kind);
    }
}

namespace {

// Callback handed to romfs_check: the context must be the QList<VolumeFinding> passed along with
// it. Each finding is appended in the order the engine reports it, with its text, its damage flag
// and whether a repair would act on it.
void collectFinding(const romfs_finding *finding, void *context)
{
    // Deleted entries' space is freed by the next change that needs it: no repair of anything.
    const bool repairable = finding->repairable && finding->kind != ROMFS_FINDING_DELETED_SPACE;
    static_cast<QList<VolumeFinding> *>(context)->append({describeFinding(*finding), finding->damage, repairable});
}

// "PATH: problem." without its path.
QString problemOf(const romfs_finding &finding)
{
    // Only a text that starts with '/' or '?' is taken to begin with a path. For example, "/a/b:
    // its folder does not exist." becomes "its folder does not exist.", while "Deleted entries
    // hold ..." is returned whole.
    const QString text = describeFinding(finding);
    const qsizetype colon = text.indexOf(QStringLiteral(": "));
    return text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('?')) ? text.mid(colon + 2) : text;
}

// Maps one engine repair action to a RepairStep: its kind, the entry's path, a new path when the
// engine gives one, the sentence shown to the user, and whether bytes are lost. Any kind not
// listed falls to the default branch and is shown as a removal.
RepairStep describeAction(const romfs_repair_action &a)
{
    RepairStep step;
    step.path = a.slot != ROMFS_FINDING_NONE ? entryPath(a.slot) : QString();
    step.newPath = a.new_path ? escapedVolumeName(volumeNameFromBytes(QByteArrayView(a.new_path, qstrlen(a.new_path)))) : QString();
    switch (a.kind) {
    case ROMFS_REPAIR_MAKE_DIR:
        step.kind = RepairStep::MakeFolder;
        step.text = DeviceText::tr("%1: made for the entries no path reaches.").arg(step.newPath);
        break;
    case ROMFS_REPAIR_COPY:
        step.kind = RepairStep::Copy;
        // The singular for English, as for the leaked sectors above.
        step.text = a.count == 1
            ? DeviceText::tr("%1: 1 sector from sector %2 that another file keeps is copied to a free sector "
                             "from sector %3.")
            : DeviceText::tr("%1: %n sectors from sector %2 that another file keeps are copied to free sectors "
                             "from sector %3.",
                             nullptr, int(a.count));
        // The placeholders are filled in order path, first shared sector, first free sector. With
        // sector 40 and new_sector 900, the text reads "… from sector 40 … from sector 900."
        step.text = step.text.arg(step.path, QString::number(a.sector), QString::number(a.new_sector));
        // A copy that also gives the file a new name adds a second sentence; a copy kept under the
        // same name adds none.
        if (step.newPath != step.path)
            step.text += DeviceText::tr(" It becomes %1.").arg(step.newPath);
        break;
    case ROMFS_REPAIR_MOVE:
        step.kind = RepairStep::Move;
        step.text = DeviceText::tr("%1: moved to %2.").arg(step.path, step.newPath);
        break;
    case ROMFS_REPAIR_PARTIAL:
        step.kind = RepairStep::Partial;
        step.losesBytes = true;
        step.text = DeviceText::tr("%1: its sectors break off after sector %2; the %3 read up to there are kept as %4.")
                        .arg(step.path, QString::number(a.sector), sizeText(a.count), step.newPath);
        break;
    case ROMFS_REPAIR_NO_SPACE:
        step.kind = RepairStep::NoSpace;
        step.text = (a.count == 1
                         ? DeviceText::tr("%1: no free sector to copy the 1 sector it shares; it stays as it is.")
                         : DeviceText::tr("%1: not enough free sectors to copy the %n sectors it shares; it stays as "
                                          "it is.",
                                          nullptr, int(a.count)))
                        .arg(step.path);
        break;
    default: {
        step.kind = RepairStep::Remove;
        step.newPath.clear();
        // Only files whose size says they hold bytes are removed for their chain; a folder loses nothing.
        step.losesBytes = a.reason && a.reason->kind >= ROMFS_FINDING_CHAIN_OUTSIDE && a.reason->kind <= ROMFS_FINDING_CHAIN_LONG;
        step.text = a.reason ? DeviceText::tr("%1: removed, as nothing of it can be read (%2)").arg(step.path, problemOf(*a.reason))
                             : DeviceText::tr("%1: removed.").arg(step.path);
        break;
    }
    }
    return step;
}

// Callback for romfs_repair_plan and romfs_repair: the context must be a QList<RepairStep>. Steps
// are appended in the order the engine reports them.
void collectStep(const romfs_repair_action *action, void *context)
{
    static_cast<QList<RepairStep> *>(context)->append(describeAction(*action));
}

// Two plans match only if they have the same number of steps and each text equals the one at the
// same position. Kinds, paths and losesBytes are not compared separately.
bool samePlan(const QList<RepairStep> &a, const QList<RepairStep> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].text != b[i].text)
            return false;
    return true;
}

// A volume path as a relative local path: no component that climbs, hides or names nothing,
// and none of the characters other systems refuse in names.
QString localRelativePath(const QString &volumePath)
{
    QStringList parts;
    // SkipEmptyParts drops the empty pieces, so "//x/" gives just "x". A path made only of slashes
    // comes out empty, and the caller turns that into "_".
    for (QString part : volumePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        for (QChar &c : part) {
            if (c.unicode() < 0x20 || QStringLiteral("<>:\"\\|?*").contains(c))
                c = QLatin1Char('_');
        }
        // "." becomes "_" and ".." becomes "__", so no component can name the folder itself or
        // climb out of the chosen root.
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            part.replace(QLatin1Char('.'), QLatin1Char('_'));
        parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

} // namespace

// The engine's check runs inside runRomfsOperation and its lambda always succeeds, so the result
// reflects only whether the operation itself could run. The findings collected so far are handed
// out even when it could not.
bool RomfsDevice::checkVolume(QList<VolumeFinding> *findings, QString *error)
{
    QList<VolumeFinding> found;
    const bool ok = runRomfsOperation(
        [&](QString *) {
            romfs_check(&collectFinding, &found);
            return true;
        },
        error);
    if (findings)
        *findings = found;
    return ok;
}

// The plan only describes repairs and changes nothing on the volume. Whatever steps were gathered
// are copied out whether or not planning succeeded.
bool RomfsDevice::planRepair(QList<RepairStep> *plan, QString *error)
{
    QList<RepairStep> steps;
    const bool ok = runRomfsOperation(
        [&](QString *err) {
            if (!requireVolume(err))
                return false;
            return romfs_repair_plan(&collectStep, &steps) == ROMFS_NOERR;
        },
        error);
    if (plan)
        *plan = steps;
    return ok;
}

bool RomfsDevice::repairVolume(QList<RepairStep> *done, QString *error, const QList<RepairStep> *confirmed)
{
    QList<RepairStep> steps;
    const bool ok = runRomfsOperation(
        [&](QString *err) {
            if (!requireVolume(err))
                return false;
            // When the caller passes the plan it showed, the volume is planned again and compared
            // text by text. The repair therefore runs only if the volume still calls for exactly
            // the steps that were confirmed.
            if (confirmed) {
                QList<RepairStep> now;
                romfs_repair_plan(&collectStep, &now);
                if (!samePlan(now, *confirmed)) {
                    setError(tr("The volume changed since its repair was planned; nothing was repaired. "
                                            "Check it again."),
                             err);
                    return false;
                }
            }
            // The steps are gathered during the repair itself, so done lists what the engine
            // reports having carried out.
            if (romfs_repair(&collectStep, &steps) == ROMFS_NOERR)
                return true;
            setError(withTransportReason(tr("Repair failed")), err);
            return false;
        },
        error);
    if (done)
        *done = steps;
    return ok;
}

// Walks every entry of the volume and copies each file's sectors, as the engine can still trace
// them, into a local tree under folder. The paths of the files saved so far are returned even when
// the walk stops early.
bool RomfsDevice::salvageFiles(const QString &folder, QStringList *saved, QString *error)
{
    QStringList written;
    const bool ok = runRomfsOperation(
        [&](QString *err) {
            if (!requireVolume(err))
                return false;
            const QDir root(folder);
            if (!root.exists() && !QDir().mkpath(folder)) {
                setError(tr("Cannot make the folder %1").arg(folder), err);
                return false;
            }
            beginProgress();
            romfs_file cursor{};
            std::vector<uint16_t> sectors;
            QByteArray sector(ROMFS_SECTOR_SIZE, '\0');
            // Only the first call restarts the listing; each later call continues from the cursor.
            for (bool restart = true; romfs_list(&cursor, restart) == ROMFS_NOERR; restart = false) {
                // The slot of the entry just listed is taken as one below the cursor's index.
                const uint32_t slot = cursor.index - 1;
                const uint32_t type = cursor.entry.attr >> 3;
                if (type <= 3)
                    continue; // folders and the volume's own areas
                if (m_cancelRequested) {
                    setError(tr("Saving canceled"), err);
                    return false;
                }
                const QString volumePath = entryPath(slot);
                const quint64 size = cursor.entry.size;
                // One entry per sector the size needs, rounded up and capped at 0x10000. A size of
                // 0 asks the engine for nothing and leaves an empty local file.
                sectors.assign(std::min<quint64>((size + ROMFS_SECTOR_SIZE - 1) / ROMFS_SECTOR_SIZE, 0x10000), 0);
                // The engine may trace fewer sectors than the size needs; the copy then stops at
                // count and the local file comes out shorter than the entry's size.
                const uint32_t count =
                    sectors.empty() ? 0 : romfs_salvage_sectors(slot, sectors.data(), uint32_t(sectors.size()), nullptr);

                // Never over a file that is there: the first free NAME, NAME.1, NAME.2, ...
                const QString relative = localRelativePath(volumePath);
                // An empty relative path, as from a volume path made only of slashes, is saved as
                // "_".
                const QString wanted = root.filePath(relative.isEmpty() ? QStringLiteral("_") : relative);
                if (!QDir().mkpath(QFileInfo(wanted).absolutePath())) {
                    setError(tr("Cannot make the folder for %1").arg(wanted), err);
                    return false;
                }
                QFile file;
                // NewOnly makes an open fail when the name already exists, so the loop moves on to
                // the next suffix. It gives up when the open failed for another reason or after
                // 10000 suffixes.
                for (int n = 0;; ++n) {
                    file.setFileName(n == 0 ? wanted : wanted + QLatin1Char('.') + QString::number(n));
                    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                        break;
                    if (!file.exists() || n > 10000) {
                        setError(tr("Cannot write %1: %2").arg(file.fileName(), file.errorString()), err);
                        return false;
                    }
                }
                quint64 left = size;
                // Each pass copies one sector's worth, or what is left. For a size of two and a
                // half sectors, that is two whole reads and one half read.
                for (uint32_t k = 0; k < count && left > 0; ++k) {
                    reportProgress(tr("Saving %1").arg(volumePath), size - left, size);
                    const quint64 take = std::min<quint64>(left, ROMFS_SECTOR_SIZE);
                    if (!romfs_flash_sector_read(uint32_t(sectors[k]) * ROMFS_SECTOR_SIZE,
                                                 reinterpret_cast<uint8_t *>(sector.data()), uint32_t(take))) {
                        // A failed read or write removes only the file being saved. Files saved
                        // before it stay on disk and are still reported in saved.
                        file.remove();
                        setError(withTransportReason(tr("Read failed for %1").arg(volumePath)), err);
                        return false;
                    }
                    if (file.write(sector.constData(), qint64(take)) != qint64(take)) {
                        setError(tr("Cannot write %1: %2").arg(file.fileName(), file.errorString()), err);
                        file.remove();
                        return false;
                    }
                    left -= take;
                }
                // The data is flushed before the file is counted as saved, so a late write error
                // is caught here rather than when the file closes.
                if (!file.flush()) {
                    setError(tr("Cannot write %1: %2").arg(file.fileName(), file.errorString()), err);
                    file.remove();
                    return false;
                }
                written << file.fileName();
            }
            return true;
        },
        error);
    if (saved)
        *saved = written;
    return ok;
}

// Runs on the device's call path. m_formatting is set around the operation so that no pending
// record blocks the format.
bool RomfsDevice::format(QString *error)
{
    return call([&] {
        // Nothing a record could finish or undo survives a format, so none may stand in its way.
        m_formatting = true;
        const bool ok = runRomfsOperation(
            [&](QString *err) {
                // romfs_format reports success with a nonzero value, the reverse of the engine
                // calls above that return ROMFS_NOERR.
                if (romfs_format() != 0)
                    return true;
                setError(withTransportReason(tr("Format failed")), err);
                return false;
            },
            error);
        // The flag is cleared whatever the outcome. Records held by the link are dropped only
        // after a successful format.
        m_formatting = false;
        if (ok)
            m_engineLink->dropRecordsAfterFormat();
        return ok;
    });
}
