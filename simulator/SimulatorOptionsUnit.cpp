#include "simulator/SimulatorOptionsUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "common/Win1251.h"
#include "link/MemoryMap.h"
#include "simulator/ControllerSimulatorUnit.h"
#include "simulator/SimulatorIdentityUnit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <utility>

namespace {

// Marked noreturn because the callers go on without a return after it and rely on the value being
// good from there.
[[noreturn]] void BadValue(const QString& option, const QString& value, const QString& expected)
{
    throw TUserError(
        FormatText(QCoreApplication::translate("Simulator", "Option --%s: \"%s\" is not valid; %s"),
                   {option, value, expected}));
}

// Callers pass a max that fits the type they cast the result to, so the casts lose nothing; keep
// the two in step when changing a limit. Spaces around the number are accepted, and the error
// message shows the text as it was typed.
uint64_t ParseNumber(const QString& option, const QString& text, int base, uint64_t max,
                     const QString& expected)
{
    QString t = text.trimmed();
    // Hex values may be written with or without the prefix: "0x3A0" and "3A0" both give 928.
    if (base == 16 && t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    bool ok = false;
    const qulonglong v = t.toULongLong(&ok, base);
    // A bare "0x" is empty by now and is refused with the rest. A minus sign already fails in the
    // unsigned conversion.
    if (!ok || t.isEmpty() || v > max)
        BadValue(option, text, expected);
    return v;
}

// Two numbers joined by separator, such as "10=17" or "3A0-400".
std::pair<uint64_t, uint64_t> ParsePair(const QString& option, const QString& text, QChar separator, int base,
                                        uint64_t maxFirst, uint64_t maxSecond, const QString& expected)
{
    const QStringList parts = text.split(separator);
    // Exactly one separator is required: "10=17" gives two parts, while "10" gives one and
    // "10=17=3" gives three, and both of those are refused.
    if (parts.size() != 2)
        BadValue(option, text, expected);
    // Each half is checked against its own limit, and an error names just the half that is wrong:
    // for "10=x" the message shows "x".
    return {ParseNumber(option, parts[0], base, maxFirst, expected),
            ParseNumber(option, parts[1], base, maxSecond, expected)};
}

QByteArray ParseHexBytes(const QString& option, const QString& text, const QString& expected)
{
    QString t = text;
    // Lets bytes be grouped freely: "12:34, AB" becomes "1234AB" and gives three bytes.
    t.remove(QRegularExpression(QStringLiteral("[\\s:,]")));
    // Requires whole pairs of digits from start to end. The check is needed because fromHex skips
    // characters that are not hex digits without reporting them. Empty text matches too and gives
    // an empty array, so a caller that needs a certain length must test the size itself.
    static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
    if (!hex.match(t).hasMatch())
        BadValue(option, text, expected);
    return QByteArray::fromHex(t.toLatin1());
}

// HOST:PORT with an IP address (IPv6 in brackets) or localhost, and a port 0..65535.
std::pair<QHostAddress, quint16> ParseListen(const QString& text)
{
    const QString expected =
        QCoreApplication::translate("Simulator", "HOST:PORT expected, such as 127.0.0.1:5148.");
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        BadValue(QStringLiteral("listen"), text, expected);
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    QHostAddress address;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(host))
        BadValue(QStringLiteral("listen"), text, expected);
    return {address,
            quint16(ParseNumber(QStringLiteral("listen"), text.mid(colon + 1), 10, 65535, expected))};
}

} // namespace

QString UserImagePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("qxr5148/simulator.img"));
}

TSimulatorOptions ParseSimulatorOptions(const QStringList& arguments)
{
    QCommandLineParser p;
    p.setApplicationDescription(QCoreApplication::translate(
        "Simulator",
        "Simulates a QXR5148 controller on a pseudo-terminal, or with --listen on a TCP port. The first line "
        "printed is the port to open: the device path, or socket://HOST:PORT."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QCoreApplication::translate("Simulator", "Show this help."));
    const QCommandLineOption programVersion(
        QStringLiteral("version"), QCoreApplication::translate("Simulator", "Show the program's version."));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"), QCoreApplication::translate("Simulator", "Print the journal on stderr."));
    const QCommandLineOption link(
        QStringLiteral("link"),
        QCoreApplication::translate("Simulator", "Also make a symbolic link PATH to the device."),
        QStringLiteral("PATH"));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QCoreApplication::translate("Simulator",
                                    "Serve the line on this TCP address instead (port 0: any free one)."),
        QStringLiteral("HOST:PORT"));
    const QCommandLineOption run(
        QStringLiteral("run"),
        QCoreApplication::translate("Simulator", "Start PROGRAM with --port, the simulator's port and the "
                                                 "arguments after the options; end when it ends."),
        QStringLiteral("PROGRAM"));
    const QCommandLineOption userImage(
        QStringLiteral("user-image"),
        QCoreApplication::translate("Simulator", "Keep memory and identity in the user's data folder."));
    const QCommandLineOption journal(
        QStringLiteral("journal"),
        QCoreApplication::translate("Simulator", "Append a line per request and answer to FILE."),
        QStringLiteral("FILE"));
    const QCommandLineOption image(
        QStringLiteral("image"),
        QCoreApplication::translate("Simulator", "Keep memory and identity in FILE across runs."),
        QStringLiteral("FILE"));
    const QCommandLineOption resetImage(
        QStringLiteral("reset-image"),
        QCoreApplication::translate("Simulator", "Start blank when the image is damaged, and overwrite it."));
    const QCommandLineOption deviceType(
        QStringLiteral("device-type"),
        QCoreApplication::translate("Simulator", "Device type in hex (5155, 554D, 5345; default 5155)."),
        QStringLiteral("HEX"));
    const QCommandLineOption version(
        QStringLiteral("firmware"),
        QCoreApplication::translate("Simulator", "Firmware version (default 2.7)."),
        QStringLiteral("MAJOR.MINOR"));
    const QCommandLineOption keyboard(
        QStringLiteral("keyboard"),
        QCoreApplication::translate("Simulator",
                                    "Keyboard type 0..255 (1 PARADOX, 2 SATEL, 3 DSC, 4 IBUTTON, 5 ACCESS)."),
        QStringLiteral("N"));
    const QCommandLineOption serial(
        QStringLiteral("serial"),
        QCoreApplication::translate("Simulator", "Serial number, up to 5 characters."),
        QStringLiteral("TEXT"));
    const QCommandLineOption issueDate(
        QStringLiteral("issue-date"),
        QCoreApplication::translate("Simulator", "Issue date, 6 characters (DDMMYY)."),
        QStringLiteral("TEXT"));
    const QCommandLineOption password(
        QStringLiteral("password"),
        QCoreApplication::translate("Simulator", "Engineer password, up to 6 digits (\"\" for none)."),
        QStringLiteral("DIGITS"));
    const QCommandLineOption card(
        QStringLiteral("card"),
        QCoreApplication::translate("Simulator", "A card at the reader, 12 hex digits."),
        QStringLiteral("HEX"));
    const QCommandLineOption cardAfter(
        QStringLiteral("card-after"),
        QCoreApplication::translate("Simulator", "The card is found only after N card reads (default 0)."),
        QStringLiteral("N"));
    const QCommandLineOption group1(
        QStringLiteral("group1"),
        QCoreApplication::translate("Simulator",
                                    "State byte of group 1 in hex (20 disarmed, 40 stay-at-home, 00 armed; "
                                    "+10 changed by a zone, + zone or user number - 1)."),
        QStringLiteral("HEX"));
    const QCommandLineOption group2(QStringLiteral("group2"),
                                    QCoreApplication::translate("Simulator", "State byte of group 2 in hex."),
                                    QStringLiteral("HEX"));
    const QCommandLineOption logPosition(
        QStringLiteral("log-position"),
        QCoreApplication::translate("Simulator", "Event log position 0..65535 (16384 and up are invalid)."),
        QStringLiteral("N"));
    const QCommandLineOption fillLog(
        QStringLiteral("fill-log"),
        QCoreApplication::translate("Simulator",
                                    "Write N event records (0..16384) ending at the log position."),
        QStringLiteral("N"));
    const QCommandLineOption restartLog(
        QStringLiteral("log-restart"),
        QCoreApplication::translate("Simulator",
                                    "The event log starts again: every slot blank, position 0 (before the "
                                    "other log options)."));
    const QCommandLineOption logEvents(
        QStringLiteral("log-events"),
        QCoreApplication::translate("Simulator",
                                    "Log N new events (0..1000000) at the log position, which moves on; "
                                    "more than 16384 go round the ring."),
        QStringLiteral("N"));
    const QCommandLineOption eventNumber(
        QStringLiteral("event-number"),
        QCoreApplication::translate("Simulator",
                                    "Number the first event of --log-events N (0..16777215; default one "
                                    "above the newest in the log), so that two units log different events."),
        QStringLiteral("N"));
    const QCommandLineOption textLine(
        QStringLiteral("text-line"),
        QCoreApplication::translate("Simulator", "Send this diagnostic line after answers."),
        QStringLiteral("TEXT"));
    const QCommandLineOption foreign(
        QStringLiteral("foreign-bytes"),
        QCoreApplication::translate("Simulator", "Send these bytes before answers."), QStringLiteral("HEX"));
    const QCommandLineOption noise(
        QStringLiteral("noise"),
        QCoreApplication::translate("Simulator", "Send N random bytes before answers."), QStringLiteral("N"));
    const QCommandLineOption fragment(
        QStringLiteral("fragment"),
        QCoreApplication::translate("Simulator", "Send answers in pieces of N bytes."), QStringLiteral("N"));
    const QCommandLineOption fragmentPause(
        QStringLiteral("fragment-pause"),
        QCoreApplication::translate("Simulator", "Pause between pieces in ms (default 20)."),
        QStringLiteral("MS"));
    const QCommandLineOption drop(
        QStringLiteral("drop-every"),
        QCoreApplication::translate("Simulator", "Lose the answer of every Nth request."),
        QStringLiteral("N"));
    const QCommandLineOption slow(
        QStringLiteral("slow-every"),
        QCoreApplication::translate("Simulator", "Answer every Nth request MS late."),
        QStringLiteral("N=MS"));
    const QCommandLineOption answerDelay(
        QStringLiteral("answer-delay"),
        QCoreApplication::translate("Simulator",
                                    "Every answer arrives MS after its request, as over a slow adapter."),
        QStringLiteral("MS"));
    const QCommandLineOption jitter(
        QStringLiteral("jitter"),
        QCoreApplication::translate(
            "Simulator", "Answers leave LOW ms after their request, PERCENT % of them at a time "
                         "up to HIGH ms, drawn from SEED (default 1); a late one can be overtaken."),
        QStringLiteral("LOW-HIGH:PERCENT[:SEED]"));
    const QCommandLineOption corruptRead(
        QStringLiteral("corrupt-read"),
        QCoreApplication::translate("Simulator",
                                    "Reads return a wrong byte at this hex address; memory stays right."),
        QStringLiteral("ADDRESS"));
    const QCommandLineOption corruptReadOnce(
        QStringLiteral("corrupt-read-once"),
        QCoreApplication::translate("Simulator",
                                    "The first read of this hex address returns a wrong byte there."),
        QStringLiteral("ADDRESS"));
    const QCommandLineOption status(
        QStringLiteral("status"),
        QCoreApplication::translate("Simulator",
                                    "Refuse command CMD with error CODE, both decimal (repeatable)."),
        QStringLiteral("CMD=CODE"));
    const QCommandLineOption statusOnce(
        QStringLiteral("status-once"),
        QCoreApplication::translate("Simulator",
                                    "Refuse the request after the first N with error CODE, once."),
        QStringLiteral("N=CODE"));
    const QCommandLineOption corruptWrite(
        QStringLiteral("corrupt-write"),
        QCoreApplication::translate("Simulator",
                                    "Writes store a wrong byte at this hex address and still succeed."),
        QStringLiteral("ADDRESS"));
    const QCommandLineOption shortRead(
        QStringLiteral("short-read"),
        QCoreApplication::translate("Simulator",
                                    "Reads stop before the hex address window START-END (END excluded)."),
        QStringLiteral("START-END"));
    const QCommandLineOption baud(
        QStringLiteral("baud"),
        QCoreApplication::translate("Simulator", "Pace both directions as a line of RATE baud."),
        QStringLiteral("RATE"));
    p.addOptions({help,       programVersion, verbose,   link,        journal,         image,
                  resetImage, deviceType,     version,   keyboard,    serial,          issueDate,
                  password,   card,           cardAfter, group1,      group2,          logPosition,
                  fillLog,    textLine,       foreign,   fragment,    fragmentPause,   drop,
                  status,     shortRead,      baud,      noise,       statusOnce,      corruptWrite,
                  slow,       answerDelay,    jitter,    corruptRead, corruptReadOnce, restartLog,
                  logEvents,  eventNumber,    listen,    run,         userImage});

    if (!p.parse(arguments))
        throw TUserError(p.errorText());
    if (!p.positionalArguments().isEmpty() && !p.isSet(run)) {
        throw TUserError(
            FormatText(QCoreApplication::translate("Simulator", "Unexpected argument \"%s\"; see --help."),
                       {p.positionalArguments().constFirst()}));
    }

    TSimulatorOptions o;
    o.Help = p.isSet(help);
    o.HelpText = p.helpText();
    o.Version = p.isSet(programVersion);
    o.Verbose = p.isSet(verbose);
    o.Link = p.value(link);
    if (p.isSet(listen)) {
        const auto [host, port] = ParseListen(p.value(listen));
        o.ListenHost = host;
        o.ListenPort = port;
        if (!o.Link.isEmpty())
            throw TUserError(QCoreApplication::translate(
                "Simulator", "Option --link names a pseudo-terminal; there is none with --listen."));
    }
    o.Run = p.value(run);
    o.RunArguments = p.positionalArguments();
    o.Journal = p.value(journal);
    o.Image = p.value(image);
    if (p.isSet(userImage)) {
        if (!o.Image.isEmpty())
            throw TUserError(
                QCoreApplication::translate("Simulator", "Give either --image or --user-image, not both."));
        o.Image = UserImagePath();
    }
    o.ResetImage = p.isSet(resetImage);
    if (p.isSet(deviceType)) {
        o.DeviceType =
            uint16_t(ParseNumber(QStringLiteral("device-type"), p.value(deviceType), 16, 0xFFFF,
                                 QCoreApplication::translate("Simulator", "4 hex digits expected.")));
    }
    if (p.isSet(version)) {
        const QStringList parts = p.value(version).split(u'.');
        const QString expected =
            QCoreApplication::translate("Simulator", "MAJOR.MINOR expected, each 0..255.");
        if (parts.size() != 2)
            BadValue(QStringLiteral("firmware"), p.value(version), expected);
        o.VersionMajor = uint8_t(ParseNumber(QStringLiteral("firmware"), parts[0], 10, 255, expected));
        o.VersionMinor = uint8_t(ParseNumber(QStringLiteral("firmware"), parts[1], 10, 255, expected));
    }
    if (p.isSet(keyboard)) {
        o.KeyboardType = uint8_t(ParseNumber(QStringLiteral("keyboard"), p.value(keyboard), 10, 255,
                                             QCoreApplication::translate("Simulator", "0..255 expected.")));
    }
    if (p.isSet(serial))
        o.Serial = SerialFromText(p.value(serial));
    if (p.isSet(issueDate))
        o.IssueDate = IssueDateFromText(p.value(issueDate));
    if (p.isSet(password)) {
        o.Password = p.value(password);
        PasswordFromDigits(*o.Password); // checked here, before anything starts
    }
    if (p.isSet(card)) {
        const QString expected = QCoreApplication::translate("Simulator", "12 hex digits expected.");
        o.Card = ParseHexBytes(QStringLiteral("card"), p.value(card), expected);
        if (o.Card->size() != 6)
            BadValue(QStringLiteral("card"), p.value(card), expected);
    }
    if (p.isSet(cardAfter)) {
        o.CardAfterPolls = int(ParseNumber(QStringLiteral("card-after"), p.value(cardAfter), 10, 1000000,
                                           QCoreApplication::translate("Simulator", "0..1000000 expected.")));
    }
    const QCommandLineOption* groups[] = {&group1, &group2};
    for (int g = 0; g < 2; ++g) {
        if (p.isSet(*groups[g])) {
            o.GroupState[g] =
                uint8_t(ParseNumber(QStringLiteral("group%1").arg(g + 1), p.value(*groups[g]), 16, 0xFF,
                                    QCoreApplication::translate("Simulator", "2 hex digits expected.")));
        }
    }
    o.RestartLog = p.isSet(restartLog);
    if (p.isSet(logEvents)) {
        o.LogEvents = int(ParseNumber(QStringLiteral("log-events"), p.value(logEvents), 10, 1000000,
                                      QCoreApplication::translate("Simulator", "0..1000000 expected.")));
    }
    if (p.isSet(eventNumber)) {
        o.EventNumber =
            uint32_t(ParseNumber(QStringLiteral("event-number"), p.value(eventNumber), 10, 0xFFFFFF,
                                 QCoreApplication::translate("Simulator", "0..16777215 expected.")));
    }
    if (p.isSet(logPosition)) {
        o.LogPosition = uint16_t(ParseNumber(QStringLiteral("log-position"), p.value(logPosition), 10, 0xFFFF,
                                             QCoreApplication::translate("Simulator", "0..65535 expected.")));
    }
    if (p.isSet(fillLog)) {
        o.FillLog =
            int(ParseNumber(QStringLiteral("fill-log"), p.value(fillLog), 10, uint64_t(EventLogCapacity),
                            QCoreApplication::translate("Simulator", "0..16384 expected.")));
    }

    TSimulatorFaults& f = o.Faults;
    if (p.isSet(textLine))
        f.TextLine = ToWin1251(p.value(textLine));
    if (p.isSet(foreign))
        f.ForeignBytes = ParseHexBytes(QStringLiteral("foreign-bytes"), p.value(foreign),
                                       QCoreApplication::translate("Simulator", "hex bytes expected."));
    if (p.isSet(noise)) {
        f.NoiseLength = int(ParseNumber(QStringLiteral("noise"), p.value(noise), 10, 1000,
                                        QCoreApplication::translate("Simulator", "0..1000 expected.")));
    }
    if (p.isSet(statusOnce)) {
        const auto [after, code] =
            ParsePair(QStringLiteral("status-once"), p.value(statusOnce), u'=', 10, 100000000, 255,
                      QCoreApplication::translate("Simulator", "N=CODE expected, such as 40=17."));
        f.OnceStatusAfter = int(after);
        f.OnceStatusCode = uint8_t(code);
    }
    if (p.isSet(corruptWrite)) {
        f.CorruptWrites = true;
        f.CorruptWriteAddress =
            uint32_t(ParseNumber(QStringLiteral("corrupt-write"), p.value(corruptWrite), 16, 0xFFFFFF,
                                 QCoreApplication::translate("Simulator", "a hex address expected.")));
    }
    if (p.isSet(fragment)) {
        f.FragmentSize = int(ParseNumber(QStringLiteral("fragment"), p.value(fragment), 10, 1000,
                                         QCoreApplication::translate("Simulator", "0..1000 expected.")));
    }
    if (p.isSet(fragmentPause)) {
        f.FragmentPauseMs =
            int(ParseNumber(QStringLiteral("fragment-pause"), p.value(fragmentPause), 10, 10000,
                            QCoreApplication::translate("Simulator", "0..10000 expected.")));
    }
    if (p.isSet(drop)) {
        f.DropEvery = int(ParseNumber(QStringLiteral("drop-every"), p.value(drop), 10, 1000000,
                                      QCoreApplication::translate("Simulator", "0..1000000 expected.")));
    }
    if (p.isSet(slow)) {
        const auto [every, ms] =
            ParsePair(QStringLiteral("slow-every"), p.value(slow), u'=', 10, 1000000, 60000,
                      QCoreApplication::translate("Simulator", "N=MS expected, such as 50=1500."));
        f.SlowEvery = int(every);
        f.SlowMs = int(ms);
    }
    if (p.isSet(answerDelay)) {
        f.AnswerDelayMs = int(ParseNumber(QStringLiteral("answer-delay"), p.value(answerDelay), 10, 60000,
                                          QCoreApplication::translate("Simulator", "0..60000 expected.")));
    }
    if (p.isSet(jitter)) {
        const QString expected = QCoreApplication::translate(
            "Simulator", "LOW-HIGH:PERCENT[:SEED] expected, such as 100-2500:30:7.");
        const QStringList parts = p.value(jitter).split(u':');
        if (parts.size() < 2 || parts.size() > 3)
            BadValue(QStringLiteral("jitter"), p.value(jitter), expected);
        const auto [low, high] =
            ParsePair(QStringLiteral("jitter"), parts[0], u'-', 10, 60000, 60000, expected);
        if (high == 0 || low > high)
            BadValue(QStringLiteral("jitter"), p.value(jitter), expected);
        f.JitterLowMs = int(low);
        f.JitterHighMs = int(high);
        f.JitterLatePercent = int(ParseNumber(QStringLiteral("jitter"), parts[1], 10, 100, expected));
        if (parts.size() == 3)
            f.JitterSeed =
                uint32_t(ParseNumber(QStringLiteral("jitter"), parts[2], 10, 0xFFFFFFFF, expected));
    }
    const std::pair<const QCommandLineOption*, int> corruptions[] = {{&corruptRead, -1},
                                                                     {&corruptReadOnce, 1}};
    for (const auto& [option, times] : corruptions) {
        if (!p.isSet(*option))
            continue;
        f.CorruptReads = true;
        f.CorruptReadsLeft = times;
        f.CorruptReadAddress =
            uint32_t(ParseNumber(option->names().constFirst(), p.value(*option), 16, 0xFFFFFF,
                                 QCoreApplication::translate("Simulator", "a hex address expected.")));
    }
    for (const QString& s : p.values(status)) {
        const auto [command, code] = ParsePair(
            QStringLiteral("status"), s, u'=', 10, 255, 255,
            QCoreApplication::translate("Simulator", "CMD=CODE expected, both 0..255, such as 10=17."));
        f.ForcedStatus[uint8_t(command)] = uint8_t(code);
    }
    if (p.isSet(shortRead)) {
        const QString expected = QCoreApplication::translate(
            "Simulator", "START-END expected, hex addresses with START below END.");
        const auto [start, end] = ParsePair(QStringLiteral("short-read"), p.value(shortRead), u'-', 16,
                                            0xFFFFFF, 0x1000000, expected);
        if (end <= start)
            BadValue(QStringLiteral("short-read"), p.value(shortRead), expected);
        f.ShortReadStart = uint32_t(start);
        f.ShortReadEnd = uint32_t(end);
    }
    if (p.isSet(baud)) {
        f.BaudRate =
            int(ParseNumber(QStringLiteral("baud"), p.value(baud), 10, 4000000,
                            QCoreApplication::translate("Simulator", "a rate up to 4000000 expected.")));
    }
    return o;
}

void ApplySimulatorOptions(const TSimulatorOptions& o, TControllerSimulator& simulator)
{
    TSimulatorIdentity& id = simulator.Identity();
    if (o.DeviceType)
        id.DeviceType = *o.DeviceType;
    if (o.VersionMajor)
        id.VersionMajor = *o.VersionMajor;
    if (o.VersionMinor)
        id.VersionMinor = *o.VersionMinor;
    if (o.KeyboardType)
        id.KeyboardType = *o.KeyboardType;
    if (o.Serial)
        id.Serial = *o.Serial;
    if (o.IssueDate)
        id.IssueDate = *o.IssueDate;
    if (o.Password)
        simulator.SetEngineerPassword(*o.Password);
    if (o.Card)
        simulator.SetCard(*o.Card, o.CardAfterPolls);
    for (int g = 0; g < 2; ++g) {
        if (o.GroupState[g])
            simulator.Memory().SetGroupStatus(g + 1, *o.GroupState[g], QDateTime::currentDateTime());
    }
    if (o.RestartLog)
        simulator.Memory().RestartLog();
    if (o.LogPosition)
        simulator.Memory().SetLogPosition(*o.LogPosition);
    if (o.FillLog)
        simulator.Memory().FillEventLog(*o.FillLog, QDateTime::currentDateTime());
    if (o.EventNumber)
        simulator.Memory().SetNextEventNumber(*o.EventNumber);
    if (o.LogEvents)
        simulator.Memory().LogEvents(*o.LogEvents, QDateTime::currentDateTime());
    simulator.Faults() = o.Faults;
}
