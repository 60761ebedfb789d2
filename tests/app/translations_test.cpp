// Checks the compiled German catalogue against the texts the code actually
// asks for: lupdate extracts them from the sources at test time, so a text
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
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1").arg(tsPath);
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    SourceText current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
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
    if (xml.hasError())
        *error = QStringLiteral("%1: %2").arg(tsPath, xml.errorString());
    return messages;
}

// The placeholders %1..%99, %L1 and %n of a text, sorted, repeats kept.
QStringList placeholdersOf(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("%L?(\\d{1,2}|n)"));
    QStringList found;
    for (const auto &match : pattern.globalMatch(text))
        found.append(match.captured(1));
    found.sort();
    return found;
}

// Keyboard accelerators: "&" before a character, where "&&" is a literal
// ampersand and "& " (as in "Drag & drop") is plain text.
int acceleratorsOf(const QString &text)
{
    int count = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        if (!text[i + 1].isSpace())
            ++count;
    }
    return count;
}

QString describe(const SourceText &message)
{
    return QStringLiteral("[%1] \"%2\"").arg(message.context, message.source);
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
    void everyTextHasAGermanTranslation();
    void translationsKeepPlaceholdersAndAccelerators();

private:
    QTemporaryDir m_workDir;
    QTranslator m_german;
    QList<SourceText> m_codeTexts;
};

void TranslationsTest::initTestCase()
{
    QVERIFY(m_workDir.isValid());

    // The same lookup the program makes: base name, "_", the locale's UI languages.
    QVERIFY2(m_german.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("sectorvault"),
                           QStringLiteral("_"), QStringLiteral(FLASHKEEP_CATALOGUE_DIR)),
             "no German catalogue in " FLASHKEEP_CATALOGUE_DIR);

    const QString extracted = m_workDir.filePath(QStringLiteral("extracted.ts"));
    const QString sourceRoot = QStringLiteral(FLASHKEEP_SOURCE_DIR);
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(FLASHKEEP_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral("-extensions"), QStringLiteral("cpp,h,ui"),
                   sourceRoot + QStringLiteral("/app"), sourceRoot + QStringLiteral("/device"),
                   QStringLiteral("-ts"), extracted});
    QVERIFY2(lupdate.waitForFinished(120000), "lupdate did not finish");
    QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
             qPrintable(QString::fromLocal8Bit(lupdate.readAll())));

    QString error;
    m_codeTexts = readMessages(extracted, &error);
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
                               QStringLiteral("RomfsModel")};
    for (const QString &context : required) {
        const bool present = std::any_of(m_codeTexts.cbegin(), m_codeTexts.cend(),
                                         [&](const SourceText &m) { return m.context == context; });
        QVERIFY2(present, qPrintable(QStringLiteral("no texts found for context %1").arg(context)));
    }
}

void TranslationsTest::everyTextHasAGermanTranslation()
{
    QStringList missing;
    for (const SourceText &message : std::as_const(m_codeTexts)) {
        const QByteArray context = message.context.toUtf8();
        const QByteArray source = message.source.toUtf8();
        const QByteArray comment = message.comment.toUtf8();
        // A plural text needs each of German's forms.
        const QList<int> counts = message.numerus ? QList<int>{1, 2, 5} : QList<int>{-1};
        for (int n : counts) {
            if (m_german.translate(context.constData(), source.constData(),
                                   comment.isEmpty() ? nullptr : comment.constData(), n)
                    .isEmpty()) {
                missing.append(describe(message) + (n < 0 ? QString() : QStringLiteral(" n=%1").arg(n)));
            }
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("untranslated:\n  ") + missing.join(QStringLiteral("\n  "))));
}

void TranslationsTest::translationsKeepPlaceholdersAndAccelerators()
{
    QStringList wrong;
    for (const SourceText &message : std::as_const(m_codeTexts)) {
        const QByteArray context = message.context.toUtf8();
        const QByteArray source = message.source.toUtf8();
        const QByteArray comment = message.comment.toUtf8();
        const QList<int> counts = message.numerus ? QList<int>{1, 2, 5} : QList<int>{-1};
        for (int n : counts) {
            const QString translation = m_german.translate(
                context.constData(), source.constData(), comment.isEmpty() ? nullptr : comment.constData(), n);
            if (translation.isEmpty())
                continue; // reported by everyTextHasAGermanTranslation
            QStringList expected = placeholdersOf(message.source);
            QStringList actual = placeholdersOf(translation);
            if (message.numerus && n == 1) {
                // The singular form may spell out the number instead of using %n.
                expected.removeAll(QStringLiteral("n"));
                actual.removeAll(QStringLiteral("n"));
            }
            if (actual != expected)
                wrong.append(describe(message) + QStringLiteral(" -> \"%1\" (placeholders)").arg(translation));
            if (acceleratorsOf(translation) != acceleratorsOf(message.source))
                wrong.append(describe(message) + QStringLiteral(" -> \"%1\" (accelerator)").arg(translation));
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("mismatches:\n  ") + wrong.join(QStringLiteral("\n  "))));
}

QTEST_GUILESS_MAIN(TranslationsTest)
#include "translations_test.moc"
