#include "translationloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

const char *const ToolkitCatalogue = "qtbase";
const char *const AppCatalogue = "sectorvault";

// Loads CATALOGUE for LOCALE from DIRECTORY into a translator of its own and installs it; it
// lives as long as the application. A translator whose load failed is dropped: a failed load
// empties a translator, so reusing one would throw away a catalogue installed before.
bool installCatalogue(QCoreApplication &app, const QLocale &locale, const char *catalogue, const QString &directory)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), directory))
        return false;
    translator->setParent(&app);
    // The translator installed last is asked first.
    QCoreApplication::installTranslator(translator.release());
    return true;
}

} // namespace

QStringList translationSearchPaths()
{
    return translationSearchPaths(QCoreApplication::applicationDirPath());
}

QStringList translationSearchPaths(const QString &executableDirectory)
{
    QStringList paths;
    paths << executableDirectory;
    const QDir executable(executableDirectory);
    for (const QString &relative : {QStringLiteral("translations"), QStringLiteral(FLASHKEEP_INSTALLED_CATALOGUES)}) {
        const QString directory = QDir::cleanPath(executable.absoluteFilePath(relative));
        if (QDir(directory).exists())
            paths << directory;
    }
    paths << QDir::currentPath();
    paths << QStringLiteral(":/translations");
    return paths;
}

void loadTranslations(QCoreApplication &app)
{
    const QLocale locale = QLocale::system();
    const QString toolkitDirectory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!toolkitDirectory.isEmpty())
        installCatalogue(app, locale, ToolkitCatalogue, toolkitDirectory);

    // A toolkit catalogue found along the way goes before the installed one; the first
    // directory with the program's catalogue ends the search.
    for (const QString &directory : translationSearchPaths()) {
        installCatalogue(app, locale, ToolkitCatalogue, directory);
        if (installCatalogue(app, locale, AppCatalogue, directory))
            break;
    }
}
