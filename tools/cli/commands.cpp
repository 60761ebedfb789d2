/*
 * Runs the flashkeep-cli commands against the cartridge that a CommandContext's target reaches,
 * printing either text lines or one JSON value through c.out. Path arguments become absolute
 * volume paths through remotePath and are resolved by lookupEntry, which finds an entry by listing
 * its parent folder rather than by asking for the entry itself. Commands that make several device
 * calls hold a RomfsDevice::ActionScope so that those calls share one mount. Every failure goes
 * through failWith, which prints the reason and picks the exit status. Backup and restore work on
 * the raw flash after the device has settled any half-written change, and restore keeps a
 * RestoreRecord in the TableJournal while its writes are under way.
 */
#include "commands.h"

#include "cli.h"
#include "humansize.h"
#include "interrupt.h"
#include "rawflash.h"
#include "restorerecord.h"
#include "romreport.h"
#include "tablejournal.h"
#include "target.h"
#include "volumename.h"

#include "romfs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

// ---- shared ----

QString remotePath(const QString &text)
{
    // The leading "/" makes relative text absolute before cleanPath collapses "//", "." and "..".
    // For example "a/./b/../c" becomes "/a/c", and empty text becomes "/".
    const QString clean = QDir::cleanPath(QLatin1Char('/') + unescapedVolumeName(text));
    // cleanPath keeps a ".." that climbs above the root.
    if (clean.startsWith(QLatin1String("/..")))
        return QStringLiteral("/");
    return clean;
}

// Returns false only when a listing fails, with ERROR set. A path that is not there returns true
// with ENTRY empty, and so does a path whose ancestor is missing or is a file. Each ancestor is
// checked first through recursion: for "/a/b/c" it lists "/" to find "a", then "/a" to find "b",
// then "/a/b" to find "c".
bool lookupEntry(RomfsDevice &device, const QString &path, std::optional<RomfsEntry> *entry, QString *error)
{
    // Clearing first means that every return below leaves ENTRY empty unless a match was found.
    entry->reset();
    if (path == QLatin1String("/")) {
        // The root has no parent to search. Listing it only proves the volume can be read, and the
        // listing itself is discarded in favour of a made-up folder entry.
        QString listError;
        device.list(path, &listError);
        // Failure is told by the error text, not by an empty result, because an empty root is a
        // valid answer.
        if (!listError.isEmpty()) {
            *error = listError;
            return false;
        }
        RomfsEntry root;
        root.path = path;
        root.isDirectory = true;
        *entry = root;
        return true;
    }
    // Only a folder that is there is listed: a failed listing would cost the action its mount.
    const QString parent = remoteParent(path);
    if (parent != QLatin1String("/")) {
        std::optional<RomfsEntry> parentEntry;
        if (!lookupEntry(device, parent, &parentEntry, error))
            return false;
        // A parent that is missing, or that is a file, means the path cannot exist. This is
        // success with no entry.
        if (!parentEntry || !parentEntry->isDirectory)
            return true;
    }
    QString listError;
    const QList<RomfsEntry> siblings = device.list(parent, &listError);
    if (!listError.isEmpty()) {
        *error = listError;
        return false;
    }
    const QString name = remoteName(path);
    // The first sibling whose name matches exactly is taken.
    for (const RomfsEntry &sibling : siblings) {
        if (sibling.name == name) {
            *entry = sibling;
            return true;
        }
    }
    return true;
}

int failWith(const QString &message)
{
    // When an interrupt was requested, the failure it caused exits with 130 instead of 1.
    Output::error(message);
    return Interrupt::requested() ? ExitInterrupted : ExitFailed;
}

QString missingText(const QString &path)
{
    return Cli::tr("%1 does not exist on the cartridge").arg(escapedVolumeName(path));
}

std::optional<RomfsEntry> existingEntry(RomfsDevice &device, const QString &path, QString *error)
{
    std::optional<RomfsEntry> entry;
    // A failed lookup keeps its own error, while a lookup that found nothing gets the "does not
    // exist" text. Either way, callers only need to test the optional.
    if (lookupEntry(device, path, &entry, error) && !entry)
        *error = missingText(path);
    return entry;
}

std::optional<RomfsEntry> argumentEntry(RomfsDevice &device, const QString &text, QString *error)
{
    // TEXT is the raw argument, kept because remotePath drops the trailing slash that the check
    // below looks for.
    const QString path = remotePath(text);
    std::optional<RomfsEntry> entry = existingEntry(device, path, error);
    // "PATH/" names a folder, as in a shell: a file there is refused rather than taken.
    if (entry && !entry->isDirectory && unescapedVolumeName(text).endsWith(QLatin1Char('/'))) {
        *error = Cli::tr("%1/ is not a folder: %1 is a file").arg(escapedVolumeName(path));
        // Resetting the entry makes the caller report the error instead of acting on the file.
        entry.reset();
    }
    return entry;
}

namespace {

QString versionText(quint32 version)
{
    // The major number sits above the low byte and the minor number in it, so 0x0203 prints as
    // "2.3".
    return QStringLiteral("%1.%2").arg(version >> 8).arg(version & 0xFF);
}

// The name as it is (JSON escapes what it must), unless it holds bytes that are not UTF-8,
// which no JSON string can carry: then name and path are in the escaped form, marked so, and
// the name's exact bytes follow in hex.
QJsonObject entryJson(const RomfsEntry &entry)
{
    // Whether the name is raw is judged from the whole path. An entry inside a folder whose name
    // holds raw bytes is therefore escaped even if its own name is plain UTF-8.
    const bool raw = volumeNameHasRawBytes(entry.path);
    QJsonObject object{{QStringLiteral("path"), raw ? escapedVolumeName(entry.path) : entry.path},
                       {QStringLiteral("name"), raw ? escapedVolumeName(entry.name) : entry.name},
                       {QStringLiteral("type"), entry.isDirectory ? QStringLiteral("folder") : QStringLiteral("file")},
                       {QStringLiteral("size"), entry.isDirectory ? 0 : qint64(entry.size)}};
    if (raw) {
        object.insert(QStringLiteral("escaped"), true);
        // The hex covers only the entry's own name, not its path.
        object.insert(QStringLiteral("name_hex"), QString::fromLatin1(volumeNameToBytes(entry.name).toHex()));
    }
    return object;
}

QString entryLine(const RomfsEntry &entry, bool longFormat)
{
    const QString shown = escapedVolumeName(entry.name);
    const QString name = entry.isDirectory ? shown + QLatin1Char('/') : shown;
    if (!longFormat)
        return name;
    const QString type = entry.isDirectory ? QStringLiteral("folder") : QStringLiteral("file");
    // The negative width left-aligns the type in 6 columns, and the size is right-aligned in 12.
    // Folders always show 0.
    return QStringLiteral("%1 %2 %3").arg(type, -6).arg(entry.isDirectory ? 0 : entry.size, 12).arg(name);
}

void sortEntries(QList<RomfsEntry> *entries)
{
    // QString's operator< compares code units, so sorting is case-sensitive and "B.bin" comes
    // before "a.bin".
    std::sort(entries->begin(), entries->end(), [](const RomfsEntry &a, const RomfsEntry &b) { return a.name < b.name; });
}

} // namespace

// Depth-first: a folder, then what it holds. The depth guard stops a damaged volume whose
// folders loop.
bool listTree(RomfsDevice &device, const QString &folder, bool recursive, int depth,
              QList<QPair<QString, QList<RomfsEntry>>> *sections, QString *error)
{
    // ERROR must be empty on entry, because any text in it after the listing is taken as failure.
    QList<RomfsEntry> entries = device.list(folder, error);
    if (!error->isEmpty())
        return false;
    sortEntries(&entries);
    // Each folder's section is added before its subfolders are visited. The sections therefore
    // come in depth-first pre-order, which is the order ls prints them in.
    sections->append({folder, entries});
    // runLs starts at depth 0, so at most 17 levels of folders are listed. Folders at depth 16 are
    // listed, but their subfolders are not.
    if (!recursive || depth >= 16)
        return true;
    for (const RomfsEntry &entry : entries) {
        // The first failure stops the walk, and the sections gathered so far stay in SECTIONS.
        if (entry.isDirectory && !listTree(device, entry.path, true, depth + 1, sections, error))
            return false;
    }
    return true;
}

// ---- info, df ----

int runInfo(CommandContext &c)
{
    RomfsDevice &device = c.target.device();
    const ack_header info = c.target.info();
    bool formatted = false;
    // Zero-initialised, so the sums below come out as 0 for an unformatted volume.
    romfs_usage usage{};
    QString error;
    // The callback never reports failure. failWith is reached here only when runRomfsOperation
    // itself fails.
    if (!device.runRomfsOperation(
            [&](QString *) {
                formatted = romfs_is_formatted();
                if (formatted)
                    romfs_get_usage(&usage);
                return true;
            },
            &error))
        return failWith(error);

    // For example, 2097152 data bytes with 1048576 free gives 1048576 used.
    const quint64 used = quint64(usage.data_bytes) - usage.free_bytes;
    const int entriesUsed = int(usage.entries_total - usage.entries_free);
    const int foldersUsed = int(usage.folders_total - usage.folders_free);
    if (c.out.json()) {
        QJsonObject object{{QStringLiteral("firmware_version"), versionText(info.version)},
                           {QStringLiteral("flash_size"), qint64(info.size)},
                           {QStringLiteral("volume_start"), qint64(info.start)},
                           {QStringLiteral("volume"), formatted}};
        // Without a volume, the JSON carries only the firmware and flash fields, with "volume" set
        // to false.
        if (formatted) {
            object.insert(QStringLiteral("total_bytes"), qint64(usage.data_bytes));
            object.insert(QStringLiteral("used_bytes"), qint64(used));
            object.insert(QStringLiteral("free_bytes"), qint64(usage.free_bytes));
            object.insert(QStringLiteral("entries_used"), entriesUsed);
            object.insert(QStringLiteral("entries_total"), int(usage.entries_total));
            object.insert(QStringLiteral("folders_used"), foldersUsed);
            object.insert(QStringLiteral("folders_total"), int(usage.folders_total));
        }
        c.out.print(object);
        return ExitOk;
    }
    c.out.line(Cli::tr("Firmware version: %1").arg(versionText(info.version)));
    c.out.line(Cli::tr("Flash size: %1 bytes").arg(info.size));
    c.out.line(Cli::tr("Volume start: %1").arg(info.start));
    if (!formatted) {
        c.out.line(Cli::tr("Volume: none (format makes one)"));
        return ExitOk;
    }
    c.out.line(Cli::tr("Volume: yes"));
    c.out.line(Cli::tr("Total: %1 bytes").arg(usage.data_bytes));
    c.out.line(Cli::tr("Used: %1 bytes").arg(used));
    c.out.line(Cli::tr("Free: %1 bytes").arg(usage.free_bytes));
    c.out.line(Cli::tr("List entries: %1 of %2 used").arg(entriesUsed).arg(usage.entries_total));
    c.out.line(Cli::tr("Folders: %1 of %2 used").arg(foldersUsed).arg(usage.folders_total));
    return ExitOk;
}

int runDf(CommandContext &c)
{
    VolumeUsage usage;
    QString error;
    if (!c.target.device().volumeUsage(&usage, &error))
        return failWith(error);
    const quint64 used = usage.totalBytes - usage.freeBytes;
    if (c.out.json()) {
        c.out.print(QJsonObject{{QStringLiteral("total_bytes"), qint64(usage.totalBytes)},
                                {QStringLiteral("used_bytes"), qint64(used)},
                                {QStringLiteral("free_bytes"), qint64(usage.freeBytes)}});
        return ExitOk;
    }
    const bool human = c.parser.isSet(QStringLiteral("human-readable"));
    // With --human-readable sizes go through humanSize; otherwise they are exact byte counts.
    const auto size = [human](quint64 bytes) { return human ? humanSize(bytes) : Cli::tr("%1 bytes").arg(bytes); };
    c.out.line(Cli::tr("Total: %1").arg(size(usage.totalBytes)));
    c.out.line(Cli::tr("Used: %1").arg(size(used)));
    c.out.line(Cli::tr("Free: %1").arg(size(usage.freeBytes)));
    return ExitOk;
}

// ---- ls ----

// The ROM images among ENTRIES, each told by its first sector (the header and boot code).
bool readRomHeads(RomfsDevice &device, const QList<RomfsEntry> &entries, QHash<QString, RomReport> *reports, QString *error)
{
    const GameDatabase *database = gameDatabase();
    for (const RomfsEntry &entry : entries) {
        if (entry.isDirectory)
            continue;
        RomReport report;
        // A read error aborts the whole listing. A file that is no ROM image just gets no header
        // and stays out of REPORTS.
        if (!readRomReport(device, entry.path, RomReader::Header, database, &report, error))
            return false;
        if (report.header)
            reports->insert(entry.path, report);
    }
    return true;
}

// " TITLE  REGION" after the entry's line, for a ROM image.
QString romColumns(const QHash<QString, RomReport> &reports, const RomfsEntry &entry)
{
    const auto found = reports.constFind(entry.path);
    // Entries missing from REPORTS add nothing, so their lines print unchanged.
    if (found == reports.cend())
        return QString();
    // The header is dereferenced without a check because readRomHeads only inserts reports that
    // have one.
    return QStringLiteral("  %1  %2").arg(romTitle(*found), QString::fromLatin1(found->header->region()));
}

QJsonObject romEntryJson(const QHash<QString, RomReport> &reports, const RomfsEntry &entry)
{
    QJsonObject object = entryJson(entry);
    const auto found = reports.constFind(entry.path);
    if (found != reports.cend()) {
        object.insert(QStringLiteral("title"), romTitle(*found));
        object.insert(QStringLiteral("region"), QString::fromLatin1(found->header->region()));
    }
    return object;
}

int runLs(CommandContext &c)
{
    RomfsDevice &device = c.target.device();
    // Held until the function returns, so the look-ups, the listings and the ROM reads all share
    // one mount.
    RomfsDevice::ActionScope scope(device);
    const bool longFormat = c.parser.isSet(QStringLiteral("l"));
    const bool roms = c.parser.isSet(QStringLiteral("rom"));
    const bool recursive = c.parser.isSet(QStringLiteral("R"));
    QStringList paths;
    for (const QString &arg : c.args)
        paths.append(remotePath(arg));
    // With no arguments the root is listed.
    if (paths.isEmpty())
        paths.append(QStringLiteral("/"));

    QList<RomfsEntry> files;
    QList<QPair<QString, QList<RomfsEntry>>> sections;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString &path = paths[i];
        QString error;
        // PATHS holds one entry per argument, so c.args[i] is that path's raw text, and
        // argumentEntry can honour a trailing slash.
        const std::optional<RomfsEntry> entry = c.args.isEmpty() ? existingEntry(device, path, &error)
                                                                 : argumentEntry(device, c.args[i], &error);
        if (!entry)
            return failWith(error);
        // File arguments are collected and printed before any folder's section.
        if (!entry->isDirectory) {
            files.append(*entry);
            continue;
        }
        if (!listTree(device, path, recursive, 0, &sections, &error))
            return failWith(error);
    }

    // Read in the same mount as the listing.
    QHash<QString, RomReport> reports;
    if (roms) {
        QString error;
        // The ROM check covers the file arguments and every entry in every listed folder;
        // readRomHeads skips the folders among them.
        QList<RomfsEntry> listed = files;
        for (const auto &section : std::as_const(sections))
            listed.append(section.second);
        if (!readRomHeads(device, listed, &reports, &error))
            return failWith(error);
    }

    if (c.out.json()) {
        QJsonArray array;
        for (const RomfsEntry &file : std::as_const(files))
            array.append(romEntryJson(reports, file));
        for (const auto &section : std::as_const(sections)) {
            for (const RomfsEntry &entry : section.second)
                array.append(romEntryJson(reports, entry));
        }
        c.out.print(array);
        return ExitOk;
    }
    for (const RomfsEntry &file : std::as_const(files)) {
        RomfsEntry shown = file;
        // A file argument shows its whole path, so "ls /roms/a.bin" prints "/roms/a.bin" rather
        // than "a.bin".
        shown.name = file.path;  // escaped by entryLine
        c.out.line(entryLine(shown, longFormat) + romColumns(reports, file));
    }
    // Headings appear with -R or with more than one path. Each heading after the first output line
    // gets a blank line before it.
    const bool headings = recursive || paths.size() > 1;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (headings) {
            if (i > 0 || !files.isEmpty())
                c.out.line(QString());
            c.out.line(escapedVolumeName(sections[i].first) + QLatin1Char(':'));
        }
        for (const RomfsEntry &entry : sections[i].second)
            c.out.line(entryLine(entry, longFormat) + romColumns(reports, entry));
    }
    return ExitOk;
}

// ---- mkdir, rm, mv ----

int runMkdir(CommandContext &c)
{
    RomfsDevice &device = c.target.device();
    RomfsDevice::ActionScope scope(device);
    // Arguments are handled in order. A failure stops at that argument and leaves the folders
    // already made in place.
    const bool parents = c.parser.isSet(QStringLiteral("parents"));
    for (const QString &arg : std::as_const(c.args)) {
        const QString path = remotePath(arg);
        std::optional<RomfsEntry> entry;
        QString error;
        if (!lookupEntry(device, path, &entry, &error))
            return failWith(error);
        if (entry) {
            // With --parents an existing folder is skipped silently. Any other existing entry is
            // an error.
            if (entry->isDirectory && parents)
                continue;
            return failWith(Cli::tr("%1 exists already").arg(escapedVolumeName(path)));
        }
        // With --parents the parent check is skipped and makeDirectory gets the path directly.
        if (!parents) {
            std::optional<RomfsEntry> parent;
            if (!lookupEntry(device, remoteParent(path), &parent, &error))
                return failWith(error);
            if (!parent || !parent->isDirectory)
                return failWith(Cli::tr("Cannot make %1: the folder %2 does not exist (-p makes it)")
                                    .arg(escapedVolumeName(path), escapedVolumeName(remoteParent(path))));
        }
        if (!device.makeDirectory(path, &error))
            return failWith(error);
    }
    return ExitOk;
}

int runRm(CommandContext &c)
{
    RomfsDevice &device = c.target.device();
    const bool recursive = c.parser.isSet(QStringLiteral("recursive"));
    RomfsDevice::ActionScope scope(device);
    QStringList paths;
    for (const QString &arg : std::as_const(c.args)) {
        const QString path = remotePath(arg);
        // The root is refused before any look-up.
        if (path == QLatin1String("/"))
            return failWith(Cli::tr("The root folder cannot be removed"));
        QString error;
        const std::optional<RomfsEntry> entry = argumentEntry(device, arg, &error);
        if (!entry)
            return failWith(error);
        if (entry->isDirectory && !recursive)
            return failWith(Cli::tr("%1 is a folder (-r removes it with everything in it)").arg(escapedVolumeName(path)));
        // Every argument is checked before anything is removed, so one bad argument means nothing
        // is removed. The whole list then goes to removeEntries in one call.
        paths.append(path);
    }
    QString error;
    if (!device.removeEntries(paths, &error))
        return failWith(error);
    return ExitOk;
}

int runMv(CommandContext &c)
{
    RomfsDevice &device = c.target.device();
    // Expects two arguments, which are indexed without checks.
    const QString source = remotePath(c.args[0]);
    QString destination = remotePath(c.args[1]);
    RomfsDevice::ActionScope scope(device);
    QString error;
    const std::optional<RomfsEntry> entry = argumentEntry(device, c.args[0], &error);
    if (!entry)
        return failWith(error);
    // lookupEntry always finds "/" as a folder, so the root passes the look-up above and is
    // refused here as missing.
    if (source == QLatin1String("/"))
        return failWith(missingText(source));
    std::optional<RomfsEntry> target;
    if (!lookupEntry(device, destination, &target, &error))
        return failWith(error);
    // An existing folder as the destination means moving into it under the same name: "mv /a.bin
    // /roms" gives "/roms/a.bin".
    if (target && target->isDirectory)
        destination = remoteChild(destination, remoteName(source));
    if (!device.renameEntry(source, destination, false, &error))
        return failWith(error);
    return ExitOk;
}

// ---- format, check ----

int runFormat(CommandContext &c)
{
    // With --yes the confirmation passes without asking.
    if (!Output::confirm(Cli::tr("Format the cartridge's volume? Everything on it is lost."), c.global.yes))
        return failWith(Cli::tr("Format canceled"));
    QString error;
    if (!c.target.device().format(&error))
        return failWith(error);
    // A fresh volume replaces whatever an interrupted restore left here; a record made for another
    // image file is that image's.
    const ack_header info = c.target.info();
    RomfsDevice &device = c.target.device();
    // After formatting, every restore record for this flash size and volume start is removed,
    // except records made for another image file. A failed removal is only a warning, and format
    // still exits 0.
    for (const QString &path : RestoreRecord::pathsFor(TableJournal(), info.size, info.start)) {
        const std::optional<RestoreRecord> record = RestoreRecord::read(path, &error);
        // A record that cannot be read gives no value here, so it is removed too.
        if (record && record->madeForAnotherImage(device.cartridgeName(), device.nameIdentifiesCartridge()))
            continue;
        if (!TableJournal().remove(path, &error))
            Output::warning(error);
    }
    return ExitOk;
}

namespace {

// "PATH: problem." findings name their entry first; the others concern the whole volume.
QJsonObject findingJson(const VolumeFinding &finding)
{
    QString path;
    QString problem = finding.text;
    const qsizetype colon = finding.text.indexOf(QStringLiteral(": "));
    // Only text that starts with "/" and has ": " is split. "/a.bin: size beyond end" gives path
    // "/a.bin" and problem "size beyond end"; any other text gets a null path.
    if (finding.text.startsWith(QLatin1Char('/')) && colon > 0) {
        path = finding.text.left(colon);
        problem = finding.text.mid(colon + 2);
    }
    return {{QStringLiteral("path"), path.isEmpty() ? QJsonValue() : QJsonValue(path)},
            {QStringLiteral("problem"), problem},
            {QStringLiteral("damage"), finding.damage}};
}

bool isHealthy(const QList<VolumeFinding> &findings)
{
    // Only findings marked as damage make the volume unhealthy.
    return std::none_of(findings.cbegin(), findings.cend(), [](const VolumeFinding &f) { return f.damage; });
}

} // namespace

int runCheck(CommandContext &c)
{
    RomfsDevice &device = c.target.device();
    const bool repair = c.parser.isSet(QStringLiteral("repair"));
    const QString salvageFolder = c.parser.value(QStringLiteral("salvage"));
    // A usage error returns 2 directly rather than going through failWith.
    if (c.parser.isSet(QStringLiteral("salvage")) && (!repair || salvageFolder.isEmpty())) {
        Output::error(Cli::tr("--salvage takes a folder and goes with --repair"));
        return ExitUsage;
    }
    // One mount for the whole command, unless a question is asked: the cartridge is let go while
    // the user takes their time to answer, and the repair mounts afresh.
    std::optional<RomfsDevice::ActionScope> scope(std::in_place, device);
    QList<VolumeFinding> findings;
    QString error;
    if (!device.checkVolume(&findings, &error))
        return failWith(error);

    QList<RepairStep> done;
    QStringList salvaged;
    bool repaired = false;
    const bool repairable = std::any_of(findings.cbegin(), findings.cend(), [](const VolumeFinding &f) { return f.repairable; });
    // Without --repair, or with nothing repairable, the findings are only reported.
    if (repair && repairable) {
        for (const VolumeFinding &finding : std::as_const(findings))
            Output::warning(finding.text);
        // Exactly what the repair will do, before the question.
        QList<RepairStep> plan;
        if (!device.planRepair(&plan, &error))
            return failWith(error);
        // Without --yes the scope is released here. With --yes no one waits, so the mount is kept.
        if (!c.global.yes)
            scope.reset();
        Output::warning(Cli::tr("The repair will make these changes:"));
        for (const RepairStep &step : std::as_const(plan))
            Output::warning(QStringLiteral("  ") + step.text);
        if (plan.isEmpty())
            Output::warning(Cli::tr("  none beyond freeing unused space"));
        const bool losesBytes = std::any_of(plan.cbegin(), plan.cend(), [](const RepairStep &s) { return s.losesBytes; });
        if (losesBytes && salvageFolder.isEmpty())
            Output::warning(Cli::tr("Files are cut or removed: --salvage DIR saves the readable sectors of every file "
                                    "to DIR first."));
        if (!Output::confirm(Cli::tr("Repair the volume as listed?"), c.global.yes))
            return failWith(Cli::tr("Repair canceled"));
        // Mounts again only if the scope was released above.
        if (!scope)
            scope.emplace(device);
        // Salvage runs before the repair, because the repair may cut or remove the files it saves.
        if (!salvageFolder.isEmpty()) {
            if (!device.salvageFiles(salvageFolder, &salvaged, &error))
                return failWith(error);
        }
        // The repair is given the plan the user approved, and reports the steps it took in DONE.
        if (!device.repairVolume(&done, &error, &plan))
            return failWith(error);
        repaired = true;
        // The findings are replaced by a fresh check, so the health reported is the state after
        // the repair.
        if (!device.checkVolume(&findings, &error))
            return failWith(error);
    }

    const bool healthy = isHealthy(findings);
    if (c.out.json()) {
        QJsonArray list;
        for (const VolumeFinding &finding : std::as_const(findings))
            list.append(findingJson(finding));
        QJsonObject object{{QStringLiteral("healthy"), healthy}, {QStringLiteral("findings"), list}};
        if (repaired) {
            // step.kind is used directly as an index into this table, so it has to lie within
            // these six names.
            static const char *const kinds[] = {"make_folder", "copy", "move", "partial", "remove", "no_space"};
            QJsonArray actions;
            for (const RepairStep &step : std::as_const(done))
                actions.append(QJsonObject{{QStringLiteral("action"), QString::fromLatin1(kinds[step.kind])},
                                           {QStringLiteral("path"), step.path.isEmpty() ? QJsonValue() : QJsonValue(step.path)},
                                           {QStringLiteral("new_path"), step.newPath.isEmpty() ? QJsonValue() : QJsonValue(step.newPath)},
                                           {QStringLiteral("text"), step.text}});
            object.insert(QStringLiteral("repair"), actions);
            if (!salvageFolder.isEmpty())
                object.insert(QStringLiteral("salvaged"), QJsonArray::fromStringList(salvaged));
        }
        c.out.print(object);
    } else {
        for (const QString &file : std::as_const(salvaged))
            c.out.line(Cli::tr("Saved: %1").arg(file));
        if (repaired) {
            c.out.line(Cli::tr("The volume was repaired."));
            for (const RepairStep &step : std::as_const(done))
                c.out.line(step.text);
        }
        for (const VolumeFinding &finding : std::as_const(findings))
            c.out.line(finding.text);
        if (healthy)
            c.out.line(Cli::tr("The volume is healthy."));
    }
    // Exits 1 while any damage remains, even after a repair.
    return healthy ? ExitOk : ExitFailed;
}

// ---- backup, restore ----

namespace {

// The device finishes a change that an earlier program left half written before the raw work
// sees the flash: a backup of half a change would keep it.
void settleJournal(RomfsDevice &device)
{
    QString ignored;
    // The error is ignored; a failure here is left for the raw step that follows to meet.
    device.runRomfsOperation([](QString *) { return true; }, &ignored);
}

} // namespace

int runBackup(CommandContext &c)
{
    settleJournal(c.target.device());
    QString error;
    const std::unique_ptr<RomfsTransport> transport = c.target.openRawTransport(&error);
    if (!transport)
        return failWith(error);
    // The raw work covers the whole flash, info.size bytes, firmware included.
    RawFlash flash(*transport, c.target.info().size);
    // If entering raw mode fails, no backup is attempted.
    if (!flash.enter(&error) || !flash.backup(c.args[0], c.progress, &error))
        return failWith(error);
    flash.leave();
    c.out.line(Cli::tr("Saved %1 bytes of flash to %2").arg(c.target.info().size).arg(c.args[0]));
    return ExitOk;
}

int runRestore(CommandContext &c)
{
    const QString path = c.args[0];
    const ack_header info = c.target.info();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failWith(Cli::tr("Cannot open %1 for reading").arg(path));
    // The size is checked before reading, and the bytes read are checked again below, since
    // readAll can return fewer.
    if (quint64(file.size()) != info.size)
        return failWith(Cli::tr("%1 holds %2 bytes, but the cartridge's flash holds %3; it is no backup of this cartridge")
                            .arg(path)
                            .arg(file.size())
                            .arg(info.size));
    const QByteArray image = file.readAll();
    if (quint64(image.size()) != info.size)
        return failWith(Cli::tr("Cannot read %1").arg(path));
    const bool firmware = c.parser.isSet(QStringLiteral("firmware"));
    // Without --firmware, writing starts at the volume, so the firmware area below it is left as
    // it is.
    const quint32 from = firmware ? 0 : info.start;

    // A file of the right size may still be anything at all.
    const quint64 tables = romfs_tables_offset(info.start);
    // The offset of the tables is checked against the image size before any pointer is formed from
    // it.
    const bool holdsVolume = tables < quint64(image.size())
                             && romfs_list_is_formatted(reinterpret_cast<const uint8_t *>(image.constData()) + tables,
                                                        info.size, info.start);
    // An image without a volume for this cartridge needs a confirmation of its own, on top of the
    // general question. With --yes both questions pass.
    if (!holdsVolume
        && !Output::confirm(Cli::tr("%1 holds no volume laid out for this cartridge (%2 bytes of flash, volume at 0x%3). "
                                    "Write it anyway?")
                                .arg(path)
                                .arg(info.size)
                                .arg(info.start, 0, 16),
                            c.global.yes))
        return failWith(Cli::tr("Restore canceled"));

    const QString question = firmware ? Cli::tr("Write %1 over the whole flash, firmware included?").arg(path)
                                      : Cli::tr("Write %1 over the cartridge's volume? What is on it now is lost.").arg(path);
    if (!Output::confirm(question, c.global.yes))
        return failWith(Cli::tr("Restore canceled"));

    // Read through a frame, which first settles a change an earlier program left half written.
    RomfsDevice &device = c.target.device();
    QString error;
    QList<TableSectorBytes> onFlash;
    // The tables now on the flash go into the new record and are used to pick out earlier records
    // of this same cartridge.
    if (!device.tableSectors(&onFlash, &error))
        return failWith(error);
    RestoreRecord record = RestoreRecord::describe(path, image, from, info, device.cartridgeName(), onFlash);
    // An earlier, interrupted restore of this cartridge is over once this one is whole.
    QStringList earlier;
    // Earlier interrupted restores that match are collected now but removed only after this
    // restore succeeds.
    for (const QString &other : RestoreRecord::pathsFor(TableJournal(), info.size, info.start)) {
        const std::optional<RestoreRecord> found = RestoreRecord::read(other, &error);
        if (found && found->matches(device.cartridgeName(), device.nameIdentifiesCartridge(), onFlash))
            earlier.append(other);
    }
    const std::unique_ptr<RomfsTransport> transport = c.target.openRawTransport(&error);
    if (!transport)
        return failWith(error);
    // The record is written before any raw write, so an interruption leaves it for format or a
    // later restore to find.
    if (!record.write(TableJournal(), &error))
        return failWith(error);
    RawFlash flash(*transport, info.size);
    RawFlash::RestoreResult result;
    // On failure the record stays in the journal, and the user is told to run the restore again.
    if (!flash.enter(&error) || !flash.restore(image, from, c.progress, &result, &error)) {
        Output::warning(Cli::tr("The flash is partly restored; run restore %1 again to finish.").arg(path));
        return failWith(error);
    }
    flash.leave();
    for (const QString &other : std::as_const(earlier))
        TableJournal().remove(other, nullptr);
    // This run's record is removed last. Failing to remove it exits 1 even though the flash is
    // restored.
    if (!record.remove(&error))
        return failWith(error);
    // Only sectors that differed from the image were written, so sectorsWritten can be well below
    // sectorsChecked.
    c.out.line(Cli::tr("Restored %1: %2 of %3 sectors differed and were written")
                   .arg(path)
                   .arg(result.sectorsWritten)
                   .arg(result.sectorsChecked));
    return ExitOk;
}

// ---- cartridge commands ----

int runReboot(CommandContext &c)
{
    QString error;
    // Reboot and bootloader each make a single device call and print nothing except a possible
    // error.
    return c.target.device().reboot(&error) ? ExitOk : failWith(error);
}

int runBootloader(CommandContext &c)
{
    QString error;
    return c.target.device().bootloader(&error) ? ExitOk : failWith(error);
}
