#pragma once

// SIGINT and SIGTERM: the handler only writes a byte to a pipe; the event loop that a transfer
// pumps reads it and asks the device to stop after its current chunk.

#include <QObject>

#include <atomic>

class QSocketNotifier;
class RomfsDevice;

class Interrupt : public QObject
{
    Q_OBJECT
public:
    Interrupt();
    ~Interrupt() override;

    // The device whose transfer a signal stops.
    void watch(RomfsDevice *device) { m_device = device; }
    // A signal has arrived (safe to ask at any time, also from loops that pump no events).
    static bool requested();
    // Readable once a signal has arrived, for waits that are not the event loop's (-1 without).
    static int wakeDescriptor();

private:
    void onSignal();

    QSocketNotifier *m_notifier = nullptr;
    RomfsDevice *m_device = nullptr;
};
