/*
 * Builds the rows of the Properties dialog from a file entry and its ROM report, and runs the
 * dialog's side of "Identify exactly". propertyLines turns the entry and report into key, label
 * and value rows: the file's own rows first, then the header rows when there is a header, then the
 * game database rows and the MD5. The dialog keeps copies of the entry, report and database
 * reason, and fill rebuilds the form from them. startIdentify emits identifyRequested and shows a
 * busy bar; the window then calls showIdentifyProgress, and ends the read with setReport or
 * identifyFailed, which both clear m_identifying and refill.
 */
#include "propertiesdialog.h"

#include "humansize.h"
#include "romimage.h"
#include "volumename.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An empty string stands for "not known", so callers can tell an unknown answer from "No".
QString yesNo(const std::optional<bool> &value)
{
    if (!value)
        return QString();
    return *value ? PropertiesDialog::tr("Yes") : PropertiesDialog::tr("No");
}

// Upper-case hex padded to eight digits after "0x": 0x1a gives "0x0000001A".
QString hexWord(quint32 value)
{
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

// Always adds a database row. Without an entry it holds the reason the database could not be read,
// or a fixed text when there is no reason. With an entry it shows the name (or the MD5 when there
// is no name), marked exact or probable, then the save type and players only when the entry gives
// them.
void appendGameLines(QList<PropertyLine> *lines, const RomReport &report, const QString &databaseMissing)
{
    const GameEntry *game = report.game.entry;
    if (!game) {
        lines->append({QStringLiteral("database"), PropertiesDialog::tr("Game database:"),
                       databaseMissing.isEmpty() ? PropertiesDialog::tr("No entry for this image") : databaseMissing});
        return;
    }
    QString found;
    // A probable match carries its count: with 3 candidates the row ends "(probable: 3 entries
    // share this check code)".
    if (!report.game.probable)
        found = PropertiesDialog::tr("%1 (exact)").arg(QString::fromStdString(game->goodName.value_or(game->md5)));
    else
        found = PropertiesDialog::tr("%1 (probable: %2 entries share this check code)")
                    .arg(QString::fromStdString(game->goodName.value_or(game->md5)))
                    .arg(report.game.candidates);
    lines->append({QStringLiteral("database"), PropertiesDialog::tr("Game database:"), found});
    if (game->saveType)
        lines->append({QStringLiteral("saveType"), PropertiesDialog::tr("Save type:"), QString::fromStdString(*game->saveType)});
    if (game->players)
        lines->append({QStringLiteral("players"), PropertiesDialog::tr("Players:"), QString::number(*game->players)});
    const QList<std::pair<QString, QString>> accessories = {
        {PropertiesDialog::tr("Rumble Pak"), yesNo(game->rumble)},
        {PropertiesDialog::tr("Controller Pak"), yesNo(game->mempak)},
        {PropertiesDialog::tr("Transfer Pak"), yesNo(game->transferpak)},
    };
    // The accessories row appears only if at least one of the three answers is known. Rumble Yes,
    // Controller No and Transfer unknown give "Rumble Pak"; all known and all No give "None"; all
    // three unknown add no row. The comparison works because yesNo uses the same translated "Yes".
    QStringList used;
    bool anyKnown = false;
    for (const auto &[name, answer] : accessories) {
        anyKnown = anyKnown || !answer.isEmpty();
        if (answer == PropertiesDialog::tr("Yes"))
            used << name;
    }
    if (anyKnown)
        lines->append({QStringLiteral("accessories"), PropertiesDialog::tr("Accessories:"),
                       used.isEmpty() ? PropertiesDialog::tr("None") : used.join(QStringLiteral(", "))});
}

} // namespace

// The keys stay the same whatever the language, so they can serve as the value labels' object
// names.
QList<PropertyLine> propertyLines(const RomfsEntry &entry, const RomReport &report, const QString &databaseMissing)
{
    QList<PropertyLine> lines = {
        {QStringLiteral("name"), PropertiesDialog::tr("Name:"), escapedVolumeName(entry.name)},
        {QStringLiteral("path"), PropertiesDialog::tr("Location:"), entry.path},
        {QStringLiteral("size"), PropertiesDialog::tr("Size:"),
         PropertiesDialog::tr("%1 (%2 bytes)").arg(humanSize(entry.size), QString::number(entry.size))},
    };
    // A file that is not a ROM image keeps only the name, location and size rows, plus this one.
    if (!report.header) {
        lines.append({QStringLiteral("rom"), PropertiesDialog::tr("Kind:"), PropertiesDialog::tr("Not a ROM image")});
        return lines;
    }
    const RomHeader &header = *report.header;
    const QString libultra = QString::fromStdString(header.libultra());
    const QString chipSource = QString::fromLatin1(bootChipSourceText(report.chip.source));
    const QString chip = QString::fromLatin1(bootChipName(report.chip.chip));
    lines += QList<PropertyLine>{
        {QStringLiteral("title"), PropertiesDialog::tr("Title:"), romTitle(report)},
        {QStringLiteral("imageName"), PropertiesDialog::tr("Image name:"), romImageName(header)},
        {QStringLiteral("gameCode"), PropertiesDialog::tr("Game code:"), QString::fromStdString(header.gameCode)},
        {QStringLiteral("region"), PropertiesDialog::tr("Region:"),
         QStringLiteral("%1 (%2)").arg(QString::fromLatin1(header.region()),
                                       header.pal() ? QStringLiteral("PAL") : QStringLiteral("NTSC"))},
        {QStringLiteral("version"), PropertiesDialog::tr("Version:"), QString::number(header.version)},
        {QStringLiteral("libultra"), PropertiesDialog::tr("libultra:"), libultra.isEmpty() ? PropertiesDialog::tr("Unknown") : libultra},
        {QStringLiteral("byteOrder"), PropertiesDialog::tr("Byte order:"), QString::fromLatin1(romOrderName(report.order))},
        {QStringLiteral("clockRate"), PropertiesDialog::tr("Clock rate:"),
         header.clockRate == 0 ? PropertiesDialog::tr("The console's default") : hexWord(header.clockRate)},
        {QStringLiteral("bootAddress"), PropertiesDialog::tr("Boot address:"), hexWord(header.bootAddress)},
        {QStringLiteral("bootChip"), PropertiesDialog::tr("Boot chip:"),
         chipSource.isEmpty() ? chip : QStringLiteral("%1 (%2)").arg(chip, chipSource)},
        {QStringLiteral("checkCode"), PropertiesDialog::tr("Check code:"),
         report.checkCode ? QStringLiteral("%1, %2").arg(romCheckCodeText(header), QString::fromLatin1(checkCodeStatusText(*report.checkCode)))
                          : romCheckCodeText(header)},
    };
    appendGameLines(&lines, report, databaseMissing);
    // The MD5 row appears only once a full read has filled report.md5.
    if (!report.md5.isEmpty())
        lines.append({QStringLiteral("md5"), QStringLiteral("MD5:"), report.md5});
    return lines;
}

// The dialog reports Cancel and the start of a read as signals and does no reading itself. Rows
// are filled at the end of construction, once the identify button exists, because fill sets that
// button's visibility.
PropertiesDialog::PropertiesDialog(const RomfsEntry &entry, const RomReport &report, const QString &databaseMissing,
                                   QWidget *parent)
    : QDialog(parent)
    , m_entry(entry)
    , m_report(report)
    , m_databaseMissing(databaseMissing)
{
    setWindowTitle(tr("Properties of %1").arg(escapedVolumeName(entry.name)));
    auto *layout = new QVBoxLayout(this);
    m_form = new QFormLayout;
    layout->addLayout(m_form);

    m_identifyError = new QLabel(this);
    m_identifyError->setWordWrap(true);
    m_identifyError->hide();
    layout->addWidget(m_identifyError);

    auto *identifyRow = new QHBoxLayout;
    m_identifyButton = new QPushButton(tr("Identify exactly"), this);
    m_identifyButton->setToolTip(tr("Reads the whole file from the cartridge and looks its MD5 up in the game database."));
    m_progress = new QProgressBar(this);
    m_progress->hide();
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->hide();
    identifyRow->addWidget(m_identifyButton);
    identifyRow->addWidget(m_progress, 1);
    identifyRow->addWidget(m_cancelButton);
    identifyRow->addStretch();
    layout->addLayout(identifyRow);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_identifyButton, &QPushButton::clicked, this, &PropertiesDialog::startIdentify);
    connect(m_cancelButton, &QPushButton::clicked, this, &PropertiesDialog::identifyCancelRequested);
    // Closing the dialog stops a read that is still going.
    connect(this, &QDialog::finished, this, [this] {
        // finished is emitted on Close and on reject alike, so closing in any way during a read
        // asks for it to stop.
        if (m_identifying)
            emit identifyCancelRequested();
    });
    fill();
}

void PropertiesDialog::fill()
{
    // Each call empties the form first, so refilling after setReport or identifyFailed does not
    // stack up a second set of rows.
    while (m_form->rowCount() > 0)
        m_form->removeRow(0);
    for (const PropertyLine &line : propertyLines(m_entry, m_report, m_databaseMissing)) {
        auto *value = new QLabel(line.value, this);
        // Tests and scripts find each value label by the row's key.
        value->setObjectName(line.key);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        m_form->addRow(line.label, value);
    }
    // Only what is a ROM image has a game to look up, and once is enough.
    m_identifyButton->setVisible(m_report.header && m_report.md5.isEmpty() && !m_identifying);
}

// Hides any error from an earlier attempt, so a canceled retry shows no stale message.
void PropertiesDialog::startIdentify()
{
    m_identifying = true;
    m_identifyError->hide();
    m_identifyButton->hide();
    // A 0..0 range shows a busy bar until the first progress report with a known total arrives.
    m_progress->setRange(0, 0);
    m_progress->show();
    m_cancelButton->setEnabled(true);
    m_cancelButton->show();
    emit identifyRequested();
}

// Reports that come after the read has ended are ignored, and so are reports with a zero total
// (which would divide by zero); in that case the bar stays busy. processed is capped at total and
// scaled to thousandths: 3 MiB of 8 MiB gives 375.
void PropertiesDialog::showIdentifyProgress(quint64 processed, quint64 total)
{
    if (!m_identifying || total == 0)
        return;
    m_progress->setRange(0, 1000);
    m_progress->setValue(int(std::min<quint64>(processed, total) * 1000 / total));
}

// The new report replaces the old one; when it carries an MD5, fill hides the identify button for
// good.
void PropertiesDialog::setReport(const RomReport &report)
{
    m_identifying = false;
    m_progress->hide();
    m_cancelButton->hide();
    m_report = report;
    fill();
}

// An empty error means the read was canceled, so no message is shown. The report still has no MD5,
// so fill shows the identify button again for another try.
void PropertiesDialog::identifyFailed(const QString &error)
{
    m_identifying = false;
    m_progress->hide();
    m_cancelButton->hide();
    if (!error.isEmpty()) {
        m_identifyError->setText(error);
        m_identifyError->show();
    }
    fill();
}
