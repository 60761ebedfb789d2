#pragma once

// The journal of table writes, kept on the computer because the on-flash format has none.
//
// Before the first table sector of a change is erased, the device stores a record of the change
// and flushes it to disk: the geometry, when and through which link it was made, each table
// sector to be written with its old and its new bytes (in the order they are written), a digest
// of the table sectors that stay as they are, and the data sectors the change wrote for the new
// tables to point at, with a digest of their bytes. Once the last table sector is written the
// record is removed.
//
// A record found later is used only on the volume it was made for: the table sectors must read
// "new" up to at most one sector that is partly erased or partly written, and "old" after it,
// and the unchanged sectors must match their digest. Then the data sectors are read: when they
// hold what the record says, the new tables are written (the change is finished); when they do
// not, the old tables are written back (the change is undone). A record made for another volume
// is never written anywhere.
//
// File layout (little-endian), one file per record, named after the geometry it belongs to
// (cartridge-SIZE-START-STAMP.journal):
//   "FKJOURNL"  u32 format (2)  u32 flash size  u32 volume start  u32 table sectors
//   u32 count  32-byte SHA-256 of the unchanged table sectors (each as u32 offset + 4096 bytes)
//   u64 creation time (ms since 1970, UTC)  u32 length + UTF-8 name of the cartridge's link
//   count x { u32 offset, 4096 old bytes, 4096 new bytes }
//   u32 data count  data count x u32 offset  32-byte data digest (see dataDigest)
//   32-byte SHA-256 of everything before it
// Format 1 had neither the time, the link nor the data; such a record is read but never applied,
// since it cannot show that the data it commits was ever saved.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct TableJournalRecord {
    struct Sector {
        quint32 offset = 0;
        QByteArray oldBytes;  // 4096 bytes as on flash before the change
        QByteArray newBytes;  // 4096 bytes the change writes
    };

    static constexpr quint32 CurrentFormat = 2;

    quint32 format = CurrentFormat;
    quint32 flashSize = 0;
    quint32 volumeStart = 0;
    quint32 tableSectors = 0;    // of the whole list and map tables
    QByteArray unchangedDigest;  // SHA-256, see above
    QDateTime created;           // UTC
    QString cartridge;           // the link's name for the cartridge, see RomfsTransport
    QList<Sector> sectors;       // in the order they are written
    QList<quint32> dataSectors;  // offsets of the data sectors the change wrote, ascending
    QByteArray dataDigest;       // of their bytes, see dataDigest()

    QByteArray serialize() const;
    // Nothing for bytes that are not a whole, intact record.
    static std::optional<TableJournalRecord> parse(const QByteArray &bytes);
};

// One table sector as the volume was just mounted.
struct MountedTableSector {
    quint32 offset = 0;
    const uchar *bytes = nullptr;  // 4096 bytes
};

// SHA-256 over the given sectors (offset and bytes), skipping the offsets in EXCEPT.
QByteArray tableDigest(const QList<MountedTableSector> &sectors, const QList<quint32> &except);

// The digest a record keeps of its data sectors: SHA-256 over each sector's own SHA-256, in the
// order of the offsets, so that it can be built one sector at a time as the sectors are written.
QByteArray sectorDigest(const uchar *bytes);
QByteArray dataDigest(const QList<QByteArray> &sectorDigests);

// Where one journaled sector stands on flash. NOR erasing only sets bits and programming only
// clears them, so an interrupted erase leaves a superset of the old bits and an interrupted
// program a superset of the new ones.
enum class JournaledSectorState { Old, New, PartlyErased, PartlyProgrammed, Foreign };
JournaledSectorState classifySector(const uchar *onFlash, const QByteArray &oldBytes, const QByteArray &newBytes);

// What the tables on flash say about a record, before its data is looked at.
enum class JournalMatch {
    Untouched,  // every journaled sector still holds its old bytes: nothing was written
    Partial,    // written in order up to a point: the sectors before it new, those after it old
    Written,    // every journaled sector holds its new bytes
    Foreign,    // another volume, or the volume changed elsewhere: never apply
};
JournalMatch matchJournal(const TableJournalRecord &record, quint32 flashSize, quint32 volumeStart,
                          const QList<MountedTableSector> &mounted);

// The records of one folder (the user's data folder unless told otherwise).
class TableJournal
{
public:
    TableJournal();
    explicit TableJournal(const QString &directory);

    QString directory() const { return m_directory; }
    // A new, unused file name for a record of this geometry, ending in SUFFIX (".journal").
    QString newPath(quint32 flashSize, quint32 volumeStart, const QString &suffix) const;
    // The files of records of one geometry (or of every geometry), with the given ending.
    QStringList paths(quint32 flashSize, quint32 volumeStart, const QString &suffix) const;
    QStringList allPaths(const QString &suffix) const;

    // Written under a new name, flushed and renamed into place, so a crash leaves no record or
    // the whole one. PATH gets the record's file.
    bool write(const TableJournalRecord &record, QString *path, QString *error);
    // An error for a record that cannot be read or is damaged.
    static std::optional<TableJournalRecord> read(const QString &path, QString *error);
    bool remove(const QString &path, QString *error);

private:
    QString m_directory;
};
