// rominfo: the game behind ROM images, on the cartridge or (--local) on this computer: the
// header, the boot chip, the check code and the game database's entry.

#include "commands.h"

#include "cli.h"
#include "romreport.h"
#include "target.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace {

// Each optionalJson overload turns an empty value into JSON null, so the key is still written.
QJsonValue optionalJson(const std::optional<bool> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonValue optionalJson(const std::optional<int> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonValue optionalJson(const std::optional<std::string> &value)
{
    return value ? QJsonValue(QString::fromStdString(*value)) : QJsonValue();
}

// The stored check code as the database writes it: "CRC1 CRC2" in upper-case hex.
QJsonObject reportJson(const QString &path, const RomReport &report)
{
    // The path comes first and is present even for a file that is not a ROM.
    QJsonObject json{{QStringLiteral("path"), path}};
    // Without a header only path and rom: false are written; printReport prints "not a ROM image"
    // in the same case.
    if (!report.header) {
        json.insert(QStringLiteral("rom"), false);
        return json;
    }
    const RomHeader &header = *report.header;
    json.insert(QStringLiteral("rom"), true);
    json.insert(QStringLiteral("title"), romTitle(report));
    json.insert(QStringLiteral("image_name"), romImageName(header));
    json.insert(QStringLiteral("game_code"), QString::fromStdString(header.gameCode));
    json.insert(QStringLiteral("region"), QString::fromLatin1(header.region()));
    json.insert(QStringLiteral("tv_system"), header.pal() ? QStringLiteral("PAL") : QStringLiteral("NTSC"));
    json.insert(QStringLiteral("version"), int(header.version));
    json.insert(QStringLiteral("libultra"), QString::fromStdString(header.libultra()));
    json.insert(QStringLiteral("byte_order"), QString::fromLatin1(romOrderName(report.order)));
    json.insert(QStringLiteral("cic"), QString::fromLatin1(bootChipName(report.chip.chip)));
    json.insert(QStringLiteral("cic_found"), QString::fromLatin1(bootChipSourceText(report.chip.source)));
    json.insert(QStringLiteral("checksum"), romCheckCodeText(header));
    // Known only where the check code could be computed: null for a short image or another chip.
    const CheckCodeStatus checkCode = report.checkCode.value_or(CheckCodeStatus::ImageTooShort);
    // checksum_valid is true or false only for Valid or Invalid. Any other status, ImageTooShort
    // included, gives null, while checksum_status still names it.
    const bool known = checkCode == CheckCodeStatus::Valid || checkCode == CheckCodeStatus::Invalid;
    json.insert(QStringLiteral("checksum_valid"), known ? QJsonValue(checkCode == CheckCodeStatus::Valid) : QJsonValue());
    json.insert(QStringLiteral("checksum_status"), QString::fromLatin1(checkCodeStatusText(checkCode)));
    const GameEntry *entry = report.game.entry;
    // The save type also sits at the top level, and is null when the database has no entry or the
    // entry has no save type.
    json.insert(QStringLiteral("save_type"), entry ? optionalJson(entry->saveType) : QJsonValue());
    if (entry) {
        json.insert(QStringLiteral("database"),
                    QJsonObject{{QStringLiteral("good_name"), optionalJson(entry->goodName)},
                                {QStringLiteral("md5"), QString::fromStdString(entry->md5)},
                                {QStringLiteral("probable"), report.game.probable},
                                {QStringLiteral("save_type"), optionalJson(entry->saveType)},
                                {QStringLiteral("players"), optionalJson(entry->players)},
                                {QStringLiteral("rumble"), optionalJson(entry->rumble)},
                                {QStringLiteral("mempak"), optionalJson(entry->mempak)},
                                {QStringLiteral("transferpak"), optionalJson(entry->transferpak)},
                                {QStringLiteral("status"), optionalJson(entry->status)}});
    } else {
        // The database key is null rather than missing when no entry was found.
        json.insert(QStringLiteral("database"), QJsonValue());
    }
    // Unlike the keys above, md5 is left out rather than set to null when the report holds none.
    if (!report.md5.isEmpty())
        json.insert(QStringLiteral("md5"), report.md5);
    return json;
}

void printReport(const Output &out, const QString &path, const RomReport &report)
{
    if (!report.header) {
        out.line(Cli::tr("%1: not a ROM image").arg(path));
        return;
    }
    const RomHeader &header = *report.header;
    const GameEntry *entry = report.game.entry;
    out.line(path);
    const QString title = romTitle(report);
    // A title matched only probably is marked as probable.
    out.line(QStringLiteral("  ") + Cli::tr("Title: %1").arg(report.game.probable ? Cli::tr("%1 (probable)").arg(title) : title));
    out.line(QStringLiteral("  ") + Cli::tr("Image name: %1").arg(romImageName(header)));
    out.line(QStringLiteral("  ") + Cli::tr("Game code: %1 (%2, %3)")
                                        .arg(QString::fromStdString(header.gameCode), QString::fromLatin1(header.region()),
                                             header.pal() ? QStringLiteral("PAL") : QStringLiteral("NTSC")));
    out.line(QStringLiteral("  ") + Cli::tr("Version: %1, libultra %2").arg(header.version).arg(QString::fromStdString(header.libultra())));
    const QString found = QString::fromLatin1(bootChipSourceText(report.chip.source));
    // The source of the boot chip is added in parentheses only when its text is not empty.
    out.line(QStringLiteral("  ") + Cli::tr("Boot chip: %1").arg(QString::fromLatin1(bootChipName(report.chip.chip)))
             + (found.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(found)));
    out.line(QStringLiteral("  ") + Cli::tr("Check code: %1").arg(romCheckCodeText(header))
             + QStringLiteral(", %1").arg(QString::fromLatin1(checkCodeStatusText(report.checkCode.value_or(CheckCodeStatus::ImageTooShort)))));
    // Printed only when a database entry gives a save type.
    if (entry && entry->saveType)
        out.line(QStringLiteral("  ") + Cli::tr("Save type: %1").arg(QString::fromStdString(*entry->saveType)));
    if (!report.md5.isEmpty())
        out.line(QStringLiteral("  MD5: ") + report.md5);
}

} // namespace

int runRomInfo(CommandContext &c)
{
    const QCommandLineParser &parser = c.parser;
    const Output &out = c.out;
    // --local leaves DEVICE null, and every later choice between remote and local goes by this
    // pointer.
    RomfsDevice *device = parser.isSet(QStringLiteral("local")) ? nullptr : &c.target.device();
    // Every file from one mount.
    std::optional<RomfsDevice::ActionScope> scope;
    // The scope lives until the function returns, so it spans the whole loop; with --local there
    // is no scope.
    if (device)
        scope.emplace(*device);
    // --md5 reads the whole image; otherwise only RomReader::CheckedPart is read.
    const RomReader::Extent extent = parser.isSet(QStringLiteral("md5")) ? RomReader::Whole : RomReader::CheckedPart;
    QString why;
    // A missing database is only warned about, and only in text output; reports go on with a null
    // database.
    const GameDatabase *database = gameDatabase(QString(), &why);
    if (!database && !out.json())
        Output::warning(why);
    QJsonArray reports;
    int status = ExitOk;
    for (const QString &arg : c.args) {
        QString error;
        const QString path = device ? remotePath(arg) : arg;
        RomReport report;
        // A file that cannot be read sets the exit status and is skipped. The other files are
        // still reported, so one bad path does not stop the rest.
        if (!(device ? readRomReport(*device, path, extent, database, &report, &error)
                     : readLocalRomReport(path, extent, database, &report, &error))) {
            status = failWith(error);
            continue;
        }
        reports.append(reportJson(path, report));
        printReport(out, path, report);
    }
    // The array is printed once, after the loop, and only when output is JSON.
    if (out.json())
        out.print(reports);
    // ExitOk only when every file was read; otherwise the status failWith gave for the last
    // failure.
    return status;
}
