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
#include <QtTest>

class TranslationLoaderTest : public QObject
{
    Q_OBJECT

private slots:
    void germanForTheToolkitAndTheProgram();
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
