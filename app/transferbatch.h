#pragma once

// One upload or download batch: the walks through local folders and cartridge folders, the
// count of files before anything moves, the per-file decisions (convert a ROM image, replace a
// local file) and Cancel. The window gathers what to transfer, runs the batch and shows its
// progress; the batch asks the window whenever the user must decide.

#include "romfsdevice.h"
#include "transferprogress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a batch needs from the window that runs it.
class TransferHost
{
public:
    enum class FixRomAnswer { Fix, Leave, Cancel };
    enum class OverwriteAnswer { Yes, YesToAll, Cancel };

    // FILENAME looks like a ROM image: convert it to Z64? DONTASKAGAIN receives the tick.
    virtual FixRomAnswer askFixRom(const QString &fileName, bool *dontAskAgain) = 0;
    // LOCALPATH exists already: replace it?
    virtual OverwriteAnswer askOverwrite(const QString &localPath) = 0;
    // "Don't ask again" was ticked: CONVERT is the answer for every ROM image from now on.
    virtual void keepFixRomAnswer(bool convert) = 0;
    // A file of a counted batch has arrived.
    virtual void fileTransferred() = 0;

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

// The volume path of NAME inside DIRECTORY.
QString childPath(const QString &directory, const QString &name);

// Made by the window for one command, and gone when it ends; so is all it remembers.
class TransferBatch
{
    // Its texts are the window's and keep its translation context.
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    TransferBatch(RomfsDevice &device, TransferHost &host, const FixRomSettings &fixRom);
    TransferBatch(const TransferBatch &) = delete;
    TransferBatch &operator=(const TransferBatch &) = delete;

    // Counting, before anything moves. A null COUNT looks at nothing and succeeds; ERROR may be
    // null here and below.
    static bool countLocalSelection(const QStringList &localPaths, quint64 *count, QString *error);
    // BYTES, when given, receives the sum of the files' sizes.
    bool countRemoteEntries(const QList<RomfsEntry> &entries, quint64 *count, QString *error,
                            quint64 *bytes = nullptr);
    // Everything an upload of LOCALPATHS into REMOTEDIRECTORY would put on the volume, in the
    // order it is written: each folder before what it holds.
    static bool planUpload(const QStringList &localPaths, const QString &remoteDirectory,
                           QList<PlannedUpload> *plan, QString *error);

    // Starts the clock and, for a FILECOUNT above 0, the countdown; BYTECOUNT is the size of all
    // files together (0 when not known).
    void start(quint64 fileCount, quint64 byteCount = 0);

    // Each runs to its first failure; files done before it stay where they are.
    // Files and folders (walked) into REMOTEDIRECTORY.
    bool uploadPaths(const QStringList &localPaths, const QString &remoteDirectory, QString *error);
    // Files only, as dropped, into REMOTEDIRECTORY.
    bool uploadFiles(const QStringList &localFiles, const QString &remoteDirectory, QString *error);
    // Entries of the volume (folders walked) into LOCALDIRECTORY.
    bool downloadEntries(const QList<RomfsEntry> &entries, const QString &localDirectory, QString *error);

    // Stops the batch: the running transfer after its current chunk, no further file after it.
    void requestCancel();

    // Stopped by the user: Cancel, or Cancel in one of the batch's questions.
    bool canceled() const { return m_cancelRequested || m_answeredCancel; }
    // The window's listing was reloaded after the last change the batch made.
    bool listingCurrent() const { return m_listingCurrent; }

    // The status text and the bar's value for a progress report of the running transfer.
    QString progressText(const QString &description, quint64 processed, quint64 total) const;
    int progressPercent(quint64 processed, quint64 total) const;

    // What the batch has done so far.
    quint64 filesDone() const { return m_filesDone; }
    quint64 bytesDone() const { return m_bytesDone; }
    qint64 elapsed() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }

private:
    static bool countLocalPath(const QString &localPath, quint64 *count, QString *error);
    static bool planPath(const QString &localPath, const QString &remoteDirectory, QList<PlannedUpload> *plan,
                         QString *error);
    bool countRemoteEntry(const RomfsEntry &entry, quint64 *count, quint64 *bytes, QString *error);
    BatchBytes batchBytes() const;
    bool uploadPath(const QString &localPath, const QString &remoteDirectory, QString *error);
    bool uploadFile(const QString &localPath, const QString &remotePath, QString *error);
    std::optional<bool> decideFixRom(const QString &localPath);
    bool ensureRemoteDirectory(const QString &remotePath, QString *error);
    bool downloadEntry(const RomfsEntry &entry, const QString &localDirectory, QString *error);
    bool mayReplace(const QString &target, QString *error);
    void fileDone(quint64 size);

    RomfsDevice &m_device;
    TransferHost &m_host;
    FixRomSettings m_fixRom;
    // The first answer to the ROM question holds for the rest of the batch.
    std::optional<bool> m_rememberedFixChoice;
    // "Yes to All" in the overwrite question.
    bool m_overwriteAll = false;
    // The one record of Cancel: checked before every file starts, and passed to the device for
    // the file that runs.
    bool m_cancelRequested = false;
    FileCountdown m_countdown;
    QElapsedTimer m_clock;
    quint64 m_byteTotal = 0;
    quint64 m_bytesDone = 0;
    quint64 m_filesDone = 0;
    bool m_answeredCancel = false;
    bool m_listingCurrent = true;
    // Time the user spent answering questions: no transfer runs meanwhile.
    qint64 m_askingMilliseconds = 0;
};
