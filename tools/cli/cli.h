#pragma once

// What every part of flashkeep-cli shares: the translation context of its texts and its exit
// statuses.

#include <QCoreApplication>
#include <QString>

// The texts of the command-line program live in the catalogues under this context.
class Cli
{
    Q_DECLARE_TR_FUNCTIONS(Cli)
};

enum ExitStatus : int {
    ExitOk = 0,
    ExitFailed = 1,       // the operation failed; the reason is on standard error
    ExitUsage = 2,        // the command line is wrong
    ExitInterrupted = 130 // SIGINT or SIGTERM
};
