/*
 * Detects an N64 image's byte order from its first word, converts data to Z64 order in place and
 * checks ROM file extensions. RomChunker::prepare handles a stream of chunks in call order: the
 * first call detects the order and may patch the header, and each later call converts with the
 * order remembered from it.
 */
#include "romimage.h"

#include <algorithm>
#include <cctype>
#include <utility>

// Z64 stores the first word as 80 37 12 40; N64 reverses each 32-bit word and V64 swaps each
// 16-bit pair, giving the other two patterns.
RomOrder detectRomOrder(const uint8_t *b, size_t length)
{
    if (length < 4)
        return RomOrder::Unknown;
    switch (b[0]) {
    case 0x80:
        return b[1] == 0x37 && b[2] == 0x12 && b[3] == 0x40 ? RomOrder::Z64 : RomOrder::Unknown;
    case 0x40:
        return b[1] == 0x12 && b[2] == 0x37 && b[3] == 0x80 ? RomOrder::N64 : RomOrder::Unknown;
    case 0x37:
        return b[1] == 0x80 && b[2] == 0x40 && b[3] == 0x12 ? RomOrder::V64 : RomOrder::Unknown;
    default:
        return RomOrder::Unknown;
    }
}

const char *romOrderName(RomOrder order)
{
    switch (order) {
    case RomOrder::Z64:
        return "Z64";
    case RomOrder::N64:
        return "N64";
    case RomOrder::V64:
        return "V64";
    case RomOrder::Unknown:
        break;
    }
    return "";
}

void convertToZ64(RomOrder order, uint8_t *data, size_t length)
{
    // Works on whole 4-byte groups; 1 to 3 trailing bytes stay as they are, and Z64 or Unknown
    // leaves the data unchanged. For N64, 40 12 37 80 becomes 80 37 12 40.
    for (size_t i = 0; i + 3 < length; i += 4) {
        uint8_t *g = data + i;
        if (order == RomOrder::N64) {
            std::swap(g[0], g[3]);
            std::swap(g[1], g[2]);
        } else if (order == RomOrder::V64) {
            std::swap(g[0], g[1]);
            std::swap(g[2], g[3]);
        }
    }
}

bool hasRomExtension(std::string_view fileName)
{
    const auto dot = fileName.rfind('.');
    // Exactly three characters must follow the last dot, which also keeps suffix from overflowing:
    // "game.Z64" passes, "game.z64.zip" does not.
    if (dot == std::string_view::npos || fileName.size() - dot != 4)
        return false;
    char suffix[3];
    std::transform(fileName.begin() + long(dot) + 1, fileName.end(), suffix,
                   [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
    const std::string_view s(suffix, 3);
    return s == "z64" || s == "n64" || s == "v64";
}

// The texts are marked for the catalogues, which the device looks them up in; the marker is
// defined here so that this file stays free of Qt.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

const char *romErrorText(RomError error)
{
    switch (error) {
    case RomError::Unaligned:
        return QT_TRANSLATE_NOOP("RomfsDevice", "Unaligned ROM data chunk");
    case RomError::UnknownOrder:
        return QT_TRANSLATE_NOOP("RomfsDevice", "Unknown ROM byte order");
    case RomError::PiBusFixNeedsZ64:
        return QT_TRANSLATE_NOOP("RomfsDevice", "PI bus fix requires Z64 byte order");
    case RomError::None:
        break;
    }
    return "";
}

RomError RomChunker::prepare(uint8_t *data, size_t length)
{
    // m_first is cleared on the first call even when it fails, so detection and the patch are
    // never retried on a later chunk.
    const bool first = std::exchange(m_first, false);
    if (m_convert) {
        if (first) {
            if (length < 4)
                return RomError::Unaligned;
            m_order = detectRomOrder(data, length);
            if (m_order == RomOrder::Unknown)
                return RomError::UnknownOrder;
        }
        // Every chunk must be a multiple of four bytes while converting, so no 4-byte group
        // straddles two chunks.
        if (length % 4 != 0)
            return RomError::Unaligned;
        convertToZ64(m_order, data, length);
    }
    // A negative m_piBusFix skips this. The first word must match Z64 in bytes 0, 1 and 3; byte 2,
    // the one overwritten, is not compared. Without m_convert the input must already be in Z64
    // order.
    if (first && m_piBusFix >= 0) {
        if (length < 4 || data[0] != 0x80 || data[1] != 0x37 || data[3] != 0x40)
            return RomError::PiBusFixNeedsZ64;
        data[2] = uint8_t(m_piBusFix & 0xFF);
    }
    return RomError::None;
}
