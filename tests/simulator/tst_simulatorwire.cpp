#include "link/DeviceCommands.h"
#include "link/Nolt.h"
#include "common/UserError.h"
#include "simulator/SimulatorJournalUnit.h"
#include "simulator/SimulatorLineUnit.h"
#include "simulator/SimulatorOptionsUnit.h"
#include "simulator/SimulatorScannerUnit.h"

#include <QtTest>

namespace {

QByteArray Bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Builds what the configurator would send, so the scanner is tested against the shared packet
// builder and not against a second copy of the format.
QByteArray Request(uint8_t command, const QByteArray& payload = {})
{
    return BuildPacket(PacketStartOut, command, payload);
}

// Feeds the pieces one by one and collects the commands found and the bytes skipped.
struct TScan
{
    QList<int> Commands;
    QList<QByteArray> Payloads;
    int Skipped = 0;
};

// Drains the scanner after each piece, because one piece may hold several packets and one packet
// may span many pieces. Next adds to the skipped count and does not reset it, so the total covers
// the whole stream.
TScan Scan(const QList<QByteArray>& pieces)
{
    TRequestScanner s;
    TScan r;
    for (const QByteArray& piece : pieces) {
        s.Append(piece);
        while (const auto p = s.Next(r.Skipped)) {
            r.Commands << p->Command;
            r.Payloads << p->Data;
        }
    }
    return r;
}

} // namespace

class TestSimulatorWire : public QObject
{
    Q_OBJECT
private slots:
    void answerPacket();
    void scanner_data();
    void scanner();
    void scannerGivesUpPartial();
    void pacedLineWithoutPacing();
    void pacedLineAtBaud();
    void pacedLinePauses();
    void journalLines_data();
    void journalLines();
    void options();
    void badOptions_data();
    void badOptions();
};

// In CB 01 C9 31 E0 the second byte is the length, which counts the answer code 31 (49) but not
// the start byte or the checks. With 64 data bytes the length is therefore 65 and the whole packet
// 64 + 5 = 69 bytes.
void TestSimulatorWire::answerPacket()
{
    // The plain acknowledgement as the configurator expects it on the wire.
    QCOMPARE(EncodeAnswerPacket(AnsAck, {}), Bytes("CB01C931E0"));
    const QByteArray full = EncodeAnswerPacket(AnsReadMemory, QByteArray(64, 'x'));
    QCOMPARE(full.size(), 69);
    QCOMPARE(int(uint8_t(full[1])), 65); // the largest length the configurator takes
}

void TestSimulatorWire::scanner_data()
{
    const QByteArray read = Request(CmdReadMemory, PayloadReadMemory(0xFF0100, 64));
    QByteArray badBody = read;
    // The last byte is the check over the body. Inverting it leaves the header valid, so the
    // scanner has to take in the full packet before it can reject it.
    badBody[badBody.size() - 1] = char(badBody.back() ^ 0xFF);
    QByteArray badHeader = read;
    // The third byte is the header check. With it wrong, the length cannot be relied on, and the
    // packet is given up without waiting for a body.
    badHeader[2] = char(badHeader[2] ^ 0x01);
    const QByteArray reply = EncodeAnswerPacket(AnsAck, {}); // the controller's own start byte is junk here

    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<int>("skipped");
    QTest::newRow("plain") << QList<QByteArray>{Request(CmdIdentify)} << QList<int>{CmdIdentify} << 0;
    // A packet that arrives in single bytes must come out once and complete, with no byte counted
    // as skipped while it is still growing.
    QTest::newRow("byte by byte") <<
        [&] {
            QList<QByteArray> l;
            for (const char c : read)
                l << QByteArray(1, c);
            return l;
        }() << QList<int>{CmdReadMemory}
                                  << 0;
    // The 9 skipped bytes are the 7 of the greeting, including its line end, plus the 2 between
    // the requests. They are passed over in separate calls of Next, which shows that the count
    // accumulates.
    QTest::newRow("junk around") << QList<QByteArray>{"hello\r\n" + Request(CmdIdentify) + "xx" +
                                                      Request(CmdSignIn, Bytes("FFFFFF"))}
                                 << QList<int>{CmdIdentify, CmdSignIn} << 9;
    // The whole rejected packet counts as skipped, and the good request directly behind it must
    // still be found.
    QTest::newRow("wrong body check") << QList<QByteArray>{badBody + Request(CmdIdentify)}
                                      << QList<int>{CmdIdentify} << int(badBody.size());
    QTest::newRow("wrong header check") << QList<QByteArray>{badHeader, Request(CmdIdentify)}
                                        << QList<int>{CmdIdentify} << int(badHeader.size());
    QTest::newRow("answer packets ignored")
        << QList<QByteArray>{reply + Request(CmdRestart)} << QList<int>{CmdRestart} << int(reply.size());
    // A length of 0 leaves no room for a command, so both bytes are junk and the scanner must not
    // wait for more.
    QTest::newRow("length 0") << QList<QByteArray>{Bytes("CE00") + Request(CmdIdentify)}
                              << QList<int>{CmdIdentify} << 2;
    QTest::newRow("largest payload") << QList<QByteArray>{Request(CmdWriteMemory, QByteArray(68, 'a'))}
                                     << QList<int>{CmdWriteMemory} << 0;
}

void TestSimulatorWire::scanner()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<int>, commands);
    QFETCH(int, skipped);
    const TScan r = Scan(pieces);
    QCOMPARE(r.Commands, commands);
    QCOMPARE(r.Skipped, skipped);
}

void TestSimulatorWire::scannerGivesUpPartial()
{
    // A header that promises a long packet swallows the real request behind it until the
    // scanner gives up waiting for the rest.
    const QByteArray fake = Request(CmdWriteMemory, QByteArray(40, 'a')).left(3);
    TRequestScanner s;
    // The identify request is too short to fill the promised body, so Next returns nothing and the
    // bytes stay in the buffer as a partial packet.
    s.Append(fake + Request(CmdIdentify));
    int skipped = 0;
    QVERIFY(!s.Next(skipped));
    QVERIFY(s.HasPartial());
    // Only the start byte is dropped and reported by the return value; the rest stays queued to be
    // scanned again. The following Next then skips the other 2 header bytes, which makes 3 in all
    // for the false header.
    QCOMPARE(s.DropPartialStart(), 1);
    const auto p = s.Next(skipped);
    QVERIFY(p);
    QCOMPARE(p->Command, CmdIdentify);
    QCOMPARE(skipped, 2);
    QVERIFY(!s.HasPartial());
}

void TestSimulatorWire::pacedLineWithoutPacing()
{
    // Without a byte time everything is due at the moment it was pushed, and separate pushes come
    // out joined by one Take. Once the queue is empty there is no next due time at all.
    TPacedLine l;
    l.Push("abc", 10);
    l.Push("de", 10);
    QCOMPARE(l.Take(10), QByteArray("abcde"));
    QVERIFY(l.Empty());
    QVERIFY(!l.NextDue());
}

void TestSimulatorWire::pacedLineAtBaud()
{
    TPacedLine l;
    // A byte takes ten bits on the line, so 10000 baud carries 1000 bytes a second.
    l.SetByteTime(TPacedLine::ByteTimeAt(10000)); // 1 ms a byte
    QCOMPARE(l.ByteTime(), 1.0);
    // A byte is due when its transmission ends, not when it starts: pushed at 100, the four bytes
    // fall due at 101, 102, 103 and 104. At 100.5 nothing has arrived yet, and at 102 the first
    // two have.
    l.Push("abcd", 100);
    QVERIFY(l.Take(100.5).isEmpty());
    QCOMPARE(*l.NextDue(), 101.0);
    QCOMPARE(l.Take(102), QByteArray("ab"));
    l.Push("ef", 102); // queued behind the bytes still on the line
    QCOMPARE(l.Take(104), QByteArray("cd"));
    // The e and f follow d at 105 and 106 although they were pushed at 102, so 105.9 releases just
    // the first of them.
    QCOMPARE(l.Take(105.9), QByteArray("e"));
    QCOMPARE(l.Take(200), QByteArray("f"));
    // An idle line starts sending when bytes come, not when it last sent.
    l.Push("g", 300);
    QVERIFY(l.Take(300.5).isEmpty());
    QCOMPARE(l.Take(301), QByteArray("g"));
}

void TestSimulatorWire::pacedLinePauses()
{
    TPacedLine l;
    l.Push("ab", 0);
    // The third argument is a pause in milliseconds before this run. The pauses add up along the
    // queue: ab is due at 0, cd at 20 and ef at 40.
    l.Push("cd", 0, 20);
    l.Push("ef", 0, 20);
    QCOMPARE(l.Take(0), QByteArray("ab"));
    QCOMPARE(*l.NextDue(), 20.0);
    QCOMPARE(l.Take(19), QByteArray());
    // Taking cd 5 ms late must not push the next run back to 45, or a slow reader would stretch
    // the whole sequence.
    QCOMPARE(l.Take(25), QByteArray("cd"));
    QCOMPARE(*l.NextDue(), 40.0); // the pause runs from when the run before it was due
    QCOMPARE(l.Take(40), QByteArray("ef"));
}

void TestSimulatorWire::journalLines_data()
{
    QTest::addColumn<int>("command");
    // An address or length of -1 means the command has none, and the request line then leaves the
    // field out. The column is qint64 so that -1 stays distinct from a real address.
    QTest::addColumn<qint64>("address");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answerData");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("reply");
    QTest::newRow("read") << int(CmdReadMemory) << qint64(0xFF0100) << 64 << int(AnsReadMemory) << 0
                          << QByteArray(64, 'a') << "> CMD=08 NAME=READ ADDR=FF0100 LEN=64"
                          << "< ANS=54 LEN=64";
    // The address is padded to six hex digits, while the length and the status are printed in
    // decimal. A status answer shows its code in place of a data length.
    QTest::newRow("refused write") << int(CmdWriteMemory) << qint64(0x1FFE) << 4 << int(AnsStatus) << 21
                                   << QByteArray(1, char(21)) << "> CMD=10 NAME=WRITE ADDR=001FFE LEN=4"
                                   << "< ANS=50 STATUS=21";
    // The answer carries the checksum low byte first, so 3D BB is printed as BB3D.
    QTest::newRow("crc") << int(CmdRangeCrc) << qint64(0x100000) << 4094 << int(AnsRangeCrc) << 0
                         << Bytes("3DBB") << "> CMD=15 NAME=CRC ADDR=100000 LEN=4094"
                         << "< ANS=55 CRC=BB3D";
    QTest::newRow("sign-in") << int(CmdSignIn) << qint64(-1) << -1 << int(AnsAck) << 0 << QByteArray()
                             << "> CMD=19 NAME=SIGN-IN DATA=1234FF"
                             << "< ANS=49";
    // The position is read from the last two bytes, low byte first: F4 01 is 0x01F4 = 500.
    QTest::newRow("log bounds") << int(CmdReadLogBounds) << qint64(-1) << -1 << int(AnsReadLogBounds) << 0
                                << Bytes("0000F401") << "> CMD=20 NAME=LOG-BOUNDS"
                                << "< ANS=58 POS=500";
    // The answer has seven bytes, but the line shows only the six after the leading 06.
    QTest::newRow("card") << int(CmdReadCard) << qint64(-1) << -1 << int(AnsReadCard) << 0
                          << Bytes("06A1B2C3D4E5F6") << "> CMD=17 NAME=CARD"
                          << "< ANS=56 CARD=A1B2C3D4E5F6";
    // A command without a known name still gets a line with its number, so unexpected traffic
    // stays visible in the journal.
    QTest::newRow("unknown") << 99 << qint64(-1) << -1 << int(AnsStatus) << 23 << QByteArray(1, char(23))
                             << "> CMD=99 NAME=UNKNOWN"
                             << "< ANS=50 STATUS=23";
}

void TestSimulatorWire::journalLines()
{
    QFETCH(int, command);
    QFETCH(qint64, address);
    QFETCH(int, length);
    QFETCH(int, answer);
    QFETCH(int, status);
    QFETCH(QByteArray, answerData);
    QFETCH(QString, request);
    QFETCH(QString, reply);
    TJournalEntry e;
    e.Command = uint8_t(command);
    e.Address = address;
    e.Length = length;
    e.Answer = uint8_t(answer);
    e.Status = status;
    // The sign-in row has no column for request data, so its three bytes are set here. They appear
    // in the line as hex.
    if (command == CmdSignIn)
        e.Data = Bytes("1234FF");
    QCOMPARE(JournalRequestLine(e), request);
    QCOMPARE(JournalAnswerLine(e, answerData), reply);
    // A dropped answer replaces the whole line, whatever code, status and data the entry still
    // holds.
    e.Dropped = true;
    QCOMPARE(JournalAnswerLine(e, answerData), QStringLiteral("< DROPPED"));
}

void TestSimulatorWire::options()
{
    // The first element is the program name, as in a real argument list. Values take different
    // forms: 0x554d has a prefix, the address options are bare hex, and counts and status codes
    // are decimal.
    const TSimulatorOptions o = ParseSimulatorOptions({QStringLiteral("qxr5148-sim"),
                                                       QStringLiteral("--device-type"),
                                                       QStringLiteral("0x554d"),
                                                       QStringLiteral("--firmware"),
                                                       QStringLiteral("3.14"),
                                                       QStringLiteral("--serial"),
                                                       QStringLiteral("777"),
                                                       QStringLiteral("--password"),
                                                       QStringLiteral("1234"),
                                                       QStringLiteral("--card"),
                                                       QStringLiteral("A1B2C3D4E5F6"),
                                                       QStringLiteral("--card-after"),
                                                       QStringLiteral("3"),
                                                       QStringLiteral("--log-position"),
                                                       QStringLiteral("16384"),
                                                       QStringLiteral("--status"),
                                                       QStringLiteral("10=17"),
                                                       QStringLiteral("--status"),
                                                       QStringLiteral("5=19"),
                                                       QStringLiteral("--short-read"),
                                                       QStringLiteral("3A0-400"),
                                                       QStringLiteral("--foreign-bytes"),
                                                       QStringLiteral("CB 05 00"),
                                                       QStringLiteral("--baud"),
                                                       QStringLiteral("9600"),
                                                       QStringLiteral("--group2"),
                                                       QStringLiteral("0x53"),
                                                       QStringLiteral("--drop-every"),
                                                       QStringLiteral("4"),
                                                       QStringLiteral("--noise"),
                                                       QStringLiteral("12"),
                                                       QStringLiteral("--status-once"),
                                                       QStringLiteral("40=17"),
                                                       QStringLiteral("--corrupt-write"),
                                                       QStringLiteral("8004D"),
                                                       QStringLiteral("--slow-every"),
                                                       QStringLiteral("50=1500"),
                                                       QStringLiteral("--answer-delay"),
                                                       QStringLiteral("1005"),
                                                       QStringLiteral("--corrupt-read-once"),
                                                       QStringLiteral("C1234")});
    QCOMPARE(*o.DeviceType, uint16_t(0x554D));
    QCOMPARE(*o.VersionMajor, uint8_t(3));
    QCOMPARE(*o.VersionMinor, uint8_t(14));
    QVERIFY(!o.KeyboardType); // not given: the image's or the default value stays
    QCOMPARE(*o.Serial, QByteArray("777"));
    QCOMPARE(*o.Password, QStringLiteral("1234"));
    QCOMPARE(*o.Card, Bytes("A1B2C3D4E5F6"));
    QCOMPARE(o.CardAfterPolls, 3);
    QCOMPARE(*o.LogPosition, uint16_t(16384));
    // The status option may be repeated and each use adds an entry under its command number: 10=17
    // makes writes answer 17, and 5=19 makes identify answer 19.
    QCOMPARE(o.Faults.ForcedStatus.value(CmdWriteMemory), uint8_t(17));
    QCOMPARE(o.Faults.ForcedStatus.value(CmdIdentify), uint8_t(19));
    // The window is given as start-end in bare hex, so 3A0-400 is 0x3A0 to 0x400 and not a decimal
    // range.
    QCOMPARE(o.Faults.ShortReadStart, 0x3A0u);
    QCOMPARE(o.Faults.ShortReadEnd, 0x400u);
    QCOMPARE(o.Faults.ForeignBytes, Bytes("CB0500"));
    QCOMPARE(o.Faults.BaudRate, 9600);
    QCOMPARE(o.Faults.DropEvery, 4);
    QCOMPARE(o.Faults.NoiseLength, 12);
    // In 40=17 the left number is a count and the right one the status code, unlike the plain
    // status option, where the left number is a command.
    QCOMPARE(o.Faults.OnceStatusAfter, 40);
    QCOMPARE(o.Faults.OnceStatusCode, uint8_t(17));
    QVERIFY(o.Faults.CorruptWrites);
    QCOMPARE(o.Faults.CorruptWriteAddress, 0x8004Du);
    // 50=1500 splits into every 50th and 1500 ms. The fixed answer delay is a separate setting,
    // and both can be given together.
    QCOMPARE(o.Faults.SlowEvery, 50);
    QCOMPARE(o.Faults.SlowMs, 1500);
    QCOMPARE(o.Faults.AnswerDelayMs, 1005);
    // The address alone cannot show that the fault is on, since 0 is a valid address, so a flag
    // goes with it. The once form also sets the number of corruptions left to 1.
    QVERIFY(o.Faults.CorruptReads);
    QCOMPARE(o.Faults.CorruptReadAddress, 0xC1234u);
    QCOMPARE(o.Faults.CorruptReadsLeft, 1);
    // Groups are numbered from 1 on the command line and from 0 in the array, so --group2 fills
    // index 1 and leaves index 0 unset.
    QVERIFY(!o.GroupState[0]);
    QVERIFY(o.GroupState[1]);
    QCOMPARE(*o.GroupState[1], uint8_t(0x53));
}

void TestSimulatorWire::badOptions_data()
{
    // Rows hold only the arguments after the program name. Many miss a limit by one: seven
    // password digits where six fit, six serial characters where five fit, and 65536 where a
    // 16-bit position ends at 65535.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--colour")};
    QTest::newRow("password too long")
        << QStringList{QStringLiteral("--password"), QStringLiteral("1234567")};
    QTest::newRow("card too short") << QStringList{QStringLiteral("--card"), QStringLiteral("A1B2")};
    QTest::newRow("serial too long") << QStringList{QStringLiteral("--serial"), QStringLiteral("123456")};
    QTest::newRow("issue date short") << QStringList{QStringLiteral("--issue-date"), QStringLiteral("2110")};
    QTest::newRow("position too big")
        << QStringList{QStringLiteral("--log-position"), QStringLiteral("65536")};
    QTest::newRow("fill too many") << QStringList{QStringLiteral("--fill-log"), QStringLiteral("16385")};
    QTest::newRow("status form") << QStringList{QStringLiteral("--status"), QStringLiteral("10")};
    // Both bounds are valid hex on their own; the row is refused because the start lies above the
    // end.
    QTest::newRow("window reversed") << QStringList{QStringLiteral("--short-read"),
                                                    QStringLiteral("400-3A0")};
    QTest::newRow("odd hex") << QStringList{QStringLiteral("--foreign-bytes"), QStringLiteral("CB0")};
    QTest::newRow("status once form") << QStringList{QStringLiteral("--status-once"), QStringLiteral("17")};
    QTest::newRow("slow form") << QStringList{QStringLiteral("--slow-every"), QStringLiteral("50")};
    QTest::newRow("corrupt address") << QStringList{QStringLiteral("--corrupt-write"), QStringLiteral("XYZ")};
    QTest::newRow("answer delay not a number")
        << QStringList{QStringLiteral("--answer-delay"), QStringLiteral("-5")};
    QTest::newRow("corrupt read address")
        << QStringList{QStringLiteral("--corrupt-read"), QStringLiteral("XYZ")};
    QTest::newRow("stray argument") << QStringList{QStringLiteral("now")};
}

void TestSimulatorWire::badOptions()
{
    QFETCH(QStringList, arguments);
    // Without a name in front, the parser would take the first argument for the program name, and
    // a row with a single argument would test nothing.
    arguments.prepend(QStringLiteral("qxr5148-sim"));
    // The catch block is written out because the exception itself is needed: the user must get a
    // message, so an empty one fails too. If parsing succeeds, QFAIL ends the row as failed.
    try {
        ParseSimulatorOptions(arguments);
        QFAIL("accepted");
    } catch (const TUserError& e) {
        QVERIFY(!e.message().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestSimulatorWire)
#include "tst_simulatorwire.moc"
