#pragma once

// The options that choose the cartridge a program works on, shared by flashkeep-cli and
// flashkeep-mount: --usb, --remote HOST[:PORT], --image FILE and --timeout SECONDS.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>

enum class TargetKind { Usb, Remote, Image };

struct TargetOptions {
    TargetKind kind = TargetKind::Usb;
    QString host;            // --remote
    quint16 port = 0;
    QString imagePath;       // --image
    int timeoutSeconds = 0;  // 0: the link's own limits
};

struct OptionHelp {
    QCommandLineOption option;
    QString display;  // as --help shows it
};

// The four options, in the order --help lists them.
QList<OptionHelp> targetOptionList();

// Reads the options from a parser that has parsed them. False with the message for the user on
// a bad value or a contradiction.
bool readTargetOptions(const QCommandLineParser &parser, TargetOptions *options, QString *error);
