#pragma once

// The commands (listed, with their help, in the command table). Each returns the program's exit
// status and reports failures on standard error. A command that works on the volume holds a
// RomfsDevice::ActionScope from its first look-up to its last change, so that the tables are read
// once (on USB, a mount is nine sector reads for a 64 MiB flash).

#include "options.h"
#include "output.h"
#include "progress.h"
#include "remotepath.h"
#include "romfsdevice.h"

#include <QCommandLineParser>

#include <optional>

class Target;

struct CommandContext {
    const GlobalOptions &global;
    const QCommandLineParser &parser;  // the command's own options
    QStringList args;                  // the command's arguments
    Target &target;                    // opened unless the command needs no cartridge
    Output &out;
    Progress &progress;
};

int runInfo(CommandContext &c);
int runLs(CommandContext &c);
int runDf(CommandContext &c);
int runPut(CommandContext &c);
int runGet(CommandContext &c);
int runSync(CommandContext &c);
int runMkdir(CommandContext &c);
int runRm(CommandContext &c);
int runMv(CommandContext &c);
int runFormat(CommandContext &c);
int runCheck(CommandContext &c);
int runBackup(CommandContext &c);
int runRestore(CommandContext &c);
int runReboot(CommandContext &c);
int runBootloader(CommandContext &c);
// With --local the files are this computer's, and the target is not opened.
int runRomInfo(CommandContext &c);
// Needs no cartridge.
int runJournal(CommandContext &c);

// Paths on the volume as the user writes them (in the escaped form of volumename.h): absolute,
// "." and ".." resolved, no trailing "/".
QString remotePath(const QString &text);

// The entry at PATH ("/" is the root folder), nothing when there is none. False only when the
// volume cannot be read.
bool lookupEntry(RomfsDevice &device, const QString &path, std::optional<RomfsEntry> *entry, QString *error);

// "PATH does not exist on the cartridge".
QString missingText(const QString &path);
// The entry at PATH; nothing when the volume cannot be read or there is no such entry, with the
// reason (missingText for the latter) in ERROR.
std::optional<RomfsEntry> existingEntry(RomfsDevice &device, const QString &path, QString *error);

// The entry that the argument TEXT names, as existingEntry; "PATH/" must be a folder.
std::optional<RomfsEntry> argumentEntry(RomfsDevice &device, const QString &text, QString *error);

// The sorted listing of FOLDER and, when RECURSIVE, of every folder below it: a folder, then what
// it holds. DEPTH is FOLDER's own, for the guard against a damaged volume whose folders loop.
bool listTree(RomfsDevice &device, const QString &folder, bool recursive, int depth,
              QList<QPair<QString, QList<RomfsEntry>>> *sections, QString *error);

// Reports MESSAGE and gives the status: 130 when a signal stopped the command, 1 otherwise.
int failWith(const QString &message);
