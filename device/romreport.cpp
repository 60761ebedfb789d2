/*
 * Builds a RomReport from a ROM image streamed chunk by chunk, either from the cartridge through
 * RomfsDevice::readFile or from a local file. RomReader detects the byte order once, from the
 * first four bytes at hand, and converts whole 4-byte groups to Z64 order. It keeps the leading
 * bytes up to its extent and, for Whole, hashes every byte with MD5. report() then takes in the
 * leftover bytes and reads the header, boot chip, check code and database match. gameDatabase
 * caches one loaded database per path behind a mutex, and the text helpers format header fields
 * for users.
 */
#include "romreport.h"

#include "romfsdevice.h"
#include "romimage.h"

#include "volumetexts.h"

#include <QFile>
#include <QMutex>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

RomReader::RomReader(Extent extent)
    : m_extent(extent)
{
}

// Header stops at RomHeadSize and CheckedPart at CheckedEnd; Whole has no bound, so the largest
// quint64 lets the caller read to the file's end.
quint64 RomReader::limit() const
{
    switch (m_extent) {
    case Header:
        return RomHeadSize;
    case CheckedPart:
        return CheckedEnd;
    case Whole:
        break;
    }
    return std::numeric_limits<quint64>::max();
}

bool RomReader::add(QByteArrayView chunk)
{
    // Bytes held back from the previous chunk go first, so that the 4-byte groups stay aligned
    // with the image's start.
    QByteArray bytes = m_pending + chunk.toByteArray();
    m_pending.clear();
    // Until 4 bytes have arrived, whole is 0 and everything waits in m_pending: a first chunk of 2
    // bytes converts nothing and keeps both.
    if (!m_ordered && bytes.size() >= 4) {
        m_order = detectRomOrder(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        m_ordered = true;
    }
    // The conversion works on whole 4-byte groups; a short rest waits for the next chunk.
    const qsizetype whole = m_ordered ? bytes.size() - bytes.size() % 4 : 0;
    m_pending = bytes.mid(whole);
    bytes.truncate(whole);
    // With an unknown order the bytes stay as they are; readRomHeader later decides whether they
    // form an image at all.
    if (m_order != RomOrder::Unknown)
        convertToZ64(m_order, reinterpret_cast<uint8_t *>(bytes.data()), size_t(bytes.size()));
    m_total += quint64(bytes.size());
    // m_start never grows past CheckedEnd, even for Whole, because the header, chip and check code
    // need only the checked part.
    const qsizetype kept = qsizetype(std::min<quint64>(limit(), CheckedEnd));
    if (m_start.size() < kept)
        m_start.append(bytes.left(kept - m_start.size()));
    if (m_extent == Whole)
        m_md5.addData(bytes);
    // False tells the caller to stop: Header and CheckedPart stop once m_start is full, while
    // Whole goes on until the data ends.
    return m_extent == Whole || m_start.size() < kept;
}

RomReport RomReader::report(const GameDatabase *database)
{
    // What never made a whole group (the tail of a file whose size is no multiple of 4) counts
    // as it is.
    if (!m_pending.isEmpty()) {
        const qsizetype kept = qsizetype(std::min<quint64>(limit(), CheckedEnd));
        if (m_start.size() < kept)
            m_start.append(m_pending.left(kept - m_start.size()));
        if (m_extent == Whole)
            m_md5.addData(m_pending);
        m_total += quint64(m_pending.size());
        m_pending.clear();
    }
    RomReport report;
    const auto *bytes = reinterpret_cast<const uint8_t *>(m_start.constData());
    const size_t length = size_t(m_start.size());
    report.header = readRomHeader(bytes, length);
    // Without a recognised header, the report's order, chip and check code stay at their defaults.
    if (!report.header)
        return report;
    report.order = m_order;
    report.chip = identifyBootChip(bytes, length);
    // Past the header the reader wanted the whole checked part: less of it means the image
    // ends before.
    if (m_extent != Header)
        report.checkCode = verifyCheckCode(report.chip.chip, bytes, length);
    if (m_extent == Whole)
        report.md5 = QString::fromLatin1(m_md5.result().toHex().toUpper());
    // The MD5 match is tried first when there is an MD5. The header's stored check code is the
    // fallback, and it is the only match for Header and CheckedPart reads.
    if (database) {
        if (!report.md5.isEmpty())
            report.game = database->findByMd5(report.md5.toStdString());
        if (!report.game.entry)
            report.game = database->findByCheckCode(CheckCode{report.header->crc1, report.header->crc2});
    }
    return report;
}

bool readRomReport(RomfsDevice &device, const QString &path, RomReader::Extent extent, const GameDatabase *database,
                   RomReport *report, QString *error)
{
    RomReader reader(extent);
    // readFile stops at the reader's limit or as soon as add returns false.
    if (!device.readFile(path, reader.limit(), [&](QByteArrayView chunk) { return reader.add(chunk); }, error))
        return false;
    *report = reader.report(database);
    return true;
}

bool readLocalRomReport(const QString &path, RomReader::Extent extent, const GameDatabase *database,
                        RomReport *report, QString *error)
{
    RomReader reader(extent);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = DeviceText::tr("Cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    constexpr qint64 ChunkSize = 64 * 1024;
    for (;;) {
        // Each read asks for at most 64 KiB and never more than the limit. The loop ends at end of
        // file, on an empty chunk after a read error, or when the reader has all it wants.
        const QByteArray chunk = file.read(std::min<quint64>(ChunkSize, reader.limit()));
        if (chunk.isEmpty() || !reader.add(chunk))
            break;
    }
    // An empty chunk caused by a read error is told apart from the end of the file here.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = DeviceText::tr("Cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    *report = reader.report(database);
    return true;
}

const GameDatabase *gameDatabase(const QString &path, QString *whyNot)
{
    struct Loaded {
        std::optional<GameDatabase> database;
        QString failure;
    };
    // Each file is read once per process; the window may be pointed at another one meanwhile.
    static QMutex mutex;
    // Entries live until the process ends, so the returned pointers stay valid. A failed load is
    // cached too, and its message is given again without a new attempt.
    static std::map<std::string, std::unique_ptr<Loaded>> loaded;
    const std::string file = path.isEmpty() ? defaultGameDatabasePath() : path.toStdString();
    const QMutexLocker locker(&mutex);
    // operator[] makes an empty slot on first use. The lock is held through the load, so two
    // threads never load the same file at once.
    std::unique_ptr<Loaded> &slot = loaded[file];
    if (!slot) {
        slot = std::make_unique<Loaded>();
        GameDatabase candidate;
        if (candidate.load(file))
            slot->database = std::move(candidate);
        else
            slot->failure = DeviceText::tr("The game database is not installed (%1).").arg(QString::fromStdString(file));
    }
    if (!slot->database && whyNot)
        *whyNot = slot->failure;
    return slot->database ? &*slot->database : nullptr;
}

QString romCheckCodeText(const RomHeader &header)
{
    // Each CRC becomes 8 hex digits with leading zeros, then upper case: crc1 0x1a2b prints as
    // 00001A2B.
    return QStringLiteral("%1 %2").arg(header.crc1, 8, 16, QLatin1Char('0')).arg(header.crc2, 8, 16, QLatin1Char('0')).toUpper();
}

QString romImageName(const RomHeader &header)
{
    QString text;
    for (const char c : header.name) {
        const auto byte = uchar(c);
        // Printable ASCII from 0x20 to 0x7E is kept as it is. Byte 0x00 becomes \x00 and 0xE9
        // becomes \xe9, in lower-case hex because no toUpper is applied.
        if (byte >= 0x20 && byte < 0x7F)
            text += QLatin1Char(c);
        else
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return text;
}

QString romTitle(const RomReport &report)
{
    if (report.game.entry && report.game.entry->goodName)
        return QString::fromStdString(*report.game.entry->goodName);
    return report.header ? romImageName(*report.header) : QString();
}
