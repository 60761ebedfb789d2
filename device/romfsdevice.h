#pragma once

#include "romfstransport.h"
#include "tablejournal.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QPromise>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class EngineLink;
class QFileInfo;
class QThread;

// An entry's type (attr bits 7..3): the volume's own areas (whatever their names), then folders;
// files have the types above, and the files this program writes the last one.
enum RomfsEntryType : quint16 { FirmwareType = 0, ListType = 1, MapType = 2, DirectoryType = 3, FileType = 31 };

// One entry of a directory listing, as the model, the views and the transfers see it.
struct RomfsEntry {
    QString name;
    QString path;          // absolute on the volume
    bool isDirectory = false;
    quint64 size = 0;
    quint16 mode = 0;      // attr bits 2..0
    quint16 type = FileType; // attr bits 7..3
    // The first sector of its data: a file rewritten in place of another gets a new one, so
    // PATH, SIZE and START together tell whether a file seen before is still the same.
    quint32 start = 0;

    // One of the volume's own areas in the root (firmware, list and map tables), whose types
    // come below a folder's: listed like files, but never the user's to replace or remove.
    bool isVolumeArea() const { return !isDirectory && type < 3; }
};

// One thing a volume check found, in words for the user.
struct VolumeFinding {
    QString text;
    bool damage = false;      // false for notes (space that can be freed)
    bool repairable = false;  // repairVolume resolves it
};

// One sector of the volume's tables as it lies on flash.
struct TableSectorBytes {
    quint32 offset = 0;
    QByteArray bytes;  // 4096 bytes
};

// One action of a repair, in words, before it is made or as it was made.
struct RepairStep {
    enum Kind { MakeFolder, Copy, Move, Partial, Remove, NoSpace };
    Kind kind = Remove;
    QString path;             // the entry as the volume names it now (empty for MakeFolder)
    QString newPath;          // where it ends up (empty for Remove)
    QString text;
    bool losesBytes = false;  // a file is cut (Partial) or removed although its size says it holds bytes
};

// What the volume holds and can still take.
struct VolumeUsage {
    quint64 totalBytes = 0;   // the data area
    quint64 freeBytes = 0;
    int entriesTotal = 0;     // list entries, the volume's own three included
    int entriesFree = 0;
    int foldersTotal = 0;
    int foldersFree = 0;
};

// One file (or folder) a batch means to put on the volume.
struct PlannedUpload {
    QString localPath;
    QString remotePath;       // absolute on the volume
    quint64 size = 0;
    bool isFolder = false;
    // A file at REMOTEPATH goes once the new one is whole (replaceFile): until then both hold
    // their sectors, and the new one an entry of its own.
    bool replaces = false;
};

// The handle to one piece of device work queued with RomfsDevice::start: its result, and the
// number that cancelJob takes.
template <typename T>
struct DeviceJob {
    QFuture<T> future;
    quint64 id = 0;
};

// The one object the window talks to: owns the transport, and runs every filesystem
// operation in a frame that switches the flash to SPI mode, mounts the volume, runs the
// engine and switches the flash back.
//
// All engine and link work runs on a thread of the device's own (the engine keeps one volume
// in globals, so exactly one thread touches it), one job after another. There are two ways in:
// - start() queues a job and returns at once with its handle; the job calls the device's
//   public calls directly, on the device's thread. This is the window's way: nothing waits.
// - The public calls made from another thread are the blocking form for programs that want
//   one (the command line, tests, benchmarks): each is a job of its own, waited for while the
//   caller's event loop keeps running, and operationProgress reaches the caller's slots before
//   the work goes on.
// Progress comes at most about 20 times a second; notices are queued to the device's thread.
class RomfsDevice : public QObject
{
    Q_OBJECT
public:
    enum TransportType { NoTransport = 0, UsbTransportType = 1, RemoteTransportType = 2 };

    explicit RomfsDevice(QObject *parent = nullptr);
    ~RomfsDevice() override;

    bool connectUsb();
    bool connectRemote(const QHostAddress &address, quint16 port);
    // HOST as the user wrote it: an IPv4 or IPv6 address or a host name.
    // LIMITMS, when above 0, bounds every wait on the link, a turn behind another program
    // included (the user's own time limit); 0 keeps the link's own limits.
    bool connectRemote(const QString &host, quint16 port, int limitMs = 0);
    void disconnect();
    bool isConnected() const;
    int transportType() const;
    // The proxy connected to, as the programs take it ("HOST:PORT", an IPv6 host in brackets);
    // empty when not connected to one. Answers at once, without the device's thread.
    QString remoteAddress() const;
    // The latest call failed because the link gave no answer: the cartridge or the proxy is gone
    // (or was, when it failed), rather than a request being refused.
    bool linkLost() const { return m_linkLost; }
    QString lastError() const;
    ack_header info() const;

    bool reboot(QString *error = nullptr);
    bool bootloader(QString *error = nullptr);
    quint64 freeSpace(QString *error = nullptr);
    bool format(QString *error = nullptr);
    // Everything wrong with the volume, and the space a repair would win. A damaged volume
    // refuses every change but Format and Repair.
    bool checkVolume(QList<VolumeFinding> *findings, QString *error = nullptr);
    // What repairVolume would do, with nothing written: copies for files that share sectors,
    // moves to /lost+found, partial files, removals.
    bool planRepair(QList<RepairStep> *plan, QString *error = nullptr);
    // Carries the plan out (listed in DONE): copies first, then one journaled table write that
    // moves, cuts and removes, collects deleted entries and frees leaked sectors. Every readable
    // byte is kept; only entries with nothing readable are removed. With CONFIRMED (the plan the
    // user agreed to), refuses with nothing written when the volume's plan is no longer that one.
    bool repairVolume(QList<RepairStep> *done, QString *error = nullptr, const QList<RepairStep> *confirmed = nullptr);
    // Saves the readable sectors of every file on the volume to FOLDER, under its volume path
    // (names made safe; an existing local file is never replaced: the new one gets a suffix).
    // For a volume whose map is lost: see romfs_salvage_sectors. SAVED lists the local files.
    bool salvageFiles(const QString &folder, QStringList *saved, QString *error = nullptr);

    QList<RomfsEntry> list(const QString &path, QString *error = nullptr);
    bool volumeUsage(VolumeUsage *usage, QString *error = nullptr);
    // A listing and the figures of the volume it belongs to, from one mount (either may be null).
    bool listWithUsage(const QString &path, QList<RomfsEntry> *entries, VolumeUsage *usage,
                       QString *error = nullptr);
    // Whether the volume can take the whole batch, before any of it is written: every new name
    // fits, and there are entries, folders and space enough. ERROR names the first problem.
    bool checkUploadPlan(const QList<PlannedUpload> &plan, QString *error = nullptr);
    // As checkUploadPlan, for a batch that begins by removing REMOVALS (files, and folders with
    // everything in them) in one change. What the removals and the replaced files free counts
    // from the moment it is free, in the batch's order.
    bool checkUploadPlan(const QList<PlannedUpload> &plan, const QStringList &removals, QString *error = nullptr);
    bool makeDirectory(const QString &path, QString *error = nullptr);
    bool removeDirectory(const QString &path, QString *error = nullptr);
    bool removeEntry(const QString &path, QString *error = nullptr);
    // Removes files and folders (with everything in them) in one change: all of them or, on a
    // failure or Cancel, none. Reports "Deleting NAME" progress per entry.
    bool removeEntries(const QStringList &paths, QString *error = nullptr);
    bool renameEntry(const QString &sourcePath, const QString &destinationPath, bool createParents,
                     QString *error = nullptr);

    // piBusFix < 0: no PI bus fix; otherwise its low 8 bits go into byte 2 of the ROM header.
    bool uploadFile(const QString &localPath, const QString &remotePath, bool convertByteOrder,
                    int piBusFix, QString *error = nullptr);
    // As uploadFile, in place of the file at REMOTEPATH (a new file when there is none): the new
    // data goes to free sectors under a passing entry, and one table write drops the old entry
    // and gives the new one its name. An interruption at any point leaves the old file or the new
    // one, never both and never a part.
    bool replaceFile(const QString &localPath, const QString &remotePath, bool convertByteOrder, int piBusFix,
                     QString *error = nullptr);
    bool downloadFile(const QString &remotePath, const QString &localPath, QString *error = nullptr);
    // Hands the file at REMOTEPATH to TAKE chunk by chunk (4096 bytes each, the last shorter),
    // at most LIMIT bytes of it, with "Reading NAME" progress and Cancel ("Read canceled").
    // TAKE returns false when it has read enough, which is no failure.
    bool readFile(const QString &remotePath, quint64 limit, const std::function<bool(QByteArrayView chunk)> &take,
                  QString *error = nullptr);

    // Keeps the volume mounted from one call to the next while it lives, so that one user
    // action (a command and the listing after it) reads the tables once. Keep it short: the
    // cartridge cannot run from its flash meanwhile.
    class ActionScope
    {
    public:
        explicit ActionScope(RomfsDevice &device);
        ~ActionScope();
        ActionScope(const ActionScope &) = delete;
        ActionScope &operator=(const ActionScope &) = delete;

    private:
        RomfsDevice &m_device;
    };

    // The operation frame. The operation always receives a valid error string.
    bool runRomfsOperation(const std::function<bool(QString *)> &operation, QString *error = nullptr);

    // Whether a job's calls report operationProgress: work in the background that the user did
    // not ask for keeps quiet.
    enum class JobProgress { Reported, Silent };

    // Queues WORK on the device's thread and returns at once. WORK runs there after the jobs
    // queued before it, calling the device directly; it must capture only what outlives it
    // (values, shared pointers, the device). Each job starts with no Cancel pending.
    template <typename Work>
    auto start(Work work, JobProgress progress = JobProgress::Reported) -> DeviceJob<std::invoke_result_t<Work &>>
    {
        using Result = std::invoke_result_t<Work &>;
        auto promise = std::make_shared<QPromise<Result>>();
        DeviceJob<Result> job{promise->future(), 0};
        job.id = enqueue(
            [promise, work = std::move(work)]() mutable {
                promise->start();
                if constexpr (std::is_void_v<Result>)
                    work();
                else
                    promise->addResult(work());
                promise->finish();
            },
            JobCaller::Started, progress);
        return job;
    }
    // Inside a job, on the device's thread: a Cancel has been asked for it. Work made of many
    // calls checks it between them.
    bool cancelRequested() const { return m_cancelRequested; }
    // Stops the job with this number, queued or running, as requestCancel stops a running one;
    // any other job goes on. Safe from any thread, and for a job that has ended.
    void cancelJob(quint64 id);

    // Asks the call that is running to stop: a transfer after its current chunk, a multi-delete
    // before its table write, a wait on a link that does not answer within one slice. Safe from
    // any thread. Every call starts with no request pending; a stopped transfer fails with
    // "Upload canceled" or "Download canceled" and leaves the volume and the local disk as they were.
    // Once a change has begun writing the volume's tables it is past stopping: the request is
    // dropped and the change finishes (the call then reports success).
    void requestCancel();

    // Uploads read their data back before the file is committed (off unless asked for).
    void setVerifyUploads(bool verify) { m_verifyUploads = verify; }
    bool verifyUploads() const { return m_verifyUploads.load(); }

    // The volume's list and map table sectors as on flash (after any interrupted change is settled).
    bool tableSectors(QList<TableSectorBytes> *sectors, QString *error = nullptr);
    // The connected link's name for the cartridge, and whether it tells this cartridge from every
    // other (see RomfsTransport); empty and false when not connected.
    QString cartridgeName() const;
    bool nameIdentifiesCartridge() const;

    // Records of unfinished changes that cannot be used on this cartridge (another cartridge's,
    // damaged, or from an earlier version) were found; they block nothing, and go when discarded.
    bool hasStaleJournal() const;
    bool discardJournal(QString *error = nullptr);

signals:
    void connectionStateChanged(bool connected);
    // An interrupted change was found and completed or undone; the user hears it once.
    void volumeNotice(const QString &message);
    // A record of an unfinished change cannot be used on this cartridge: it is left alone and
    // reported once per connection; the user may discard it (discardJournal).
    void staleJournalFound(const QString &message);
    void operationProgress(const QString &description, quint64 processed, quint64 total);

protected:
    // Takes over an opened-or-openable transport and asks the cartridge for its geometry; the
    // shared tail of connectUsb and connectRemote, also the seam for test transports.
    bool connectTransport(std::unique_ptr<RomfsTransport> transport, int type);

private:
    // One queued job, as Cancel sees it.
    struct QueuedJob {
        quint64 id = 0;
        bool canceled = false;
        // Its caller waits for it (the blocking form) and runs the progress slots meanwhile.
        bool callerWaits = false;
        bool silent = false;
    };
    enum class JobCaller { Started, Waits };
    // Queues BODY on the device's thread; returns the job's number.
    quint64 enqueue(std::function<void()> body, JobCaller caller, JobProgress progress = JobProgress::Reported);
    void runJob(const std::shared_ptr<QueuedJob> &job, const std::function<void()> &body);
    // Runs WORK on the device's thread and returns its result: the blocking form. Called on the
    // device's thread (inside a job), it just runs WORK.
    template <typename Work>
    auto call(Work &&work) -> decltype(work());
    void runOnWorker(const std::function<void()> &job);
    // Emits on the device's own thread, without waiting for the slots.
    void notify(std::function<void()> emitter);
    // The progress of one file or pass: the first and last reports always, the rest throttled.
    void beginProgress();
    void reportProgress(const QString &description, quint64 processed, quint64 total);
    QList<RomfsEntry> listNow(const QString &path, VolumeUsage *usage, QString *error, bool *ok);
    bool connectTransportNow(std::unique_ptr<RomfsTransport> transport, int type);
    void setRemoteAddress(const QString &address);
    void disconnectNow();
    bool runFrame(const std::function<bool(QString *)> &operation, QString *error);
    bool sendCartridgeCommand(quint16 command, QString *error);
    bool ensureTransport(QString *error);
    bool openFrame(QString *error);
    bool enterSpiMode(QString *error);
    bool leaveSpiMode();
    bool restartRomfs(QString *error);
    void setError(const QString &text, QString *error);
    QList<RomfsEntry> readDirectory(const QString &path, QString *error);
    bool collectRemovals(const QString &path, QList<QByteArray> *order, QString *error);
    void endAction();
    void tearDown();
    bool requireVolume(QString *error);
    bool requireWritableVolume(QString *error);
    QString withTransportReason(const QString &message) const;
    QString sectorFailure() const;
    bool settleInterruptedChange(QString *error);
    static bool tableWriteHook(void *device);
    bool verifyPendingUpload();
    QString engineText(uint32_t status) const;
    bool runPathOperation(const QString &messageTemplate, const std::function<uint32_t()> &engineCall,
                          QString *error);
    // uploadFile and replaceFile on the device's thread.
    bool uploadNow(const QString &localPath, const QString &remotePath, bool convert, int piBusFix, bool replace,
                   QString *error);
    bool uploadBody(const QString &localPath, const QFileInfo &localInfo, const QString &remotePath,
                    bool convert, int piBusFix, bool replace, QString *error);
    // Entries that an earlier version's replace left under a passing name when it was stopped
    // half way; removed in one change on the first mount of a connection.
    bool removeStrayParts(QString *error);
    bool downloadBody(const QString &remotePath, const QString &localPath, QString *error);
    // What a reader of a file's chunks wants next.
    enum ReadStep { ReadOn, ReadEnough, ReadFailed };
    // The read loop of downloads and readFile: at most LIMIT bytes (the long reads planned that
    // far only); TAKE sets FAILURE when it answers ReadFailed.
    bool readBody(const QString &remotePath, quint64 limit, const QString &description, const QString &canceledText,
                  const std::function<ReadStep(QByteArrayView chunk, QString *failure)> &take, QString *error);

    QThread *m_thread = nullptr;
    QObject *m_workerContext = nullptr;
    // Jobs queued or running, and the running one; guarded by m_cancelMutex.
    QHash<quint64, std::shared_ptr<QueuedJob>> m_jobs;
    std::shared_ptr<QueuedJob> m_runningJob;
    quint64 m_lastJobId = 0;
    // Read from the caller's thread while the worker may write them.
    std::atomic<int> m_transportType{NoTransport};
    std::atomic<bool> m_linkLost{false};
    mutable QMutex m_stateMutex;  // m_info, m_remoteAddress and m_lastError
    std::unique_ptr<RomfsTransport> m_transport;
    ack_header m_info{};
    QString m_remoteAddress;
    QByteArray m_mapBuffer;
    QByteArray m_listBuffer;
    QByteArray m_ioBuffer;
    bool m_spiMode = false;
    // The engine holds the tables as they are on flash (cleared by a failed operation, which
    // may leave them unmounted or ahead of the flash).
    bool m_mounted = false;
    int m_actionDepth = 0;
    QString m_lastError;
    std::atomic<bool> m_cancelRequested{false};
    // A table write of this frame has begun; guarded with m_cancelRequested by m_cancelMutex, so
    // that a request either stops the change before that point or is dropped after it.
    bool m_committing = false;
    QMutex m_cancelMutex;
    QElapsedTimer m_progressClock;
    bool m_progressStarted = false;
    // Registered for the engine in place of m_transport: forwards, keeps the first failure of a
    // frame, and journals table writes in m_journal.
    std::unique_ptr<EngineLink> m_engineLink;
    TableJournal m_journal;
    // The tables as on flash, so that a table write takes only the sectors that changed.
    QByteArray m_mapShadow;
    QByteArray m_listShadow;
    bool m_staleJournalReported = false;
    bool m_strayPartsChecked = false;
    bool m_formatting = false;

    // The upload whose close is under way, to be read back before its table write.
    struct PendingVerify {
        QByteArray remotePath;
        QString fileName;
        quint64 size = 0;
        QByteArray digest;
        QString failure;
    };
    std::atomic<bool> m_verifyUploads{false};
    std::optional<PendingVerify> m_pendingVerify;
};

template <typename Work>
auto RomfsDevice::call(Work &&work) -> decltype(work())
{
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
        runOnWorker([&] { work(); });
    } else {
        std::optional<Result> result;
        runOnWorker([&] { result.emplace(work()); });
        return std::move(*result);
    }
}
