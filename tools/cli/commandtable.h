#pragma once

// The commands of flashkeep-cli: one row each, with its name, its help, its options and the
// function that runs it. Parsing, --help and the dispatch in main all read this one table.

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include <optional>

struct CommandContext;
using CommandFunction = int (*)(CommandContext &);

struct CommandInfo {
    QString name{};
    QString synopsis{};     // the arguments after the name, as in "[-l] [-R] [PATH...]"
    QString summary{};      // one line for the list of commands
    QString description{};  // the command's own help, after the usage line
    QList<QCommandLineOption> options{};
    int minArgs = 0;
    int maxArgs = 0;      // -1: any number
    bool changesVolume = false;
    // False: the command is run with a target that was never opened (help, journal).
    bool needsCartridge = true;
    CommandFunction run = nullptr;

    // The command has an option of this (long) name.
    bool takes(const QString &optionName) const;
};

// Every command, in the order --help lists them.
QList<CommandInfo> commandTable();
std::optional<CommandInfo> findCommand(const QString &name);
