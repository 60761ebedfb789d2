#pragma once

// The status text and bar value of a transfer, made from one progress report: plain functions
// of their inputs, so that what the user reads can be checked without a clock or a window.

#include <QString>
#include <QtGlobal>

#include <optional>

// Files of a batch not yet completed, out of how many. Shown only for more than one file, as
// the place of the file that runs.
struct FileCountdown {
    quint64 total = 0;
    quint64 remaining = 0;
};

// "MM:SS" under an hour, "H:MM:SS" from an hour on; negative counts as 0.
QString formatDuration(qint64 milliseconds);

// 0..100 for the bar; a report past its total reads 100. TOTAL must not be 0.
int progressPercent(quint64 processed, quint64 total);

// Where a counted batch stands in bytes, beside the report of the file that runs.
struct BatchBytes {
    quint64 total = 0;             // every file of the batch; 0 when not counted
    quint64 done = 0;              // the files completed before the one that runs
    qint64 transferMilliseconds = 0; // time spent transferring, questions to the user left out
};

// Bytes of the whole batch done and to do for a report of PROCESSED of TOTAL bytes of the file
// that runs; without a batch count, the file's own figures.
void batchFigures(const BatchBytes &batch, quint64 processed, quint64 total, quint64 *batchProcessed,
                  quint64 *batchTotal);

// DESCRIPTION, then " | file N of TOTAL" (N the file that runs) for more than one file, then, when ELAPSED is given
// (the batch's clock runs), " | Total elapsed | ETA estimate". The estimate is the rest of the
// batch at the rate of its bytes so far per millisecond spent transferring; for a batch of one
// file that is the rest of the file at its own rate.
QString progressText(const QString &description, const FileCountdown &countdown,
                     std::optional<qint64> elapsedMilliseconds, quint64 processed, quint64 total,
                     const BatchBytes &batch);

// DESCRIPTION, then " | done/all": a count of steps, such as the entries of a delete.
QString stepProgressText(const QString &description, quint64 done, quint64 all);
