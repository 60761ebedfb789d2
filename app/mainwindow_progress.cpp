// Progress of long transfers: the status text, the bar and Cancel.

#include "mainwindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

bool MainWindow::runWithProgress(TransferBatch &batch, const QString &statusText, quint64 fileCount,
                                 const std::function<bool(QString *error)> &operation)
{
    const QString previousText = m_statusLabel->text();
    m_statusLabel->setText(statusText);
    setUiEnabled(false);

    batch.start(fileCount);
    m_progressBar->show();
    m_progressBar->setRange(0, 0);
    m_progressBar->setValue(0);

    m_batch = &batch;
    m_cancelButton->setEnabled(true);
    m_cancelButton->show();

    QString error;
    const bool ok = operation(&error);

    m_batch = nullptr;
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
    m_statusLabel->setText(m_batch ? m_batch->progressText(description, processed, total) : description);

    if (!m_progressBar->isVisible())
        m_progressBar->show();
    if (total != 0) {
        m_progressBar->setRange(0, 100);
        m_progressBar->setValue(progressPercent(processed, total));
    } else {
        m_progressBar->setRange(0, 0);
    }

    QCoreApplication::processEvents();
}

void MainWindow::cancelOperation()
{
    if (!m_batch)
        return;
    m_batch->requestCancel();
    m_cancelButton->setEnabled(false);
}
