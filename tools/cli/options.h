#pragma once

// The command line: global options before the command, then the command and its own options
// (each command's in the command table), for parsing and for --help.

#include "commandtable.h"
#include "targetoptions.h"

#include <QString>
#include <QStringList>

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

// False with the message for the user on a bad command line (exit status 2).
bool parseGlobalOptions(const QStringList &arguments, GlobalOptions *options, QString *error);

QString programHelp();
QString commandHelp(const CommandInfo &info);

// "flashkeep-cli: MESSAGE" and where to read more (the command's help, or the program's); 2.
int usageError(const QString &message, const QString &helpCommand = {});

// help [COMMAND].
int runHelp(CommandContext &c);
