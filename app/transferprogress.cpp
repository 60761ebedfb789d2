#include "transferprogress.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace {

// Time left for the rest of the current file at the rate seen so far, or nothing.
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

// The texts are the window's and keep its translation context.
QString progressText(const QString &description, const FileCountdown &countdown,
                     std::optional<qint64> elapsedMilliseconds, quint64 processed, quint64 total)
{
    QString text = description;
    if (countdown.total > 1)
        text += QCoreApplication::translate("MainWindow", " | %1/%2").arg(countdown.remaining).arg(countdown.total);
    if (elapsedMilliseconds) {
        const qint64 elapsed = std::max<qint64>(*elapsedMilliseconds, 0);
        text += QCoreApplication::translate("MainWindow", " | Total %1").arg(formatDuration(elapsed));
        const std::optional<qint64> left = estimateLeft(processed, total, elapsed);
        const QString estimate = left ? formatDuration(*left) : QCoreApplication::translate("MainWindow", "--:--");
        text += QCoreApplication::translate("MainWindow", " | ETA %1").arg(estimate);
    }
    return text;
}
