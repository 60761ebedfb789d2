#pragma once

// The status text and bar value of a transfer, made from one progress report: plain functions
// of their inputs, so that what the user reads can be checked without a clock or a window.

#include <QString>
#include <QtGlobal>

#include <optional>

// Files of a batch not yet completed, out of how many. Shown only for more than one file.
struct FileCountdown {
    quint64 total = 0;
    quint64 remaining = 0;
};

// "MM:SS" under an hour, "H:MM:SS" from an hour on; negative counts as 0.
QString formatDuration(qint64 milliseconds);

// 0..100 for the bar; a report past its total reads 100. TOTAL must not be 0.
int progressPercent(quint64 processed, quint64 total);

// DESCRIPTION, then " | remaining/total" when the countdown shows, then, when ELAPSED is given
// (the batch's clock runs), " | Total elapsed | ETA estimate". The estimate is the rest of the
// current file at the rate of its bytes so far per millisecond of the whole batch.
QString progressText(const QString &description, const FileCountdown &countdown,
                     std::optional<qint64> elapsedMilliseconds, quint64 processed, quint64 total);
