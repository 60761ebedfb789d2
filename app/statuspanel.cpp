/*
 * Builds the status bar's widgets once, then switches them between three states: disconnected with
 * an optional Reconnect, connected with firmware, free space and a capacity gauge, and a running
 * operation with its progress bar and Cancel. An operation runs from beginOperation through any
 * number of showProgress calls to endOperation; cancelPressed only greys the button in between.
 * Two single-shot timers owned by the panel delay the busy bar of operations that cannot be
 * cancelled and clear a notice after NoticeMilliseconds.
 */
#include "statuspanel.h"

#include "elidedlabel.h"
#include "humansize.h"
#include "romfsdevice.h"
#include "transferprogress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// How long a notice stays in the status bar.
constexpr int NoticeMilliseconds = 5000;

} // namespace

StatusPanel::StatusPanel(QStatusBar *bar)
    : QObject(bar)
{
    // Long file names and paths are cut in the middle rather than widen the window.
    m_statusLabel = new ElidedLabel(bar);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_progressBar = new QProgressBar(bar);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    // The bar starts determinate and hidden; operations switch it to busy with a 0..0 range.
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setMinimumWidth(160);
    m_progressBar->hide();

    m_cancelButton = new QToolButton(bar);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setText(tr("Cancel"));
    m_cancelButton->setToolTip(tr("Stop the transfer after the current chunk"));
    m_cancelButton->hide();
    connect(m_cancelButton, &QToolButton::clicked, this, &StatusPanel::cancelClicked);

    m_reconnectButton = new QToolButton(bar);
    m_reconnectButton->setObjectName(QStringLiteral("reconnectButton"));
    m_reconnectButton->setText(tr("Reconnect"));
    m_reconnectButton->setToolTip(tr("Connect again to the cartridge used last"));
    m_reconnectButton->hide();
    connect(m_reconnectButton, &QToolButton::clicked, this, &StatusPanel::reconnectClicked);

    auto *statusWidget = new QWidget(bar);
    auto *statusLayout = new QHBoxLayout(statusWidget);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(8);
    m_noticeLabel = new QLabel(bar);
    m_noticeLabel->setObjectName(QStringLiteral("noticeLabel"));
    m_noticeLabel->hide();
    statusLayout->addWidget(m_noticeLabel, 0);
    statusLayout->addWidget(m_statusLabel, 1);
    statusLayout->addWidget(m_progressBar, 0);
    statusLayout->addWidget(m_cancelButton, 0);
    statusLayout->addWidget(m_reconnectButton, 0);
    // Stretch 1 gives the status group the spare width, while the capacity group added after it
    // keeps its natural size.
    bar->addPermanentWidget(statusWidget, 1);

    m_capacityWidget = new QWidget(bar);
    m_capacityWidget->setObjectName(QStringLiteral("capacityWidget"));
    auto *capacityLayout = new QHBoxLayout(m_capacityWidget);
    capacityLayout->setContentsMargins(0, 0, 0, 0);
    capacityLayout->setSpacing(6);
    m_capacityLabel = new QLabel(m_capacityWidget);
    m_capacityLabel->setObjectName(QStringLiteral("capacityLabel"));
    m_capacityBar = new QProgressBar(m_capacityWidget);
    m_capacityBar->setObjectName(QStringLiteral("capacityBar"));
    m_capacityBar->setRange(0, 100);
    m_capacityBar->setTextVisible(false);
    m_capacityBar->setFixedWidth(80);
    capacityLayout->addWidget(m_capacityLabel);
    capacityLayout->addWidget(m_capacityBar);
    bar->addPermanentWidget(m_capacityWidget, 0);
    m_capacityWidget->hide();

    m_busyTimer = new QTimer(this);
    m_busyTimer->setSingleShot(true);
    m_busyTimer->setInterval(150);
    // Fires only when neither showProgress nor endOperation stopped it within 150 ms, so a quick
    // operation never shows a bar.
    connect(m_busyTimer, &QTimer::timeout, this, [this] {
        m_progressBar->setRange(0, 0);
        m_progressBar->show();
    });

    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    // A newer notice restarts this timer, so each notice gets the full time before it is cleared.
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        m_noticeLabel->hide();
        m_noticeLabel->clear();
    });
}

void StatusPanel::showDisconnected(bool reconnectable)
{
    m_capacityWidget->hide();
    m_statusLabel->setText(tr("Disconnected"));
    m_reconnectButton->setVisible(reconnectable);
}

void StatusPanel::showConnected(quint32 firmwareVersion, const VolumeUsage *usage)
{
    // The high byte is the major number and the low byte the minor: 0x0103 gives "FW 1.3". Without
    // USAGE the free space reads as 0.
    const QStringList parts = {
        tr("FW %1.%2").arg(firmwareVersion >> 8).arg(firmwareVersion & 0xFF),
        tr("Free %1 bytes").arg(usage ? usage->freeBytes : 0),
    };
    m_statusLabel->setText(parts.join(QStringLiteral(" | ")));
    m_reconnectButton->hide();
    if (usage)
        showCapacity(*usage);
    else
        m_capacityWidget->hide();
}

void StatusPanel::showCapacity(const VolumeUsage &usage)
{
    const quint64 total = usage.totalBytes;
    // Free space above the total is clamped so used never wraps: total 1000 with 1200 free gives 0
    // used, with 250 free gives 750.
    const quint64 used = total - std::min(total, usage.freeBytes);
    m_capacityLabel->setText(tr("%1 of %2 used · %3 entries and %4 folders free")
                                 .arg(humanSize(used), humanSize(total))
                                 .arg(usage.entriesFree)
                                 .arg(usage.foldersFree));
    // A zero total sets the gauge to 0 instead of dividing by zero.
    m_capacityBar->setValue(total == 0 ? 0 : progressPercent(used, total));
    // Entries run out before space on small flashes: the tooltip gives every figure.
    m_capacityWidget->setToolTip(tr("Used: %1 of %2\nFree list entries: %3 of %4\nFree folders: %5 of %6")
                                     .arg(humanSize(used), humanSize(total))
                                     .arg(usage.entriesFree)
                                     .arg(usage.entriesTotal)
                                     .arg(usage.foldersFree)
                                     .arg(usage.foldersTotal));
    m_capacityWidget->show();
}

void StatusPanel::beginOperation(const QString &text, bool cancelable)
{
    m_reconnectButton->hide();
    // A null TEXT keeps what the label already shows; an empty but non-null one clears it.
    if (!text.isNull())
        m_statusLabel->setText(text);
    if (!cancelable) {
        // The bar waits for the busy timer, and Cancel stays hidden.
        m_busyTimer->start();
        return;
    }
    // A cancellable operation shows a busy bar at once, until showProgress gives it a percentage.
    m_progressBar->setRange(0, 0);
    m_progressBar->setValue(0);
    m_progressBar->show();
    m_cancelButton->setEnabled(cancelable);
    m_cancelButton->setVisible(cancelable);
}

void StatusPanel::showProgress(const QString &text, int percent)
{
    // The first report makes the delayed busy bar pointless, so its timer is stopped.
    m_busyTimer->stop();
    m_statusLabel->setText(text);
    m_progressBar->show();
    if (percent < 0) {
        m_progressBar->setRange(0, 0);
        return;
    }
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(percent);
}

void StatusPanel::cancelPressed()
{
    // Disabled rather than hidden, so the user sees the request stands until endOperation hides
    // the button.
    m_cancelButton->setEnabled(false);
}

void StatusPanel::endOperation()
{
    // Stopping the timer keeps a delayed bar from appearing after the operation has ended.
    m_busyTimer->stop();
    m_progressBar->hide();
    m_cancelButton->hide();
}

void StatusPanel::showNotice(const QString &text)
{
    m_noticeLabel->setText(text);
    m_noticeLabel->show();
    m_noticeTimer->start(NoticeMilliseconds);
}
