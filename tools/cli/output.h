#pragma once

// Where the program's words go: data on standard output (as text, or as one JSON document with
// --json), failures and questions on standard error.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class Output
{
public:
    explicit Output(bool json) : m_json(json) {}

    bool json() const { return m_json; }

    // One line of text on standard output (ignored in JSON mode, where print(json) speaks).
    void line(const QString &text) const;
    void print(const QJsonObject &object) const;
    void print(const QJsonArray &array) const;

    // "flashkeep-cli: MESSAGE" on standard error.
    static void error(const QString &message);
    static void warning(const QString &message);
    // One indented line under an error or warning, on standard error.
    static void detail(const QString &line);

    // Asks QUESTION on standard error and reads the answer from standard input; only "y" or
    // "yes" (or their translations) agree. ASSUMEYES answers for the user.
    static bool confirm(const QString &question, bool assumeYes);

private:
    bool m_json;
};

