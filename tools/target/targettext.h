#pragma once

// The texts of the shared target code are flashkeep-cli's own, in its catalogue context, so
// that flashkeep-mount shows the same words (and translations) for the same failures.

#include <QCoreApplication>

struct TargetText {
    Q_DECLARE_TR_FUNCTIONS(Cli)
};
