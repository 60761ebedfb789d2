/*
 * Draws transfer progress on standard error: one bar per file with byte counts, and a rate and a
 * time left computed over the whole batch. startBatch sets the batch total and starts the clock;
 * startFile opens a file's line, starting a batch of that one file when none was started, update
 * redraws at most every 100 ms unless the file is complete, and finishFile adds the file's bytes
 * to the batch. On a terminal the line is rewritten in place; otherwise each draw is a new line.
 */
#include "progress.h"

#include "cli.h"
#include "humansize.h"
#include "output.h"
#include "volumename.h"

#include <cstdio>

#include <unistd.h>

// Bytes per second over the whole batch so far; nothing before any time has passed or any byte is
// done, which also keeps the division away from zero.
std::optional<double> BatchEstimate::rate(quint64 doneBytes, qint64 elapsedMs) const
{
    if (elapsedMs <= 0 || doneBytes == 0)
        return std::nullopt;
    return double(doneBytes) * 1000.0 / double(elapsedMs);
}

std::optional<qint64> BatchEstimate::remainingMs(quint64 doneBytes, qint64 elapsedMs) const
{
    if (elapsedMs <= 0 || doneBytes == 0)
        return std::nullopt;
    // At or past the total the time left is zero, also when more was done than the total
    // announced.
    if (doneBytes >= m_total)
        return 0;
    // Bytes left at the pace so far; a rate from the first chunk alone swings, but settles.
    return qint64(double(m_total - doneBytes) * double(elapsedMs) / double(doneBytes));
}

QString progressBar(quint64 done, quint64 total, int width)
{
    // Done is clamped to total and scaled to the width: 5 of 10 at width 20 fills 10 '#'; a total
    // of zero shows a full bar.
    const int filled = total == 0 ? width : int(qMin<quint64>(done, total) * quint64(width) / total);
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('-')) + QLatin1Char(']');
}

QString clockText(qint64 ms)
{
    // Negative times count as zero; 65000 ms gives "01:05" and 3725000 ms, past an hour, gives
    // "1:02:05".
    const qint64 seconds = qMax<qint64>(ms, 0) / 1000;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(two(seconds / 60 % 60), two(seconds % 60));
    return QStringLiteral("%1:%2").arg(two(seconds / 60), two(seconds % 60));
}

QString progressLine(const QString &name, quint64 fileDone, quint64 fileTotal, std::optional<double> rate,
                     std::optional<qint64> remainingMs)
{
    QString line = name + QLatin1Char(' ') + progressBar(fileDone, fileTotal, 20) + QLatin1Char(' ')
                   + QStringLiteral("%1 / %2").arg(humanSize(fileDone), humanSize(fileTotal));
    if (rate)
        line += QStringLiteral("  ") + Cli::tr("%1/s").arg(humanSize(quint64(*rate)));
    if (remainingMs)
        line += QStringLiteral("  ") + Cli::tr("%1 left").arg(clockText(*remainingMs));
    return line;
}

bool Progress::wanted(bool quiet, bool forced)
{
    return !quiet && (forced || onTerminal());
}

bool Progress::onTerminal()
{
    return ::isatty(STDERR_FILENO);
}

void Progress::startBatch(quint64 totalBytes)
{
    m_estimate = BatchEstimate(totalBytes);
    m_batchDone = 0;
    m_clock.start();
}

void Progress::startFile(const QString &name, quint64 size)
{
    finishLine();
    m_name = escapedVolumeName(name);
    m_fileSize = size;
    m_fileDone = 0;
    // An invalid clock means startBatch was never called, so this file alone is the batch.
    if (!m_clock.isValid())
        startBatch(size);
    draw(0, true);
}

void Progress::update(quint64 fileDone)
{
    m_fileDone = fileDone;
    // A complete file forces a draw, so its final state shows despite the 100 ms limit.
    draw(fileDone, fileDone >= m_fileSize);
}

void Progress::finishFile()
{
    draw(m_fileDone, true);
    finishLine();
    m_batchDone += m_fileDone;
    m_fileDone = 0;
}

void Progress::draw(quint64 fileDone, bool force)
{
    if (!m_enabled)
        return;
    // A terminal redrawn for every chunk slows the transfer down for nothing.
    if (!force && m_lastDraw.isValid() && m_lastDraw.elapsed() < 100)
        return;
    m_lastDraw.start();
    const quint64 done = m_batchDone + fileDone;
    const qint64 elapsed = m_clock.elapsed();
    const QString line = progressLine(m_name, fileDone, m_fileSize, m_estimate.rate(done, elapsed),
                                      m_estimate.remainingMs(done, elapsed));
    // "\r\033[K" returns to the line's start and clears it, so a shorter line leaves no leftovers.
    const QByteArray bytes = m_terminal ? "\r\033[K" + line.toLocal8Bit() : line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    // Only on a terminal is the line left open, for finishLine to end with a newline before other
    // output.
    m_lineOpen = m_terminal;
}

void Progress::finishLine()
{
    if (!m_lineOpen)
        return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    m_lineOpen = false;
}
