#pragma once

// The journal of table writes, kept on the computer because the on-flash format has none.
//
// Before the first table sector of a change is erased, the device stores a record of the change
// (the geometry, each sector to be written with its old and its new bytes, and a digest of the
// table sectors that stay as they are) and flushes it to disk. Once the last sector is written
// the record is removed. A record found later, whose cartridge still matches it, is finished by
// writing the new bytes again: a table write can always be rolled forward, since the file data
// it links to was written before it began.
//
// File layout (little-endian), one file per cartridge geometry:
//   "FKJOURNL"  u32 format (1)  u32 flash size  u32 volume start  u32 table sectors
//   u32 count  32-byte SHA-256 of the unchanged table sectors (each as u32 offset + 4096 bytes)
//   count x { u32 offset, 4096 old bytes, 4096 new bytes }
//   32-byte SHA-256 of everything before it

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct TableJournalRecord {
    struct Sector {
        quint32 offset = 0;
        QByteArray oldBytes;  // 4096 bytes as on flash before the change
        QByteArray newBytes;  // 4096 bytes the change writes
    };

    quint32 flashSize = 0;
    quint32 volumeStart = 0;
    quint32 tableSectors = 0;    // of the whole list and map tables
    QByteArray unchangedDigest;  // SHA-256, see above
    QList<Sector> sectors;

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

// Where one journaled sector stands on flash. NOR erasing only sets bits and programming only
// clears them, so an interrupted erase leaves a superset of the old bits and an interrupted
// program a superset of the new ones.
enum class JournaledSectorState { Old, New, PartlyErased, PartlyProgrammed, Foreign };
JournaledSectorState classifySector(const uchar *onFlash, const QByteArray &oldBytes, const QByteArray &newBytes);

enum class JournalMatch {
    Finish,     // the cartridge is where this change left it: write the new bytes
    Done,       // every sector already holds its new bytes
    Foreign,    // another cartridge, or the volume changed elsewhere: never apply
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
    QString pathFor(quint32 flashSize, quint32 volumeStart) const;

    // Written, flushed and renamed into place, so a crash leaves the old state or the whole record.
    bool write(const TableJournalRecord &record, QString *error);
    // Nothing and no error when there is no record; an error for one that cannot be read.
    std::optional<TableJournalRecord> read(quint32 flashSize, quint32 volumeStart, QString *error) const;
    bool exists(quint32 flashSize, quint32 volumeStart) const;
    bool remove(quint32 flashSize, quint32 volumeStart, QString *error);

private:
    QString m_directory;
};
