#pragma once

// The record of a restore under way, kept beside the table journal and named like its records:
// written before the first sector changes, removed after the last. The table journal cannot hold
// it, since a restore rewrites data sectors as well as the tables; a record left behind means the
// flash is partly the backup and partly what it was, and the restore must be run again.
//
// It keeps the digests of the table sectors before and after, so that it blocks changes only on
// the cartridge it was made for: there every table sector reads old or new, but for the one that
// was being written when the restore stopped.

#include "romfsdevice.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class TableJournal;

struct RestoreRecord {
    struct TableSector {
        quint32 offset = 0;
        QByteArray oldDigest;  // SHA-256 of the sector before the restore
        QByteArray newDigest;  // and in the backup
    };

    QString path;  // the record's file
    QString backup;
    QByteArray backupDigest;
    quint32 flashSize = 0;
    quint32 volumeStart = 0;
    quint32 from = 0;
    QDateTime started;
    QString cartridge;
    QList<TableSector> tables;

    // From the tables on flash before the restore and the backup's bytes at the same offsets.
    static RestoreRecord describe(const QString &backup, const QByteArray &image, quint32 from, const ack_header &info,
                                  const QString &cartridge, const QList<TableSectorBytes> &onFlash);
    // Nothing, with ERROR, for a file that cannot be read or holds no record.
    static std::optional<RestoreRecord> read(const QString &path, QString *error);
    // The files of restore records of this geometry, and of every geometry.
    static QStringList pathsFor(const TableJournal &journal, quint32 flashSize, quint32 volumeStart);
    static QStringList allPaths(const TableJournal &journal);

    // Written under a new name in JOURNAL's folder, flushed and renamed into place.
    bool write(const TableJournal &journal, QString *error);
    bool remove(QString *error) const;

    // Whether this is the cartridge the restore was writing (see above).
    bool matches(const QString &cartridgeName, bool nameIdentifies, const QList<TableSectorBytes> &onFlash) const;
    // A record made for another image file, which a command on this cartridge must leave alone.
    bool madeForAnotherImage(const QString &cartridgeName, bool nameIdentifies) const;
};
