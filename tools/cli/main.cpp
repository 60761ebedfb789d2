// flashkeep-cli: the cartridge from a shell and from scripts.

#include "cartridgedefaults.h"
#include "cli.h"
#include "commands.h"
#include "interrupt.h"
#include "options.h"
#include "output.h"
#include "progress.h"
#include "restorerecord.h"
#include "tablejournal.h"
#include "target.h"
#include "translationloader.h"
#include "volumename.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>

#include <cstdio>

namespace {

void printOut(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

// Reports the restore records of this cartridge's geometry. False when one of them is this
// cartridge's and the command would change the volume under a half restored flash.
bool checkRestoreRecords(Target &target, const CommandInfo &command, QString *error)
{
    const ack_header info = target.info();
    const QStringList paths = RestoreRecord::pathsFor(TableJournal(), info.size, info.start);
    if (paths.isEmpty())
        return true;
    RomfsDevice &device = target.device();
    QList<TableSectorBytes> tables;
    bool tablesRead = false;
    bool blocked = false;
    for (const QString &path : paths) {
        const std::optional<RestoreRecord> record = RestoreRecord::read(path, error);
        if (!record) {
            Output::warning(Cli::tr("%1; it was left alone ('flashkeep-cli journal' lists it).").arg(*error));
            continue;
        }
        if (record->madeForAnotherImage(device.cartridgeName(), device.nameIdentifiesCartridge()))
            continue;
        if (!tablesRead && !device.tableSectors(&tables, error)) {
            Output::warning(*error);
            return true;
        }
        tablesRead = true;
        if (!record->matches(device.cartridgeName(), device.nameIdentifiesCartridge(), tables)) {
            Output::warning(Cli::tr("A record of a restore from %1, started on %2 for %3, does not match this cartridge "
                                    "and was left alone ('flashkeep-cli journal' lists it).")
                                .arg(record->backup, record->started.toLocalTime().toString(Qt::ISODate), record->cartridge));
            continue;
        }
        Output::warning(Cli::tr("a restore from %1 was interrupted; the flash is partly restored. Run restore %1 again.")
                            .arg(record->backup));
        blocked = true;
    }
    return !blocked || !command.changesVolume || command.name == QLatin1String("restore")
           || command.name == QLatin1String("format");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The window's names, and so its settings and its journal of unfinished changes.
    QCoreApplication::setOrganizationName(QStringLiteral("Orlenta"));
    QCoreApplication::setApplicationName(QStringLiteral("Flashkeep"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FLASHKEEP_VERSION));
    loadTranslations(app);

    // The arguments as bytes, read as volume names are: a name that is not UTF-8 typed in a
    // shell reaches the cartridge as it was typed.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(volumeNameFromBytes(argv[i]));
    GlobalOptions global;
    QString error;
    if (!parseGlobalOptions(arguments, &global, &error))
        return usageError(error);
    if (global.help) {
        printOut(programHelp());
        return ExitOk;
    }
    if (global.version) {
        std::printf("flashkeep-cli %s\n", FLASHKEEP_VERSION);
        return ExitOk;
    }
    const std::optional<CommandInfo> chosen = findCommand(global.command);
    if (!chosen)
        return usageError(Cli::tr("unknown command %1").arg(global.command));

    QCommandLineParser parser;
    parser.addOptions(chosen->options);
    const QCommandLineOption helpOption(QStringLiteral("help"));
    parser.addOption(helpOption);
    // These read as naturally after the command as before it.
    const QCommandLineOption yesOption(QStringList{QStringLiteral("y"), QStringLiteral("yes")});
    const QCommandLineOption jsonOption(QStringLiteral("json"));
    const QCommandLineOption quietOption(QStringList{QStringLiteral("q"), QStringLiteral("quiet")});
    const QCommandLineOption progressOption(QStringLiteral("progress"));
    parser.addOptions({yesOption, jsonOption, quietOption, progressOption});
    if (!parser.parse(QStringList{QStringLiteral("flashkeep-cli ") + chosen->name} + global.commandArgs))
        return usageError(parser.errorText(), chosen->name);
    if (parser.isSet(helpOption)) {
        printOut(commandHelp(*chosen));
        return ExitOk;
    }
    global.yes = global.yes || parser.isSet(yesOption);
    global.json = global.json || parser.isSet(jsonOption);
    global.quiet = global.quiet || parser.isSet(quietOption);
    global.progress = global.progress || parser.isSet(progressOption);
    const QStringList args = parser.positionalArguments();
    if (args.size() < chosen->minArgs || (chosen->maxArgs >= 0 && args.size() > chosen->maxArgs))
        return usageError(Cli::tr("wrong number of arguments for %1").arg(chosen->name), chosen->name);

    const QStringList conversions{QStringLiteral("auto"), QStringLiteral("always"), QStringLiteral("never")};
    if (chosen->takes(QStringLiteral("convert")) && !conversions.contains(parser.value(QStringLiteral("convert"))))
        return usageError(Cli::tr("--convert takes auto, always or never"), chosen->name);

    std::optional<quint32> newImageSize;
    if (chosen->takes(QStringLiteral("size")) && parser.isSet(QStringLiteral("size"))) {
        if (global.target.kind != TargetKind::Image)
            return usageError(Cli::tr("--size is for a new image (--image) only"), chosen->name);
        const std::optional<uint64_t> size = sim::parseByteCount(parser.value(QStringLiteral("size")).toStdString());
        if (!size || *size % ROMFS_SECTOR_SIZE != 0 || *size < sim::MinFlashSize || *size > sim::MaxFlashSize)
            return usageError(Cli::tr("--size takes a multiple of 4096 bytes from %1 to %2").arg(sim::MinFlashSize).arg(sim::MaxFlashSize),
                              chosen->name);
        newImageSize = quint32(*size);
    }

    Output out(global.json);
    Progress progress(Progress::wanted(global.quiet, global.progress), Progress::onTerminal());
    Target target(global.target);
    CommandContext context{global, parser, args, target, out, progress};
    // rominfo --local reads files on this computer.
    const bool localFiles = chosen->takes(QStringLiteral("local")) && parser.isSet(QStringLiteral("local"));
    if (!chosen->needsCartridge || localFiles)
        return chosen->run(context);

    Interrupt interrupt;
    if (!target.open(newImageSize, &error))
        return failWith(error);
    interrupt.watch(&target.device());

    // An earlier restore that stopped half way leaves the flash partly old, partly the backup.
    if (!checkRestoreRecords(target, *chosen, &error)) {
        target.close(&error);
        return failWith(Cli::tr("Changes are refused until the restore is finished (or the volume formatted)."));
    }
    QObject::connect(&target.device(), &RomfsDevice::volumeNotice, &app,
                     [](const QString &message) { Output::warning(message); });
    QObject::connect(&target.device(), &RomfsDevice::staleJournalFound, &app,
                     [](const QString &message) { Output::warning(message); });

    int status = chosen->run(context);
    progress.finishFile();
    // A signal alone does not decide the status: each command says whether it stopped before
    // anything was committed (130), or finished what it had begun past the point of no return.
    if (!target.close(&error))
        status = failWith(error);
    return status;
}
