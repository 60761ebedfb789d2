#include "interrupt.h"

#include "romfsdevice.h"

#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_requested{false};

extern "C" void onSignalArrived(int)
{
    g_requested = true;
    const char byte = 1;
    // Nothing to do when the pipe is full: a byte is waiting already.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

} // namespace

Interrupt::Interrupt()
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Interrupt::onSignal);
    struct sigaction action {};
    action.sa_handler = onSignalArrived;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a blocking transfer finishes its step, and the flag is read after it.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The handler stays until the process ends: a Ctrl+C that comes while the program is on its way
// out (its work done and its status chosen) must not kill it and hide that status.
Interrupt::~Interrupt() = default;

bool Interrupt::requested()
{
    return g_requested;
}

int Interrupt::wakeDescriptor()
{
    return g_pipe[0];
}

void Interrupt::onSignal()
{
    char buffer[16];
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    if (m_device)
        m_device->requestCancel();
}
