/*
 * Turns flashkeep-mount's command line into MountOptions and writes its --help text. The parser
 * gets the target options and this program's own options in one list, so parsing and help see the
 * same set in the same order. readTargetOptions then picks the cartridge from the parsed set, and
 * the rest is read here.
 */
#include "mountoptions.h"

#include "helpcolumns.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

// Each entry pairs the parser's option with the label --help shows in its left column. -o takes a
// value and may be given more than once.
QList<OptionHelp> ownOptions()
{
    return {
        {QCommandLineOption({QStringLiteral("f")}, QStringLiteral("Stay in the foreground (and report failures on standard error).")),
         QStringLiteral("-f")},
        {QCommandLineOption({QStringLiteral("o")},
                            QStringLiteral("FUSE mount options, separated by commas (allow_other, ro, attr_timeout=SECONDS, ...)."),
                            QStringLiteral("OPTIONS")),
         QStringLiteral("-o OPTIONS")},
        {QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")),
         QStringLiteral("-h, --help")},
        {QCommandLineOption({QStringLiteral("version")}, QStringLiteral("Show the program's version.")),
         QStringLiteral("--version")},
    };
}

} // namespace

bool parseMountOptions(const QStringList &arguments, MountOptions *options, QString *error)
{
    QCommandLineParser parser;
    for (const OptionHelp &option : targetOptionList() + ownOptions())
        parser.addOption(option.option);
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    MountOptions parsed;
    parsed.help = parser.isSet(QStringLiteral("help"));
    parsed.version = parser.isSet(QStringLiteral("version"));
    // Help and version return before the cartridge and the mount point are checked, so
    // "flashkeep-mount --help" needs no folder, and a bad --remote given beside --version is not
    // reported.
    if (parsed.help || parsed.version) {
        *options = parsed;
        return true;
    }
    if (!readTargetOptions(parser, &parsed.target, error))
        return false;
    parsed.foreground = parser.isSet(QStringLiteral("f"));
    parsed.fuseOptions = parser.values(QStringLiteral("o"));
    const QStringList positional = parser.positionalArguments();
    // Exactly one positional argument is allowed; none, and two or more, get different messages.
    if (positional.size() != 1) {
        *error = positional.isEmpty() ? QStringLiteral("give the folder to mount the cartridge at")
                                      : QStringLiteral("give one folder to mount the cartridge at");
        return false;
    }
    // Made absolute before main forks and the mounted child moves to /, and cleaned: "mnt/../x"
    // given from /home/u becomes "/home/u/x".
    parsed.mountPoint = QDir::cleanPath(QFileInfo(positional.first()).absoluteFilePath());
    // The image path is made absolute for the same reason; a --usb or --remote target has no path
    // to fix.
    if (parsed.target.kind == TargetKind::Image)
        parsed.target.imagePath = QFileInfo(parsed.target.imagePath).absoluteFilePath();
    *options = parsed;
    return true;
}

QString mountHelp()
{
    QString text = QStringLiteral("Usage: flashkeep-mount [OPTIONS] MOUNTPOINT\n\n");
    text += QStringLiteral("Shows the files on a Zephrin cartridge as a folder at MOUNTPOINT. Runs in the background "
                           "once the folder is mounted; 'fusermount3 -u MOUNTPOINT' (or umount as root), SIGINT or "
                           "SIGTERM end it, after the upload in progress.\n\n");
    text += QStringLiteral("Options:\n");
    // Target options come first, each laid out by helpColumns, so the help lists exactly what
    // parseMountOptions accepts.
    for (const OptionHelp &option : targetOptionList() + ownOptions())
        text += helpColumns(option.display, option.option.description());
    text += QStringLiteral("\nFiles written to the mount are kept in $XDG_CACHE_HOME/flashkeep until they are closed, "
                           "then uploaded as one change: a file that is replaced stays whole until the new one is, "
                           "and a failed upload is reported by close() and leaves nothing behind. The volume stores "
                           "no times: every entry shows the time of the mount, and a time set on an entry lasts "
                           "until the mount ends (across mounts, have rsync compare sizes only).\n");
    text += QStringLiteral("\nExit status: 0 once mounted (with -f: once unmounted), 1 when the cartridge or the "
                           "mount failed, 2 a usage error.\n");
    return text;
}
