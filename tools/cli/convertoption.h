#pragma once

// --convert of the commands that upload: which files go to the cartridge in the Z64 byte order
// it runs.

#include <QCommandLineOption>
#include <QString>

enum class Convert { Auto, Always, Never };

// The option's value: "always", "never", and anything else (main has refused all but "auto") auto.
Convert convertFromText(const QString &text);

// The option itself (--convert WHEN, auto by default), with the help text of the command.
QCommandLineOption convertOption(const QString &description);

// Whether the file NAME is stored converted: auto converts files named as ROM images.
bool convertsFile(Convert convert, const QString &name);
