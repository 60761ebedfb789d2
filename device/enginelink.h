#pragma once

// The transport the engine sees. It forwards every sector request to the real link and adds what
// keeps a volume whole when the link fails:
//  - the first failure of a frame is kept, so an engine status can be explained with what the
//    link said;
//  - every table write is journaled on the computer before its first erase, and the record is
//    removed once its last sector is written;
//  - when a table sector fails, the link is opened again once and the rest of the table write is
//    written from the record before the engine hears of any failure;
//  - the data sectors a change writes are noted, so that its record can prove them later, and
//    the link is asked to make them durable before the record is written;
//  - at the start of a frame, a record left by an interrupted table write is finished when its
//    volume and its data are there, undone when its volume is there but its data is not, and
//    left alone (reported) when it belongs to another volume;
//  - reads the engine is known to be about to make (the tables, a file's chain) are fetched as
//    runs of consecutive sectors in one request each, where the link takes long reads.

#include "romfstransport.h"
#include "tablejournal.h"

#include <map>
#include <optional>

class EngineLink final : public RomfsTransport
{
    Q_OBJECT
public:
    EngineLink(RomfsTransport *target, TableJournal *journal, quint32 flashSize, quint32 volumeStart,
               QObject *parent = nullptr);

    bool connectDevice(QString *error = nullptr) override;
    void disconnectDevice() override;
    bool sendCommand(quint16 command, ack_header *reply, QString *error = nullptr) override;
    bool eraseSector(quint32 offset, QString *error = nullptr) override;
    bool writeSector(quint32 offset, const quint8 *data, QString *error = nullptr) override;
    bool readSector(quint32 offset, quint8 *buffer, quint32 length, QString *error = nullptr) override;

    // A new frame: no failure seen yet, nothing planned or read ahead.
    void beginFrame();
    // The sectors (numbers) the engine reads next, in order. A read of one of them fetches the
    // run of consecutive planned sectors that starts there, up to the link's longest read.
    void planReads(QList<quint32> sectors);
    // What the link said about the first failed sector request of this frame, or nothing.
    QString firstFailure() const { return m_firstFailure; }

    // For the engine's table-write hook: journals the changed table sectors of the mounted volume.
    // False (with the reason as the frame's failure) refuses the write before anything is erased.
    bool beginTableWrite();
    // A table write of this frame stopped half way even after the retry; its record stays on disk.
    bool tableWriteUnfinished() const;

    enum class Recovery {
        None,       // nothing to do for this cartridge
        Completed,  // an interrupted change was finished (the volume must be mounted again)
        Undone,     // an interrupted change was rolled back (the volume must be mounted again)
        Stale,      // records that cannot be used here: left alone, reported once
        Failed,     // a record matches but could not be settled now
    };
    // At the start of a frame, with the volume just mounted. MESSAGE gets what to tell the user.
    Recovery finishInterruptedWrite(QString *message);
    // Drops the records reported as not usable here (after the user agreed).
    bool discardJournal(QString *error);
    // After a format: drops every record of this geometry except those made for another image
    // file, which a format here cannot concern.
    void dropRecordsAfterFormat();
    bool hasJournal() const;

private:
    struct TableWrite {
        TableJournalRecord record;
        QList<bool> written;
        bool retried = false;

        qsizetype indexOf(quint32 offset) const;
        bool finished() const;
    };

    bool note(bool ok);
    quint32 plannedRunAt(quint32 sector);
    bool readAheadCovers(quint32 offset, quint32 length) const;
    bool recover(quint32 offset, QString *error);
    bool isJournaled(quint32 offset) const;
    bool alreadyWritten(quint32 offset) const;
    void markWritten(quint32 offset);
    bool retryTableWrite(QString *error);
    bool writeRecordSector(quint32 offset, const QByteArray &bytes, QString *error);
    bool isTableSector(quint32 offset) const;
    void noteData(quint32 offset, const quint8 *bytes);
    // Whether the data sectors of RECORD hold what it says; false with ERROR when unreadable.
    bool dataIntact(const TableJournalRecord &record, bool *intact, QString *error);
    // Why RECORD cannot be used on this cartridge, or nothing when it can be.
    std::optional<QString> unusableReason(const std::optional<TableJournalRecord> &record, const QString &path,
                                          const QString &readError, JournalMatch *match) const;
    bool madeForAnotherImage(const TableJournalRecord &record) const;
    Recovery settle(const QString &path, const TableJournalRecord &record, JournalMatch match, QString *message);

    RomfsTransport *m_target;
    TableJournal *m_journal;
    quint32 m_flashSize;
    quint32 m_volumeStart;
    QString m_firstFailure;
    std::optional<TableWrite> m_tableWrite;
    QString m_recordPath;  // the file of m_tableWrite's record
    // Data sectors written since the last table write, with the digest of their bytes.
    std::map<quint32, QByteArray> m_dataWritten;
    // Records already reported as not usable here, so each is told once per connection.
    QStringList m_staleRecords;
    QList<quint32> m_readPlan;
    qsizetype m_planCursor = 0;
    // Bytes read ahead from m_readAheadOffset; dropped by any erase or write.
    QByteArray m_readAhead;
    quint32 m_readAheadOffset = 0;
};
