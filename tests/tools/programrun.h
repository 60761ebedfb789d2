#pragma once

// A shipped program run as a user or a script runs it, its output collected.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProgramRun {
    int exitCode = -1;  // -1 when it crashed or did not finish in time
    QString out;
    QString err;
};

// Runs PROGRAM with ARGS in ENVIRONMENT, with INPUT on its standard input, for up to TIMEOUTMS.
ProgramRun runProgram(const QString &program, const QStringList &args,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                      const QByteArray &input = {}, int timeoutMs = 120000);

// The bytes of a local file (empty when it cannot be read), and a local file written whole, its
// folder made first.
QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);
// Bytes that differ from offset to offset and from seed to seed, for files that must not match.
QByteArray pattern(int size, int seed);
