// journal: the records of unfinished changes and interrupted restores on this computer. Needs no
// cartridge, so that a record that cannot be used anywhere can still be looked at and dropped.

#include "commands.h"

#include "cli.h"
#include "restorerecord.h"
#include "tablejournal.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

namespace {

// One row of the listing: the text fields make the plain line, and json holds the keys of the
// record's own kind, which runJournal extends with id, kind, state and file; json stays empty for
// a damaged record.
struct ListedRecord {
    QString kind;  // "change" or "restore"
    QString path;
    QString state;  // "pending" or "damaged"
    QString detail;
    QJsonObject json;
};

// An invalid time prints as "unknown time" rather than as an empty string; valid times are shown
// in local time.
QString when(const QDateTime &time)
{
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : Cli::tr("unknown time");
}

// Whole MiB by integer division and the start in hex without padding: 8388608 and 65536 give "8
// MiB flash, volume at 0x10000".
QString geometry(quint32 flashSize, quint32 volumeStart)
{
    return Cli::tr("%1 MiB flash, volume at 0x%2").arg(flashSize / (1024 * 1024)).arg(volumeStart, 0, 16);
}

// A record that TableJournal::read cannot parse is still listed, as damaged, so that it can be
// discarded; the read error itself is dropped. A record of an older format gets a shorter detail
// but the same JSON keys.
ListedRecord changeRecord(const QString &path)
{
    ListedRecord listed{QStringLiteral("change"), path, QStringLiteral("pending"), QString(), {}};
    QString error;
    const auto record = TableJournal::read(path, &error);
    if (!record) {
        listed.state = QStringLiteral("damaged");
        listed.detail = Cli::tr("damaged: it cannot be used");
        return listed;
    }
    listed.detail = record->format < TableJournalRecord::CurrentFormat
                        ? Cli::tr("%1; made by an earlier version, never applied").arg(geometry(record->flashSize, record->volumeStart))
                        : Cli::tr("%1 for %2; %3; %4 table sectors, %5 data sectors")
                              .arg(when(record->created), record->cartridge, geometry(record->flashSize, record->volumeStart))
                              .arg(record->sectors.size())
                              .arg(record->dataSectors.size());
    listed.json = {{QStringLiteral("created"), record->created.toString(Qt::ISODate)},
                   {QStringLiteral("cartridge"), record->cartridge},
                   {QStringLiteral("flash_size"), qint64(record->flashSize)},
                   {QStringLiteral("volume_start"), qint64(record->volumeStart)},
                   {QStringLiteral("table_sectors"), qint64(record->sectors.size())},
                   {QStringLiteral("data_sectors"), qint64(record->dataSectors.size())}};
    return listed;
}

// Same shape as changeRecord; the JSON key "created" carries the restore's started time so that
// both kinds share it.
ListedRecord restoreRecord(const QString &path)
{
    ListedRecord listed{QStringLiteral("restore"), path, QStringLiteral("pending"), QString(), {}};
    QString error;
    const auto record = RestoreRecord::read(path, &error);
    if (!record) {
        listed.state = QStringLiteral("damaged");
        listed.detail = Cli::tr("damaged: it cannot be used");
        return listed;
    }
    listed.detail = Cli::tr("%1 for %2; %3; restoring %4")
                        .arg(when(record->started), record->cartridge, geometry(record->flashSize, record->volumeStart),
                             record->backup);
    listed.json = {{QStringLiteral("created"), record->started.toString(Qt::ISODate)},
                   {QStringLiteral("cartridge"), record->cartridge},
                   {QStringLiteral("flash_size"), qint64(record->flashSize)},
                   {QStringLiteral("volume_start"), qint64(record->volumeStart)},
                   {QStringLiteral("backup"), record->backup}};
    return listed;
}

// Change records first, then restore records: the 1-based numbers that --discard takes depend on
// this order and on what the two allPaths calls return at that moment.
QList<ListedRecord> allRecords()
{
    const TableJournal journal;
    QList<ListedRecord> records;
    for (const QString &path : journal.allPaths(QStringLiteral(".journal")))
        records.append(changeRecord(path));
    for (const QString &path : RestoreRecord::allPaths(journal))
        records.append(restoreRecord(path));
    return records;
}

} // namespace

// Without --discard it lists every record, as text lines or as one JSON array; with it, it picks
// one record, asks for confirmation and deletes its file.
int runJournal(CommandContext &c)
{
    const QCommandLineParser &parser = c.parser;
    const Output &out = c.out;
    const QList<ListedRecord> records = allRecords();
    const QString discard = parser.value(QStringLiteral("discard"));
    if (discard.isEmpty()) {
        QJsonArray array;
        for (qsizetype i = 0; i < records.size(); ++i) {
            const ListedRecord &r = records[i];
            out.line(QStringLiteral("%1  %2  %3  %4\n    %5").arg(i + 1).arg(r.kind, r.state, r.detail, r.path));
            QJsonObject json = r.json;
            // The id is the position plus one, the same number --discard accepts.
            json.insert(QStringLiteral("id"), qint64(i + 1));
            json.insert(QStringLiteral("kind"), r.kind);
            json.insert(QStringLiteral("state"), r.state);
            json.insert(QStringLiteral("file"), r.path);
            array.append(json);
        }
        // In JSON mode an empty list still prints "[]", since out.line writes nothing there.
        if (out.json())
            out.print(array);
        else if (records.isEmpty())
            out.line(Cli::tr("No unfinished changes or restores are recorded."));
        return ExitOk;
    }

    // By the number the listing shows, or by the record's file.
    bool isNumber = false;
    // A value that parses as an integer is matched only by number, so a record file named "3" must
    // be given as "./3" or another path that does not parse.
    const qsizetype number = discard.toLongLong(&isNumber);
    const ListedRecord *chosen = nullptr;
    for (qsizetype i = 0; i < records.size() && !chosen; ++i) {
        // Paths are compared after canonicalFilePath resolves links and relative parts, so a
        // relative path or a symlink to the record file matches.
        if (isNumber ? i + 1 == number
                     : QFileInfo(records[i].path).canonicalFilePath() == QFileInfo(discard).canonicalFilePath())
            chosen = &records[i];
    }
    if (!chosen)
        return failWith(Cli::tr("No record %1; 'flashkeep-cli journal' lists them").arg(discard));
    const QString question =
        chosen->kind == QLatin1String("change")
            ? Cli::tr("Discard the record of an unfinished change (%1)? The change can then no longer be finished or undone.")
                  .arg(chosen->detail)
            : Cli::tr("Discard the record of an interrupted restore (%1)? The flash may stay partly restored.").arg(chosen->detail);
    // A refusal, the end of input or Ctrl+C during the question all end in "Nothing discarded"
    // with the file left in place.
    if (!Output::confirm(question, c.global.yes))
        return failWith(Cli::tr("Nothing discarded"));
    QString error;
    // Both kinds of record are removed through TableJournal::remove, restore records included.
    if (!TableJournal().remove(chosen->path, &error))
        return failWith(error);
    out.line(Cli::tr("Discarded %1").arg(chosen->path));
    return ExitOk;
}
