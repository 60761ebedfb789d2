#pragma once

// Names on the volume are bytes; the rest of the program holds them as QString. The mapping
// between the two is lossless, so that a name written by another tool (not UTF-8, or with
// control characters in it) can still be listed, downloaded, renamed and deleted:
//
// - bytes that are valid UTF-8 become the characters they encode;
// - every other byte B (0x80..0xFF) becomes the lone surrogate U+DC00 + B, and back.
//
// A name is shown to people (a terminal, an error, the window) in its escaped form: each byte
// below 0x20, 0x7F, each byte of a C1 control character (U+0080..U+009F) and each byte that is
// not UTF-8 as \xNN (two lower-case hex digits), and a backslash as \\. Every other character
// stands for itself. The escaped form reads back to the same bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The bytes as a name or path for the rest of the program.
QString volumeNameFromBytes(QByteArrayView bytes);
// The bytes the volume holds for NAME (or a path of such names).
QByteArray volumeNameToBytes(const QString &name);

// NAME holds bytes that are not UTF-8.
bool volumeNameHasRawBytes(const QString &name);
// NAME holds a character that the escaped form writes as \xNN (a control character or a byte
// that is not UTF-8).
bool volumeNameNeedsEscape(const QString &name);

// NAME (or a path) as people read it: control characters and bytes that are not UTF-8 as \xNN,
// a backslash as \\.
QString escapedVolumeName(const QString &name);
// The name that TEXT, in the escaped form, stands for. A backslash that starts neither "\\"
// nor "\xNN" stands for itself, so that text typed without escapes reads as it was meant.
QString unescapedVolumeName(const QString &text);
