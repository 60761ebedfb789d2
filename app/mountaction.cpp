#include "mountaction.h"

#include "romfsdevice.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include <utility>

namespace {

// How often and how long the mount table is looked at for the new folder: longer than the
// mount's own limit for a link that stops answering (20 seconds a step), so that its own reason
// usually comes first.
constexpr int PollIntervalMs = 100;
constexpr int PollTries = 300;
// How long a child told to end (SIGTERM) may take for the upload in hand before it is killed.
constexpr int StopGraceMs = 15000;

const QString FuseDevice = QStringLiteral("/dev/fuse");
const QString Fusermount = QStringLiteral("fusermount3");
const QString MountProgramName = QStringLiteral("flashkeep-mount");

// A path as /proc/self/mountinfo writes it: space, tab, newline and backslash as octal escapes.
QByteArray unescapeMountPath(const QByteArray &field)
{
    QByteArray path;
    path.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                path.append(char(code));
                i += 3;
                continue;
            }
        }
        path.append(field[i]);
    }
    return path;
}

} // namespace

MountAction::MountAction(QAction *action, RomfsDevice &device, QWidget *window)
    : QObject(window), m_action(action), m_mountText(action->text()), m_device(device), m_window(window)
{
    m_unavailable = whyUnavailable();
    m_poll.setInterval(PollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &MountAction::checkMounted);
    m_stopTimer.setSingleShot(true);
    m_stopTimer.setInterval(StopGraceMs);
    connect(&m_stopTimer, &QTimer::timeout, this, [this] {
        if (m_child)
            m_child->kill();
    });
    connect(m_action, &QAction::triggered, this, &MountAction::toggle);
    connect(&m_device, &RomfsDevice::connectionStateChanged, this, [this](bool connected) {
        if (connected)
            m_unavailable = whyUnavailable();
        else
            unmount();
        refresh();
    });
    refresh();
}

MountAction::~MountAction()
{
    m_poll.stop();
    m_stopTimer.stop();
    if (m_fusermount) {
        QObject::disconnect(m_fusermount, nullptr, this, nullptr);
        m_fusermount->waitForFinished(3000);
    }
    if (m_child && m_child->state() != QProcess::NotRunning) {
        QObject::disconnect(m_child, nullptr, this, nullptr);
        // SIGTERM: the mount finishes the upload in hand and takes its folder away itself.
        m_child->terminate();
        if (!m_child->waitForFinished(StopGraceMs)) {
            m_child->kill();
            m_child->waitForFinished(1000);
        }
    }
    if (!m_madeFolder.isEmpty() && !isMounted(m_madeFolder))
        QDir().rmdir(m_madeFolder);
}

QString MountAction::mountProgram()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(MountProgramName);
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(MountProgramName);
}

QString MountAction::whyUnavailable()
{
    if (!QFileInfo::exists(FuseDevice))
        return tr("Mounting needs /dev/fuse, which this computer does not have.");
    if (QStandardPaths::findExecutable(Fusermount).isEmpty())
        return tr("Mounting needs fusermount3 (package fuse3), which is not installed.");
    if (mountProgram().isEmpty())
        return tr("Mounting needs flashkeep-mount, which is not installed.");
    return QString();
}

bool MountAction::isMounted(const QString &path)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (path.isEmpty() || !table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = QFile::encodeName(path);
    // "ID PARENT MAJOR:MINOR ROOT MOUNTPOINT ...": the fifth field.
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && unescapeMountPath(fields[4]) == wanted)
            return true;
    }
    return false;
}

void MountAction::update(bool idle)
{
    m_idle = idle;
    refresh();
}

void MountAction::refresh()
{
    const bool connected = m_device.isConnected();
    const bool usb = m_device.transportType() == RomfsDevice::UsbTransportType;
    const bool remote = m_device.transportType() == RomfsDevice::RemoteTransportType;
    QString tip;
    switch (m_state) {
    case State::Idle:
        m_action->setText(m_mountText);
        if (!m_unavailable.isEmpty())
            tip = m_unavailable;
        else if (usb)
            tip = tr("This window holds the cartridge on USB, so it cannot be mounted beside it: disconnect, "
                     "then run flashkeep-mount --usb.");
        else
            tip = tr("Show the cartridge's files as a folder, for any program to use.");
        m_action->setEnabled(m_idle && connected && remote && m_unavailable.isEmpty());
        break;
    case State::Starting:
        tip = tr("Mounting the cartridge at %1…").arg(m_mountPoint);
        m_action->setEnabled(false);
        break;
    case State::Mounted:
        m_action->setText(tr("Unmount Folder"));
        tip = tr("Unmount the cartridge's folder %1.").arg(m_mountPoint);
        // The folder has a connection of its own: the window's operations do not hold it.
        m_action->setEnabled(true);
        break;
    case State::Unmounting:
        tip = tr("Unmounting %1…").arg(m_mountPoint);
        m_action->setEnabled(false);
        break;
    }
    m_action->setToolTip(tip);
    m_action->setStatusTip(tip);
}

void MountAction::setState(State state)
{
    m_state = state;
    refresh();
}

void MountAction::toggle()
{
    if (m_state == State::Mounted)
        unmount();
    else if (m_state == State::Idle && m_action->isEnabled())
        mount();
}

QString MountAction::chooseMountPoint()
{
    // A folder of its own under the user's runtime folder is offered first; the user may pick any.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString offered = QDir::homePath();
    QString made;
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        offered = QDir(runtime).filePath(QStringLiteral("flashkeep/cartridge"));
        if (!QFileInfo::exists(offered) && QDir().mkpath(offered))
            made = offered;
    }
    const QString chosen =
        QFileDialog::getExistingDirectory(m_window, tr("Mount the Cartridge at"), offered, QFileDialog::ShowDirsOnly);
    const QString point = chosen.isEmpty() ? QString() : QFileInfo(chosen).canonicalFilePath();
    if (!made.isEmpty() && point != QFileInfo(made).canonicalFilePath()) {
        QDir().rmdir(made);
        made.clear();
    }
    m_madeFolder = made.isEmpty() ? QString() : QFileInfo(made).canonicalFilePath();
    return point;
}

void MountAction::mount()
{
    const QString point = chooseMountPoint();
    if (point.isEmpty())
        return;
    // The device may have gone while the dialog was open.
    const QString address = m_device.remoteAddress();
    if (address.isEmpty()) {
        if (!m_madeFolder.isEmpty())
            QDir().rmdir(std::exchange(m_madeFolder, QString()));
        return;
    }
    if (isMounted(point)) {
        emit failed(tr("Something is mounted at %1 already: choose another folder.").arg(point));
        return;
    }

    m_mountPoint = point;
    m_child = new QProcess(this);
    m_child->setStandardOutputFile(QProcess::nullDevice());
    // -f: the mount stays this process's child, so that the window decides when it ends.
    m_child->setArguments({QStringLiteral("-f"), QStringLiteral("--remote"), address, point});
    m_child->setProgram(mountProgram());
    connect(m_child, &QProcess::finished, this, &MountAction::onChildFinished);
    connect(m_child, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A program that never started tells nothing else.
        if (error == QProcess::FailedToStart)
            onChildFinished();
    });
    setState(State::Starting);
    m_pollsLeft = PollTries;
    m_poll.start();
    m_child->start();
}

void MountAction::checkMounted()
{
    if (m_state != State::Starting) {
        m_poll.stop();
        return;
    }
    if (isMounted(m_mountPoint)) {
        m_poll.stop();
        m_appeared = true;
        setState(State::Mounted);
        emit notice(tr("The cartridge is mounted at %1.").arg(m_mountPoint));
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_mountPoint));
        return;
    }
    if (--m_pollsLeft > 0)
        return;
    m_poll.stop();
    const QString point = m_mountPoint;
    unmount();
    emit failed(tr("The cartridge could not be mounted at %1: the folder did not appear in time.").arg(point));
}

void MountAction::onChildFinished()
{
    if (!m_child)
        return;
    switch (m_state) {
    case State::Starting: {
        m_poll.stop();
        QString reason = QString::fromLocal8Bit(m_child->readAllStandardError()).trimmed();
        if (reason.isEmpty())
            reason = m_child->errorString();
        const QString point = m_mountPoint;
        finishUnmount();
        emit failed(tr("The cartridge could not be mounted at %1.").arg(point) + QStringLiteral("\n\n") + reason);
        break;
    }
    case State::Mounted:
        // Unmounted from outside (fusermount3 -u in a terminal), or the mount died: a dead mount
        // is taken away too.
        setState(State::Unmounting);
        if (isMounted(m_mountPoint))
            unmountNow();
        else
            finishUnmount();
        break;
    case State::Unmounting:
        if (!m_fusermount)
            finishUnmount();
        break;
    case State::Idle:
        break;
    }
}

void MountAction::unmount()
{
    switch (m_state) {
    case State::Idle:
    case State::Unmounting:
        return;
    case State::Starting:
        // Not mounted yet, or just now: the mount takes its folder away itself on SIGTERM.
        m_poll.stop();
        setState(State::Unmounting);
        m_child->terminate();
        m_stopTimer.start();
        return;
    case State::Mounted:
        setState(State::Unmounting);
        unmountNow();
        return;
    }
}

void MountAction::unmountNow()
{
    m_fusermount = new QProcess(this);
    m_fusermount->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_fusermount, &QProcess::finished, this, &MountAction::onUnmountFinished);
    connect(m_fusermount, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onUnmountFinished();
    });
    m_fusermount->start(Fusermount, {QStringLiteral("-u"), m_mountPoint});
}

void MountAction::onUnmountFinished()
{
    if (!m_fusermount)
        return;
    // A folder in use stays mounted; SIGTERM makes the mount let go of it anyway (lazily: what
    // holds it open gets errors from then on).
    m_fusermount->deleteLater();
    m_fusermount = nullptr;
    if (m_child && m_child->state() != QProcess::NotRunning) {
        m_child->terminate();
        m_stopTimer.start();
        return;
    }
    finishUnmount();
}

void MountAction::finishUnmount()
{
    m_stopTimer.stop();
    const QString point = m_mountPoint;
    const bool wasMounted = std::exchange(m_appeared, false);
    if (m_child) {
        m_child->deleteLater();
        m_child = nullptr;
    }
    // A mount that was killed leaves a dead folder behind, which only a lazy unmount takes away.
    if (isMounted(point))
        QProcess::startDetached(Fusermount, {QStringLiteral("-u"), QStringLiteral("-z"), point});
    if (!m_madeFolder.isEmpty())
        QDir().rmdir(std::exchange(m_madeFolder, QString()));
    m_mountPoint.clear();
    setState(State::Idle);
    if (wasMounted)
        emit notice(tr("The folder %1 is unmounted.").arg(point));
    if (std::exchange(m_closeWhenDone, false) && m_window)
        m_window->close();
}

bool MountAction::holdClose()
{
    if (m_state == State::Idle)
        return false;
    m_closeWhenDone = true;
    unmount();
    return true;
}
