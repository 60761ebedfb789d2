// Progress of long operations: the status text, the bar and Cancel.

#include "mainwindow.h"

#include "elidedlabel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

bool MainWindow::runWithProgress(TransferBatch *batch, const QString &statusText, quint64 fileCount,
                                 quint64 byteCount, const std::function<bool(QString *error)> &operation)
{
    const QString previousText = m_statusLabel->text();
    m_statusLabel->setText(statusText);
    setUiEnabled(false);

    if (batch)
        batch->start(fileCount, byteCount);
    m_progressBar->show();
    m_progressBar->setRange(0, 0);
    m_progressBar->setValue(0);

    m_batch = batch;
    m_busy = true;
    m_cancelRequested = false;
    m_cancelButton->setEnabled(true);
    m_cancelButton->show();

    QString error;
    const bool ok = operation(&error);

    m_batch = nullptr;
    m_busy = false;
    m_cancelButton->hide();

    setUiEnabled(true);
    m_statusLabel->setText(previousText);
    m_progressBar->hide();
    updateStatus();

    if (!ok && !error.isEmpty()) {
        // A stop the user asked for is no error: the status bar says it for a moment.
        if (batch && batch->canceled())
            showNotice(error);
        else
            reportFailure(error);
    }
    return ok;
}

void MainWindow::handleOperationProgress(const QString &description, quint64 processed, quint64 total)
{
    // Reports of calls the window did not start (a script, a test) are not the window's to show.
    if (!m_busy)
        return;
    if (m_batch)
        m_statusLabel->setText(m_batch->progressText(description, processed, total));
    else if (total != 0)
        m_statusLabel->setText(stepProgressText(description, processed, total));
    else
        m_statusLabel->setText(description);

    if (!m_progressBar->isVisible())
        m_progressBar->show();
    if (total != 0) {
        m_progressBar->setRange(0, 100);
        m_progressBar->setValue(m_batch ? m_batch->progressPercent(processed, total) : progressPercent(processed, total));
    } else {
        m_progressBar->setRange(0, 0);
    }
    // No event processing here: the device waits for this slot, and runs on a thread of its
    // own while the window's event loop goes on.
}

void MainWindow::cancelOperation()
{
    if (!m_busy)
        return;
    m_cancelRequested = true;
    if (m_batch)
        m_batch->requestCancel();
    else
        m_device.requestCancel();
    m_cancelButton->setEnabled(false);
}
