#pragma once

#include <QStringList>

class QApplication;

// Directories searched for the translation catalogues, in search order.
QStringList translationSearchPaths();

// Installs the toolkit's and the program's catalogues for the system locale; a missing
// catalogue leaves the built-in English texts.
void loadTranslations(QApplication &app);
