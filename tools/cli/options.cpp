#include "options.h"

#include "cli.h"
#include "helpcolumns.h"

#include <QCommandLineParser>

namespace {

QCommandLineOption flag(const QStringList &names, const QString &description)
{
    return QCommandLineOption(names, description);
}

QCommandLineOption valued(const QStringList &names, const QString &description, const QString &valueName,
                          const QString &defaultValue = {})
{
    return QCommandLineOption(names, description, valueName, defaultValue);
}

using GlobalOption = OptionHelp;

QList<GlobalOption> globalOptions()
{
    return targetOptionList() + QList<GlobalOption>{
        {flag({QStringLiteral("q"), QStringLiteral("quiet")}, Cli::tr("Show no progress.")), QStringLiteral("-q, --quiet")},
        {flag({QStringLiteral("progress")},
              Cli::tr("Show progress even when standard error is no terminal, one line per update.")),
         QStringLiteral("--progress")},
        {flag({QStringLiteral("json")}, Cli::tr("Print data as JSON (see below).")), QStringLiteral("--json")},
        {flag({QStringLiteral("y"), QStringLiteral("yes")}, Cli::tr("Answer yes to every confirmation.")), QStringLiteral("-y, --yes")},
        {flag({QStringLiteral("h"), QStringLiteral("help")}, Cli::tr("Show this help; 'help COMMAND' shows a command's own.")),
         QStringLiteral("-h, --help")},
        {flag({QStringLiteral("version")}, Cli::tr("Show the program's version.")), QStringLiteral("--version")},
    };
}

} // namespace

QList<CommandInfo> commandTable()
{
    const QCommandLineOption recursive({QStringLiteral("r"), QStringLiteral("R"), QStringLiteral("recursive")},
                                       Cli::tr("Include folders and everything in them."));
    const QCommandLineOption force({QStringLiteral("f"), QStringLiteral("force")}, Cli::tr("Replace a file that exists already."));
    QList<CommandInfo> table;
    table.append({QStringLiteral("info"), QString(), Cli::tr("Show the cartridge and its volume."),
                  Cli::tr("Shows the firmware version, the flash size, where the volume starts, whether a volume is there, "
                          "total, used and free bytes, and list entries and folders used of the total."),
                  {}, 0, 0, false});
    table.append({QStringLiteral("ls"), QStringLiteral("[-l] [-R] [--rom] [PATH...]"), Cli::tr("List folders."),
                  Cli::tr("Lists the entries of each PATH (default /). Folders end with /."),
                  {flag({QStringLiteral("l")}, Cli::tr("Show the type and the size in bytes.")),
                   flag({QStringLiteral("R"), QStringLiteral("recursive")}, Cli::tr("List folders inside, too.")),
                   flag({QStringLiteral("rom")},
                        Cli::tr("Add the title and region of each ROM image (from its first sector and the game database)."))},
                  0, -1, false});
    table.append({QStringLiteral("df"), QStringLiteral("[-h]"), Cli::tr("Show total, used and free bytes."), Cli::tr("Shows total, used and free bytes of the volume."),
                  {flag({QStringLiteral("h"), QStringLiteral("human-readable")}, Cli::tr("Show sizes as KiB, MiB and GiB."))},
                  0, 0, false});
    table.append({QStringLiteral("put"), QStringLiteral("[-r] [--convert=auto|always|never] [--verify] [--force] LOCAL... REMOTE"),
                  Cli::tr("Upload files and folders."),
                  Cli::tr("Uploads LOCAL files (and with -r folders, without hidden files and links to folders) into the folder "
                          "REMOTE, or to the new path REMOTE for a single file; missing folders are made. The whole upload "
                          "is checked (names of at most 53 bytes, entries, folders, space) before anything is written."),
                  {recursive,
                   valued({QStringLiteral("convert")},
                          Cli::tr("Store ROM images in Z64 byte order: auto (files named .z64, .n64 or .v64), always or never."),
                          QStringLiteral("WHEN"), QStringLiteral("auto")),
                   flag({QStringLiteral("verify")}, Cli::tr("Read every file back before it is committed.")),
                   flag({QStringLiteral("f"), QStringLiteral("force")},
                        Cli::tr("Replace a file that exists already, once the new one is complete."))},
                  2, -1, true});
    table.append({QStringLiteral("get"), QStringLiteral("[-r] [--force] REMOTE... LOCAL"), Cli::tr("Download files and folders."),
                  Cli::tr("Downloads REMOTE files (and with -r folders) into the folder LOCAL, or to the path LOCAL for a "
                          "single file. Nothing is written outside LOCAL, whatever the names on the cartridge."),
                  {recursive, force}, 2, -1, false});
    table.append({QStringLiteral("mkdir"), QStringLiteral("[-p] PATH..."), Cli::tr("Make folders."), Cli::tr("Makes each folder PATH."),
                  {flag({QStringLiteral("p"), QStringLiteral("parents")}, Cli::tr("Make missing parent folders; an existing folder is no error."))},
                  1, -1, true});
    table.append({QStringLiteral("rm"), QStringLiteral("[-r] PATH..."), Cli::tr("Remove files and folders."),
                  Cli::tr("Removes every PATH in one change: all of them or, on a failure, none."), {recursive}, 1, -1, true});
    table.append({QStringLiteral("mv"), QStringLiteral("SOURCE DEST"), Cli::tr("Rename or move an entry."),
                  Cli::tr("Renames SOURCE to DEST, or moves it into DEST when DEST is a folder."), {}, 2, 2, true});
    table.append({QStringLiteral("format"), QStringLiteral("[--size BYTES]"), Cli::tr("Make a new, empty volume."),
                  Cli::tr("Formats the volume after a confirmation: everything on it is lost. With --image, --size makes a new "
                          "image of that size (K and M suffixes)."),
                  {valued({QStringLiteral("size")}, Cli::tr("Flash size of a new image."), QStringLiteral("BYTES"))}, 0, 0, true});
    table.append({QStringLiteral("check"), QStringLiteral("[--repair [--salvage DIR]]"), Cli::tr("Check the volume for damage."),
                  Cli::tr("Checks the volume. Exit status 0 when it is healthy, 1 with findings. --repair lists what it "
                          "will copy, move and remove, asks, and keeps every readable byte: a sector two files share is "
                          "copied for one of them, entries no path reaches go to /lost+found, the readable part of a "
                          "broken file stays there as NAME.partial, and only what cannot be read at all is removed."),
                  {flag({QStringLiteral("repair")}, Cli::tr("Repair what the check finds, after a confirmation.")),
                   valued({QStringLiteral("salvage")},
                          Cli::tr("Before repairing, save the readable sectors of every file to DIR under its volume path "
                                  "(for a volume whose map is lost; existing files are never replaced)."),
                          QStringLiteral("DIR"))},
                  0, 0, false});
    table.append({QStringLiteral("backup"), QStringLiteral("FILE"), Cli::tr("Save the whole flash to a file."),
                  Cli::tr("Reads the whole flash into FILE, which is replaced only once it is complete. The backup can be "
                          "used with --image."),
                  {}, 1, 1, false});
    table.append({QStringLiteral("restore"), QStringLiteral("[--firmware] FILE"), Cli::tr("Write a backup back to the flash."),
                  Cli::tr("Writes the backup FILE back, after a confirmation: the volume's part (from the volume start) unless "
                          "--firmware is given. Only sectors that differ are erased and written. An interrupted restore is "
                          "reported by the next command until it is run again."),
                  {flag({QStringLiteral("firmware")}, Cli::tr("Write the area before the volume (the firmware) as well."))},
                  1, 1, true});
    table.append({QStringLiteral("rominfo"), QStringLiteral("[--local] [--md5] PATH..."),
                  Cli::tr("Show the game behind ROM images."),
                  Cli::tr("Shows what each ROM image PATH tells about itself (image name, game code, region, version, boot "
                          "chip, whether its check code is right) and what the game database knows of it (title, save type). "
                          "Reads the first megabyte of each file; --md5 reads it whole and looks it up exactly."),
                  {flag({QStringLiteral("local")}, Cli::tr("The files are on this computer; no cartridge is needed.")),
                   flag({QStringLiteral("md5")}, Cli::tr("Read whole files, for their MD5 and an exact match in the database."))},
                  1, -1, false});
    table.append({QStringLiteral("reboot"), QString(), Cli::tr("Restart the cartridge."), Cli::tr("Restarts the cartridge."), {}, 0, 0, false});
    table.append({QStringLiteral("bootloader"), QString(), Cli::tr("Restart the cartridge into its bootloader."),
                  Cli::tr("Restarts the cartridge into its bootloader."), {}, 0, 0, false});
    table.append({QStringLiteral("journal"), QStringLiteral("[--discard ID]"),
                  Cli::tr("List or drop records of unfinished changes."),
                  Cli::tr("Lists the records of unfinished changes and interrupted restores kept on this computer, with when "
                          "and for which cartridge each was made; a damaged record is marked so. --discard drops the record "
                          "with the number the list shows (or the record's file), after a confirmation. Needs no cartridge."),
                  {valued({QStringLiteral("discard")}, Cli::tr("Drop this record."), QStringLiteral("ID"))}, 0, 0, false, false});
    table.append({QStringLiteral("help"), QStringLiteral("[COMMAND]"), Cli::tr("Show the help of a command."),
                  Cli::tr("Shows the help of COMMAND, or of the program."), {}, 0, 1, false});
    return table;
}

std::optional<CommandInfo> findCommand(const QString &name)
{
    for (const CommandInfo &info : commandTable()) {
        if (info.name == name)
            return info;
    }
    return std::nullopt;
}

bool parseGlobalOptions(const QStringList &arguments, GlobalOptions *options, QString *error)
{
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    for (const GlobalOption &global : globalOptions())
        parser.addOption(global.option);
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    GlobalOptions parsed;
    parsed.help = parser.isSet(QStringLiteral("help"));
    parsed.version = parser.isSet(QStringLiteral("version"));
    parsed.quiet = parser.isSet(QStringLiteral("quiet"));
    parsed.progress = parser.isSet(QStringLiteral("progress"));
    parsed.json = parser.isSet(QStringLiteral("json"));
    parsed.yes = parser.isSet(QStringLiteral("yes"));

    if (!readTargetOptions(parser, &parsed.target, error))
        return false;

    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty()) {
        parsed.command = positional.first();
        parsed.commandArgs = positional.mid(1);
    } else if (!parsed.help && !parsed.version) {
        *error = Cli::tr("give a command");
        return false;
    }
    *options = parsed;
    return true;
}

QString programHelp()
{
    QString text = Cli::tr("Usage: %1").arg(QStringLiteral("flashkeep-cli [OPTIONS] COMMAND [ARGUMENTS]")) + QStringLiteral("\n\n");
    text += Cli::tr("Manages the files on a Zephrin cartridge from a shell or a script.") + QStringLiteral("\n\n");
    text += Cli::tr("Options (before the command):") + QLatin1Char('\n');
    for (const GlobalOption &global : globalOptions())
        text += helpColumns(global.display, global.option.description());
    text += QLatin1Char('\n') + Cli::tr("Commands:") + QLatin1Char('\n');
    for (const CommandInfo &info : commandTable())
        text += helpColumns(info.name + (info.synopsis.isEmpty() ? QString() : QLatin1Char(' ') + info.synopsis), info.summary);
    text += QLatin1Char('\n') + Cli::tr("Exit status: 0 success, 1 the operation failed, 2 a usage error, 130 interrupted "
                                        "before anything was committed. A change that was past its point of no return when "
                                        "Ctrl+C came is finished and reported as done. A batch (put or get of several files) "
                                        "that is stopped half way lists the files that were completed on standard error and "
                                        "exits with 130.")
            + QLatin1Char('\n');
    text += QLatin1Char('\n') + Cli::tr("Names on the cartridge are shown with control characters (bytes below 0x20, 0x7F, "
                                        "U+0080 to U+009F) and bytes that are not UTF-8 as \\xNN, one per byte, and a "
                                        "backslash as \\\\. Arguments that name entries on the cartridge take the same "
                                        "form; a backslash followed by anything else stands for itself. get -r skips (with "
                                        "a message, and exit status 1 at the end) entries whose names cannot be local "
                                        "names: \".\", \"..\", names with / or \\, control characters or bytes that are "
                                        "not UTF-8; get of one such file to a local name given in full works.")
            + QLatin1Char('\n');
    text += QLatin1Char('\n') + Cli::tr("With --json, ls prints an array of {\"path\", \"name\", \"type\": \"file\" or \"folder\", \"size\"}; "
                                        "a name that is not UTF-8 comes as its shown form in path and name, with "
                                        "\"escaped\": true and its bytes in \"name_hex\". "
                                        "info and df print one object with the figures in bytes (keys in snake case: "
                                        "total_bytes, used_bytes, free_bytes, ...); check prints {\"healthy\", \"findings\": "
                                        "[{\"path\", \"problem\"}]} and after a repair \"repair\": [{\"action\", \"path\", "
                                        "\"new_path\", \"text\"}] (and \"salvaged\": the local files).")
            + QLatin1Char('\n');
    return text;
}

QString commandHelp(const CommandInfo &info)
{
    QString text = Cli::tr("Usage: %1").arg(QStringLiteral("flashkeep-cli [OPTIONS] ") + info.name
                                            + (info.synopsis.isEmpty() ? QString() : QLatin1Char(' ') + info.synopsis))
                   + QStringLiteral("\n\n") + info.description + QLatin1Char('\n');
    if (!info.options.isEmpty()) {
        text += QLatin1Char('\n') + Cli::tr("Options:") + QLatin1Char('\n');
        for (const QCommandLineOption &option : info.options) {
            QStringList names;
            for (const QString &name : option.names())
                names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
            QString display = names.join(QStringLiteral(", "));
            if (!option.valueName().isEmpty())
                display += QLatin1Char(' ') + option.valueName();
            text += helpColumns(display, option.description());
        }
    }
    return text;
}
