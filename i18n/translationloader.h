#pragma once

#include <QStringList>

class QCoreApplication;

// Directories searched for the translation catalogues, in search order: the executable's own
// directory, its "translations" folder (the build tree), the installed catalogues' folder
// relative to it (an installed tree, wherever it was moved), the working directory and the
// resources. Folders that do not exist are left out.
QStringList translationSearchPaths();
QStringList translationSearchPaths(const QString &executableDirectory);

// Installs the toolkit's and the program's catalogues for the system locale; a missing
// catalogue leaves the built-in English texts.
void loadTranslations(QCoreApplication &app);
