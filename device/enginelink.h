#pragma once

// The transport the engine sees. It forwards every sector request to the real link and adds what
// keeps a volume whole when the link fails:
//  - the first failure of a frame is kept, so an engine status can be explained with what the
//    link said;
//  - every table write is journaled on the computer before its first erase, and the record is
//    removed once its last sector is written;
//  - when a table sector fails, the link is opened again once and the rest of the table write is
//    written from the record before the engine hears of any failure;
//  - at the start of a frame, a record left by an interrupted table write is finished if the
//    cartridge still matches it;
//  - reads the engine is known to be about to make (the tables, a file's chain) are fetched as
//    runs of consecutive sectors in one request each, where the link takes long reads.

#include "romfstransport.h"
#include "tablejournal.h"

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
        None,       // no record for this cartridge
        Completed,  // an interrupted change was finished (the volume must be mounted again)
        Stale,      // a record that does not match this cartridge: left alone, changes refused
        Failed,     // the record matches but could not be finished now
    };
    // At the start of a frame, with the volume just mounted. MESSAGE gets what to tell the user.
    Recovery finishInterruptedWrite(QString *message);
    // Drops a record that does not match (after the user agreed).
    bool discardJournal(QString *error);
    bool hasJournal() const;
    QString journalPath() const;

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
    bool writeRecordSector(const TableJournalRecord::Sector &sector, QString *error);

    RomfsTransport *m_target;
    TableJournal *m_journal;
    quint32 m_flashSize;
    quint32 m_volumeStart;
    QString m_firstFailure;
    std::optional<TableWrite> m_tableWrite;
    QList<quint32> m_readPlan;
    qsizetype m_planCursor = 0;
    // Bytes read ahead from m_readAheadOffset; dropped by any erase or write.
    QByteArray m_readAhead;
    quint32 m_readAheadOffset = 0;
};
