/*
 * Converts volume names between raw bytes and QString in both directions. volumeNameFromBytes
 * walks the bytes with sequenceAt and maps each byte that fails to decode to a raw-byte marker.
 * volumeNameToBytes hands runs of ordinary text to the UTF-8 encoder and turns each marker back
 * into its byte. escapedVolumeName writes the display form byte by byte. unescapedVolumeName
 * rebuilds the bytes from that form and decodes them with volumeNameFromBytes, so both directions
 * share one decoder.
 */
#include "volumename.h"

namespace {

constexpr char16_t RawByteBase = 0xDC00;  // a raw byte B becomes U+DC00 + B (B >= 0x80)

bool isRawByte(char16_t c)
{
    // Only U+DC80–U+DCFF count as markers, because bytes below 0x80 always decode as ASCII.
    return c >= RawByteBase + 0x80 && c <= RawByteBase + 0xFF;
}

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at BYTES[I] and its code point; 0 when there is
// none (a stray byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
int sequenceAt(QByteArrayView bytes, qsizetype i, char32_t *codePoint)
{
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    int length = 0;
    char32_t c = 0;
    char32_t smallest = 0;
    if (b0 < 0x80) {
        *codePoint = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        // SMALLEST is the lowest code point that needs this length, so an overlong form fails the
        // check below. For example, C0 80 decodes to 0, which is below 0x80.
        length = 2, c = b0 & 0x1F, smallest = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, c = b0 & 0x0F, smallest = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, c = b0 & 0x07, smallest = 0x10000;
    } else {
        // A continuation byte or F8–FF cannot start a sequence.
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        if (!isContinuation(b))
            return 0;
        // Each continuation byte adds 6 bits. For E2 82 AC: c is 0x2, then 0x82, then 0x20AC.
        c = (c << 6) | (b & 0x3F);
    }
    // Surrogates are rejected so that decoded text never holds a marker. ED B2 80 would encode
    // U+DC80, so each of its three bytes becomes a marker of its own instead.
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *codePoint = c;
    return length;
}

bool isEscapedControl(char32_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

// Writes the byte as \x and two lower-case digits, for example 0xE9 as \xe9.
void appendHexByte(QString *text, unsigned char b)
{
    static const char digits[] = "0123456789abcdef";
    text->append(QLatin1String("\\x"));
    text->append(QLatin1Char(digits[b >> 4]));
    text->append(QLatin1Char(digits[b & 0x0F]));
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    // Both cases are read back, though escapedVolumeName writes only lower case.
    return -1;
}

} // namespace

QString volumeNameFromBytes(QByteArrayView bytes)
{
    QString name;
    // No name has more UTF-16 units than bytes, since a 4-byte sequence yields two units.
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t c = 0;
        const int length = sequenceAt(bytes, i, &c);
        if (length == 0) {
            // A failed sequence consumes only its first byte, and the next byte is tried as a new
            // start. For C3 41, C3 becomes U+DCC3 and 41 becomes 'A'.
            name.append(QChar(char16_t(RawByteBase + static_cast<unsigned char>(bytes[i]))));
            ++i;
            continue;
        }
        name.append(QString::fromUcs4(&c, 1));
        i += length;
    }
    return name;
}

QByteArray volumeNameToBytes(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype runStart = 0;
    // Runs of ordinary text go through the UTF-8 encoder whole, so surrogate pairs stay pairs.
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            bytes.append(QStringView(name).mid(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!isRawByte(c))
            continue;
        flush(i);
        // A marker gives back its byte; for example, U+DCE9 gives 0xE9.
        bytes.append(char(c - RawByteBase));
        runStart = i + 1;
    }
    flush(name.size());
    return bytes;
}

bool volumeNameHasRawBytes(const QString &name)
{
    for (const QChar c : name) {
        if (isRawByte(c.unicode()))
            return true;
    }
    return false;
}

bool volumeNameNeedsEscape(const QString &name)
{
    for (const QChar c : name) {
        if (isRawByte(c.unicode()) || isEscapedControl(c.unicode()))
            return true;
    }
    return false;
}

QString escapedVolumeName(const QString &name)
{
    QString text;
    text.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (isRawByte(u)) {
            appendHexByte(&text, static_cast<unsigned char>(u - RawByteBase));
        } else if (u >= 0x80 && u <= 0x9F) {
            // A C1 control is two bytes in UTF-8; both are shown, so the form reads back.
            appendHexByte(&text, static_cast<unsigned char>(0xC0 | (u >> 6)));
            appendHexByte(&text, static_cast<unsigned char>(0x80 | (u & 0x3F)));
        } else if (isEscapedControl(u)) {
            // C0 controls and DEL are one byte each; a tab is written as \x09.
            appendHexByte(&text, static_cast<unsigned char>(u));
        } else if (u == '\\') {
            // Doubling the backslash keeps a name that holds the text \x41 from reading back as
            // "A".
            text.append(QLatin1String("\\\\"));
        } else {
            text.append(c);
        }
    }
    return text;
}

QString unescapedVolumeName(const QString &text)
{
    // Escapes stand for bytes, so the text is rebuilt as bytes and read as a name once.
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            bytes.append(volumeNameToBytes(text.mid(runStart, end - runStart)));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\'))
            continue;
        // A doubled backslash gives one backslash byte and skips both characters.
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\\')) {
            flush(i);
            bytes.append('\\');
            runStart = i + 2;
            ++i;
            continue;
        }
        // Two characters must follow the x, so a trailing \x4 stays literal text.
        if (i + 3 < text.size() && text[i + 1] == QLatin1Char('x')) {
            const int high = hexValue(text[i + 2]);
            const int low = hexValue(text[i + 3]);
            // A non-hex pair such as \xzz leaves the backslash in the run as itself.
            if (high >= 0 && low >= 0) {
                flush(i);
                // A lone escaped byte may not be UTF-8 by itself; decoding all the bytes at the
                // end lets \xc3\xa9 join into é.
                bytes.append(char(high * 16 + low));
                runStart = i + 4;
                i += 3;
            }
        }
    }
    flush(text.size());
    return volumeNameFromBytes(bytes);
}
