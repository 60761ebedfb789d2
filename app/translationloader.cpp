/*
 * Installs the translation catalogues for the system locale. The toolkit's catalogue is tried
 * first in the toolkit's own translations directory, then in each of the program's search
 * directories; a later load replaces the catalogue held so far. The first directory that holds the
 * program's catalogue ends the walk. Both translators belong to the application and are made only
 * on the first call, so a second call loads into the same objects.
 */
#include "translationloader.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

const char *const ToolkitCatalogue = "qtbase";
const char *const AppCatalogue = "sectorvault";

// Created on first use, alive until the program ends.
QTranslator *qtTranslator = nullptr;
QTranslator *appTranslator = nullptr;

} // namespace

// Example order: the executable's folder, its translations subfolder (only if it exists), the
// working directory, then the built-in resources.
QStringList translationSearchPaths()
{
    QStringList paths;
    const QString executableDirectory = QCoreApplication::applicationDirPath();
    paths << executableDirectory;
    const QDir translationsBeside(QDir(executableDirectory).filePath(QStringLiteral("translations")));
    if (translationsBeside.exists())
        paths << translationsBeside.absolutePath();
    paths << QDir::currentPath();
    paths << QStringLiteral(":/translations");
    return paths;
}

void loadTranslations(QApplication &app)
{
    if (!qtTranslator)
        qtTranslator = new QTranslator(&app);
    if (!appTranslator)
        appTranslator = new QTranslator(&app);

    const QLocale locale = QLocale::system();
    const QString toolkitDirectory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!toolkitDirectory.isEmpty() && qtTranslator->load(locale, ToolkitCatalogue, QStringLiteral("_"), toolkitDirectory))
        QCoreApplication::installTranslator(qtTranslator);

    for (const QString &directory : translationSearchPaths()) {
        if (qtTranslator->load(locale, ToolkitCatalogue, QStringLiteral("_"), directory)) {
            // A load replaces the catalogue; install it once, at the front.
            QCoreApplication::removeTranslator(qtTranslator);
            QCoreApplication::installTranslator(qtTranslator);
        }
        // Only the first directory with the program's catalogue counts; the break also stops later
        // directories from replacing the toolkit's catalogue.
        if (appTranslator->load(locale, AppCatalogue, QStringLiteral("_"), directory)) {
            QCoreApplication::installTranslator(appTranslator);
            break;
        }
    }
}
