// flashkeep-mount: the cartridge's volume as a folder, over FUSE.
//
// The FUSE loop runs single-threaded on the main thread, which also owns the device: each
// request calls the device's blocking calls, which pump this thread's event loop until the
// device's own thread has done the work. One cartridge does one thing at a time, so more loop
// threads would only queue on the device, and the listing cache and the open files would need
// locks.

#include "cartridgefs.h"
#include "fuseops.h"
#include "mountoptions.h"
#include "target.h"
#include "translationloader.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// Where the failure goes: the terminal, or the waiting parent of a mount in the background.
class Reporter
{
public:
    explicit Reporter(int pipe) : m_pipe(pipe) {}

    int fail(const QString &message)
    {
        const QByteArray text = "flashkeep-mount: " + message.toLocal8Bit() + '\n';
        if (m_pipe < 0) {
            std::fputs(text.constData(), stderr);
        } else {
            [[maybe_unused]] const ssize_t n = ::write(m_pipe, text.constData(), size_t(text.size()));
            close(m_pipe);
            m_pipe = -1;
        }
        return ExitFailed;
    }

    // Mounted: the parent may end, and this process lets go of the terminal.
    void ready()
    {
        if (chdir("/") != 0)
            return;
        if (m_pipe < 0)
            return;
        [[maybe_unused]] const ssize_t n = ::write(m_pipe, "ok", 2);
        close(m_pipe);
        m_pipe = -1;
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            if (null > STDERR_FILENO)
                close(null);
        }
    }

private:
    int m_pipe;
};

// The parent of a mount in the background: waits until the child has mounted or failed, so that
// the exit status says which (and a script may use the folder at once).
int waitForChild(int pipe)
{
    QByteArray text;
    char buffer[512];
    for (;;) {
        const ssize_t n = read(pipe, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    if (text == "ok")
        return 0;
    if (text.isEmpty())
        text = "flashkeep-mount: the mount ended before the folder was mounted\n";
    std::fputs(text.constData(), stderr);
    return ExitFailed;
}

int runMount(int argc, char **argv, const MountOptions &options, Reporter &reporter)
{
    // The threads made from here on (the device's) inherit this mask, so the signals that end
    // the mount reach the FUSE loop's thread, whose wait for the next request they break.
    sigset_t endSignals;
    sigset_t previous;
    sigemptyset(&endSignals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&endSignals, signal);
    pthread_sigmask(SIG_BLOCK, &endSignals, &previous);

    QCoreApplication app(argc, argv);
    // The window's names, and so its journal of unfinished changes.
    QCoreApplication::setOrganizationName(QStringLiteral("Orlenta"));
    QCoreApplication::setApplicationName(QStringLiteral("Flashkeep"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FLASHKEEP_VERSION));
    loadTranslations(app);

    Target target(options.target);
    QString error;
    if (!target.open(std::nullopt, &error))
        return reporter.fail(error);
    RomfsDevice &device = target.device();
    VolumeUsage usage;
    if (!device.volumeUsage(&usage, &error))
        return reporter.fail(error);
    QObject::connect(&device, &RomfsDevice::volumeNotice, &app,
                     [](const QString &message) { std::fprintf(stderr, "flashkeep-mount: %s\n", qPrintable(message)); });
    QObject::connect(&device, &RomfsDevice::staleJournalFound, &app,
                     [](const QString &message) { std::fprintf(stderr, "flashkeep-mount: %s\n", qPrintable(message)); });

    CartridgeFs fs(device);
    // Attributes and names stand for a second, as the listings do; a missing name is asked
    // again at once, so that a file made elsewhere shows.
    QList<QByteArray> fuseArguments{QByteArray(argv[0]), "-o",
                                    "fsname=flashkeep,subtype=flashkeep,entry_timeout=1,attr_timeout=1,"
                                    "negative_timeout=0"};
    for (const QString &value : options.fuseOptions)
        fuseArguments += {"-o", value.toLocal8Bit()};
    QList<char *> pointers;
    for (QByteArray &argument : fuseArguments)
        pointers.append(argument.data());
    struct fuse_args args = FUSE_ARGS_INIT(int(pointers.size()), pointers.data());
    const struct fuse_operations operations = cartridgeOperations();
    struct fuse *fuse = fuse_new(&args, &operations, sizeof operations, &fs);
    fuse_opt_free_args(&args);
    if (!fuse)
        return reporter.fail(QStringLiteral("the FUSE options (-o) were not accepted"));
    const QByteArray mountPoint = options.mountPoint.toLocal8Bit();
    if (fuse_mount(fuse, mountPoint.constData()) != 0) {
        fuse_destroy(fuse);
        return reporter.fail(QStringLiteral("cannot mount at %1 (it needs /dev/fuse and, for a user, fusermount3)")
                                 .arg(options.mountPoint));
    }
    struct fuse_session *session = fuse_get_session(fuse);
    fuse_set_signal_handlers(session);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    reporter.ready();

    // A signal ends the loop after the request in hand: an upload under way is finished (its
    // caller's close() hears how it went), a file still being written is dropped.
    const int status = fuse_loop(fuse);
    fuse_remove_signal_handlers(session);
    fuse_unmount(fuse);
    fuse_destroy(fuse);
    if (!target.close(&error)) {
        std::fprintf(stderr, "flashkeep-mount: %s\n", qPrintable(error));
        return ExitFailed;
    }
    // A signal's number comes back as the loop's status; only a failure of the loop is negative.
    return status < 0 ? ExitFailed : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    MountOptions options;
    QString error;
    if (!parseMountOptions(arguments, &options, &error)) {
        std::fprintf(stderr, "flashkeep-mount: %s\nTry 'flashkeep-mount --help'.\n", qPrintable(error));
        return ExitUsage;
    }
    if (options.help) {
        std::fputs(mountHelp().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("flashkeep-mount %s\n", FLASHKEEP_VERSION);
        return 0;
    }

    int pipe = -1;
    if (!options.foreground) {
        // Forked before any thread is made; the parent ends once the child has mounted.
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            std::perror("flashkeep-mount: pipe");
            return ExitFailed;
        }
        const pid_t child = fork();
        if (child < 0) {
            std::perror("flashkeep-mount: fork");
            return ExitFailed;
        }
        if (child > 0) {
            close(ends[1]);
            return waitForChild(ends[0]);
        }
        close(ends[0]);
        pipe = ends[1];
        setsid();
    }
    Reporter reporter(pipe);
    return runMount(argc, argv, options, reporter);
}
