#pragma once

// What a ROM image tells about itself (header, boot chip, check code) and what the game
// database knows of it, gathered from its bytes as they are read, in any byte order.

#include "bootchip.h"
#include "gamedatabase.h"
#include "romheader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>

#include <optional>

struct RomReport {
    // None: the bytes are no ROM image.
    std::optional<RomHeader> header;
    // The order the image is stored in (the header's fields are read after conversion).
    RomOrder order = RomOrder::Unknown;
    BootChipFinding chip;
    // None when only the header was read.
    std::optional<CheckCodeStatus> checkCode;
    // Upper-case MD5 of the whole image in Z64 order, when it was read whole.
    QString md5;
    GameMatch game;
};

// Takes an image's bytes in order, chunk by chunk.
class RomReader
{
public:
    // How much of the image is read: the header and boot code (a sector, enough for a
    // listing), the part the check code covers, or all of it for its MD5.
    enum Extent { Header, CheckedPart, Whole };
    explicit RomReader(Extent extent);
    // False once it has read all it wants.
    bool add(QByteArrayView chunk);
    // How far to read (for RomfsDevice::readFile's limit).
    quint64 limit() const;
    // Once, after the last chunk. DATABASE may be null (not installed).
    RomReport report(const GameDatabase *database);

private:
    Extent m_extent;
    QByteArray m_start;  // the first bytes up to the extent's end (CheckedEnd at most), in Z64 order
    RomOrder m_order = RomOrder::Unknown;
    bool m_ordered = false;
    QByteArray m_pending;  // bytes short of a whole 4-byte group, kept for the next chunk
    QCryptographicHash m_md5{QCryptographicHash::Md5};
    quint64 m_total = 0;
};

class RomfsDevice;

// The file at PATH on the cartridge, read as far as EXTENT asks, told by its bytes and DATABASE
// (which may be null). False, with the reason in ERROR, when the file cannot be read.
bool readRomReport(RomfsDevice &device, const QString &path, RomReader::Extent extent, const GameDatabase *database,
                   RomReport *report, QString *error);

// The file at PATH on this computer, as readRomReport tells one on the cartridge.
bool readLocalRomReport(const QString &path, RomReader::Extent extent, const GameDatabase *database,
                        RomReport *report, QString *error = nullptr);

// The database at PATH (empty: its usual place, defaultGameDatabasePath), read once per process;
// null with the reason in *WHYNOT when it is not installed or cannot be read.
const GameDatabase *gameDatabase(const QString &path = QString(), QString *whyNot = nullptr);

// The title users know the game by: the database's name, else the header's image name.
QString romTitle(const RomReport &report);
// The stored check code as users quote it: "CRC1 CRC2" in upper-case hex.
QString romCheckCodeText(const RomHeader &header);
// The header's image name as text: ASCII as it is, other bytes as \xNN.
QString romImageName(const RomHeader &header);
