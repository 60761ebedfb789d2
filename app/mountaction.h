#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>

class QAction;
class QWidget;
class RomfsDevice;

// File > Mount as Folder: the cartridge the window is connected to, as a folder that any program
// reaches. flashkeep-mount runs as a child in the foreground with a connection of its own (the
// window keeps its own), so that the window owns its lifetime: the folder goes on disconnect, on
// quit and when the user picks Unmount. Nothing here waits: the child and fusermount3 are heard
// through their signals, and the mount table is looked at on a timer until the folder shows.
class MountAction : public QObject
{
    Q_OBJECT

public:
    // ACTION is the menu item this drives (its text turns to Unmount Folder while mounted); WINDOW
    // is the parent of the folder dialog, and is closed again by holdClose. The mount reaches the
    // proxy DEVICE is connected to.
    MountAction(QAction *action, RomfsDevice &device, QWidget *window);
    // A window destroyed without closing takes the folder with it, waiting a bounded time.
    ~MountAction() override;

    // IDLE: no operation of the window's own runs.
    void update(bool idle);

    // Quitting with a folder mounted: starts unmounting and closes WINDOW once that is done.
    // True when the close has to wait for it.
    bool holdClose();

    // Where a folder is mounted now, empty when none is.
    QString mountPoint() const { return m_state == State::Mounted ? m_mountPoint : QString(); }

    // Why mounting cannot work on this computer, empty when it can: /dev/fuse, fusermount3 or
    // flashkeep-mount missing.
    static QString whyUnavailable();
    // flashkeep-mount beside the running program, else on the PATH; empty when neither.
    static QString mountProgram();
    // The folder is mounted (read from /proc/self/mountinfo; the folder itself is not touched,
    // so a mount that hangs cannot hang the caller). PATH as canonical.
    static bool isMounted(const QString &path);

signals:
    // A short word for the status bar: mounted, unmounted.
    void notice(const QString &text);
    // The mount could not be made, and why: for the window to tell once it is idle (no dialog
    // opens while one of its jobs runs).
    void failed(const QString &message);

private:
    enum class State { Idle, Starting, Mounted, Unmounting };

    void toggle();
    void mount();
    QString chooseMountPoint();
    void checkMounted();
    void onChildFinished();
    void unmount();
    // fusermount3 -u, then SIGTERM for a mount that is still running.
    void unmountNow();
    void onUnmountFinished();
    void finishUnmount();
    void setState(State state);
    void refresh();

    QAction *m_action;
    // The item's own text, shown while nothing is mounted.
    const QString m_mountText;
    RomfsDevice &m_device;
    QPointer<QWidget> m_window;

    State m_state = State::Idle;
    bool m_idle = true;
    // Recomputed whenever the window connects, so that a program installed meanwhile counts.
    QString m_unavailable;

    QProcess *m_child = nullptr;
    QProcess *m_fusermount = nullptr;
    QString m_mountPoint;
    // The default folder under $XDG_RUNTIME_DIR made for this mount, removed after it.
    QString m_madeFolder;
    QTimer m_poll;
    int m_pollsLeft = 0;
    // Ends a child that outlives fusermount3 and SIGTERM.
    QTimer m_stopTimer;
    bool m_closeWhenDone = false;
    // The folder showed in the mount table (so its end is worth a word).
    bool m_appeared = false;
};
