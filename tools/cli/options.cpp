/*
 * Parses the command line in two passes and builds the help texts. parseGlobalOptions reads only
 * the options before the command, stopping at the first positional argument, which becomes the
 * command; main then parses the rest with the command's own options. programHelp and commandHelp
 * lay out the global options and the command table in two columns through helpColumns, and
 * usageError and runHelp print them on errors and for the help command.
 */
#include "options.h"

#include "cli.h"
#include "commands.h"
#include "helpcolumns.h"
#include "output.h"

#include <QCommandLineParser>

#include <cstdio>

namespace {

// An option that takes no value, the kind every general flag here is.
QCommandLineOption flag(const QStringList &names, const QString &description)
{
    return QCommandLineOption(names, description);
}

using GlobalOption = OptionHelp;

// Target options first, then the general flags; each option is paired with the text the help's
// left column shows, so parsing and programHelp use one list and agree on which options exist.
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

bool parseGlobalOptions(const QStringList &arguments, GlobalOptions *options, QString *error)
{
    QCommandLineParser parser;
    // Everything from the first positional argument on is left unparsed, so in "flashkeep-cli ls
    // -q" the "-q" goes to the command's own parser instead of being taken here.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    for (const GlobalOption &global : globalOptions())
        parser.addOption(global.option);
    // An unknown option before the command fails here, with the parser's own message.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // Filled apart from *options, which is written only at the end, so *options stays untouched on
    // every failure.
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
    // The first positional argument is the command; the ones after it are handed on unparsed as
    // commandArgs.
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
    // One row per command in table order: the name, then the synopsis when there is one.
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

// The message goes to standard error, then a hint naming the command's help when helpCommand is
// given, or the program's otherwise; the result is always ExitUsage.
int usageError(const QString &message, const QString &helpCommand)
{
    Output::error(message);
    const QString hint = helpCommand.isEmpty() ? QStringLiteral("flashkeep-cli --help")
                                               : QStringLiteral("flashkeep-cli help ") + helpCommand;
    std::fprintf(stderr, "%s\n", qPrintable(Cli::tr("Try '%1'.").arg(hint)));
    return ExitUsage;
}

int runHelp(CommandContext &c)
{
    QString text = programHelp();
    // Without an argument the program help is printed; an unknown command name is a usage error
    // pointing at the program help.
    if (!c.args.isEmpty()) {
        const std::optional<CommandInfo> chosen = findCommand(c.args.first());
        if (!chosen)
            return usageError(Cli::tr("unknown command %1").arg(c.args.first()));
        text = commandHelp(*chosen);
    }
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return ExitOk;
}
