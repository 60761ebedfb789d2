#pragma once

// The words the window uses for a failure of the device layer: what happened, said plainly and
// naming the entry or the cartridge, with the engine's or the link's own text kept for the
// message box's Details.

#include <QString>

// A failure as the window tells it.
struct UserMessage {
    QString text;     // plain words, translated
    QString details;  // the device's own text; empty when TEXT already says it whole
};

// What the window was doing when the failure came, and the entries it concerned.
struct FailedAction {
    enum Kind {
        OpenFolder,        // PATH is the folder
        MakeFolder,        // PATH is the new folder
        Rename,            // PATH to TARGET (the new path)
        Move,              // PATH into the folder TARGET
        Delete,            // PATH, or COUNT entries
        Upload,            // PATH is the file or folder on the volume
        Download,          // PATH is the entry on the volume
        Read,              // PATH is the file read for what it holds
        Format,
        CheckVolume,
        Repair,
        CartridgeCommand,  // restart, bootloader
        Connect,           // TARGET is the address, empty for USB
        Other,             // the device's text is told as it is
    };
    FailedAction(Kind kind = Other, const QString &path = QString(), const QString &target = QString(), int count = 1)
        : kind(kind), path(path), target(target), count(count)
    {
    }

    Kind kind;
    QString path;
    QString target;
    int count;
};

// What kind of failure the device's text tells of. The device hands on words only, so they are
// read here, in one table, in the language they were made in and in English.
enum class FailureKind {
    LinkGone,       // the cartridge or the proxy does not answer
    NoEntry,
    Exists,
    BadName,        // too long, empty or not allowed
    NoFreeEntries,
    NoSpace,
    FolderLimit,
    NotEmpty,
    NotAFolder,
    Refused,        // the engine's "Operation error": a reserved entry, damaged tables
    Plain,          // already in plain words (the device's own sentences, local files)
};
FailureKind failureKind(const QString &deviceText);

// The message for DEVICETEXT, the failure of ACTION. LINKGONE: the device let go of the link
// after it (the failure is then the lost link, whatever the text says).
UserMessage explainFailure(const FailedAction &action, const QString &deviceText, bool linkGone);
