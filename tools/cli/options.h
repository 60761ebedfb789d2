#pragma once

// The command line: global options before the command, then the command and its own options.
// Both are described once here, for parsing and for --help.

#include "targetoptions.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct GlobalOptions {
    TargetOptions target;  // --usb, --remote, --image, --timeout
    bool quiet = false;
    bool progress = false;   // progress also when standard error is no terminal
    bool json = false;
    bool yes = false;
    bool help = false;
    bool version = false;
    QString command;
    QStringList commandArgs;
};

struct CommandInfo {
    QString name;
    QString synopsis;     // the arguments after the name, as in "[-l] [-R] [PATH...]"
    QString summary;      // one line for the list of commands
    QString description;  // the command's own help, after the usage line
    QList<QCommandLineOption> options;
    int minArgs = 0;
    int maxArgs = 0;      // -1: any number
    bool changesVolume = false;
    bool needsCartridge = true;
};

// Every command, in the order --help lists them.
QList<CommandInfo> commandTable();
std::optional<CommandInfo> findCommand(const QString &name);

// False with the message for the user on a bad command line (exit status 2).
bool parseGlobalOptions(const QStringList &arguments, GlobalOptions *options, QString *error);

QString programHelp();
QString commandHelp(const CommandInfo &info);
