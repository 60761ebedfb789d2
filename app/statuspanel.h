#pragma once

#include <QObject>
#include <QString>

class ElidedLabel;
class QLabel;
class QProgressBar;
class QStatusBar;
class QTimer;
class QToolButton;
class QWidget;
struct VolumeUsage;

// The window's status bar: the connection line, the volume's figures at a glance, a running
// operation's progress with its Cancel button, and short notices of what a command did.
class StatusPanel : public QObject
{
    Q_OBJECT

public:
    // Puts its widgets into BAR.
    explicit StatusPanel(QStatusBar *bar);

    // No cartridge: "Disconnected", no figures, and Reconnect when RECONNECTABLE.
    void showDisconnected(bool reconnectable);
    // The firmware and free space; the figures when USAGE is known (null otherwise).
    void showConnected(quint32 firmwareVersion, const VolumeUsage *usage);

    // An operation runs: TEXT, a busy bar, and Cancel when it can be stopped. One that cannot be
    // stopped shows its bar only when it lasts, so that quick ones do not make the bar flicker.
    void beginOperation(const QString &text, bool cancelable);
    // A report of the operation: TEXT, and the bar at PERCENT (busy when negative).
    void showProgress(const QString &text, int percent);
    // Cancel was pressed: it stays on show, but cannot be pressed twice.
    void cancelPressed();
    // Back to the line the operation replaced (the caller refreshes it right after).
    void endOperation();

    // What a command did, beside the status text for a few seconds.
    void showNotice(const QString &text);

signals:
    void cancelClicked();
    void reconnectClicked();

private:
    void showCapacity(const VolumeUsage &usage);

    ElidedLabel *m_statusLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QToolButton *m_cancelButton = nullptr;
    QToolButton *m_reconnectButton = nullptr;
    QLabel *m_noticeLabel = nullptr;
    QTimer *m_noticeTimer = nullptr;
    QTimer *m_busyTimer = nullptr;
    QWidget *m_capacityWidget = nullptr;
    QLabel *m_capacityLabel = nullptr;
    QProgressBar *m_capacityBar = nullptr;
};
