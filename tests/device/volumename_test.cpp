// Volume names as bytes and as text: the mapping must give back every byte, and the shown form
// must hold no control character yet read back to the same name.

#include "localwalk.h"
#include "volumename.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *what;
    QByteArray bytes;
    QString shown;     // the escaped form
    bool safeLocal;    // may become a local file name as it is
};

TEST(VolumeName, BytesRoundTripAndShowEscaped)
{
    const Case cases[] = {
        {"plain", "game.z64", QStringLiteral("game.z64"), true},
        {"UTF-8 letters", "caf\xc3\xa9 \xf0\x9f\x98\x80", QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80"), true},
        {"escape sequence", "a\x1b[31mred", QStringLiteral("a\\x1b[31mred"), false},
        {"newline", "two\nlines", QStringLiteral("two\\x0alines"), false},
        {"delete", "del\x7f", QStringLiteral("del\\x7f"), false},
        {"C1 control", "csi\xc2\x9b", QStringLiteral("csi\\xc2\\x9b"), false},
        {"backslash", "back\\slash", QStringLiteral("back\\\\slash"), false},
        {"text that looks escaped", "not\\x41", QStringLiteral("not\\\\x41"), false},
        {"stray byte", "bad\xff.bin", QStringLiteral("bad\\xff.bin"), false},
        {"cut short", "end\xc3", QStringLiteral("end\\xc3"), false},
        {"overlong slash", "\xc0\xaf", QStringLiteral("\\xc0\\xaf"), false},
        {"encoded surrogate", "\xed\xb2\x80", QStringLiteral("\\xed\\xb2\\x80"), false},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", QStringLiteral("\\xf4\\x90\\x80\\x80"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = volumeNameFromBytes(c.bytes);
        EXPECT_EQ(volumeNameToBytes(name), c.bytes);
        EXPECT_EQ(escapedVolumeName(name), c.shown) << qPrintable(escapedVolumeName(name));
        EXPECT_EQ(volumeNameToBytes(unescapedVolumeName(c.shown)), c.bytes);
        EXPECT_EQ(isSafeLocalName(name), c.safeLocal);
        for (const QChar ch : escapedVolumeName(name))
            EXPECT_TRUE(ch.unicode() >= 0x20 && ch.unicode() != 0x7F && !(ch.unicode() >= 0x80 && ch.unicode() <= 0x9F));
    }
}

// Typed text without escapes means what it says: a backslash that starts no escape stays.
TEST(VolumeName, LooseBackslashesStandForThemselves)
{
    const struct {
        QString typed;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("a\\b"), "a\\b"},
        {QStringLiteral("short\\x4"), "short\\x4"},
        {QStringLiteral("not hex\\xzz"), "not hex\\xzz"},
        {QStringLiteral("trailing\\"), "trailing\\"},
        {QStringLiteral("upper\\xFF"), "upper\xff"},
        {QStringLiteral("/dir\\x2fname"), "/dir/name"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(volumeNameToBytes(unescapedVolumeName(c.typed)), c.bytes) << qPrintable(c.typed);
}

TEST(VolumeName, LocalNamesThatCouldEscapeAreRefused)
{
    for (const char *name : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_FALSE(isSafeLocalName(QString::fromLatin1(name))) << name;
}

} // namespace
