#include "transferprogress.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace {

// Time left for the rest at the rate seen so far, or nothing.
std::optional<qint64> estimateLeft(quint64 processed, quint64 total, qint64 elapsed)
{
    if (total == 0 || processed == 0 || elapsed <= 0)
        return std::nullopt;
    if (processed >= total)
        return 0;
    const long double rate = static_cast<long double>(processed) / static_cast<long double>(elapsed);
    if (!(rate > 0))
        return std::nullopt;
    const long double left = static_cast<long double>(total - processed) / rate;
    constexpr auto maximum = static_cast<long double>(std::numeric_limits<qint64>::max());
    if (left >= maximum)
        return std::numeric_limits<qint64>::max();
    const auto truncated = static_cast<qint64>(left);
    if (truncated < 0)
        return std::nullopt;
    return truncated;
}

} // namespace

QString formatDuration(qint64 milliseconds)
{
    const qint64 seconds = std::max<qint64>(milliseconds, 0) / 1000;
    const auto twoDigits = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (milliseconds < 3600000)
        return QStringLiteral("%1:%2").arg(twoDigits(seconds / 60), twoDigits(seconds % 60));
    return QStringLiteral("%1:%2:%3")
        .arg(QString::number(seconds / 3600), twoDigits((seconds % 3600) / 60), twoDigits(seconds % 60));
}

int progressPercent(quint64 processed, quint64 total)
{
    if (processed >= total)
        return 100;
    // 128 bits so that very large byte counts cannot overflow the multiplication.
    return int((static_cast<unsigned __int128>(processed) * 100) / total);
}

void batchFigures(const BatchBytes &batch, quint64 processed, quint64 total, quint64 *batchProcessed,
                  quint64 *batchTotal)
{
    if (batch.total == 0) {
        *batchProcessed = processed;
        *batchTotal = total;
        return;
    }
    // A file may have grown since it was counted; the batch never reads past its end.
    const quint64 done = batch.done + std::min(processed, total);
    *batchProcessed = done;
    *batchTotal = std::max(batch.total, done);
}

// The texts are the window's and keep its translation context.
QString stepProgressText(const QString &description, quint64 done, quint64 all)
{
    return description + QCoreApplication::translate("MainWindow", " | %1/%2").arg(done).arg(all);
}

QString progressText(const QString &description, const FileCountdown &countdown,
                     std::optional<qint64> elapsedMilliseconds, quint64 processed, quint64 total,
                     const BatchBytes &batch)
{
    QString text = description;
    if (countdown.total > 1) {
        // Counted up from the first file: a count down read as going backwards.
        const quint64 running = std::min(countdown.total - std::min(countdown.remaining, countdown.total) + 1,
                                         countdown.total);
        text += QCoreApplication::translate("MainWindow", " | file %1 of %2").arg(running).arg(countdown.total);
    }
    if (elapsedMilliseconds) {
        const qint64 elapsed = std::max<qint64>(*elapsedMilliseconds, 0);
        text += QCoreApplication::translate("MainWindow", " | Total %1").arg(formatDuration(elapsed));
        quint64 batchProcessed = 0;
        quint64 batchTotal = 0;
        batchFigures(batch, processed, total, &batchProcessed, &batchTotal);
        // Without a batch count the clock is all there is.
        const qint64 transferring = batch.total == 0 ? elapsed : std::max<qint64>(batch.transferMilliseconds, 0);
        const std::optional<qint64> left = estimateLeft(batchProcessed, batchTotal, transferring);
        const QString estimate = left ? formatDuration(*left) : QCoreApplication::translate("MainWindow", "--:--");
        text += QCoreApplication::translate("MainWindow", " | ETA %1").arg(estimate);
    }
    return text;
}
