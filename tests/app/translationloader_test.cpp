// The catalogues as a German user gets them: the toolkit's own texts (its standard buttons) and
// the program's, both loaded by the program's own loader from where it looks for them.

#include "mainwindow.h"
#include "translationloader.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TranslationLoaderTest : public QObject
{
    Q_OBJECT

private slots:
    void germanForTheToolkitAndTheProgram();
    void searchPathsOfEachLayout_data();
    void searchPathsOfEachLayout();
};

void TranslationLoaderTest::germanForTheToolkitAndTheProgram()
{
    const QString toolkitCatalogue =
        QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_de.qm"));
    if (!QFile::exists(toolkitCatalogue))
        QSKIP("the toolkit's German catalogue is not installed (Debian: qt6-translations-l10n)");
    QCOMPARE(QLocale::system().language(), QLocale::German);

    // The program's catalogue is found in the working directory, after the executable's own
    // directory held none: a search that walks past failed loads.
    QVERIFY(QDir::setCurrent(QStringLiteral(FLASHKEEP_CATALOGUE_DIR)));
    loadTranslations(*qApp);

    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));

    MainWindow window;
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionConnectUsb"))->text(),
             QStringLiteral("Über USB verbinden"));
    QCOMPARE(QCoreApplication::translate("MainWindow", "Upload canceled"), QStringLiteral("Hochladen abgebrochen"));
}

// Where the catalogues are looked for, from a program in the build tree or in an installed tree
// (under any prefix, so a moved install still works). Paths are relative to a scratch folder.
void TranslationLoaderTest::searchPathsOfEachLayout_data()
{
    QTest::addColumn<QString>("executable");  // the program's folder
    QTest::addColumn<QStringList>("folders"); // made beforehand
    QTest::addColumn<QStringList>("found");   // searched between the program's folder and the working directory

    const QString bin = QStringLiteral(FLASHKEEP_INSTALL_BINDIR);
    const QString catalogues = QStringLiteral(FLASHKEEP_INSTALL_CATALOGUE_DIR);
    QTest::newRow("no catalogue folder") << "build/app" << QStringList{"build/app"} << QStringList{};
    QTest::newRow("build tree") << "build/app" << QStringList{"build/app/translations"}
                                << QStringList{"build/app/translations"};
    QTest::newRow("installed") << "usr/" + bin << QStringList{"usr/" + bin, "usr/" + catalogues}
                               << QStringList{"usr/" + catalogues};
    QTest::newRow("installed and moved") << "opt/fk/" + bin << QStringList{"opt/fk/" + bin, "opt/fk/" + catalogues}
                                         << QStringList{"opt/fk/" + catalogues};
    QTest::newRow("another program's data only") << "usr/" + bin << QStringList{"usr/" + bin, "usr/share/other"}
                                                 << QStringList{};
    QTest::newRow("both, build tree first") << "usr/" + bin
                                            << QStringList{"usr/" + bin + "/translations", "usr/" + catalogues}
                                            << QStringList{"usr/" + bin + "/translations", "usr/" + catalogues};
}

void TranslationLoaderTest::searchPathsOfEachLayout()
{
    QFETCH(QString, executable);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, found);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QDir root(scratch.path());
    for (const QString &folder : folders)
        QVERIFY(root.mkpath(folder));

    QStringList expected{root.filePath(executable)};
    for (const QString &folder : found)
        expected << root.filePath(folder);
    expected << QDir::currentPath() << QStringLiteral(":/translations");
    QCOMPARE(translationSearchPaths(root.filePath(executable)), expected);
}

int main(int argc, char **argv)
{
    // A German user; the locale is read when the application starts.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "de_DE.UTF-8");
    qputenv("LANGUAGE", "de");
    QApplication app(argc, argv);
    TranslationLoaderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "translationloader_test.moc"
