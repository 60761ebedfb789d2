// Progress of long transfers: the status text, the bar, the countdown and Cancel.

#include "mainwindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace {

// Progress bar value for a report; a report past its total still reads 100.
int percentDone(quint64 processed, quint64 total)
{
    if (processed >= total)
        return 100;
    // 128 bits so that very large byte counts cannot overflow the multiplication.
    return int((static_cast<unsigned __int128>(processed) * 100) / total);
}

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

bool MainWindow::runWithProgress(const QString &statusText, const std::function<bool(QString &error)> &operation,
                                 bool trackTime, quint64 fileCount)
{
    const QString previousText = m_statusLabel->text();
    m_statusLabel->setText(statusText);
    setUiEnabled(false);

    const bool previousTiming = m_timingActive;
    const bool previousCountdownActive = m_fileCountdownActive;
    const quint64 previousCountdownTotal = m_fileCountdownTotal;
    const quint64 previousCountdownRemaining = m_fileCountdownRemaining;

    if (trackTime) {
        m_timingActive = true;
        m_transferTimer.start();
    }
    if (fileCount != 0)
        beginFileCountdown(fileCount);

    m_progressBar->show();
    m_progressBar->setRange(0, 0);
    m_progressBar->setValue(0);

    const bool wasRunning = m_operationRunning;
    m_operationRunning = true;
    m_cancelRequested = false;
    m_overwriteAll = false;
    m_cancelButton->setEnabled(true);
    m_cancelButton->show();

    QString error;
    const bool ok = operation(error);

    if (trackTime)
        m_timingActive = previousTiming;
    m_fileCountdownActive = previousCountdownActive;
    m_fileCountdownTotal = previousCountdownTotal;
    m_fileCountdownRemaining = previousCountdownRemaining;

    m_operationRunning = wasRunning;
    m_cancelRequested = false;
    m_overwriteAll = false;
    m_cancelButton->hide();

    setUiEnabled(true);
    m_statusLabel->setText(previousText);
    m_progressBar->hide();

    if (!ok && !error.isEmpty())
        showError(error);
    return ok;
}

void MainWindow::handleOperationProgress(const QString &description, quint64 processed, quint64 total)
{
    // A press of Cancel between two files reaches the device only once the next file runs.
    if (m_cancelRequested)
        m_device.requestCancel();

    QString text = description;
    if (shouldShowFileCountdown())
        text += tr(" | %1/%2").arg(m_fileCountdownRemaining).arg(m_fileCountdownTotal);
    if (m_timingActive) {
        const qint64 elapsed = m_transferTimer.isValid() ? std::max<qint64>(m_transferTimer.elapsed(), 0) : 0;
        text += tr(" | Total %1").arg(formatDuration(elapsed));
        const std::optional<qint64> left = estimateLeft(processed, total, elapsed);
        text += tr(" | ETA %1").arg(left ? formatDuration(*left) : tr("--:--"));
    }
    m_statusLabel->setText(text);

    if (!m_progressBar->isVisible())
        m_progressBar->show();
    if (total != 0) {
        m_progressBar->setRange(0, 100);
        m_progressBar->setValue(percentDone(processed, total));
    } else {
        m_progressBar->setRange(0, 0);
    }

    QCoreApplication::processEvents();
}

QString MainWindow::formatDuration(qint64 milliseconds) const
{
    const qint64 seconds = std::max<qint64>(milliseconds, 0) / 1000;
    const auto twoDigits = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (milliseconds < 3600000)
        return QStringLiteral("%1:%2").arg(twoDigits(seconds / 60), twoDigits(seconds % 60));
    return QStringLiteral("%1:%2:%3")
        .arg(QString::number(seconds / 3600), twoDigits((seconds % 3600) / 60), twoDigits(seconds % 60));
}

void MainWindow::beginFileCountdown(quint64 count)
{
    m_fileCountdownActive = true;
    m_fileCountdownTotal = count;
    m_fileCountdownRemaining = count;
}

void MainWindow::finishFileCountdown()
{
    m_fileCountdownActive = false;
    m_fileCountdownTotal = 0;
    m_fileCountdownRemaining = 0;
}

bool MainWindow::shouldShowFileCountdown() const
{
    return m_fileCountdownActive && m_fileCountdownTotal > 1;
}

void MainWindow::handleFileTransferCompleted()
{
    if (!m_fileCountdownActive)
        return;
    if (m_fileCountdownRemaining > 0)
        --m_fileCountdownRemaining;
    loadDirectory();
}

void MainWindow::cancelOperation()
{
    if (!m_operationRunning)
        return;
    m_cancelRequested = true;
    m_cancelButton->setEnabled(false);
    m_device.requestCancel();
}
