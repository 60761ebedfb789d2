// sync: the plan (what to add, replace and remove) comes from one listing of the remote tree and
// is measured whole before the first change; then the removals go in one change, and the folders
// and files one at a time, each file whole or not at all.

#include "sync.h"

#include "cli.h"
#include "commands.h"
#include "convertoption.h"
#include "interrupt.h"
#include "localwalk.h"
#include "romimage.h"
#include "target.h"
#include "volumename.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

struct SyncStep {
    enum Action { Add, Replace, Delete };
    Action action = Add;
    QString remote;        // absolute on the volume
    QString local;         // empty for Delete
    bool folder = false;
    quint64 size = 0;      // the local file's; for Delete the remote one's
    bool convert = false;  // stored in Z64 byte order
};

// "+ PATH", "~ PATH" or "- PATH", a folder with a "/" after it.
QString stepLine(const SyncStep &step)
{
    static constexpr char signs[] = {'+', '~', '-'};
    return QString(QLatin1Char(signs[step.action])) + QLatin1Char(' ') + escapedVolumeName(step.remote)
           + (step.folder ? QStringLiteral("/") : QString());
}

// As ls --json names entries: a name that is not UTF-8 comes in its shown form, marked so.
QJsonObject stepJson(const SyncStep &step)
{
    static const char *const actions[] = {"add", "replace", "delete"};
    const bool raw = volumeNameHasRawBytes(step.remote);
    QJsonObject object{{QStringLiteral("action"), QLatin1String(actions[step.action])},
                       {QStringLiteral("path"), raw ? escapedVolumeName(step.remote) : step.remote},
                       {QStringLiteral("type"), step.folder ? QStringLiteral("folder") : QStringLiteral("file")},
                       {QStringLiteral("size"), step.folder ? 0 : qint64(step.size)}};
    if (raw)
        object.insert(QStringLiteral("escaped"), true);
    return object;
}

// The SHA-256 of the local file as the cartridge would hold it: converted to Z64 when it is stored
// so. Empty (which no digest equals) for a ROM that cannot be converted, whose upload says why;
// nothing when the file cannot be read.
std::optional<QByteArray> localDigest(const QString &path, bool convert)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    RomChunker rom(convert, -1);
    // Whole 4-byte groups in every chunk but the last, as the conversion wants.
    QByteArray chunk(64 * 1024, '\0');
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        if (rom.prepare(reinterpret_cast<uint8_t *>(chunk.data()), size_t(n)) != RomError::None)
            return QByteArray();
        hash.addData(QByteArrayView(chunk.constData(), n));
    }
    return hash.result();
}

class SyncPlanner
{
public:
    SyncPlanner(RomfsDevice &device, Convert convert, bool deleteExtra, bool checksum)
        : m_device(device), m_convert(convert), m_deleteExtra(deleteExtra), m_checksum(checksum)
    {
    }

    QHash<QString, QList<RomfsEntry>> listings;  // the remote tree, by folder
    QList<SyncStep> deletions;                   // all in one change, before the rest
    QList<SyncStep> changes;                     // a folder before what it holds

    // LOCALFOLDER against REMOTEFOLDER, which holds LISTED (nothing when it is still to be made).
    bool compare(const QString &localFolder, const QString &remoteFolder, const QList<RomfsEntry> &listed, int depth,
                 QString *error)
    {
        if (depth > MaxRemoteDirectoryDepth) {
            *error = Cli::tr("%1 holds folders nested deeper than the cartridge can hold").arg(localFolder);
            return false;
        }
        QHash<QString, RomfsEntry> remoteByName;
        for (const RomfsEntry &entry : listed)
            remoteByName.insert(entry.name, entry);
        QFileInfoList locals = localFolderEntries(localFolder);
        std::sort(locals.begin(), locals.end(),
                  [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() < b.fileName(); });
        for (const QFileInfo &local : std::as_const(locals)) {
            const QString remote = remoteChild(remoteFolder, local.fileName());
            std::optional<RomfsEntry> there;
            if (const auto found = remoteByName.constFind(local.fileName()); found != remoteByName.cend())
                there = *found;
            remoteByName.remove(local.fileName());
            if (there && there->isVolumeArea()) {
                *error = Cli::tr("%1 belongs to the volume itself and cannot be replaced").arg(escapedVolumeName(remote));
                return false;
            }
            if (there && there->isDirectory != local.isDir()) {
                if (!m_deleteExtra) {
                    *error = (local.isDir() ? Cli::tr("%1 is a file on the cartridge, not a folder (--delete replaces it)")
                                            : Cli::tr("%1 is a folder on the cartridge (--delete replaces it)"))
                                 .arg(escapedVolumeName(remote));
                    return false;
                }
                deletions.append({SyncStep::Delete, there->path, {}, there->isDirectory, there->size, false});
                there.reset();
            }
            if (local.isDir()) {
                if (!there)
                    changes.append({SyncStep::Add, remote, local.absoluteFilePath(), true, 0, false});
                if (!compare(local.absoluteFilePath(), remote, there ? listings.value(there->path) : QList<RomfsEntry>(),
                             depth + 1, error))
                    return false;
                continue;
            }
            SyncStep step{SyncStep::Add, remote, local.absoluteFilePath(), false, quint64(local.size()),
                          convertsFile(m_convert, local.fileName())};
            if (there) {
                step.action = SyncStep::Replace;
                bool same = there->size == step.size;
                if (same && m_checksum && !sameContent(step, *there, &same, error))
                    return false;
                if (same)
                    continue;
            }
            changes.append(step);
        }
        if (!m_deleteExtra)
            return true;
        for (const RomfsEntry &extra : listed) {
            // A local entry the walk leaves out (hidden, or a link to a folder) is there all the same.
            const QFileInfo skipped(QDir(localFolder).filePath(extra.name));
            if (!remoteByName.contains(extra.name) || extra.isVolumeArea()
                || (isSafeLocalName(extra.name) && (skipped.exists() || skipped.isSymLink())))
                continue;
            deletions.append({SyncStep::Delete, extra.path, {}, extra.isDirectory, extra.size, false});
        }
        return true;
    }

private:
    // Whether the remote file holds what the local one of STEP would be on the cartridge.
    bool sameContent(const SyncStep &step, const RomfsEntry &remote, bool *same, QString *error)
    {
        const std::optional<QByteArray> local = localDigest(step.local, step.convert);
        if (!local) {
            *error = Cli::tr("Cannot read %1").arg(step.local);
            return false;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        const bool read = m_device.readFile(
            remote.path, remote.size,
            [&hash](QByteArrayView chunk) {
                hash.addData(chunk);
                return true;
            },
            error);
        if (!read)
            return false;
        *same = hash.result() == *local;
        return true;
    }

    RomfsDevice &m_device;
    Convert m_convert;
    bool m_deleteExtra;
    bool m_checksum;
};

} // namespace

CommandInfo syncCommand()
{
    return {.name = QStringLiteral("sync"),
            .synopsis = QStringLiteral("[--delete] [--checksum] [--dry-run] [--convert=auto|always|never] LOCAL REMOTE"),
            .summary = Cli::tr("Make a folder on the cartridge hold what a local folder holds."),
            .description = Cli::tr("Copies to the folder REMOTE (made when missing) every file and folder of the local folder LOCAL "
                    "(without hidden files and links to folders) that is missing there or whose size differs; a "
                    "file that is there is replaced, each in one change. Nothing else on the cartridge changes "
                    "unless --delete is given. The whole sync is checked (names of at most 53 bytes, entries, "
                    "folders, space, counting what is removed and replaced) before anything is written."),
            .options = {QCommandLineOption(QStringLiteral("delete"),
                  Cli::tr("Remove what REMOTE holds beyond LOCAL, folders with everything in them, in one change "
                          "before the copies; an entry of the other kind (a file where LOCAL has a folder, or the "
                          "other way round) is replaced.")),
             QCommandLineOption(QStringLiteral("checksum"),
                  Cli::tr("Copy a file of the same size, too, when its content differs: both files are read (a ROM "
                          "image in the byte order the cartridge would store).")),
             QCommandLineOption(QStringLiteral("dry-run"),
                  Cli::tr("Print the plan, one line each: + added, ~ replaced, - removed (with --json an array of "
                          "{\"action\", \"path\", \"type\", \"size\"}), and change nothing.")),
             convertOption(Cli::tr("Store (and compare) ROM images in Z64 byte order: auto (files named .z64, .n64 or "
                                   ".v64), always or never."))},
            .minArgs = 2,
            .maxArgs = 2,
            .changesVolume = true,
            .run = runSync};
}

int runSync(CommandContext &c)
{
    RomfsDevice &device = c.target.device();
    const QFileInfo localInfo(c.args[0]);
    const QString localRoot = QDir::cleanPath(localInfo.absoluteFilePath());
    const QString remoteRoot = remotePath(c.args[1]);
    if (!localInfo.isDir())
        return failWith(Cli::tr("%1 is not a folder").arg(c.args[0]));
    const bool dryRun = c.parser.isSet(QStringLiteral("dry-run"));
    SyncPlanner planner(device, convertFromText(c.parser.value(QStringLiteral("convert"))),
                        c.parser.isSet(QStringLiteral("delete")), c.parser.isSet(QStringLiteral("checksum")));

    // The plan is made, measured and carried out on one mount.
    RomfsDevice::ActionScope scope(device);
    QString error;
    std::optional<RomfsEntry> top;
    if (!lookupEntry(device, remoteRoot, &top, &error))
        return failWith(error);
    if (top && !top->isDirectory)
        return failWith(Cli::tr("%1 is a file on the cartridge, not a folder").arg(escapedVolumeName(remoteRoot)));
    if (top) {
        QList<QPair<QString, QList<RomfsEntry>>> sections;
        if (!listTree(device, remoteRoot, true, 0, &sections, &error))
            return failWith(error);
        for (const auto &section : std::as_const(sections))
            planner.listings.insert(section.first, section.second);
    } else {
        planner.changes.append({SyncStep::Add, remoteRoot, localRoot, true, 0, false});
    }
    if (!planner.compare(localRoot, remoteRoot, planner.listings.value(remoteRoot), 0, &error))
        return failWith(error);

    QList<PlannedUpload> plan;
    quint64 totalBytes = 0;
    for (const SyncStep &step : std::as_const(planner.changes)) {
        plan.append({step.local, step.remote, step.size, step.folder, step.action == SyncStep::Replace});
        totalBytes += step.size;
    }
    QStringList deletions;
    for (const SyncStep &step : std::as_const(planner.deletions))
        deletions.append(step.remote);
    const bool fits = device.checkUploadPlan(plan, deletions, &error);

    const QList<SyncStep> steps = planner.deletions + planner.changes;
    QJsonArray json;
    const auto nothingText = [&] {
        return Cli::tr("Nothing to copy: %1 holds what %2 holds").arg(escapedVolumeName(remoteRoot), c.args[0]);
    };
    if (dryRun) {
        for (const SyncStep &step : steps) {
            c.out.line(stepLine(step));
            json.append(stepJson(step));
        }
        if (c.out.json())
            c.out.print(json);
        else if (steps.isEmpty())
            c.out.line(nothingText());
        return fits ? ExitOk : failWith(error);
    }
    if (!fits)
        return failWith(error);

    // Each step is told once it is on the cartridge; a stopped sync has told exactly what it did.
    const auto done = [&](const SyncStep &step) {
        json.append(stepJson(step));
        if (!c.global.quiet)
            c.out.line(stepLine(step));
    };
    const auto finish = [&](int status) {
        if (c.out.json())
            c.out.print(json);
        else if (steps.isEmpty() && !c.global.quiet)
            c.out.line(nothingText());
        return status;
    };
    const auto stop = [&](const QString &message) {
        finish(ExitOk);
        const int status = failWith(message);
        Output::error(Cli::tr("The sync stopped after %1 of %2 changes").arg(json.size()).arg(steps.size()));
        return status;
    };

    // Removals first: they free what the plan counted on, and an entry of the wrong kind must be
    // gone before the local one takes its name.
    if (!deletions.isEmpty()) {
        if (Interrupt::requested())
            return stop(Cli::tr("Sync canceled"));
        if (!device.removeEntries(deletions, &error))
            return stop(error);
        for (const SyncStep &step : std::as_const(planner.deletions))
            done(step);
    }

    c.progress.startBatch(totalBytes);
    QObject::connect(&device, &RomfsDevice::operationProgress, &device,
                     [&c](const QString &, quint64 processed, quint64) { c.progress.update(processed); });
    for (const SyncStep &step : std::as_const(planner.changes)) {
        if (Interrupt::requested())
            return stop(Cli::tr("Sync canceled"));
        if (step.folder) {
            if (!device.makeDirectory(step.remote, &error))
                return stop(error);
            done(step);
            continue;
        }
        c.progress.startFile(QFileInfo(step.local).fileName(), step.size);
        const bool ok = step.action == SyncStep::Replace
                            ? device.replaceFile(step.local, step.remote, step.convert, -1, &error)
                            : device.uploadFile(step.local, step.remote, step.convert, -1, &error);
        c.progress.finishFile();
        if (!ok)
            return stop(error);
        done(step);
    }
    return finish(ExitOk);
}
