// Power cuts through the real programs: flashkeep-cli --image, and flashkeep-proxy with the CLI
// talking to it, are killed with SIGKILL right after a chosen step of a change (a write to the
// image, an fsync of it, the journal record put in place), by the preloaded powercut library
// (tests/support/powercut.cpp). A fresh program must then find exactly the old volume or the new
// one with every file's bytes right, and a leftover record must never touch another volume.
// Also: an acknowledged change survives the proxy's death, and --image follows links.

#include "programrun.h"
#include "proxyprocess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <optional>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Sector = 4096;
const QStringList FlashSize{"--size", "1M"};
// The volume's own entries, which every listing holds.
const QStringList VolumeEntries{"/firmware", "/flashlist", "/flashmap"};
// The change made on a fresh volume beside another volume's record.
const QStringList MakeFolder{"mkdir", "/x"};




bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// The journal records left below a data folder.
QStringList journalRecords(const QString &dataHome)
{
    QStringList records;
    QDirIterator it(dataHome, {"*.journal"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        records << it.next();
    return records;
}

QString describe(const QStringList &args, const ProgramRun &run)
{
    return QStringLiteral("flashkeep-cli %1 -> %2\nout: %3\nerr: %4")
        .arg(args.join(QLatin1Char(' ')))
        .arg(run.exitCode)
        .arg(run.out, run.err);
}

// Where one program run keeps its state: its own data folder (and so its own journal) and
// temporary folder.
QProcessEnvironment runEnvironment(const QString &dataHome, const QString &tmp)
{
    QDir().mkpath(dataHome);
    QDir().mkpath(tmp);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", dataHome);
    environment.insert("TMPDIR", tmp);
    return environment;
}

// The same with the power cut preloaded: every step logged to LOG as TAG, the process killed
// right after step CUTAT, a number or a step's name (none: only counted).
QProcessEnvironment withPowerCut(QProcessEnvironment environment, const QString &image, const QString &log,
                                 const QString &tag, const std::optional<QString> &cutAt)
{
    environment.insert("LD_PRELOAD", QStringLiteral(FLASHKEEP_POWERCUT_LIBRARY));
    // The preloaded library comes before the sanitizer runtime; whatever else is set stays.
    const QString asan = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + QLatin1Char(':'))
                                           + QStringLiteral("verify_asan_link_order=0"));
    environment.insert("POWERCUT_IMAGE", image);
    environment.insert("POWERCUT_LOG", log);
    environment.insert("POWERCUT_TAG", tag);
    if (cutAt)
        environment.insert("POWERCUT_AT", *cutAt);
    return environment;
}

// ProxyProcess starts its program in this process's environment: ENVIRONMENT is put in place
// for the start only.
class ScopedEnvironment
{
public:
    explicit ScopedEnvironment(const QProcessEnvironment &environment)
    {
        const QProcessEnvironment current = QProcessEnvironment::systemEnvironment();
        for (const QString &name : environment.keys()) {
            if (current.contains(name) && current.value(name) == environment.value(name))
                continue;
            m_saved.append({name.toLocal8Bit(), current.contains(name)
                                                    ? std::optional<QByteArray>(current.value(name).toLocal8Bit())
                                                    : std::nullopt});
            qputenv(name.toLocal8Bit(), environment.value(name).toLocal8Bit());
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

enum class Kind { Image, Proxy };

// An image reached the way one row of the table reaches it: directly, or through a proxy.
class Cartridge
{
public:
    Cartridge(Kind kind, QString image, QProcessEnvironment environment)
        : m_kind(kind), m_image(std::move(image)), m_environment(std::move(environment))
    {
    }

    // For a proxy: serves the image, its program in PROXYENVIRONMENT (the run's when not given).
    bool open(QString *error, const std::optional<QProcessEnvironment> &proxyEnvironment = {})
    {
        if (m_kind == Kind::Image)
            return true;
        const ScopedEnvironment scoped(proxyEnvironment.value_or(m_environment));
        if (m_proxy.start(m_image))
            return true;
        *error = m_proxy.errorText();
        return false;
    }

    QStringList target() const
    {
        if (m_kind == Kind::Image)
            return {"--image", m_image};
        return {"--remote", QStringLiteral("127.0.0.1:%1").arg(m_proxy.port())};
    }

    ProgramRun run(const QStringList &args, const std::optional<QProcessEnvironment> &environment = {}) const
    {
        return runProgram(QStringLiteral(FLASHKEEP_CLI_PATH), target() + args, environment.value_or(m_environment));
    }

    ProxyProcess &proxy() { return m_proxy; }
    QString image() const { return m_image; }

private:
    Kind m_kind;
    QString m_image;
    QProcessEnvironment m_environment;
    ProxyProcess m_proxy;
};

// Written into the counting log when the test stops the proxy: the steps after it come only
// when a proxy is told to stop.
const QByteArray StopLine = "test 0 stop\n";

// One line of the power cut's log.
struct LoggedStep {
    QString tag;
    int number = 0;
    QString what;  // "write OFFSET LENGTH erase|data", "fsync", "record", "image", "record-removed" or "cut"
};

QList<LoggedStep> readLog(const QString &path)
{
    QList<LoggedStep> steps;
    for (const QByteArray &line : readFile(path).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 3)
            steps.append({QString::fromUtf8(fields[0]), fields[1].toInt(),
                          QString::fromUtf8(line.mid(fields[0].size() + fields[1].size() + 2))});
    }
    return steps;
}

// A point to cut the power at: right after step NUMBER of the process tagged as the row's.
// Or, for a proxy, killed by the CLI the moment the CLI puts the record in place, before the
// proxy hears of any table write.
struct Cut {
    int step = 0;
    QString what;
    bool afterRecord = false;  // the journal record of the change is in place by then
    bool recordPending = false;  // and not yet removed
    bool tablesTouched = false;  // a table sector has been erased or written since the record
    bool byClient = false;
    bool onStop = false;  // a proxy's step that comes only when it is told to stop

    QString label() const
    {
        if (byClient)
            return QStringLiteral("proxy killed as the CLI puts the record in place");
        return QStringLiteral("cut after step %1 (%2), %3 the record").arg(step).arg(what, afterRecord ? "after" : "before");
    }
};

// The interesting points of a counted change: its first step, its first and last data writes,
// the last step before the record, the record itself, and every step after it (each table sector's
// erase and write, the final fsync). The data writes in between are all alike.
QList<Cut> cutsOf(const QList<LoggedStep> &log, const QString &tag)
{
    QList<Cut> before;
    QList<Cut> cuts;
    bool recorded = false;
    bool removed = false;
    bool touched = false;
    bool stopping = false;
    for (const LoggedStep &step : log) {
        recorded = recorded || step.what == QLatin1String("record");
        removed = removed || step.what == QLatin1String("record-removed");
        touched = touched || (recorded && step.what.startsWith(QLatin1String("write ")));
        stopping = stopping || step.tag == QLatin1String("test");
        if (step.tag != tag)
            continue;
        const Cut cut{.step = step.number, .what = step.what, .afterRecord = recorded,
                      .recordPending = recorded && !removed, .tablesTouched = touched, .onStop = stopping};
        (recorded ? cuts : before).append(cut);
    }
    QList<Cut> chosen;
    auto choose = [&chosen](const Cut &cut) {
        if (!std::any_of(chosen.begin(), chosen.end(), [&](const Cut &c) { return c.step == cut.step; }))
            chosen.append(cut);
    };
    const auto isData = [](const Cut &cut) { return cut.what.endsWith(QLatin1String(" data")); };
    if (!before.isEmpty()) {
        choose(before.first());
        if (const auto first = std::find_if(before.cbegin(), before.cend(), isData); first != before.cend())
            choose(*first);
        if (const auto last = std::find_if(before.crbegin(), before.crend(), isData); last != before.crend())
            choose(*last);
        choose(before.last());
    }
    for (const Cut &cut : cuts)
        choose(cut);
    std::sort(chosen.begin(), chosen.end(), [](const Cut &a, const Cut &b) { return a.step < b.step; });
    return chosen;
}

// The volume as a fresh program sees it: the listing and the check's findings.
struct VolumeState {
    QJsonArray listing;
    QJsonObject check;

    bool operator==(const VolumeState &other) const { return listing == other.listing && check == other.check; }
    QString text() const
    {
        return QString::fromUtf8(QJsonDocument(listing).toJson(QJsonDocument::Compact) + '\n'
                                 + QJsonDocument(check).toJson(QJsonDocument::Compact));
    }
    QStringList userFiles() const
    {
        QStringList files;
        for (const QJsonValue &entry : listing) {
            const QString path = entry.toObject().value("path").toString();
            if (entry.toObject().value("type").toString() == QLatin1String("file") && !VolumeEntries.contains(path))
                files << path;
        }
        return files;
    }
};

std::optional<VolumeState> stateOf(const Cartridge &cartridge, QString *error)
{
    const QStringList listArgs{"--json", "ls", "-R", "/"};
    const ProgramRun listed = cartridge.run(listArgs);
    if (listed.exitCode != 0) {
        *error = describe(listArgs, listed);
        return std::nullopt;
    }
    const QStringList checkArgs{"--json", "check"};
    const ProgramRun checked = cartridge.run(checkArgs);
    const QJsonDocument check = QJsonDocument::fromJson(checked.out.toUtf8());
    if ((checked.exitCode != 0 && checked.exitCode != 1) || !check.isObject()) {
        *error = describe(checkArgs, checked);
        return std::nullopt;
    }
    return VolumeState{QJsonDocument::fromJson(listed.out.toUtf8()).array(), check.object()};
}

} // namespace

class PowerCutTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_serial = 0;
    // The volume every change starts from: files, a folder, and a deleted file's entries to collect.
    QString m_base;
    // The volume the repair starts from: m_base with a file whose folder is gone.
    QString m_damagedBase;
    // Another volume: an image of the same size, freshly formatted; and its bytes after
    // MakeFolder, made with no record about.
    QString m_freshImage;
    QByteArray m_freshWithFolder;
    // Every file the tests put, by its path on the volume (a replaced one: old and new).
    QMultiMap<QString, QByteArray> m_contents;
    QString m_big;
    QString m_newKeep;  // replaces /keep.bin

    // A folder of its own for one run or case.
    QString fresh(const QString &name)
    {
        const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(++m_serial).arg(name));
        QDir().mkpath(path);
        return path;
    }

    QString source(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        return writeFile(path, bytes) ? path : QString();
    }

    // The downloaded bytes of every file of STATE are the bytes that were put there.
    void verifyFiles(const Cartridge &cartridge, const VolumeState &state, const QString &folder, const QString &where)
    {
        const QStringList files = state.userFiles();
        if (files.isEmpty())
            return;
        const QString local = QDir(folder).filePath("downloaded");
        QVERIFY(QDir().mkpath(local));
        const QStringList args = QStringList{"get"} + files + QStringList{local};
        const ProgramRun got = cartridge.run(args);
        QVERIFY2(got.exitCode == 0, qPrintable(where + QLatin1Char('\n') + describe(args, got)));
        for (const QString &file : files) {
            QVERIFY2(m_contents.contains(file), qPrintable(QStringLiteral("%1: %2 was never put").arg(where, file)));
            const QByteArray bytes = readFile(QDir(local).filePath(QFileInfo(file).fileName()));
            QVERIFY2(m_contents.values(file).contains(bytes),
                     qPrintable(QStringLiteral("%1: %2 holds other bytes (%3 bytes, %4 of them 0xFF)")
                                    .arg(where, file)
                                    .arg(bytes.size())
                                    .arg(bytes.count(char(0xFF)))));
        }
    }

    // A freshly formatted image, given to a fresh program whose journal folder is a copy of
    // DATAHOME, with the record a cut change left: the record belongs to another volume, so it
    // is neither applied nor undone here and changes nothing. The program names the record; the
    // fresh volume lists as empty and the listing leaves the image byte for byte as it was; a new
    // folder makes exactly the bytes it makes without any record; the record stays for its own
    // volume.
    void verifyFreshImageUntouched(Kind kind, const QString &dataHome, const QString &where)
    {
        const QStringList records = journalRecords(dataHome);
        QVERIFY(!records.isEmpty());
        const QString folder = fresh("fresh");
        const QString image = QDir(folder).filePath("fresh.img");
        QVERIFY(copyFile(m_freshImage, image));
        const QString freshData = QDir(folder).filePath("data");
        QVERIFY(copyTree(dataHome, freshData));
        const QByteArray before = readFile(image);
        Cartridge cartridge(kind, image, runEnvironment(freshData, QDir(folder).filePath("tmp")));
        QString error;
        QVERIFY2(cartridge.open(&error), qPrintable(error));

        const QStringList listArgs{"--json", "ls", "-R", "/"};
        const ProgramRun listed = cartridge.run(listArgs);
        QVERIFY2(listed.exitCode == 0, qPrintable(where + QLatin1Char('\n') + describe(listArgs, listed)));
        const VolumeState state{QJsonDocument::fromJson(listed.out.toUtf8()).array(), {}};
        QVERIFY2(state.userFiles().isEmpty() && state.listing.size() == VolumeEntries.size(),
                 qPrintable(QStringLiteral("%1: the fresh volume lists %2").arg(where, listed.out)));
        QVERIFY2(readFile(image) == before, qPrintable(where + ": listing a fresh image changed it"));
        QVERIFY2(listed.err.contains(QFileInfo(records.first()).fileName()),
                 qPrintable(where + ": the record was not reported\n" + describe(listArgs, listed)));

        const ProgramRun made = cartridge.run(MakeFolder);
        QVERIFY2(made.exitCode == 0, qPrintable(where + QLatin1Char('\n') + describe(MakeFolder, made)));
        QVERIFY2(readFile(image) == m_freshWithFolder,
                 qPrintable(where + ": a new folder on a fresh image wrote more than the folder"));
        cartridge.proxy().stop();
        QVERIFY2(readFile(image) == m_freshWithFolder, qPrintable(where + ": the fresh image changed when its proxy stopped"));
        QVERIFY2(journalRecords(freshData).size() == records.size(),
                 qPrintable(where + ": the record was dropped by a program on another volume"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(QStringLiteral(FLASHKEEP_POWERCUT_LIBRARY)), FLASHKEEP_POWERCUT_LIBRARY);
        m_contents = {{"/keep.bin", pattern(5000, 1)},
                      {"/d/in.bin", pattern(7000, 2)},
                      {"/gone.bin", pattern(9000, 3)},
                      // Twelve sectors: enough data writes to cut between the first and the last.
                      {"/big.bin", pattern(12 * Sector - 300, 4)}};
        m_big = source("big.bin", m_contents.value("/big.bin"));
        // Another size than the old one, so that the listing tells them apart; enough sectors to
        // cut between its first and last data write.
        const QByteArray newKeep = pattern(6 * Sector + 100, 5);
        m_newKeep = source("new-keep.bin", newKeep);

        const QString folder = fresh("base");
        m_base = QDir(folder).filePath("base.img");
        const Cartridge base(Kind::Image, m_base, runEnvironment(QDir(folder).filePath("data"), QDir(folder).filePath("tmp")));
        const QList<QStringList> steps{
            QStringList{"format"} + FlashSize + QStringList{"--yes"},
            {"put", source("keep.bin", m_contents.value("/keep.bin")), "/keep.bin"},
            {"mkdir", "/d"},
            {"put", source("in.bin", m_contents.value("/d/in.bin")), "/d/in.bin"},
            {"put", source("gone.bin", m_contents.value("/gone.bin")), "/gone.bin"},
            {"rm", "/gone.bin"},
        };
        for (const QStringList &args : steps) {
            const ProgramRun run = base.run(args);
            QVERIFY2(run.exitCode == 0, qPrintable(describe(args, run)));
        }
        m_contents.insert("/keep.bin", newKeep);

        // The repair's volume: the same, with /d/in.bin's parent id naming no folder, so that the
        // repair has a file to move to /lost+found (and the deleted entries to collect).
        m_damagedBase = QDir(folder).filePath("damaged.img");
        QByteArray damaged = readFile(m_base);
        qsizetype slot = -1;
        for (qsizetype at = damaged.indexOf(QByteArray("in.bin\0", 7)); at >= 0; at = damaged.indexOf(QByteArray("in.bin\0", 7), at + 1)) {
            if (at % 64 == 0)
                slot = at;
        }
        QVERIFY(slot >= 0);
        damaged[slot + 55] = char((quint8(damaged[slot + 55]) & 0xF0) | 0x09);
        QVERIFY(writeFile(m_damagedBase, damaged));
        m_contents.insert("/lost+found/in.bin", m_contents.value("/d/in.bin"));

        const QString other = fresh("fresh-base");
        m_freshImage = QDir(other).filePath("fresh.img");
        const Cartridge blank(Kind::Image, m_freshImage, runEnvironment(QDir(other).filePath("data"), QDir(other).filePath("tmp")));
        const QStringList format = QStringList{"format"} + FlashSize + QStringList{"--yes"};
        const ProgramRun formatted = blank.run(format);
        QVERIFY2(formatted.exitCode == 0, qPrintable(describe(format, formatted)));
        QVERIFY(readFile(m_freshImage) != readFile(m_base));
        const QString withFolder = QDir(other).filePath("with-folder.img");
        QVERIFY(copyFile(m_freshImage, withFolder));
        const Cartridge folderMade(Kind::Image, withFolder, runEnvironment(QDir(other).filePath("data"), QDir(other).filePath("tmp")));
        const ProgramRun made = folderMade.run(MakeFolder);
        QVERIFY2(made.exitCode == 0, qPrintable(describe(MakeFolder, made)));
        m_freshWithFolder = readFile(withFolder);
    }

    // Each change cut at each interesting step, in the CLI on an image and in a proxy.
    void powerCut_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("change");
        const QList<std::pair<const char *, QStringList>> changes{
            {"put", {"put", m_big, "/big.bin"}},
            // The new file under a passing name, the old entry dropped and the name taken over.
            {"put --force", {"put", "--force", m_newKeep, "/keep.bin"}},
            {"mkdir", {"mkdir", "/m"}},
            {"rm", {"rm", "/keep.bin"}},
            // Moves the file whose folder is gone, and collects the deleted entries of /gone.bin.
            {"repair", {"check", "--repair", "--yes"}},
        };
        for (const auto &[kind, name] : {std::pair{Kind::Image, "cli --image"}, std::pair{Kind::Proxy, "proxy"}}) {
            for (const auto &[change, args] : changes)
                QTest::addRow("%s %s", name, change) << int(kind) << args;
        }
    }
    void powerCut()
    {
        QFETCH(int, kind);
        QFETCH(const QStringList, change);
        const Kind how = Kind(kind);
        const QString base = change.contains(QStringLiteral("--repair")) ? m_damagedBase : m_base;
        const QString tag = how == Kind::Image ? QStringLiteral("cli") : QStringLiteral("proxy");
        QString error;

        // The old volume, and the change made whole once with every step counted.
        const QString counted = fresh("counted");
        const QString countedImage = QDir(counted).filePath("cart.img");
        QVERIFY(copyFile(base, countedImage));
        const QString countLog = QDir(counted).filePath("steps.log");
        const QProcessEnvironment countEnvironment = runEnvironment(QDir(counted).filePath("data"), QDir(counted).filePath("tmp"));
        std::optional<VolumeState> oldState;
        std::optional<VolumeState> newState;
        {
            Cartridge before(how, countedImage, countEnvironment);
            QVERIFY2(before.open(&error), qPrintable(error));
            oldState = stateOf(before, &error);
            QVERIFY2(oldState, qPrintable(error));
        }
        {
            // A proxy that serves the change alone, so that its steps count as in the cuts below.
            Cartridge cartridge(how, countedImage, countEnvironment);
            QVERIFY2(cartridge.open(&error, withPowerCut(countEnvironment, countedImage, countLog, tag, std::nullopt)),
                     qPrintable(error));
            const ProgramRun run = cartridge.run(change, withPowerCut(countEnvironment, countedImage, countLog, "cli", std::nullopt));
            QVERIFY2(run.exitCode == 0, qPrintable(describe(change, run)));
            if (how == Kind::Proxy) {
                QFile log(countLog);
                QVERIFY(log.open(QIODevice::Append) && log.write(StopLine) == StopLine.size());
                log.close();
                cartridge.proxy().stop();
                QVERIFY2(cartridge.proxy().exitCode() == 0, qPrintable(cartridge.proxy().errorOutput()));
            }
        }
        {
            Cartridge after(how, countedImage, countEnvironment);
            QVERIFY2(after.open(&error), qPrintable(error));
            newState = stateOf(after, &error);
            QVERIFY2(newState, qPrintable(error));
        }
        QVERIFY2(!(*oldState == *newState), qPrintable("the change changed nothing: " + oldState->text()));

        const QList<LoggedStep> log = readLog(countLog);
        QString steps;
        for (const LoggedStep &step : log)
            steps += QStringLiteral("%1 %2 %3\n").arg(step.tag).arg(step.number).arg(step.what);
        QVERIFY2(std::any_of(log.begin(), log.end(), [](const LoggedStep &s) { return s.what == QLatin1String("record"); }),
                 qPrintable("no journal record was written for the change:\n" + steps));
        QList<Cut> cuts = cutsOf(log, tag);
        QVERIFY2(!cuts.isEmpty(), qPrintable("nothing of the change reached the image:\n" + steps));
        if (how == Kind::Proxy)
            cuts.append(Cut{.what = QStringLiteral("record"), .afterRecord = true, .recordPending = true, .byClient = true});

        bool recordTriedElsewhere = false;
        for (const Cut &cut : cuts) {
            const QString where = QStringLiteral("%1 %2").arg(change.join(QLatin1Char(' ')), cut.label());
            qInfo("%s", qPrintable(where));
            const QString folder = fresh("cut");
            const QString image = QDir(folder).filePath("cart.img");
            QVERIFY(copyFile(base, image));
            const QString dataHome = QDir(folder).filePath("data");
            const QProcessEnvironment environment = runEnvironment(dataHome, QDir(folder).filePath("tmp"));
            const QString cutLog = QDir(folder).filePath("steps.log");
            QProcessEnvironment cutEnvironment = cut.byClient
                ? withPowerCut(environment, image, cutLog, "cli", cut.what)
                : withPowerCut(environment, image, cutLog, tag, QString::number(cut.step));

            // The cut.
            {
                Cartridge cartridge(how, image, environment);
                const bool cutInProxy = how == Kind::Proxy && !cut.byClient;
                QVERIFY2(cartridge.open(&error, cutInProxy ? std::optional(cutEnvironment) : std::nullopt), qPrintable(error));
                if (cut.byClient)
                    cutEnvironment.insert("POWERCUT_PID", QString::number(cartridge.proxy().processId()));
                const ProgramRun run = cartridge.run(change, cutInProxy ? std::nullopt : std::optional(cutEnvironment));
                if (how == Kind::Image) {
                    QVERIFY2(run.exitCode == -1, qPrintable(where + ": not killed\n" + describe(change, run)));
                } else {
                    // The proxy may reach its step after the CLI has gone (when the session ends);
                    // a step that comes only when it is told to stop is cut there.
                    if (!cut.onStop)
                        QTRY_VERIFY2_WITH_TIMEOUT(readFile(cutLog).contains(" cut\n"), qPrintable(where + ": no cut"), 20000);
                    cartridge.proxy().stop();
                    QVERIFY2(!cartridge.proxy().isRunning() && cartridge.proxy().exitCode() == -1,
                             qPrintable(where + ": the proxy was not killed"));
                }
            }
            const QList<LoggedStep> cutSteps = readLog(cutLog);
            QVERIFY2(!cutSteps.isEmpty() && cutSteps.last().what == QLatin1String("cut")
                         && (cut.byClient || cutSteps.last().number == cut.step),
                     qPrintable(where + ": the cut came elsewhere"));
            // The same step as counted, so the point chosen is the point cut.
            QVERIFY(cutSteps.size() >= 2);
            QVERIFY2(cutSteps[cutSteps.size() - 2].what == cut.what,
                     qPrintable(where + ": the run cut at " + cutSteps[cutSteps.size() - 2].what));

            // The record left behind, kept for another volume before this one settles it.
            const QString leftover = QDir(folder).filePath("leftover");
            const bool recordLeft = !journalRecords(dataHome).isEmpty();
            QVERIFY2(recordLeft == cut.recordPending,
                     qPrintable(where + (recordLeft ? ": a record was left" : ": no record was left")));
            QVERIFY(!recordLeft || recordTriedElsewhere || copyTree(dataHome, leftover));

            // A fresh program on the same image: the old volume or the new one, whole.
            Cartridge after(how, image, environment);
            QVERIFY2(after.open(&error), qPrintable(where + ": " + error));
            const std::optional<VolumeState> state = stateOf(after, &error);
            QVERIFY2(state, qPrintable(where + ": " + error));
            // Before the record there is nothing to finish; once a table sector has been touched
            // the change can only be finished (its data was synced before the record); in
            // between, with the tables as they were, either volume is whole.
            const bool oldAllowed = !cut.afterRecord || !cut.tablesTouched;
            const bool newAllowed = cut.afterRecord;
            QVERIFY2((oldAllowed && *state == *oldState) || (newAllowed && *state == *newState),
                     qPrintable(QStringLiteral("%1: the volume is\n%2\nexpected %3\nold: %4\nnew: %5")
                                    .arg(where, state->text(),
                                         oldAllowed && newAllowed ? "the old or the new one"
                                         : oldAllowed             ? "the old one"
                                                                  : "the new one",
                                         oldState->text(), newState->text())));
            QVERIFY2(state->check.value("healthy").toBool(), qPrintable(where + ": " + state->text()));
            verifyFiles(after, *state, folder, where);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(journalRecords(dataHome).isEmpty(), qPrintable(where + ": the record is still there after recovery"));

            // A record left behind belongs to this volume only. (Every cut of a change leaves the
            // same record, so one is tried on another volume.)
            if (recordLeft && !recordTriedElsewhere) {
                recordTriedElsewhere = true;
                verifyFreshImageUntouched(how, leftover, where);
                if (QTest::currentTestFailed())
                    return;
            }
        }

        // Every acknowledged erase and write goes to the image before it is answered: the new
        // tables reach the file while the change runs, not when the program ends.
        bool recorded = false;
        bool tablesWritten = false;
        for (const LoggedStep &step : log) {
            recorded = recorded || step.what == QLatin1String("record");
            tablesWritten = tablesWritten || (recorded && step.tag == tag && step.what.startsWith(QLatin1String("write ")));
        }
        QVERIFY2(tablesWritten, qPrintable("the table writes after the record never reached the image as they were made:\n" + steps));

        // A record may only promise data that is on disk: the image is synced after the last
        // data write and before the record, and again at the end of the change. (The proxy
        // cannot know when the record comes.)
        if (how == Kind::Image) {
            bool unsynced = false;
            for (const LoggedStep &step : log) {
                if (step.what == QLatin1String("record"))
                    QVERIFY2(!unsynced, qPrintable("a record was written before the data under it was synced:\n" + steps));
                if (step.what.startsWith(QLatin1String("write ")))
                    unsynced = true;
                else if (step.what == QLatin1String("fsync"))
                    unsynced = false;
            }
            QVERIFY2(!unsynced, qPrintable("the change ended with writes not synced to the image:\n" + steps));
        }
    }

    // A change the proxy has acknowledged is on the image even when the proxy dies at once:
    // after flashkeep-cli --remote mkdir returned 0, or the moment the CLI removes the change's
    // record (its last table sector answered, the connection still open).
    void acknowledgedChangeSurvivesTheProxy_data()
    {
        QTest::addColumn<bool>("asTheRecordGoes");
        QTest::newRow("after the command returned") << false;
        QTest::newRow("as the record is removed") << true;
    }
    void acknowledgedChangeSurvivesTheProxy()
    {
        QFETCH(bool, asTheRecordGoes);
        const QString folder = fresh("durable");
        const QString image = QDir(folder).filePath("cart.img");
        QVERIFY(copyFile(m_base, image));
        const QProcessEnvironment environment = runEnvironment(QDir(folder).filePath("data"), QDir(folder).filePath("tmp"));
        QString error;
        {
            Cartridge cartridge(Kind::Proxy, image, environment);
            QVERIFY2(cartridge.open(&error), qPrintable(error));
            const QStringList args{"mkdir", "/m"};
            if (asTheRecordGoes) {
                const QString log = QDir(folder).filePath("steps.log");
                QProcessEnvironment cutting = withPowerCut(environment, image, log, "cli", QStringLiteral("record-removed"));
                cutting.insert("POWERCUT_PID", QString::number(cartridge.proxy().processId()));
                cartridge.run(args, cutting);  // it may fail to leave the proxy cleanly: not the point
                const QList<LoggedStep> steps = readLog(log);
                QVERIFY2(!steps.isEmpty() && steps.last().what == QLatin1String("cut"), readFile(log).constData());
            } else {
                const ProgramRun made = cartridge.run(args);
                QVERIFY2(made.exitCode == 0, qPrintable(describe(args, made)));
                ::kill(pid_t(cartridge.proxy().processId()), SIGKILL);
            }
            QVERIFY(cartridge.proxy().waitForExit(20000));
            QCOMPARE(cartridge.proxy().exitCode(), -1);
        }
        Cartridge after(Kind::Proxy, image, environment);
        QVERIFY2(after.open(&error), qPrintable(error));
        const ProgramRun listed = after.run({"ls", "/"});
        QVERIFY2(listed.exitCode == 0 && listed.out.split(QLatin1Char('\n')).contains(QStringLiteral("m/")),
                 qPrintable(describe({"ls", "/"}, listed)));
        after.proxy().stop();
        QVERIFY2(QDir(folder).entryList({"*.saving"}, QDir::Files | QDir::Hidden).isEmpty(),
                 qPrintable(QDir(folder).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' '))));
    }

    // --image given a link: the change lands in the file it names, the link stays a link, and
    // the file keeps its permissions.
    void imageThroughALink_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("symbolic");
        QTest::newRow("cli, symbolic link") << int(Kind::Image) << true;
        QTest::newRow("cli, hard link") << int(Kind::Image) << false;
        QTest::newRow("proxy, symbolic link") << int(Kind::Proxy) << true;
        QTest::newRow("proxy, hard link") << int(Kind::Proxy) << false;
    }
    void imageThroughALink()
    {
        QFETCH(int, kind);
        QFETCH(bool, symbolic);
        const QString folder = fresh("link");
        const QString real = QDir(folder).filePath("real.img");
        QVERIFY(copyFile(m_base, real));
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0600) == 0);
        const QString link = QDir(folder).filePath("link.img");
        if (symbolic)
            QVERIFY(QFile::link(real, link));
        else
            QVERIFY(::link(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()) == 0);
        struct stat before {};
        QVERIFY(::stat(QFile::encodeName(real).constData(), &before) == 0);

        const QProcessEnvironment environment = runEnvironment(QDir(folder).filePath("data"), QDir(folder).filePath("tmp"));
        QString error;
        {
            Cartridge cartridge(Kind(kind), link, environment);
            QVERIFY2(cartridge.open(&error), qPrintable(error));
            const ProgramRun made = cartridge.run({"mkdir", "/m"});
            QVERIFY2(made.exitCode == 0, qPrintable(describe({"mkdir", "/m"}, made)));
            cartridge.proxy().stop();
        }

        QCOMPARE(QFileInfo(link).isSymLink(), symbolic);
        struct stat after {};
        QVERIFY(::stat(QFile::encodeName(real).constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode & 07777, mode_t(0600));
        if (!symbolic) {
            struct stat linked {};
            QVERIFY(::lstat(QFile::encodeName(link).constData(), &linked) == 0);
            QCOMPARE(linked.st_ino, after.st_ino);
            QCOMPARE(after.st_nlink, nlink_t(2));
        }
        // Read through the file's own name.
        const Cartridge direct(Kind::Image, real, environment);
        const ProgramRun listed = direct.run({"ls", "/"});
        QVERIFY2(listed.exitCode == 0 && listed.out.split(QLatin1Char('\n')).contains(QStringLiteral("m/")),
                 qPrintable(describe({"ls", "/"}, listed)));
    }
};

QTEST_GUILESS_MAIN(PowerCutTest)
#include "powercut_test.moc"
