#include "PtyPeer.h"

#include "link/DeviceCommands.h"
#include "common/IniFile.h"
#include "link/Nolt.h"
#include "common/UserError.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <sys/resource.h>

namespace {

// A packet in the controller's direction: start byte, length, header check, command, data, body
// check. That is five bytes around the data, so In(49) is 5 bytes long and 8 bytes of data make a
// packet of 13.
QByteArray In(uint8_t command, const QByteArray& data = {})
{
    return BuildPacket(PacketStartIn, command, data);
}

// User plus system time of the whole process, so the test's own work counts as well as the link's.
// Take the difference of two calls around the stretch to be measured.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The text of each log line without its CR LF. A file that cannot be opened gives an empty list,
// the same as nothing logged; one that does not end in CR LF gives a marker line, so that a
// comparison with real text fails.
QStringList LogLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    if (!all.isEmpty() && !all.endsWith("\r\n"))
        return {QStringLiteral("<not CR LF terminated>")};
    QStringList lines;
    for (const QByteArray& l : all.split('\n'))
        if (!l.isEmpty())
            lines << QString::fromLatin1(l.chopped(1)); // drop the CR that ends every line
    return lines;
}

} // namespace

// Qt Test runs each private slot as a test. A slot with a partner ending in _data runs once for
// every row the partner adds.
class TestNolt : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir Dir;
    QString LogPath() const { return Dir.filePath(QStringLiteral("traffic.log")); }

private slots:
    // Qt Test calls this before every test and every data row. The log is appended to by path, so
    // without the removal a row would also read the lines of the rows before it.
    void init() { QFile::remove(LogPath()); }

    // The scanner alone: chunks arrive as receive notifications while a request
    // waits for answer code 54.
    void scan_data()
    {
        // The column rest is what must still lie in RxBuffer after the last chunk; logged holds
        // the text lines without their time stamps.
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<QStringList>("logged");
        // Two data bytes make a packet of 7, which the first row cuts into 2, 3 and 2 bytes:
        // inside the header, then just before the last data byte.
        const QByteArray ans = In(54, QByteArray::fromHex("1122"));
        QTest::newRow("split over three notifications")
            << QList<QByteArray>{ans.left(2), ans.mid(2, 3), ans.mid(5)} << ans << QByteArray()
            << QStringList();
        QTest::newRow("text lines before, between, after")
            << QList<QByteArray>{"boot ok\r\n", In(49) + "GSM: ", "ready\r\n" + ans + "tail"} << ans
            << QByteArray("tail") << QStringList{QStringLiteral("boot ok\r"), QStringLiteral("GSM: ready\r")};
        QTest::newRow("length 0 is no packet")
            << QList<QByteArray>{QByteArray::fromHex("CB00") + ans} << ans << QByteArray() << QStringList();
        QTest::newRow("length above 65 is no packet")
            << QList<QByteArray>{QByteArray::fromHex("CB4201") + ans} << ans << QByteArray() << QStringList();
        // Byte 2 is the header check. One flipped bit must disqualify the header, and the good
        // packet right behind it must still be found.
        QByteArray badHeader = ans;
        badHeader[2] = char(badHeader[2] ^ 1);
        QTest::newRow("wrong header check")
            << QList<QByteArray>{badHeader + ans} << ans << QByteArray() << QStringList();
        // The last byte is the body check. Length and header check still hold here, so the damage
        // shows only once all 7 bytes have come.
        QByteArray badBody = ans;
        badBody[badBody.size() - 1] = char(badBody[badBody.size() - 1] ^ 1);
        QTest::newRow("wrong body check")
            << QList<QByteArray>{badBody + ans} << ans << QByteArray() << QStringList();
        QTest::newRow("late answer for another command is discarded")
            << QList<QByteArray>{In(57, "211025ABCDE"), ans} << ans << QByteArray() << QStringList();
        // A status ends the wait although the link expects 54. Scanning stops there, so the packet
        // behind it stays in the buffer as rest.
        const QByteArray status = In(AnsStatus, QByteArray(1, char(27)));
        QTest::newRow("status packet answers any request")
            << QList<QByteArray>{status + ans} << status << ans << QStringList();
        // Six of the seven bytes are there: no answer yet, and none of the six may be lost. The
        // text before the header is already known to be text and is logged.
        QTest::newRow("incomplete packet waits for the rest")
            << QList<QByteArray>{"x\n" + ans.left(6)} << QByteArray() << ans.left(6)
            << QStringList{QStringLiteral("x")};
    }
    void scan()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, rest);
        QFETCH(QStringList, logged);
        TNolt link;
        link.LogFileName = LogPath();
        // Puts the link by hand into the state of a request waiting for its answer, so the scanner
        // can be run without a port or a timer.
        link.Awaiting = true;
        link.ExpectedCommand = 54;
        for (const QByteArray& c : chunks)
            link.ScanReceived(c, false);
        // Compared as hex so that a failure prints readable bytes.
        QCOMPARE(link.Answer.toHex(' '), answer.toHex(' '));
        QCOMPARE(link.RxBuffer, rest);
        QStringList lines = LogLines(LogPath());
        // The stamp takes 23 characters, 10 for the date, a space and 12 for the time with
        // milliseconds; the text follows it directly.
        for (QString& l : lines)
            l = l.mid(23); // drop the time stamp
        QCOMPARE(lines, logged);
    }

    // After the deadline a header whose body never came is skipped, so that a
    // complete packet behind it is still taken.
    void finalPassSkipsBrokenHeader()
    {
        TNolt link;
        link.Awaiting = true;
        link.ExpectedCommand = 49;
        QByteArray header = In(54, QByteArray(8, 'z')).left(3); // claims 13 bytes
        // The 3 header bytes and the 5 of In(49) make 8, short of the 13 claimed, so a normal pass
        // must go on waiting: the packet behind might be the body of the first.
        link.ScanReceived(header + In(49), false);
        QVERIFY(link.Answer.isEmpty());
        // No new bytes; true marks the final pass, which gives up the unfinished header and scans
        // on from behind it.
        link.ScanReceived(QByteArray(), true);
        QCOMPARE(link.Answer, In(49));
    }

    void packetsNobodyWaitsForAreDropped()
    {
        TNolt link;
        // Awaiting is left unset, so both packets are recognised and taken out of the buffer
        // without becoming an answer.
        link.ScanReceived(In(49) + In(54, "ab"), false);
        QVERIFY(link.Answer.isEmpty());
        QVERIFY(link.RxBuffer.isEmpty());
    }

    // The last four bytes may be the start of a packet, so a line is logged once
    // the bytes after it have come.
    void logLineFormat()
    {
        TNolt link;
        link.LogFileName = LogPath();
        // Of these 9 bytes the last four, the line feed and "sec", are held back, so "first" is
        // not yet a finished line. The next chunk moves the held part on to "nd" CR LF, which
        // frees "first" alone.
        link.ScanReceived("first\nsec", false);
        link.ScanReceived("ond\r\n", false);
        QCOMPARE(LogLines(LogPath()).size(), 1);
        // A whole packet proves that the held bytes before it were text, and so "second" gets its
        // line.
        link.ScanReceived(In(49), false);
        const QStringList lines = LogLines(LogPath());
        QCOMPARE(lines.size(), 2);
        const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}"));
        QVERIFY(stamp.match(lines[0]).hasMatch());
        QCOMPARE(lines[0].mid(23), QStringLiteral("first"));
        QCOMPARE(lines[1].mid(23), QStringLiteral("second\r"));

        // Bytes that never end their line are logged in pieces, not held without bound.
        link.ScanReceived(QByteArray(MaxTextLine * 2 + 10, 'x'), false);
        QCOMPARE(link.TextLine.size() + link.RxBuffer.size(), 10); // a packet may yet start in the last 4
        const QStringList more = LogLines(LogPath());
        // The two lines from before plus two full pieces of MaxTextLine characters.
        QCOMPARE(more.size(), 4);
        QCOMPARE(more[2].mid(23), QString(MaxTextLine, u'x'));
    }

    // Whole requests against a scripted controller on a real pty.
    void request_data()
    {
        // capacity is the most data bytes the caller takes; result is the code that Request must
        // leave behind.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("data");
        const QByteArray four = QByteArray::fromHex("01020304");
        QTest::newRow("answer fits") << In(54, four) << 8 << true << 0 << four;
        // Data beyond the capacity is cut off, and the request still succeeds.
        QTest::newRow("capacity smaller") << In(54, four) << 2 << true << 0 << four.left(2);
        QTest::newRow("bare ack") << In(54) << 8 << true << 0 << QByteArray();
        QTest::newRow("wrong password")
            << In(AnsStatus, QByteArray(1, char(27))) << 8 << false << 27 << QByteArray();
        // A refusal without a usable code still needs a nonzero one: -1 when the status has no
        // data, -2 when its code is 0, since 0 stands for success.
        QTest::newRow("status without code") << In(AnsStatus) << 8 << false << -1 << QByteArray();
        QTest::newRow("status code 0")
            << In(AnsStatus, QByteArray(1, '\0')) << 8 << false << -2 << QByteArray();
        QTest::newRow("text and noise around") << "hello\r\n\xCB\x01" + In(54, four) + "\r\n"
                                               << 8 << true << 0 << four;
    }
    void request()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, capacity);
        QFETCH(bool, ok);
        QFETCH(int, result);
        QFETCH(QByteArray, data);
        TPtyPeer peer;
        peer.Responder = [&](const QByteArray&) { return reply; };
        // Attempts of 300 ms, at most five of them.
        TNolt link(nullptr, 300, 5);
        link.Port->setPortName(peer.SlavePath());
        QVERIFY(link.Open());
        QByteArray answer;
        // A value no row expects, so a Request that leaves the code untouched fails the
        // comparison.
        int32_t code = 12345;
        QCOMPARE(link.Request(CmdReadMemory, AnsReadMemory, PayloadReadMemory(0xFF0100, 4), answer, capacity,
                              code),
                 ok);
        QCOMPARE(code, result);
        QCOMPARE(answer, data);
        // A refusal by status is final like an answer: neither may cause a repeat.
        QCOMPARE(peer.PacketsSeen, 1);
        QCOMPARE(peer.Received, BuildPacket(PacketStartOut, CmdReadMemory, PayloadReadMemory(0xFF0100, 4)));
    }

    void lateAnswerForAnotherCommandIsDiscarded()
    {
        TPtyPeer peer;
        peer.Responder = [&](const QByteArray&) {
            // The right answer comes 30 ms after the wrong one, well inside the 500 ms attempt, so
            // one send must be enough.
            QTimer::singleShot(30, [&] { peer.Write(In(54, "ab")); });
            return In(AnsReadSerial, "211025ABCDE");
        };
        TNolt link(nullptr, 500, 5);
        link.Port->setPortName(peer.SlavePath());
        QVERIFY(link.Open());
        QByteArray answer;
        int32_t code = 0;
        QVERIFY(link.Request(CmdReadMemory, AnsReadMemory, PayloadReadMemory(0, 2), answer, 64, code));
        QCOMPARE(answer, QByteArray("ab"));
        QCOMPARE(peer.PacketsSeen, 1);
    }

    // A header whose packet never completes holds back the wake-up for its
    // rest; the deadline still finds the complete answer behind it.
    void brokenHeaderBeforeAnswerOverPty()
    {
        TPtyPeer peer;
        const QByteArray header = In(54, QByteArray(8, 'z')).left(3); // claims 13 bytes
        // The 3 header bytes and the 7 of the answer make 10, so the 13 claimed never arrive and
        // only the deadline of the first attempt, at 300 ms, brings the answer out.
        peer.Responder = [&](const QByteArray&) { return header + In(54, "ok"); };
        TNolt link(nullptr, 300, 5);
        link.Port->setPortName(peer.SlavePath());
        QVERIFY(link.Open());
        QByteArray answer;
        int32_t code = 0;
        QElapsedTimer t;
        t.start();
        QVERIFY(link.Request(CmdReadMemory, AnsReadMemory, PayloadReadMemory(0, 2), answer, 64, code));
        QCOMPARE(answer, QByteArray("ok"));
        QCOMPARE(peer.PacketsSeen, 1);
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        // The next request is woken by its own answer at once.
        peer.Responder = [&](const QByteArray&) { return In(49); };
        t.restart();
        QVERIFY(link.RequestAck(CmdRestart, AnsAck, QByteArray(), code));
        // Below the 300 ms attempt, so the request cannot have been ended by its deadline: a
        // wake-up still held back from the previous request would show here.
        QVERIFY2(t.elapsed() < 200, qPrintable(QString::number(t.elapsed())));
    }

    // A controller (or adapter) whose answers come later than an attempt, or a line that loses
    // answers: every request gets its own answer, never the late one of a send before it. Each
    // read answers with its own address, so a shifted answer shows. Times in attempts of 100 ms.
    void answersNeverShift_data()
    {
        // A delay or a loss of 0 means none. busyMs is a single pause, begun by the sixth packet.
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("dropEvery");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("busyMs");
        QTest::newRow("0.9 attempts") << 90 << 0 << 12 << 0;
        QTest::newRow("1.005 attempts") << 101 << 0 << 12 << 0;
        QTest::newRow("1.5 attempts") << 150 << 0 << 12 << 0;
        QTest::newRow("2.5 attempts") << 250 << 0 << 12 << 0;
        QTest::newRow("every 7th answer lost") << 0 << 7 << 70 << 0;
        QTest::newRow("1.5 attempts, every 7th answer lost") << 150 << 7 << 21 << 0;
        // Just after the repeat, as if only that had been answered and the first send lost.
        QTest::newRow("busy once for 1.02 attempts, then both answers") << 0 << 0 << 12 << 102;
    }
    void answersNeverShift()
    {
        QFETCH(int, delayMs);
        QFETCH(int, dropEvery);
        QFETCH(int, requests);
        QFETCH(int, busyMs);
        TPtyPeer peer;
        QList<QByteArray> held; // answers of a busy controller, in order 2 ms apart when it is done
        bool holding = false;
        // Writes one held answer and starts itself again 2 ms later until none is left; only then
        // does the controller count as free again.
        std::function<void()> flush = [&] {
            if (held.isEmpty()) {
                holding = false;
                return;
            }
            peer.Write(held.takeFirst());
            QTimer::singleShot(2, Qt::PreciseTimer, &peer, flush);
        };
        peer.Responder = [&](const QByteArray& packet) {
            // An empty reply sends nothing. The packet has been counted already, so the 7th, 14th
            // and so on go unanswered.
            if (dropEvery > 0 && peer.PacketsSeen % dropEvery == 0)
                return QByteArray();
            // Bytes 4 to 6 of a request are the address, which makes each answer recognisable as
            // belonging to its read.
            const QByteArray reply = In(AnsReadMemory, packet.mid(4, 3));
            // With 102 ms of pause and attempts of 100 ms, the sixth packet is repeated while the
            // controller is busy. Both answers are held and go out at about 102 and 104 ms, the
            // second when the link may already be on its next request.
            if (busyMs > 0 && (holding || peer.PacketsSeen == 6)) {
                if (!holding)
                    QTimer::singleShot(busyMs, Qt::PreciseTimer, &peer, flush);
                holding = true;
                held += reply;
                return QByteArray();
            }
            if (delayMs == 0)
                return reply;
            QTimer::singleShot(delayMs, Qt::PreciseTimer, &peer, [&peer, reply] { peer.Write(reply); });
            return QByteArray();
        };
        TNolt link(nullptr, 100, 5);
        link.Port->setPortName(peer.SlavePath());
        QVERIFY(link.Open());
        for (int i = 0; i < requests; ++i) {
            // Addresses 64 apart, 0x1000, 0x1040 and so on, so no two requests of a row share an
            // answer.
            const QByteArray payload = PayloadReadMemory(uint32_t(0x1000 + 64 * i), 64);
            QByteArray answer;
            int32_t code = 0;
            QVERIFY2(link.Request(CmdReadMemory, AnsReadMemory, payload, answer, 64, code),
                     qPrintable(QStringLiteral("request %1: %2").arg(i).arg(code)));
            QCOMPARE(answer.toHex(), payload.left(3).toHex());
        }
        // Once the answer time is known, a slow controller is not asked twice.
        const int lost = dropEvery > 0 ? peer.PacketsSeen / dropEvery : 0;
        QVERIFY2(peer.PacketsSeen <= requests + lost + 4,
                 qPrintable(QStringLiteral("%1 sends for %2 requests").arg(peer.PacketsSeen).arg(requests)));
        // The attempt time adapts to the answers seen, but must not fall below the 100 ms given
        // nor grow to a second.
        QVERIFY(link.AttemptTimeoutNow() >= 100);
        QVERIFY(link.AttemptTimeoutNow() < 1000);
    }

    // After a checksum request whose first answer was lost, a copy of its answer may still come.
    // The next checksum answer with those bytes is asked for again instead of being waited out or
    // taken in doubt; the one after the copy is the request's own.
    void answerLikeALateCopyIsAskedAgain_data()
    {
        QTest::addColumn<QByteArray>("secondAnswers"); // to the next request's first send
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("sends");
        const QByteArray blank = In(AnsRangeCrc, "\x12\x34");
        QTest::newRow("the same bytes (blank pieces)") << blank << QByteArray("\x12\x34") << 4;
        QTest::newRow("the copy, then its own") << blank + In(AnsRangeCrc, "\x56\x78")
                                                << QByteArray("\x56\x78") << 4;
    }
    void answerLikeALateCopyIsAskedAgain()
    {
        QFETCH(QByteArray, secondAnswers);
        QFETCH(QByteArray, expected);
        QFETCH(int, sends);
        TPtyPeer peer;
        // Packet 1 is lost and packet 2, its repeat, gets 12 34. Packet 3 opens the second request
        // and gets the row's bytes, which begin with 12 34 again and so could be a copy. Packet 4
        // is the link asking once more, answered with the expected value.
        peer.Responder = [&](const QByteArray& packet) -> QByteArray {
            if (peer.PacketsSeen == 1)
                return {}; // lost
            if (peer.PacketsSeen == 3)
                return secondAnswers;
            return packet.mid(4, 3) == EncodeAddress(0) ? In(AnsRangeCrc, "\x12\x34") : In(AnsRangeCrc, expected);
        };
        // An attempt long enough that a busy machine sends nothing twice but the lost one.
        TNolt link(nullptr, 500, 5);
        link.Port->setPortName(peer.SlavePath());
        QVERIFY(link.Open());
        QByteArray answer;
        int32_t code = 0;
        QVERIFY(link.Request(CmdRangeCrc, AnsRangeCrc, PayloadRangeCrc(0, 4096), answer, 2, code));
        QCOMPARE(answer, QByteArray("\x12\x34"));
        QVERIFY(link.Request(CmdRangeCrc, AnsRangeCrc, PayloadRangeCrc(4096, 4096), answer, 2, code));
        QCOMPARE(answer.toHex(), expected.toHex());
        // No answer may have been accepted while it was still in doubt.
        QCOMPARE(link.UncertainAnswers(), quint64(0));
        QCOMPARE(peer.PacketsSeen, sends);
    }

    void silentControllerGetsFiveAttempts()
    {
        TPtyPeer peer;
        // With no Responder set the peer counts packets and stays silent. Five attempts of 60 ms
        // make 300, checked from 290 to allow for timer rounding.
        TNolt link(nullptr, 60, 5);
        link.Port->setPortName(peer.SlavePath());
        QVERIFY(link.Open());
        int32_t code = 0;
        QElapsedTimer t;
        t.start();
        QVERIFY(!link.RequestAck(CmdRestart, AnsAck, QByteArray(), code));
        QCOMPARE(code, -2);
        // Waits with the event loop running, as the peer may not yet have read the last packet
        // when the request gives up.
        QTRY_COMPARE(peer.PacketsSeen, 5);
        QVERIFY2(t.elapsed() >= 290 && t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));
    }

    // The product's own timing: five attempts of one second, waiting without
    // burning the processor.
    void productTimingAndIdleWait()
    {
        TPtyPeer peer;
        TNolt link;
        QCOMPARE(link.AttemptMs(), 1000);
        QCOMPARE(link.Attempts(), 5);
        link.Port->setPortName(peer.SlavePath());
        QVERIFY(link.Open());
        int32_t code = 0;
        QElapsedTimer t;
        t.start();
        const double cpu0 = CpuSeconds();
        QVERIFY(!link.RequestAck(CmdIdentify, AnsIdentify, QByteArray(), code));
        const double cpu = CpuSeconds() - cpu0;
        QCOMPARE(code, -2);
        QVERIFY2(t.elapsed() >= 4950 && t.elapsed() < 6000, qPrintable(QString::number(t.elapsed())));
        // A quarter of a second over about five seconds is 5 percent of one processor; a loop that
        // polls without sleeping would use far more.
        QVERIFY2(cpu < 0.25, qPrintable(QString::number(cpu)));
    }

    void cancelStopsAtOnce()
    {
        TPtyPeer peer;
        TNolt link(nullptr, 2000, 5);
        link.Port->setPortName(peer.SlavePath());
        QVERIFY(link.Open());
        // Fires inside RequestAck, whose wait lets timers run. Without the cancel the request
        // would last five times 2000 ms.
        QTimer::singleShot(50, &link, &TNolt::Cancel);
        int32_t code = 0;
        QElapsedTimer t;
        t.start();
        QVERIFY(!link.RequestAck(CmdRestart, AnsAck, QByteArray(), code));
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        // A cancelled request leaves the same code as one that ran out of attempts, so the code
        // alone does not tell them apart.
        QCOMPARE(code, -2);
        QCOMPARE(peer.PacketsSeen, 1);
    }

    // A port closed under a waiting request (a cancelled operation, an
    // unplugged adapter) ends the request with an error the user can read.
    void closedPortRaisesError()
    {
        TPtyPeer peer;
        TNolt link(nullptr, 2000, 5);
        link.Port->setPortName(peer.SlavePath());
        QVERIFY(link.Open());
        QTimer::singleShot(50, &link, &TNolt::Close);
        int32_t code = 0;
        QElapsedTimer t;
        t.start();
        try {
            link.RequestAck(CmdRestart, AnsAck, QByteArray(), code);
            // Reached only if RequestAck returns normally; the error must come as an exception,
            // not as a return value of false.
            QFAIL("no error");
        } catch (const TUserError& e) {
            QVERIFY2(e.message().contains(link.Port->portName()), qPrintable(e.message()));
        }
        QVERIFY(t.elapsed() < 1000);
    }

    void portSettingsRoundTrip()
    {
        const QString path = Dir.filePath(QStringLiteral("settings.ini"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[ComPort]\r\nPort=/dev/ttyUSB3\r\nBaudRate=115200\r\nParity=Even\r\nStopBits=2\r\n"
                    "DataBits=7\r\nFlowControl=Software\r\n");
        }
        TNolt link;
        link.LoadSettings(IniFile(path));
        // The port name is reported without the /dev/ that the settings file gives.
        QCOMPARE(link.Port->portName(), QStringLiteral("ttyUSB3"));
        QCOMPARE(link.BaudCode(), 13);
        QCOMPARE(link.Port->baudRate(), 115200);
        QCOMPARE(link.Port->parity(), QSerialPort::EvenParity);
        QCOMPARE(link.Port->stopBits(), QSerialPort::TwoStop);
        QCOMPARE(link.Port->dataBits(), QSerialPort::Data7);
        QCOMPARE(link.Port->flowControl(), QSerialPort::SoftwareControl);

        // A link that has loaded nothing stores its defaults, which pins them down. CustomBaudRate
        // is written only while the custom rate is chosen.
        TNolt fresh;
        IniFile out(Dir.filePath(QStringLiteral("out.ini")));
        fresh.StoreSettings(out);
        QCOMPARE(out.ReadString("ComPort", "Port", ""), QStringLiteral("COM1"));
        QCOMPARE(out.ReadString("ComPort", "BaudRate", ""), QStringLiteral("38400"));
        QCOMPARE(out.ReadString("ComPort", "StopBits", ""), QStringLiteral("1"));
        QCOMPARE(out.ReadString("ComPort", "DataBits", ""), QStringLiteral("8"));
        QCOMPARE(out.ReadString("ComPort", "Parity", ""), QStringLiteral("None"));
        QCOMPARE(out.ReadString("ComPort", "FlowControl", ""), QStringLiteral("None"));
        QVERIFY(!out.ValueExists("ComPort", "CustomBaudRate"));

        // The rate is set first and takes effect once the custom code is selected; the file then
        // holds the word Custom and the number under a key of its own.
        fresh.SetCustomBaudRate(250000);
        fresh.SetBaudCode(BaudCodeCustom);
        fresh.StoreSettings(out);
        QCOMPARE(out.ReadString("ComPort", "BaudRate", ""), QStringLiteral("Custom"));
        QCOMPARE(out.ReadInteger("ComPort", "CustomBaudRate", 0), 250000);
        QCOMPARE(fresh.Port->baudRate(), 250000);
    }

    void baudCodes()
    {
        // Codes are positions in the list of rates: 1 is 110, 10 is 38400, 15 is 256000. Custom
        // has code 0, and a rate outside the list gives -1.
        QCOMPARE(BaudCodeFromText(QStringLiteral("38400")), 10);
        QCOMPARE(BaudCodeFromText(QStringLiteral("Custom")), 0);
        QCOMPARE(BaudCodeFromText(QStringLiteral("256000")), 15);
        QCOMPARE(BaudCodeFromText(QStringLiteral("31250")), -1);
        QCOMPARE(BaudCodeRate(1), 110);
    }
};

// Creates an application object, which the timers and the serial port need for their events.
QTEST_MAIN(TestNolt)
#include "tst_nolt.moc"
