/*
 * Turns a failed action and the device's error text into the message the user reads. failureKind
 * matches the text against a table of the device's known wordings, each in its translated and its
 * English form, with placeholders matching any text. explainFailure then joins a lead that names
 * what did not happen with a reason chosen by kind and action, and keeps the device's own text as
 * the message's second part. Text that matches nothing is shown as it is after the lead, with no
 * second part.
 */
#include "usermessages.h"

#include "remotepath.h"
#include "volumename.h"

#include "romfs.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// The window's texts for failures.
struct Words {
    // These texts are translated under the context UserMessages, not the window's.
    Q_DECLARE_TR_FUNCTIONS(UserMessages)
};

// The device's texts that tell what kind of failure it was, as the device words them (context
// RomfsDevice, placeholders as they are there). The first that a text holds decides; a link's
// reason is added to other failures in brackets, so the link's texts come first.
struct KnownText {
    const char *source;
    FailureKind kind;
};
// Order matters beyond the links. The first entry's %1 is itself a reason, so "No free space. The
// change is kept…" matches it first and stays Plain rather than NoSpace.
constexpr KnownText KnownTexts[] = {
    // Already plain, and what it says must not be lost: the change waits on this computer.
    {"%1. The change is kept on this computer and will be completed the next time the cartridge is reached (or "
     "undone, if its data is not there).",
     FailureKind::Plain},
    // The link.
    {"TCP read error", FailureKind::LinkGone},
    {"TCP write error", FailureKind::LinkGone},
    {"Remote channel is not connected", FailureKind::LinkGone},
    {"No active transport", FailureKind::LinkGone},
    {"transport failure", FailureKind::LinkGone},
    {"Cannot connect to ROMFS proxy at %1:%2 (%3)", FailureKind::LinkGone},
    {"libusb_init failed (%1)", FailureKind::LinkGone},
    {"Cannot open Zephrin USB device", FailureKind::LinkGone},
    {"USB command write failed (%1)", FailureKind::LinkGone},
    {"USB command read failed (%1)", FailureKind::LinkGone},
    {"Flash erase request failed (%1)", FailureKind::LinkGone},
    {"Flash erase reply failed (%1)", FailureKind::LinkGone},
    {"Flash write header failed (%1)", FailureKind::LinkGone},
    {"Flash write ack failed (%1)", FailureKind::LinkGone},
    {"Data chunk write failed (%1)", FailureKind::LinkGone},
    {"Chunk ack failed (%1)", FailureKind::LinkGone},
    {"Flash read header failed (%1)", FailureKind::LinkGone},
    {"Flash read reply failed (%1)", FailureKind::LinkGone},
    {"Flash read continuation failed (%1)", FailureKind::LinkGone},
    // The engine's statuses.
    {"No free list entries", FailureKind::NoFreeEntries},
    {"No list entry", FailureKind::NoEntry},
    {"No free space", FailureKind::NoSpace},
    {"File exists", FailureKind::Exists},
    {"File data too long", FailureKind::BadName},
    {"Operation error", FailureKind::Refused},
    {"Directory limit reached", FailureKind::FolderLimit},
    {"Invalid directory", FailureKind::NotAFolder},
    {"Directory not empty", FailureKind::NotEmpty},
};

// TEMPLATE with each %N standing for any text.
QRegularExpression patternOf(const QString &wording)
{
    // Example: "libusb_init failed (%1)" splits into "libusb_init failed (" and ")". Each piece is
    // escaped and the pieces are joined by ".*". The match is unanchored, so the wording may sit
    // anywhere in the text. Only single-digit placeholders are recognised.
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    QStringList pieces = wording.split(placeholder);
    for (QString &piece : pieces)
        piece = QRegularExpression::escape(piece);
    return QRegularExpression(pieces.join(QStringLiteral(".*")), QRegularExpression::DotMatchesEverythingOption);
}

bool holds(const QString &deviceText, const char *source)
{
    const QString translated = QCoreApplication::translate("RomfsDevice", source);
    const QString english = QString::fromUtf8(source);
    // The English form is tried too, so the text is recognised whether the device's words came out
    // translated or not; it is skipped when no translation differs.
    return patternOf(translated).match(deviceText).hasMatch()
        || (translated != english && patternOf(english).match(deviceText).hasMatch());
}

QString shown(const QString &path)
{
    return escapedVolumeName(path);
}

// A rename that keeps the entry in its folder.
bool sameFolder(const FailedAction &action)
{
    return remoteParent(action.path) == remoteParent(action.target);
}

// What did not happen, naming the entry; empty where the reason alone says it.
QString leadOf(const FailedAction &action)
{
    switch (action.kind) {
    case FailedAction::OpenFolder:
        return Words::tr("The folder %1 could not be opened.").arg(shown(action.path));
    case FailedAction::MakeFolder:
        return Words::tr("The folder %1 was not made.").arg(shown(action.path));
    case FailedAction::Rename:
        // Within one folder only the new name is shown; across folders the whole target path is.
        return Words::tr("%1 was not renamed to %2.")
            .arg(shown(action.path), shown(sameFolder(action) ? remoteName(action.target) : action.target));
    case FailedAction::Move:
        return Words::tr("%1 was not moved to %2.").arg(shown(action.path), shown(action.target));
    case FailedAction::Delete:
        // A multi-entry delete uses the plural form with %n instead of naming one path.
        return action.count == 1 ? Words::tr("%1 was not deleted.").arg(shown(action.path))
                                 : Words::tr("None of the %n entries was deleted.", nullptr, action.count);
    case FailedAction::Upload:
        return Words::tr("%1 was not uploaded.").arg(shown(action.path));
    case FailedAction::Download:
        return Words::tr("%1 was not downloaded.").arg(shown(action.path));
    case FailedAction::Read:
        return Words::tr("%1 could not be read.").arg(shown(action.path));
    case FailedAction::Format:
        return Words::tr("The cartridge was not formatted.");
    case FailedAction::CheckVolume:
        return Words::tr("The volume on the cartridge could not be checked.");
    case FailedAction::Repair:
        return Words::tr("The volume on the cartridge was not repaired.");
    case FailedAction::CartridgeCommand:
        return Words::tr("The cartridge did not take the command.");
    case FailedAction::Connect:
        // An empty target means a USB connection; otherwise the target is shown as the address.
        return action.target.isEmpty() ? Words::tr("Could not connect to the cartridge over USB.")
                                       : Words::tr("Could not connect to the cartridge at %1.").arg(action.target);
    case FailedAction::Other:
        break;
    }
    // Other gives an empty lead, so joined leaves the reason alone.
    return QString();
}

// The name a bad-name failure is about.
QString nameOf(const FailedAction &action)
{
    // A rename fails on its new name; every other action fails on its own path.
    return remoteName(action.kind == FailedAction::Rename ? action.target : action.path);
}

QString joined(const QString &lead, const QString &reason)
{
    // Empty parts are dropped: lead "X was not uploaded." with an empty reason gives the lead
    // alone.
    return lead.isEmpty() ? reason : reason.isEmpty() ? lead : lead + QLatin1Char(' ') + reason;
}

} // namespace

FailureKind failureKind(const QString &deviceText)
{
    // Linear scan in table order: the first wording the text holds decides, and no match gives
    // Plain.
    for (const KnownText &known : KnownTexts) {
        if (holds(deviceText, known.source))
            return known.kind;
    }
    return FailureKind::Plain;
}

UserMessage explainFailure(const FailedAction &action, const QString &deviceText, bool linkGone)
{
    // A link known to be gone overrides whatever the text says.
    const FailureKind kind = linkGone ? FailureKind::LinkGone : failureKind(deviceText);
    // For Plain the device text is already the reason shown, so no second part repeats it.
    if (kind == FailureKind::Plain)
        return {joined(leadOf(action), deviceText), QString()};

    const QString lead = leadOf(action);
    // Reasons that name the entry themselves stand alone.
    const auto alone = [&](const QString &text) { return UserMessage{text, deviceText}; };
    const auto withLead = [&](const QString &reason) { return UserMessage{joined(lead, reason), deviceText}; };
    const bool folderAsked = action.kind == FailedAction::OpenFolder;

    switch (kind) {
    case FailureKind::LinkGone:
        // Connecting: the lead says it all, the link's words are in the details.
        if (action.kind == FailedAction::Connect)
            return withLead(QString());
        return folderAsked ? alone(Words::tr("The cartridge stopped answering."))
                           : withLead(Words::tr("The cartridge stopped answering."));
    case FailureKind::NoEntry:
    case FailureKind::NotAFolder:
        // Checks run from the most specific. Opening a folder names that folder. Making one names
        // its parent, since only a missing parent stops it. A non-folder place gives its own
        // reason. A move, or a rename across folders, may lack either end.
        if (folderAsked)
            return alone(Words::tr("There is no folder %1 on the cartridge.").arg(shown(action.path)));
        if (action.kind == FailedAction::MakeFolder)
            return alone(Words::tr("There is no folder %1 on the cartridge.").arg(shown(remoteParent(action.path))));
        if (kind == FailureKind::NotAFolder)
            return withLead(Words::tr("The place it should go is not a folder it can go into."));
        if (action.kind == FailedAction::Move)
            return withLead(Words::tr("Either it or the folder %1 is not on the cartridge.").arg(shown(action.target)));
        if (action.kind == FailedAction::Rename && !sameFolder(action))
            return withLead(Words::tr("Either it or the folder %1 is not on the cartridge.")
                                .arg(shown(remoteParent(action.target))));
        return withLead(Words::tr("It is no longer on the cartridge."));
    case FailureKind::Exists:
        return withLead(Words::tr("An entry called %1 already exists there.").arg(shown(nameOf(action))));
    case FailureKind::BadName: {
        const QString name = nameOf(action);
        // Length is measured in the volume's byte encoding. Over ROMFS_NAME_MAX, the device's own
        // too-long wording is used, naming the full path; a shorter name gets the general refusal.
        const qsizetype bytes = volumeNameToBytes(name).size();
        if (bytes > qsizetype(ROMFS_NAME_MAX)) {
            return alone(QCoreApplication::translate("RomfsDevice",
                                                     "The name is too long for the cartridge (%1 bytes, at most %2): %3")
                             .arg(bytes)
                             .arg(ROMFS_NAME_MAX)
                             .arg(shown(action.kind == FailedAction::Rename ? action.target : action.path)));
        }
        return withLead(Words::tr("The cartridge does not take the name %1.").arg(shown(name)));
    }
    case FailureKind::NoFreeEntries:
        return withLead(Words::tr("The cartridge has no free entries left."));
    case FailureKind::NoSpace:
        return withLead(Words::tr("There is not enough free space on the cartridge."));
    case FailureKind::FolderLimit:
        return withLead(Words::tr("All the folders the cartridge can hold are in use."));
    case FailureKind::NotEmpty:
        return withLead(Words::tr("The folder is not empty."));
    case FailureKind::Refused:
        return withLead(Words::tr("The cartridge refused the request."));
    case FailureKind::Plain:
        break;
    }
    // Only a kind without a case of its own reaches this point, and it gets the lead and the
    // device text as they are.
    return {joined(lead, deviceText), QString()};
}
