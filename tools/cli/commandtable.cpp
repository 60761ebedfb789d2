/*
 * Builds the one table of commands that parsing, --help and the dispatch in main read. Each row is
 * a CommandInfo filled with designated initializers, so any field a row leaves out keeps its
 * default from commandtable.h. Options come from two small helpers: one for plain switches and one
 * for options that take a value. Some option objects are shared by several rows, and syncCommand
 * and convertOption supply a whole row and one option. The table is rebuilt on every call, so each
 * findCommand look-up pays for a full build, including the translation of every help text.
 */
#include "commandtable.h"

#include "cli.h"
#include "commands.h"
#include "convertoption.h"
#include "sync.h"

#include <algorithm>

namespace {

// Makes a switch. With no value name, the parser treats it as present or absent and never takes
// the next argument as its value. Every string in NAMES is an alias, so a short and a long name
// give the same isSet result.
QCommandLineOption flag(const QStringList &names, const QString &description)
{
    return QCommandLineOption(names, description);
}

// Makes an option that takes a value, shown in the help under VALUENAME, as in --size BYTES. An
// empty DEFAULTVALUE, the default, gives the option no default value, so value() is empty when the
// user leaves the option out.
QCommandLineOption valued(const QStringList &names, const QString &description, const QString &valueName,
                          const QString &defaultValue = {})
{
    return QCommandLineOption(names, description, valueName, defaultValue);
}

} // namespace

// True when any of the command's options lists OPTIONNAME among its names. Names are compared
// without dashes, exactly and case-sensitively, against every alias, short ones included. For ls,
// "R" and "recursive" give true but "r" gives false, because ls declares its own switch without
// that alias. For put, all three give true. A command with no options, such as info, gives false
// for every name.
bool CommandInfo::takes(const QString &optionName) const
{
    return std::any_of(options.cbegin(), options.cend(),
                       [&](const QCommandLineOption &option) { return option.names().contains(optionName); });
}

QList<CommandInfo> commandTable()
{
    // One option object for put, get and rm, so all three share the aliases r, R and recursive and
    // the same help text. ls declares its own recursive switch instead, with different wording and
    // without the r alias.
    const QCommandLineOption recursive({QStringLiteral("r"), QStringLiteral("R"), QStringLiteral("recursive")},
                                       Cli::tr("Include folders and everything in them."));
    // Shared only by get. put declares its own force switch, whose help says that the old file is
    // replaced once the new one is complete.
    const QCommandLineOption force({QStringLiteral("f"), QStringLiteral("force")}, Cli::tr("Replace a file that exists already."));
    // Rows name only the fields they set; the rest keep CommandInfo's defaults: no options,
    // minArgs and maxArgs of 0, the volume unchanged, and a cartridge needed. So info and reboot
    // accept no argument, ls accepts any number from zero (maxArgs -1), put needs at least two,
    // and mv takes exactly two. The row order is the order --help lists, with the sync row placed
    // between get and mkdir.
    return {
        {.name = QStringLiteral("info"),
         .summary = Cli::tr("Show the cartridge and its volume."),
         .description = Cli::tr("Shows the firmware version, the flash size, where the volume starts, whether a volume is "
                                "there, total, used and free bytes, and list entries and folders used of the total."),
         .run = runInfo},
        {.name = QStringLiteral("ls"),
         .synopsis = QStringLiteral("[-l] [-R] [--rom] [PATH...]"),
         .summary = Cli::tr("List folders."),
         .description = Cli::tr("Lists the entries of each PATH (default /). Folders end with /."),
         .options = {flag({QStringLiteral("l")}, Cli::tr("Show the type and the size in bytes.")),
                     flag({QStringLiteral("R"), QStringLiteral("recursive")}, Cli::tr("List folders inside, too.")),
                     flag({QStringLiteral("rom")},
                          Cli::tr("Add the title and region of each ROM image (from its first sector and the game database)."))},
         .maxArgs = -1,
         .run = runLs},
        {.name = QStringLiteral("df"),
         .synopsis = QStringLiteral("[-h]"),
         .summary = Cli::tr("Show total, used and free bytes."),
         .description = Cli::tr("Shows total, used and free bytes of the volume."),
         .options = {flag({QStringLiteral("h"), QStringLiteral("human-readable")}, Cli::tr("Show sizes as KiB, MiB and GiB."))},
         .run = runDf},
        {.name = QStringLiteral("put"),
         .synopsis = QStringLiteral("[-r] [--convert=auto|always|never] [--no-verify] [--force] LOCAL... REMOTE"),
         .summary = Cli::tr("Upload files and folders."),
         .description = Cli::tr("Uploads LOCAL files (and with -r folders, without hidden files and links to folders) into "
                                "the folder REMOTE, or to the new path REMOTE for a single file; missing folders are made. "
                                "The whole upload is checked (names of at most 53 bytes, entries, folders, space) before "
                                "anything is written. Each file is read back and compared before it is committed, unless "
                                "--no-verify is given."),
         .options = {recursive,
                     convertOption(
                         Cli::tr("Store ROM images in Z64 byte order: auto (files named .z64, .n64 or .v64), always or never.")),
                     flag({QStringLiteral("no-verify")}, Cli::tr("Commit each file without reading it back first.")),
                     flag({QStringLiteral("verify")}, Cli::tr("Read every file back before it is committed (the default).")),
                     flag({QStringLiteral("f"), QStringLiteral("force")},
                          Cli::tr("Replace a file that exists already, once the new one is complete."))},
         .minArgs = 2,
         .maxArgs = -1,
         .changesVolume = true,
         .run = runPut},
        {.name = QStringLiteral("get"),
         .synopsis = QStringLiteral("[-r] [--force] REMOTE... LOCAL"),
         .summary = Cli::tr("Download files and folders."),
         .description = Cli::tr("Downloads REMOTE files (and with -r folders) into the folder LOCAL, or to the path LOCAL "
                                "for a single file. Nothing is written outside LOCAL, whatever the names on the cartridge. "
                                "A file of several that cannot be read (on a damaged volume) is skipped with a message, "
                                "the others are downloaded, and the exit status is 1."),
         .options = {recursive, force},
         .minArgs = 2,
         .maxArgs = -1,
         .run = runGet},
        syncCommand(),
        {.name = QStringLiteral("mkdir"),
         .synopsis = QStringLiteral("[-p] PATH..."),
         .summary = Cli::tr("Make folders."),
         .description = Cli::tr("Makes each folder PATH."),
         .options = {flag({QStringLiteral("p"), QStringLiteral("parents")},
                          Cli::tr("Make missing parent folders; an existing folder is no error."))},
         .minArgs = 1,
         .maxArgs = -1,
         .changesVolume = true,
         .run = runMkdir},
        {.name = QStringLiteral("rm"),
         .synopsis = QStringLiteral("[-r] PATH..."),
         .summary = Cli::tr("Remove files and folders."),
         .description = Cli::tr("Removes every PATH in one change: all of them or, on a failure, none."),
         .options = {recursive},
         .minArgs = 1,
         .maxArgs = -1,
         .changesVolume = true,
         .run = runRm},
        {.name = QStringLiteral("mv"),
         .synopsis = QStringLiteral("SOURCE DEST"),
         .summary = Cli::tr("Rename or move an entry."),
         .description = Cli::tr("Renames SOURCE to DEST, or moves it into DEST when DEST is a folder."),
         .minArgs = 2,
         .maxArgs = 2,
         .changesVolume = true,
         .run = runMv},
        {.name = QStringLiteral("format"),
         .synopsis = QStringLiteral("[--size BYTES]"),
         .summary = Cli::tr("Make a new, empty volume."),
         .description = Cli::tr("Formats the volume after a confirmation: everything on it is lost. With --image, --size "
                                "makes a new image of that size (K and M suffixes)."),
         .options = {valued({QStringLiteral("size")}, Cli::tr("Flash size of a new image."), QStringLiteral("BYTES"))},
         .changesVolume = true,
         .run = runFormat},
        {.name = QStringLiteral("check"),
         .synopsis = QStringLiteral("[--repair [--salvage DIR]]"),
         .summary = Cli::tr("Check the volume for damage."),
         .description = Cli::tr("Checks the volume. Exit status 0 when it is healthy, 1 with findings. --repair lists what "
                                "it will copy, move and remove, asks, and keeps every readable byte: a sector two files "
                                "share is copied for one of them, entries no path reaches go to /lost+found, the readable "
                                "part of a broken file stays there as NAME.partial, and only what cannot be read at all is "
                                "removed."),
         .options = {flag({QStringLiteral("repair")}, Cli::tr("Repair what the check finds, after a confirmation.")),
                     valued({QStringLiteral("salvage")},
                            Cli::tr("Before repairing, save the readable sectors of every file to DIR under its volume path "
                                    "(for a volume whose map is lost; existing files are never replaced)."),
                            QStringLiteral("DIR"))},
         .run = runCheck},
        {.name = QStringLiteral("backup"),
         .synopsis = QStringLiteral("FILE"),
         .summary = Cli::tr("Save the whole flash to a file."),
         .description = Cli::tr("Reads the whole flash into FILE, which is replaced only once it is complete. The backup "
                                "can be used with --image."),
         .minArgs = 1,
         .maxArgs = 1,
         .run = runBackup},
        {.name = QStringLiteral("restore"),
         .synopsis = QStringLiteral("[--firmware] FILE"),
         .summary = Cli::tr("Write a backup back to the flash."),
         .description = Cli::tr("Writes the backup FILE back, after a confirmation: the volume's part (from the volume "
                                "start) unless --firmware is given. Only sectors that differ are erased and written. An "
                                "interrupted restore is reported by the next command until it is run again."),
         .options = {flag({QStringLiteral("firmware")}, Cli::tr("Write the area before the volume (the firmware) as well."))},
         .minArgs = 1,
         .maxArgs = 1,
         .changesVolume = true,
         .run = runRestore},
        {.name = QStringLiteral("rominfo"),
         .synopsis = QStringLiteral("[--local] [--md5] PATH..."),
         .summary = Cli::tr("Show the game behind ROM images."),
         .description = Cli::tr("Shows what each ROM image PATH tells about itself (image name, game code, region, version, "
                                "boot chip, whether its check code is right) and what the game database knows of it "
                                "(title, save type). Reads the first megabyte of each file; --md5 reads it whole and looks "
                                "it up exactly."),
         .options = {flag({QStringLiteral("local")}, Cli::tr("The files are on this computer; no cartridge is needed.")),
                     flag({QStringLiteral("md5")}, Cli::tr("Read whole files, for their MD5 and an exact match in the database."))},
         .minArgs = 1,
         .maxArgs = -1,
         .run = runRomInfo},
        {.name = QStringLiteral("reboot"),
         .summary = Cli::tr("Restart the cartridge."),
         .description = Cli::tr("Restarts the cartridge."),
         .run = runReboot},
        {.name = QStringLiteral("bootloader"),
         .summary = Cli::tr("Restart the cartridge into its bootloader."),
         .description = Cli::tr("Restarts the cartridge into its bootloader."),
         .run = runBootloader},
        {.name = QStringLiteral("journal"),
         .synopsis = QStringLiteral("[--discard ID]"),
         .summary = Cli::tr("List or drop records of unfinished changes."),
         .description = Cli::tr("Lists the records of unfinished changes and interrupted restores kept on this computer, "
                                "with when and for which cartridge each was made; a damaged record is marked so. --discard "
                                "drops the record with the number the list shows (or the record's file), after a "
                                "confirmation. Needs no cartridge."),
         .options = {valued({QStringLiteral("discard")}, Cli::tr("Drop this record."), QStringLiteral("ID"))},
         .needsCartridge = false,
         .run = runJournal},
        {.name = QStringLiteral("help"),
         .synopsis = QStringLiteral("[COMMAND]"),
         .summary = Cli::tr("Show the help of a command."),
         .description = Cli::tr("Shows the help of COMMAND, or of the program."),
         .maxArgs = 1,
         .needsCartridge = false,
         .run = runHelp},
    };
}

// Returns the row whose name is NAME, or nothing for an unknown name, an empty one included. Each
// call builds the whole table anew and returns a copy of the matching row, so the result stays
// valid after that temporary table is gone.
std::optional<CommandInfo> findCommand(const QString &name)
{
    // A linear scan in table order; if two rows shared a name, the first one would be returned.
    for (const CommandInfo &info : commandTable()) {
        // Exact, case-sensitive comparison: "LS" or an abbreviation such as "inf" matches no row.
        if (info.name == name)
            return info;
    }
    // Reached only after every row of this freshly built table was compared without a match.
    return std::nullopt;
}
