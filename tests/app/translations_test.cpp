// Checks the compiled catalogues (German always ships) against the texts the
// code actually asks for: lupdate extracts them from the sources at test time, so a text
// added or reworded in the code without a translation fails here.
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// One message from a .ts file: its context, source text, disambiguating comment, and whether it
// takes a plural count.
struct SourceText {
    QString context;
    QString source;
    QString comment;
    bool numerus = false;
};

// Reads every message of a .ts file, whatever its translation state.
QList<SourceText> readMessages(const QString &tsPath, QString *error)
{
    QList<SourceText> messages;
    QFile file(tsPath);
    // On an open failure the error is set and an empty list returned; callers treat any error text
    // as failure.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1").arg(tsPath);
        return messages;
    }
    QXmlStreamReader xml(&file);
    // The context is carried across messages: each <name> sets it for every message that follows
    // until the next <name>.
    QString context;
    SourceText current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                // Each <message> starts a fresh record, so the source and comment of the previous
                // message cannot leak into it; numerus is true only for the attribute value "yes".
                current = SourceText{context, {}, {}, xml.attributes().value("numerus") == QLatin1String("yes")};
            } else if (name == QLatin1String("source")) {
                current.source = xml.readElementText();
            } else if (name == QLatin1String("comment")) {
                current.comment = xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            messages.append(current);
        }
    }
    // On an XML error the messages read so far are still returned alongside the error text.
    if (xml.hasError())
        *error = QStringLiteral("%1: %2").arg(tsPath, xml.errorString());
    return messages;
}

// The placeholders %1..%99, %L1 and %n of a text, sorted, repeats kept.
QStringList placeholdersOf(const QString &text)
{
    // Only the number or "n" is captured, so "%L1" and "%1" count as the same placeholder; "%10"
    // gives "10", not "1" followed by "0".
    static const QRegularExpression pattern(QStringLiteral("%L?(\\d{1,2}|n)"));
    QStringList found;
    for (const auto &match : pattern.globalMatch(text))
        found.append(match.captured(1));
    // Sorting lets a translation reorder placeholders: "%2 of %1" gives 1, 2; repeats are kept, so
    // dropping one of two "%2" is still a difference.
    found.sort();
    return found;
}

// Keyboard accelerators: "&" before a character, where "&&" is a literal
// ampersand and "& " (as in "Drag & drop") is plain text.
int acceleratorsOf(const QString &text)
{
    int count = 0;
    // The loop stops one short of the end, so an ampersand in the last position counts for
    // nothing.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        // "&&" is skipped as a pair, so "R&&D" counts 0.
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        // "&File" counts 1; "Drag & drop" counts 0 because a space follows.
        if (!text[i + 1].isSpace())
            ++count;
    }
    return count;
}

struct Lookup {
    SourceText message;
    int count = -1; // the plural count asked for, -1 for a text without plural
    QString translation;
};

QString describe(const Lookup &lookup)
{
    // Reads like [MainWindow] "Delete %n selected entries?" n=2 -> "...".
    QString text = QStringLiteral("[%1] \"%2\"").arg(lookup.message.context, lookup.message.source);
    if (lookup.count >= 0)
        text += QStringLiteral(" n=%1").arg(lookup.count);
    // An empty translation is left out, which is how untranslated entries are listed.
    if (!lookup.translation.isEmpty())
        text += QStringLiteral(" -> \"%1\"").arg(lookup.translation);
    return text;
}

} // namespace

class TranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void placeholderScan_data();
    void placeholderScan();
    void extractionCoversTheWindowContexts();
    void everyTextIsTranslated_data();
    void everyTextIsTranslated();
    void translationsKeepPlaceholdersAndAccelerators_data();
    void translationsKeepPlaceholdersAndAccelerators();
    void entryCountsReadAsTheLanguageCounts_data();
    void entryCountsReadAsTheLanguageCounts();

private:
    void addCatalogueRows();
    QList<Lookup> lookupsOf(const QString &catalogue);

    QTemporaryDir m_workDir;
    QList<SourceText> m_codeTexts;
};

void TranslationsTest::initTestCase()
{
    QVERIFY(m_workDir.isValid());

    // German is the catalogue that must always ship; find it the way the
    // program does: base name, "_", the locale's UI languages.
    QTranslator german;
    // QTranslator tries the base name joined by "_" to each UI language of the locale, such as
    // sectorvault_de_DE then sectorvault_de, inside the catalogue directory.
    QVERIFY2(german.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("sectorvault"),
                         QStringLiteral("_"), QStringLiteral(FLASHKEEP_CATALOGUE_DIR)),
             "no German catalogue in " FLASHKEEP_CATALOGUE_DIR);

    const QString extracted = m_workDir.filePath(QStringLiteral("extracted.ts"));
    const QString sourceRoot = QStringLiteral(FLASHKEEP_SOURCE_DIR);
    QProcess lupdate;
    // stderr is merged into stdout, so a failing lupdate shows all its output in the message
    // below.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // "-locations none" keeps file positions out of the extracted file; the listed source folders
    // and file are scanned for cpp, h and ui texts, and the result goes to the work directory.
    lupdate.start(QStringLiteral(FLASHKEEP_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral("-extensions"), QStringLiteral("cpp,h,ui"),
                   sourceRoot + QStringLiteral("/app"), sourceRoot + QStringLiteral("/device"),
                   sourceRoot + QStringLiteral("/rom"),
                   sourceRoot + QStringLiteral("/tools/cli"), sourceRoot + QStringLiteral("/tools/target"),
                   sourceRoot + QStringLiteral("/tools/flashkeepformat.cpp"),
                   QStringLiteral("-ts"), extracted});
    // lupdate is given up to 120000 ms, two minutes, to finish.
    QVERIFY2(lupdate.waitForFinished(120000), "lupdate did not finish");
    QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
             qPrintable(QString::fromLocal8Bit(lupdate.readAll())));

    QString error;
    m_codeTexts = readMessages(extracted, &error);
    // Every later check reads m_codeTexts, so a failed extraction stops the whole test here.
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TranslationsTest::placeholderScan_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("placeholders");
    QTest::addColumn<int>("accelerators");

    QTest::newRow("plain") << "Refresh" << QStringList{} << 0;
    QTest::newRow("reordered") << "%2 of %1" << QStringList{"1", "2"} << 0;
    QTest::newRow("repeated") << "<a href=\"%2\">%2</a> %1" << QStringList{"1", "2", "2"} << 0;
    QTest::newRow("localized and plural") << "%L1 bytes, %n files" << QStringList{"1", "n"} << 0;
    QTest::newRow("two digits") << "%10" << QStringList{"10"} << 0;
    QTest::newRow("accelerator") << "&File" << QStringList{} << 1;
    QTest::newRow("literal ampersand") << "Drag & drop, R&&D" << QStringList{} << 0;
}

void TranslationsTest::placeholderScan()
{
    QFETCH(QString, text);
    QFETCH(QStringList, placeholders);
    QFETCH(int, accelerators);
    QCOMPARE(placeholdersOf(text), placeholders);
    QCOMPARE(acceleratorsOf(text), accelerators);
}

void TranslationsTest::extractionCoversTheWindowContexts()
{
    // Guards the checks below: an extraction that found nothing would pass them.
    const QStringList required{QStringLiteral("MainWindow"), QStringLiteral("SettingsDialog"),
                               QStringLiteral("RomfsModel"), QStringLiteral("RomfsDevice"),
                               QStringLiteral("Cli"), QStringLiteral("FormatProgram")};
    // A context counts as present if at least one extracted message carries it.
    for (const QString &context : required) {
        const bool present = std::any_of(m_codeTexts.cbegin(), m_codeTexts.cend(),
                                         [&](const SourceText &m) { return m.context == context; });
        QVERIFY2(present, qPrintable(QStringLiteral("no texts found for context %1").arg(context)));
    }
}

// One row per compiled catalogue that ships beside the program.
void TranslationsTest::addCatalogueRows()
{
    QTest::addColumn<QString>("catalogue");
    const QDir dir(QStringLiteral(FLASHKEEP_CATALOGUE_DIR));
    // Each shipped catalogue matching sectorvault_*.qm becomes one row, named after its file.
    for (const QString &file : dir.entryList({QStringLiteral("sectorvault_*.qm")}, QDir::Files))
        QTest::newRow(qPrintable(file)) << dir.filePath(file);
}

// Looks every code text up in the catalogue; a plural text once per count,
// so that each plural form of the language is reached.
QList<Lookup> TranslationsTest::lookupsOf(const QString &catalogue)
{
    QList<Lookup> lookups;
    QTranslator translator;
    // A catalogue that fails to load gives no lookups, which everyTextIsTranslated reports as a
    // failure.
    if (!translator.load(catalogue))
        return lookups;
    for (const SourceText &message : std::as_const(m_codeTexts)) {
        const QByteArray context = message.context.toUtf8();
        const QByteArray source = message.source.toUtf8();
        const QByteArray comment = message.comment.toUtf8();
        // The counts 1, 2 and 5 are meant to reach the different plural forms; -1 marks a text
        // without a plural.
        const QList<int> counts = message.numerus ? QList<int>{1, 2, 5} : QList<int>{-1};
        for (int n : counts) {
            lookups.append({message, n,
                            translator.translate(context.constData(), source.constData(),
                                                 comment.isEmpty() ? nullptr : comment.constData(), n)});
        }
    }
    return lookups;
}

void TranslationsTest::everyTextIsTranslated_data()
{
    addCatalogueRows();
}

void TranslationsTest::everyTextIsTranslated()
{
    QFETCH(QString, catalogue);
    const QList<Lookup> lookups = lookupsOf(catalogue);
    QVERIFY2(!lookups.isEmpty(), qPrintable(catalogue));

    QStringList missing;
    for (const Lookup &lookup : lookups) {
        // QTranslator returns an empty string when it holds no translation for the text.
        if (lookup.translation.isEmpty())
            missing.append(describe(lookup));
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("untranslated:\n  ") + missing.join(QStringLiteral("\n  "))));
}

void TranslationsTest::translationsKeepPlaceholdersAndAccelerators_data()
{
    addCatalogueRows();
}

void TranslationsTest::translationsKeepPlaceholdersAndAccelerators()
{
    QFETCH(QString, catalogue);
    QStringList wrong;
    for (const Lookup &lookup : lookupsOf(catalogue)) {
        if (lookup.translation.isEmpty())
            continue; // reported by everyTextIsTranslated
        QStringList expected = placeholdersOf(lookup.message.source);
        QStringList actual = placeholdersOf(lookup.translation);
        // Only the singular form of a plural text may drop %n; other counts must keep it.
        if (lookup.message.numerus && lookup.count == 1) {
            // The singular form may spell out the number instead of using %n.
            expected.removeAll(QStringLiteral("n"));
            actual.removeAll(QStringLiteral("n"));
        }
        if (actual != expected)
            wrong.append(describe(lookup) + QStringLiteral(" (placeholders)"));
        // Translation and source must have the same number of accelerators.
        if (acceleratorsOf(lookup.translation) != acceleratorsOf(lookup.message.source))
            wrong.append(describe(lookup) + QStringLiteral(" (accelerator)"));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("mismatches:\n  ") + wrong.join(QStringLiteral("\n  "))));
}

// One and more than one of the window's entry counts, in each catalogue (English picks its
// singular in the code, where one entry is named instead).
void TranslationsTest::entryCountsReadAsTheLanguageCounts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    const QString selected = QStringLiteral("Delete %n selected entries?");
    const QString inFolder = QStringLiteral("Delete the folder %1 and the %n entries in it?");
    // The catalogues hold the forms; %n is filled in later. French puts a no-break space before "?".
    const QString fr = QStringLiteral("\u00a0?");
    QTest::newRow("de, one selected") << "de" << selected << 1 << "%n ausgewählten Eintrag löschen?";
    QTest::newRow("de, two selected") << "de" << selected << 2 << "%n ausgewählte Einträge löschen?";
    QTest::newRow("fr, one selected") << "fr" << selected << 1 << "Supprimer %n entrée sélectionnée" + fr;
    QTest::newRow("fr, two selected") << "fr" << selected << 2 << "Supprimer %n entrées sélectionnées" + fr;
    QTest::newRow("de, two in a folder") << "de" << inFolder << 2 << "Den Ordner %1 und die %n Einträge darin löschen?";
    QTest::newRow("fr, two in a folder") << "fr" << inFolder << 2 << "Supprimer le dossier %1 et les %n entrées qu’il contient" + fr;
}

void TranslationsTest::entryCountsReadAsTheLanguageCounts()
{
    QFETCH(QString, language);
    QFETCH(QString, source);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QTranslator translator;
    QVERIFY(translator.load(QDir(QStringLiteral(FLASHKEEP_CATALOGUE_DIR)).filePath(QStringLiteral("sectorvault_%1.qm").arg(language))));
    // The translator returns the stored plural form for the count, with %n still unfilled, which
    // is why the expected texts keep it.
    QCOMPARE(translator.translate("MainWindow", source.toUtf8().constData(), nullptr, count), expected);
}

QTEST_GUILESS_MAIN(TranslationsTest)
#include "translations_test.moc"
