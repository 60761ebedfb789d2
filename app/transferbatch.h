#pragma once

// One upload or download batch: the plan made before anything moves (local folders walked for
// an upload, cartridge folders for a download), then one device job per file or folder, and
// between those jobs the decisions the user makes (convert a ROM image, replace a local file)
// and Cancel. The window makes the plan, starts the batch and shows its progress; the batch
// asks the window whenever the user must decide, never while a job runs.

#include "devicework.h"
#include "romfsdevice.h"
#include "transferprogress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What a batch needs from the window that runs it.
class TransferHost
{
public:
    enum class FixRomAnswer { Fix, Leave, Cancel };
    // YesToAll and SkipAll: the answer with "Apply to all" ticked.
    enum class OverwriteAnswer { Yes, YesToAll, Skip, SkipAll, Cancel };

    // FILENAME looks like a ROM image: convert it to Z64? DONTASKAGAIN receives the tick.
    virtual FixRomAnswer askFixRom(const QString &fileName, bool *dontAskAgain) = 0;
    // LOCALPATH exists already: replace it, or skip that file?
    virtual OverwriteAnswer askOverwrite(const QString &localPath) = 0;
    // "Don't ask again" was ticked: CONVERT is the answer for every ROM image from now on.
    virtual void keepFixRomAnswer(bool convert) = 0;
    // The volume changed under the batch: the window's folder as it is now.
    virtual void volumeChanged(const FolderListing &listing) = 0;

protected:
    ~TransferHost() = default;
};

// The settings that decide about ROM images.
struct FixRomSettings {
    bool alwaysFix = false; // convert without asking
    bool ask = true;        // when not always converting: ask, or leave as is
};

// What to do with one local file that is about to be uploaded.
enum class FixRomStep { Leave, Convert, Ask };
// REMEMBERED is the answer given earlier in the same batch, if any.
FixRomStep fixRomStep(const QString &localPath, const FixRomSettings &settings, std::optional<bool> remembered);

// One entry of the volume a download brings to LOCALPATH (a folder is made there).
struct PlannedDownload {
    RomfsEntry entry;
    QString localPath;
};

// Everything a download would bring, each folder before what it holds, or why it cannot.
struct DownloadPlan {
    bool ok = false;
    QString error;
    QList<PlannedDownload> items;
};

// Made by the window for one command, and gone when it ends; so is all it remembers.
class TransferBatch
{
    // Its texts are the window's and keep its translation context.
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // ONFINISHED hears the end: all of it, or up to a failure or Cancel (ERROR says which).
    using FinishedHandler = std::function<void(bool ok, const QString &error)>;
    TransferBatch(RomfsDevice &device, TransferHost &host, const FixRomSettings &fixRom, FinishedHandler onFinished);
    TransferBatch(const TransferBatch &) = delete;
    TransferBatch &operator=(const TransferBatch &) = delete;

    // Everything an upload of LOCALPATHS into REMOTEDIRECTORY would put on the volume, in the
    // order it is written: each folder before what it holds. Local files only; no device.
    static bool planUpload(const QStringList &localPaths, const QString &remoteDirectory,
                           QList<PlannedUpload> *plan, QString *error);
    // On the device's thread (inside a job): the entries, their folders walked, into
    // LOCALDIRECTORY. An unsafe name anywhere in the tree refuses the whole download.
    static DownloadPlan planDownload(RomfsDevice &device, const QList<RomfsEntry> &entries,
                                     const QString &localDirectory);

    // Each runs to its first failure; files done before it stay where they are. LISTEDFOLDER is
    // the folder the window shows, read again after every change. The files at REPLACING (remote
    // paths) exist and are replaced, each in one change (see RomfsDevice::replaceFile).
    void startUpload(const QList<PlannedUpload> &plan, const QString &listedFolder,
                     const QSet<QString> &replacing = {});
    // A file that cannot be read from the volume is skipped (see skippedFiles); any other failure
    // stops the download.
    void startDownload(const DownloadPlan &plan);

    // Where the titles of uploaded ROM images are looked up (empty: the database's usual place).
    void setGameDatabasePath(const QString &path) { m_gameDatabasePath = path; }

    // Stops the batch: the running transfer after its current chunk, no further file after it.
    void requestCancel();

    // Stopped by the user: Cancel, or Cancel in one of the batch's questions.
    bool canceled() const { return m_cancelRequested || m_answeredCancel; }

    // The status text and the bar's value for a progress report of the running transfer.
    QString progressText(const QString &description, quint64 processed, quint64 total) const;
    int progressPercent(quint64 processed, quint64 total) const;

    // The volume path of the file or folder the batch is at: after a failure, the one that failed.
    QString currentPath() const { return m_nextStep > 0 ? m_steps.at(m_nextStep - 1).remotePath : QString(); }

    // What the batch has done so far.
    quint64 filesDone() const { return m_filesDone; }
    quint64 bytesDone() const { return m_bytesDone; }
    // One line for each file a download skipped: its path on the volume and why.
    const QStringList &skippedFiles() const { return m_skipped; }
    qint64 elapsed() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }

private:
    struct Step {
        enum Kind { MakeFolder, Upload, LocalFolder, Download } kind = Upload;
        QString localPath;
        QString remotePath;
        quint64 size = 0;
        bool replace = false;
    };

    static bool planPath(const QString &localPath, const QString &remoteDirectory, QList<PlannedUpload> *plan,
                         QString *error);
    // The walk of one entry for a download, on the device's thread.
    static bool planEntry(RomfsDevice &device, const RomfsEntry &entry, const QString &localDirectory,
                          QList<PlannedDownload> *items, QString *error);
    void begin(QList<Step> steps);
    void runNextStep();
    void uploadFile(const Step &step);
    void makeRemoteFolder(const Step &step);
    void downloadFile(const Step &step);
    // The batch's last change was not followed by a listing: one more, then the end.
    void listAndFinish();
    void stepDone(const CommandOutcome &outcome, quint64 fileSize);
    // A file of a download that could not be read: noted, and the batch goes on.
    void skipFile(const Step &step, const QString &error);
    void finish(bool ok, const QString &error);
    std::optional<bool> decideFixRom(const QString &localPath);
    enum class Replace { Yes, Skip, Stop };
    // Whether the file at TARGET may be replaced; asks unless "Apply to all" was ticked before.
    // Stop sets ERROR.
    Replace mayReplace(const QString &target, QString *error);
    QString canceledText() const;
    BatchBytes batchBytes() const;

    RomfsDevice &m_device;
    TransferHost &m_host;
    FixRomSettings m_fixRom;
    FinishedHandler m_onFinished;
    // The jobs' results reach the batch through it, and never once the batch is gone.
    QObject m_jobContext;
    bool m_upload = true;
    QString m_listedFolder;
    QString m_gameDatabasePath;
    // The game of the ROM image being uploaded, shown beside its name; empty for other files.
    QString m_uploadTitle;
    QList<Step> m_steps;
    qsizetype m_nextStep = 0;
    // The job running for the batch (0 between jobs), which Cancel stops.
    quint64 m_jobId = 0;
    // The volume changed since the last listing the window heard of.
    bool m_listingStale = false;
    // The first answer to the ROM question holds for the rest of the batch.
    std::optional<bool> m_rememberedFixChoice;
    // The overwrite question's answer with "Apply to all" ticked.
    std::optional<Replace> m_replaceAll;
    // The one record of Cancel: checked before every step starts, and passed to the device for
    // the job that runs.
    bool m_cancelRequested = false;
    bool m_answeredCancel = false;
    FileCountdown m_countdown;
    QElapsedTimer m_clock;
    quint64 m_byteTotal = 0;
    quint64 m_bytesDone = 0;
    quint64 m_filesDone = 0;
    QStringList m_skipped;
    // Time the user spent answering questions: no transfer runs meanwhile.
    qint64 m_askingMilliseconds = 0;
};
