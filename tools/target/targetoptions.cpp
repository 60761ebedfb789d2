/*
 * Declares the options that pick a cartridge and reads them back from a parser that has parsed
 * them. targetOptionList supplies both the parser's options and their help labels.
 * readTargetOptions rejects contradictions and fills a TargetOptions, which stays Usb when none of
 * --usb, --remote or --image is given.
 */
#include "targetoptions.h"

#include "address.h"
#include "targettext.h"

namespace {

constexpr quint16 DefaultProxyPort = 6464;

} // namespace

QList<OptionHelp> targetOptionList()
{
    return {
        {QCommandLineOption({QStringLiteral("remote")},
                            TargetText::tr("The cartridge behind flashkeep-proxy at HOST (port 6464 unless given; IPv6 as [::1]:6464)."),
                            QStringLiteral("HOST[:PORT]")),
         QStringLiteral("--remote HOST[:PORT]")},
        {QCommandLineOption({QStringLiteral("usb")}, TargetText::tr("The cartridge on USB (the default).")), QStringLiteral("--usb")},
        {QCommandLineOption({QStringLiteral("image")},
                            TargetText::tr("A flash image file (a virtual cartridge's image or a backup), changed in place and locked while in use."),
                            QStringLiteral("FILE")),
         QStringLiteral("--image FILE")},
        {QCommandLineOption({QStringLiteral("timeout")},
                            TargetText::tr("Time limit of the link to the proxy for each step (default: the link's own)."),
                            QStringLiteral("SECONDS")),
         QStringLiteral("--timeout SECONDS")},
    };
}

bool readTargetOptions(const QCommandLineParser &parser, TargetOptions *options, QString *error)
{
    TargetOptions parsed;
    // The three flags are counted, so any two of them, such as --usb with --image, are refused
    // with one message.
    const int targets = int(parser.isSet(QStringLiteral("usb"))) + int(parser.isSet(QStringLiteral("remote")))
                        + int(parser.isSet(QStringLiteral("image")));
    if (targets > 1) {
        *error = TargetText::tr("--usb, --remote and --image exclude each other");
        return false;
    }
    if (parser.isSet(QStringLiteral("remote"))) {
        // An address without a port gets DefaultProxyPort, so "host" alone means host:6464.
        const tcp_address_rules rules{DefaultProxyPort, false};
        tcp_address address;
        const QString text = parser.value(QStringLiteral("remote"));
        // A parse failure reports the text as given, together with the parser's own explanation of
        // the problem.
        const tcp_address_error result = tcp_parse_address(text.toStdString(), &address, rules);
        if (result != tcp_address_error::none) {
            *error = TargetText::tr("invalid address %1: %2")
                         .arg(text, QString::fromStdString(tcp_address_problem(result, rules)));
            return false;
        }
        parsed.kind = TargetKind::Remote;
        parsed.host = QString::fromStdString(address.host);
        parsed.port = address.port;
    } else if (parser.isSet(QStringLiteral("image"))) {
        parsed.kind = TargetKind::Image;
        parsed.imagePath = parser.value(QStringLiteral("image"));
        // An empty value names no file and is refused here, before any image is opened.
        if (parsed.imagePath.isEmpty()) {
            *error = TargetText::tr("--image needs a file");
            return false;
        }
    }
    // Read whatever the target kind is, so --timeout is also accepted with --usb and --image,
    // where Target::open does not use it.
    if (parser.isSet(QStringLiteral("timeout"))) {
        bool ok = false;
        parsed.timeoutSeconds = parser.value(QStringLiteral("timeout")).toInt(&ok);
        // toInt fails on text such as "5s". The lower bound of 1 keeps 0, which means the link's
        // own limits, out of the user's reach.
        if (!ok || parsed.timeoutSeconds < 1 || parsed.timeoutSeconds > 3600) {
            *error = TargetText::tr("--timeout takes a number of seconds from 1 to 3600");
            return false;
        }
    }
    *options = parsed;
    // options is written only on success; on every failure it keeps what it held before.
    return true;
}
