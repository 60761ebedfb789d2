#pragma once

// Progress of a transfer on standard error: one line per file, redrawn in place, with a bar,
// bytes done and total, the rate and the time left of the whole batch.

#include <QElapsedTimer>
#include <QString>

#include <optional>

// The rest of a batch from what it has done so far: bytes over time spent.
class BatchEstimate
{
public:
    explicit BatchEstimate(quint64 totalBytes = 0) : m_total(totalBytes) {}

    // Bytes per second, nothing before any time or byte has passed.
    std::optional<double> rate(quint64 doneBytes, qint64 elapsedMs) const;
    // Milliseconds left for the whole batch, nothing until a rate is known.
    std::optional<qint64> remainingMs(quint64 doneBytes, qint64 elapsedMs) const;

private:
    quint64 m_total;
};

// "[#####-----]" of WIDTH characters inside the brackets.
QString progressBar(quint64 done, quint64 total, int width);
// "MM:SS", or "H:MM:SS" from an hour on.
QString clockText(qint64 ms);
// One progress line: NAME, the bar, "DONE / TOTAL", the rate and the time left.
QString progressLine(const QString &name, quint64 fileDone, quint64 fileTotal, std::optional<double> rate,
                     std::optional<qint64> remainingMs);

class Progress
{
public:
    // Draws only when ENABLED; on a TERMINAL one line per file, redrawn in place, otherwise one
    // line per update.
    explicit Progress(bool enabled, bool terminal = true) : m_enabled(enabled), m_terminal(terminal) {}
    ~Progress() { finishLine(); }

    // Standard error is a terminal and --quiet was not given, or --progress (FORCED) was.
    static bool wanted(bool quiet, bool forced = false);
    static bool onTerminal();

    // A batch of TOTALBYTES begins.
    void startBatch(quint64 totalBytes);
    // A new file, NAME (shown escaped), of SIZE bytes.
    void startFile(const QString &name, quint64 size);
    void update(quint64 fileDone);
    // The file is done (or stopped): its line stays.
    void finishFile();

private:
    void draw(quint64 fileDone, bool force);
    void finishLine();

    bool m_enabled;
    bool m_terminal;
    BatchEstimate m_estimate;
    QElapsedTimer m_clock;
    QElapsedTimer m_lastDraw;
    quint64 m_batchDone = 0;  // bytes of the files finished
    QString m_name;
    quint64 m_fileSize = 0;
    quint64 m_fileDone = 0;
    bool m_lineOpen = false;
};
