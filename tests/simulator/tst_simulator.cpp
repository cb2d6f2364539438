#include "common/UserError.h"
#include "link/Checksums.h"
#include "link/DeviceCommands.h"
#include "link/MemoryMap.h"
#include "link/Nolt.h"
#include "simulator/ControllerSimulatorUnit.h"
#include "simulator/SimulatorImageUnit.h"

#include "ChildProcess.h"
#include <QFileInfo>

#include <QProcess>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// Turns hex digits into raw bytes, so that expected packets can be written as they look on the
// wire: "FFFF" gives two bytes of 0xFF.
QByteArray Bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// One received packet with its framing removed. Command is the first body byte and Data the rest,
// so Data is empty for an answer that is a bare acknowledgement.
struct TAnswer
{
    uint8_t Command = 0;
    QByteArray Data;
    QByteArray Before; // bytes received in front of the packet
};

// Takes the first whole controller packet out of buffer, with what came before it.
std::optional<TAnswer> TakeAnswer(QByteArray& buffer)
{
    // A packet is start byte, body length, CRC of those two, body, CRC of the body: length + 4
    // bytes in all. The shortest body is the command alone, hence at least 5 bytes from i on.
    for (qsizetype i = 0; i + 5 <= buffer.size(); ++i) {
        // QByteArray holds char, which may be signed; without the cast a byte of 0x80 or more
        // would become a negative length or fail to match the unsigned constants.
        const int l = uint8_t(buffer[i + 1]);
        // The length covers the command too, so 65 means 64 data bytes. The header has its own
        // CRC, which lets a chance start byte in text be passed over before its length is
        // believed.
        if (uint8_t(buffer[i]) != PacketStartIn || l < 1 || l > 65 ||
            Crc8(buffer.mid(i, 2)) != uint8_t(buffer[i + 2]))
            continue;
        // The header is good but the body is still on its way. The buffer is left untouched, so
        // the next call scans the same bytes again with more behind them.
        if (buffer.size() < i + l + 4)
            return std::nullopt;
        const QByteArray body = buffer.mid(i + 3, l);
        // A bad body CRC moves the scan on by one byte, not by a whole packet, because a real
        // packet may begin inside what looked like this one.
        if (Crc8(body) != uint8_t(buffer[i + 3 + l]))
            continue;
        // Everything in front of the packet is handed over in Before, which is how the tests see
        // text lines and foreign bytes. The removal below takes those bytes away together with the
        // packet.
        TAnswer a{uint8_t(body[0]), body.mid(1), buffer.left(i)};
        buffer.remove(0, i + l + 4);
        return a;
    }
    return std::nullopt;
}

// The configurator's end of the line: a real QSerialPort on the simulator's slave, in this thread.
class TClient
{
public:
    explicit TClient(const QString& path) { Port.setPortName(path); }

    bool Open() { return Port.open(QIODevice::ReadWrite); }
    void Close() { Port.close(); }
    // QSerialPort writes asynchronously: the bytes are queued here and go out as the event loop
    // runs.
    void SendRaw(const QByteArray& bytes) { Port.write(bytes); }
    void Send(uint8_t command, const QByteArray& payload = {})
    {
        SendRaw(BuildPacket(PacketStartOut, command, payload));
    }

    // Runs the event loop until a packet has come or the time is up.
    std::optional<TAnswer> Receive(int timeoutMs = 2000)
    {
        // The buffer is looked at before the clock, so a packet already there is returned at once,
        // and one that arrives during the last wait is still taken.
        QElapsedTimer t;
        t.start();
        for (;;) {
            Pull();
            if (auto a = TakeAnswer(Buffer))
                return a;
            if (t.hasExpired(timeoutMs))
                return std::nullopt;
            // The nested loop ends at new data or after 20 ms, whichever is first. The timer makes
            // sure the buffer and the time limit are looked at again even when no readyRead comes.
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            QObject::connect(&Port, &QSerialPort::readyRead, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }

    // The buffer is not emptied first. An answer left over from an earlier request would be
    // returned as the answer to this one, so each test must take what it has asked for.
    std::optional<TAnswer> Exchange(uint8_t command, const QByteArray& payload = {}, int timeoutMs = 2000)
    {
        Send(command, payload);
        return Receive(timeoutMs);
    }

    // Waits the given time and returns everything that came meanwhile, packets included.
    QByteArray Drain(int ms)
    {
        // qWait keeps processing events, so bytes go on arriving during the wait; one more pull
        // then collects what the port holds.
        QTest::qWait(ms);
        Pull();
        return std::exchange(Buffer, {});
    }

    QByteArray Buffer;        // received, not yet taken
    // Times count from the first read that brought bytes, not from the request, so they show the
    // gaps between pieces and not the delay of the answer.
    QList<qint64> ArrivalsMs; // when each read brought bytes
    QElapsedTimer Clock;
    QSerialPort Port;

private:
    void Pull()
    {
        // Empty reads are left out, so the number of entries in ArrivalsMs is the number of reads
        // that brought something.
        const QByteArray got = Port.readAll();
        if (got.isEmpty())
            return;
        if (!Clock.isValid())
            Clock.start();
        ArrivalsMs << Clock.elapsed();
        Buffer += got;
    }
};

// One request and its answer over a TCP connection to the simulator.
std::optional<TAnswer> ExchangeTcp(QTcpSocket& socket, uint8_t command)
{
    socket.write(BuildPacket(PacketStartOut, command, {}));
    QByteArray buffer;
    QElapsedTimer t;
    t.start();
    while (!t.hasExpired(5000)) {
        // The simulator may run on this thread's event loop.
        if (socket.bytesAvailable() == 0)
            QTest::qWait(10);
        buffer += socket.readAll();
        if (auto a = TakeAnswer(buffer))
            return a;
    }
    return std::nullopt;
}

bool ConnectTcp(QTcpSocket& socket, const QString& portName)
{
    const QUrl url(portName);
    socket.connectToHost(url.host(), quint16(url.port()));
    return socket.waitForConnected(5000);
}

// The expected data of an AnsStatus answer: a single byte with the error code.
QByteArray StatusData(int code)
{
    return QByteArray(1, char(code));
}

} // namespace

class TestSimulator : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this pair around each test and each data row, so sign-in, memory, faults and
    // journal start fresh and nothing carries over to the next row.
    void init();
    void cleanup();

    void identifyAndSerial();
    void groupStatus();
    void signInRequired_data();
    void signInRequired();
    void withoutSignIn_data();
    void withoutSignIn();
    void passwordAndRestart();
    void unknownCommand();
    void malformed_data();
    void malformed();
    void memoryCommands();
    void rangeCrc();
    void logBounds_data();
    void logBounds();
    void cardAfterPolls();
    void clock();
    void textLineFault();
    void foreignBytesFault();
    void fragmentFault();
    void dropFault();
    void forcedStatusFault();
    void shortReadFault();
    void pacing();
    void junkAndStalledHeader();
    void reopenPort();
    void backpressure();
    void journal();
    void imageAutosave();
    void damagedImageKept();
    void nolt();
    void program();
    void listen();
    void listenProgram();

private:
    std::optional<TAnswer> Ask(uint8_t command, const QByteArray& payload = {})
    {
        return Client->Exchange(command, payload);
    }
    // Signs in with FFFFFF, the password a fresh simulator accepts. A failed check returns from
    // this helper alone, so the calling test goes on and usually fails again further down.
    void SignIn()
    {
        const auto a = Ask(CmdSignIn, Bytes("FFFFFF"));
        QVERIFY(a);
        QCOMPARE(a->Command, AnsAck);
    }

    // Declared before Client, so that implicit destruction too closes the port before the
    // simulator that owns its other end goes away.
    std::unique_ptr<TControllerSimulator> Sim;
    std::unique_ptr<TClient> Client;
};

void TestSimulator::init()
{
    Sim = std::make_unique<TControllerSimulator>();
    Client = std::make_unique<TClient>(Sim->SlavePath());
    QVERIFY2(Client->Open(), qPrintable(Client->Port.errorString()));
}

void TestSimulator::cleanup()
{
    // The client goes first: its port is open on the simulator's terminal. Tests that have already
    // reset either pointer do no harm, since resetting an empty one does nothing.
    Client.reset();
    Sim.reset();
}

void TestSimulator::identifyAndSerial()
{
    auto a = Ask(CmdIdentify);
    QVERIFY(a);
    QCOMPARE(a->Command, AnsIdentify);
    QCOMPARE(a->Data, Bytes("5551020701"));
    a = Ask(CmdReadSerial);
    QVERIFY(a);
    QCOMPARE(a->Command, AnsReadSerial);
    QCOMPARE(a->Data, QByteArray("21102512345"));

    // The device type goes out low byte first, 0x5345 as 45 53, and the keyboard type is the last
    // byte.
    Sim->Identity().DeviceType = 0x5345;
    Sim->Identity().KeyboardType = 2;
    Sim->Identity().Serial = "7";
    QCOMPARE(Ask(CmdIdentify)->Data, Bytes("4553020702"));
    // The serial answer has a fixed 11 bytes: the same six leading digits, then the serial, then
    // zeros. The length is given explicitly because a plain string would end at the first zero.
    QCOMPARE(Ask(CmdReadSerial)->Data, QByteArray("2110257\0\0\0\0", 11));
}

void TestSimulator::groupStatus()
{
    SignIn();
    // A fresh controller: group 1 disarmed by user 1 on 21.10.25 08:30:00, group 2 armed by zone 3
    // on 21.10.25 18:05:42.
    auto a = Ask(CmdReadMemory, PayloadReadMemory(GroupStatusAddress, GroupStatusSize));
    // Four status bytes come first, then six bytes of time per group: second, minute, hour, day,
    // month, year, in plain binary. 00 1E 08 15 0A 19 is 08:30:00 on 21.10.25.
    QCOMPARE(a->Data, Bytes("2012FFFF"
                            "001E08150A19"
                            "2A0512150A19"));
    Sim->Memory().SetGroupStatus(2, 0x43, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    a = Ask(CmdReadMemory, PayloadReadMemory(GroupStatusAddress, GroupStatusSize));
    // Group 2 has status byte 1, and its time begins at 4 + 6 = 10. Year 2026 is sent as 1A, the
    // last two digits.
    QCOMPARE(a->Data.mid(1, 1), Bytes("43"));
    QCOMPARE(a->Data.mid(10, 6), Bytes("05040302011A"));
}

void TestSimulator::signInRequired_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("answer");
    QTest::newRow("read") << int(CmdReadMemory) << PayloadReadMemory(0xFF0100, 4) << int(AnsReadMemory);
    QTest::newRow("clock") << int(CmdSetClock)
                           << PayloadSetClock(QDateTime(QDate(2025, 10, 21), QTime(12, 0))) << int(AnsAck);
    QTest::newRow("write") << int(CmdWriteMemory) << PayloadWriteMemory(0xFF0100, "ab") << int(AnsAck);
    QTest::newRow("erase sector") << int(CmdEraseSector) << EncodeAddress(0x1000) << int(AnsAck);
    QTest::newRow("erase region") << int(CmdEraseRegion) << EncodeAddress(0x080000) << int(AnsAck);
    QTest::newRow("restart") << int(CmdRestart) << QByteArray() << int(AnsAck);
    QTest::newRow("log bounds") << int(CmdReadLogBounds) << QByteArray() << int(AnsReadLogBounds);
}

void TestSimulator::signInRequired()
{
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(int, answer);
    // Stored directly, without the protocol, so that there is something for the refused sector
    // erase to destroy.
    Sim->Memory().Store(0x1000, "data");
    auto a = Ask(uint8_t(command), payload);
    QVERIFY(a);
    QCOMPARE(a->Command, AnsStatus);
    QCOMPARE(a->Data, StatusData(ErrWrongPassword));
    // These checks run for every row, so whichever command was refused, the written address, the
    // stored data and the clock are all seen to be unchanged.
    QCOMPARE(Sim->Memory().Read(0xFF0100, 2), Bytes("FFFF"));
    QCOMPARE(Sim->Memory().Read(0x1000, 4), QByteArray("data"));
    QVERIFY(!Sim->LastClock());

    // The same request is sent again after signing in. This shows that the refusal came from the
    // missing sign-in and not from a faulty payload.
    SignIn();
    a = Ask(uint8_t(command), payload);
    QVERIFY(a);
    QCOMPARE(int(a->Command), answer);
}

void TestSimulator::withoutSignIn_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("size");
    QTest::newRow("identify") << int(CmdIdentify) << QByteArray() << int(AnsIdentify) << 5;
    QTest::newRow("text checksum") << int(CmdRangeCrc) << PayloadRangeCrc(TextAreaAddress, TextCrcLength)
                                   << int(AnsRangeCrc) << 2;
    QTest::newRow("card") << int(CmdReadCard) << QByteArray() << int(AnsReadCard) << 1;
    QTest::newRow("serial") << int(CmdReadSerial) << QByteArray() << int(AnsReadSerial) << 11;
}

void TestSimulator::withoutSignIn()
{
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(int, answer);
    QFETCH(int, size);
    const auto a = Ask(uint8_t(command), payload);
    QVERIFY(a);
    QCOMPARE(int(a->Command), answer);
    QCOMPARE(a->Data.size(), size);
    // Getting an answer must not count as a sign-in.
    QVERIFY(!Sim->SignedIn());
}

void TestSimulator::passwordAndRestart()
{
    Sim->SetEngineerPassword(QStringLiteral("1234"));
    // Two digits go into each byte and unused places are filled with F, so 1234 becomes 12 34 FF.
    // The password lives in controller memory, which is why a memory write can change it below.
    QCOMPARE(Sim->Memory().Read(EngineerPasswordAddress, 3), Bytes("1234FF"));
    auto a = Ask(CmdSignIn, Bytes("FFFFFF"));
    QCOMPARE(a->Command, AnsStatus);
    QCOMPARE(a->Data, StatusData(ErrWrongPassword));
    QVERIFY(!Sim->SignedIn());

    QCOMPARE(Ask(CmdSignIn, Bytes("1234FF"))->Command, AnsAck);
    QVERIFY(Sim->SignedIn());
    QCOMPARE(Ask(CmdReadMemory, PayloadReadMemory(0, 2))->Command, AnsReadMemory);
    QCOMPARE(Ask(CmdRestart)->Command, AnsAck);
    QVERIFY(!Sim->SignedIn());
    QCOMPARE(Ask(CmdReadMemory, PayloadReadMemory(0, 2))->Data, StatusData(ErrWrongPassword));

    // A wrong password after a right one signs out too.
    QCOMPARE(Ask(CmdSignIn, Bytes("1234FF"))->Command, AnsAck);
    QCOMPARE(Ask(CmdSignIn, Bytes("1235FF"))->Data, StatusData(ErrWrongPassword));
    QVERIFY(!Sim->SignedIn());

    // An upload that writes a new password into block 18 changes what the next sign-in needs.
    QCOMPARE(Ask(CmdSignIn, Bytes("1234FF"))->Command, AnsAck);
    QCOMPARE(Ask(CmdWriteMemory, PayloadWriteMemory(EngineerPasswordAddress, Bytes("9876FF")))->Command,
             AnsAck);
    QCOMPARE(Ask(CmdSignIn, Bytes("1234FF"))->Data, StatusData(ErrWrongPassword));
    QCOMPARE(Ask(CmdSignIn, Bytes("9876FF"))->Command, AnsAck);
}

void TestSimulator::unknownCommand()
{
    // Sent before any sign-in, yet the answer is the unknown-command status and not the
    // wrong-password one: the command is looked up before the right to use it is checked.
    for (const uint8_t command : {uint8_t(7), uint8_t(99)}) {
        auto a = Ask(command);
        QVERIFY(a);
        QCOMPARE(a->Command, AnsStatus);
        QCOMPARE(a->Data, StatusData(ErrUnknownCommand));
    }
    SignIn();
    QCOMPARE(Ask(14, Bytes("0102"))->Data, StatusData(ErrUnknownCommand));
}

void TestSimulator::malformed_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("status");
    QTest::newRow("read 0 bytes") << int(CmdReadMemory) << PayloadReadMemory(0xFF0000, 0)
                                  << int(ErrLongEeprom);
    QTest::newRow("read 65 bytes") << int(CmdReadMemory) << PayloadReadMemory(0xFF0000, 65)
                                   << int(ErrLongEeprom);
    QTest::newRow("read without count")
        << int(CmdReadMemory) << EncodeAddress(0xFF0000) << int(ErrLongProgPacket);
    QTest::newRow("write no data") << int(CmdWriteMemory) << EncodeAddress(0xFF0000)
                                   << int(ErrLongProgPacket);
    QTest::newRow("write 65 EEPROM bytes")
        << int(CmdWriteMemory) << PayloadWriteMemory(0xFF0000, QByteArray(65, 'a')) << int(ErrLongEeprom);
    // The same 65 bytes give another status in flash than in EEPROM. The count is odd as well, but
    // the length is judged before the flash address rules.
    QTest::newRow("write 65 flash bytes")
        << int(CmdWriteMemory) << PayloadWriteMemory(0x1000, QByteArray(65, 'a')) << int(ErrLongProgPacket);
    QTest::newRow("odd flash write") << int(CmdWriteMemory) << PayloadWriteMemory(0x1000, "abc")
                                     << int(ErrFlashAddress);
    // 0x1FFE + 4 runs to 0x2002 and so crosses the sector boundary at 0x2000. The row below
    // crosses from flash into EEPROM at 0xFF0000 in the same way.
    QTest::newRow("write across sectors")
        << int(CmdWriteMemory) << PayloadWriteMemory(0x1FFE, "abcd") << int(ErrFlashAddress);
    QTest::newRow("write flash into EEPROM")
        << int(CmdWriteMemory) << PayloadWriteMemory(0xFEFFFE, "abcd") << int(ErrFlashAddress);
    QTest::newRow("erase inside a sector")
        << int(CmdEraseSector) << EncodeAddress(0x1002) << int(ErrFlashAddress);
    QTest::newRow("erase EEPROM") << int(CmdEraseSector) << EncodeAddress(0xFF0000) << int(ErrFlashAddress);
    // 0x081000 would do for a sector but not for a region, which has a coarser alignment.
    QTest::newRow("erase region unaligned")
        << int(CmdEraseRegion) << EncodeAddress(0x081000) << int(ErrFlashAddress);
    QTest::newRow("erase with 4 bytes") << int(CmdEraseSector) << Bytes("00100000") << int(ErrLongProgPacket);
    QTest::newRow("checksum of nothing")
        << int(CmdRangeCrc) << PayloadRangeCrc(0x1000, 0) << int(ErrFlashAddress);
    // 0xFFFF00 + 0x200 is 0x1000100, beyond the last address 0xFFFFFF. A read there is cut short,
    // but a checksum is refused.
    QTest::newRow("checksum past the end")
        << int(CmdRangeCrc) << PayloadRangeCrc(0xFFFF00, 0x200) << int(ErrFlashAddress);
    // The clock payload is second, minute, hour, day of week, day, month, year. Here the month
    // byte 0D is 13; in the next row the day of week is 0.
    QTest::newRow("clock month 13") << int(CmdSetClock) << Bytes("00000002010D19") << int(ErrLongProgPacket);
    QTest::newRow("clock day of week 0")
        << int(CmdSetClock) << Bytes("00000000010119") << int(ErrLongProgPacket);
    QTest::newRow("clock short") << int(CmdSetClock) << Bytes("000000020101") << int(ErrLongProgPacket);
    QTest::newRow("sign-in 2 bytes") << int(CmdSignIn) << Bytes("FFFF") << int(ErrLongProgPacket);
    QTest::newRow("identify with data") << int(CmdIdentify) << Bytes("00") << int(ErrLongProgPacket);
}

void TestSimulator::malformed()
{
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(int, status);
    SignIn();
    // Taken after the sign-in and compared at the end: a refused request must leave memory alone,
    // and the counter would also show a change that happened to write equal bytes.
    const uint64_t changes = Sim->Memory().ChangeCount();
    const auto a = Ask(uint8_t(command), payload);
    QVERIFY(a);
    QCOMPARE(a->Command, AnsStatus);
    QCOMPARE(a->Data, StatusData(status));
    QCOMPARE(Sim->Memory().ChangeCount(), changes);
}

void TestSimulator::memoryCommands()
{
    SignIn();
    QCOMPARE(Ask(CmdWriteMemory, PayloadWriteMemory(0x1000, Bytes("AA55")))->Command, AnsAck);
    QCOMPARE(Ask(CmdWriteMemory, PayloadWriteMemory(0x1000, Bytes("0F0F")))->Command, AnsAck);
    // A flash write can clear bits but not set them: AA and 0F give 0A, 55 and 0F give 05. The
    // third byte was not written and is still FF, the erased state.
    QCOMPARE(Ask(CmdReadMemory, PayloadReadMemory(0x1000, 3))->Data, Bytes("0A05FF"));
    QCOMPARE(Ask(CmdEraseSector, EncodeAddress(0x1000))->Command, AnsAck);
    QCOMPARE(Ask(CmdReadMemory, PayloadReadMemory(0x1000, 2))->Data, Bytes("FFFF"));

    const QByteArray block(64, 'e');
    QCOMPARE(Ask(CmdWriteMemory, PayloadWriteMemory(0xFF0100, block))->Command, AnsAck);
    // EEPROM takes a single byte at an odd address and replaces the old value. With the flash rule
    // 'e' and 'Z', 65 and 5A, would leave 40.
    QCOMPARE(Ask(CmdWriteMemory, PayloadWriteMemory(0xFF0101, "Z"))->Command, AnsAck);
    auto a = Ask(CmdReadMemory, PayloadReadMemory(0xFF0100, 64));
    QCOMPARE(a->Command, AnsReadMemory);
    QCOMPARE(a->Data, "eZ" + block.mid(2));

    // The space ends at 0xFFFFFF: the answer carries what there is.
    a = Ask(CmdReadMemory, PayloadReadMemory(0xFFFFF0, 64));
    QCOMPARE(a->Command, AnsReadMemory);
    QCOMPARE(a->Data.size(), 16);
}

void TestSimulator::rangeCrc()
{
    Sim->Memory().Store(TextAreaAddress, "123456789");
    auto a = Ask(CmdRangeCrc, PayloadRangeCrc(TextAreaAddress, 9));
    QCOMPARE(a->Command, AnsRangeCrc);
    // The result is sent low byte first, so 3D BB is 0xBB3D, the known CRC-16/ARC value of the
    // text 123456789.
    QCOMPARE(a->Data, Bytes("3DBB"));
    a = Ask(CmdRangeCrc, PayloadRangeCrc(SoundAreaAddress, SoundCrcLength));
    QCOMPARE(a->Data.size(), 2);
    // Nothing was stored in the sound area, so its checksum is that of as many erased FF bytes.
    QCOMPARE(uint16_t(uint8_t(a->Data[0]) | uint8_t(a->Data[1]) << 8),
             Crc16(QByteArray(SoundCrcLength, char(0xFF))));
}

void TestSimulator::logBounds_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("0") << 0;
    QTest::newRow("500") << 500;
    QTest::newRow("last slot") << 16383;
    // Positions of 16384 and above lie beyond the last slot, but the simulator reports them as
    // they stand; judging them is left to the receiving side.
    QTest::newRow("invalid 16384") << 16384;
    QTest::newRow("invalid 65535") << 65535;
}

void TestSimulator::logBounds()
{
    QFETCH(int, position);
    Sim->Memory().SetLogPosition(uint16_t(position));
    SignIn();
    const auto a = Ask(CmdReadLogBounds);
    QCOMPARE(a->Command, AnsReadLogBounds);
    QCOMPARE(a->Data.size(), 4);
    QCOMPARE(ParseLogBounds(a->Data), std::optional<uint16_t>(uint16_t(position)));
}

void TestSimulator::cardAfterPolls()
{
    const QByteArray code = Bytes("A1B2C3D4E5F6");
    QCOMPARE(Ask(CmdReadCard)->Data.size(), 1);
    // The 2 is the number of polls that still find no card; the third one brings it. An answer
    // without a card is one byte, with a card a length byte and the code.
    Sim->SetCard(code, 2);
    QCOMPARE(Ask(CmdReadCard)->Data.size(), 1);
    QCOMPARE(Ask(CmdReadCard)->Data.size(), 1);
    QCOMPARE(Ask(CmdReadCard)->Data, char(6) + code);
    QCOMPARE(Ask(CmdReadCard)->Data, char(6) + code); // stays at the reader
    // Five polls have been made by now, but the count starts at SetCard, so the one before it is
    // not included.
    QCOMPARE(Sim->CardPolls(), 4);
    Sim->ClearCard();
    QCOMPARE(Ask(CmdReadCard)->Data.size(), 1);
}

void TestSimulator::clock()
{
    SignIn();
    const QDateTime set(QDate(2025, 10, 21), QTime(12, 34, 56));
    QCOMPARE(Ask(CmdSetClock, PayloadSetClock(set))->Command, AnsAck);
    QCOMPARE(Sim->LastClock(), std::optional<QDateTime>(set));
    // The controller's time runs on from the value set, so it is compared with some room for the
    // time the test itself takes.
    QVERIFY(qAbs(Sim->ControllerTime().secsTo(set)) <= 5);
}

void TestSimulator::textLineFault()
{
    Sim->Faults().TextLine = "GSM: REG OK";
    Client->Send(CmdIdentify);
    QVERIFY(Client->Receive());
    Client->Send(CmdReadSerial);
    const auto second = Client->Receive();
    QVERIFY(second);
    // The line follows its answer, so the first one is found in front of the second packet, and
    // the second one remains for the drain.
    QCOMPARE(second->Before, QByteArray("GSM: REG OK\r\n")); // between the two packets
    QCOMPARE(Client->Drain(50), QByteArray("GSM: REG OK\r\n"));
}

void TestSimulator::foreignBytesFault()
{
    Sim->Faults().ForeignBytes = Bytes("CB0511CE00");
    const auto a = Ask(CmdIdentify);
    QVERIFY(a);
    QCOMPARE(a->Before, Bytes("CB0511CE00"));
    QCOMPARE(a->Command, AnsIdentify);
}

void TestSimulator::fragmentFault()
{
    Sim->Faults().FragmentSize = 3;
    Sim->Faults().FragmentPauseMs = 30;
    QElapsedTimer t;
    t.start();
    const auto a = Ask(CmdIdentify); // 9 bytes: three pieces
    QVERIFY(a);
    QCOMPARE(a->Data, Bytes("5551020701"));
    QVERIFY2(t.elapsed() >= 55, qPrintable(QString::number(t.elapsed())));
    // The system may join pieces into one read, so the number of arrivals is checked from below
    // and not exactly.
    QVERIFY(Client->ArrivalsMs.size() >= 2);
}

void TestSimulator::dropFault()
{
    // Set before the sign-in, so that the sign-in counts as request 1; requests 3 and 6 then lose
    // their answers.
    Sim->Faults().DropEvery = 3;
    SignIn(); // request 1
    QVERIFY(Ask(CmdIdentify));
    // Request 3 is carried out, its answer lost: the next answer is request 4's own. Waited for by
    // the journal, not by a time that a loaded machine may exceed.
    Client->Send(CmdWriteMemory, PayloadWriteMemory(0xFF0200, "w"));
    QTRY_COMPARE_WITH_TIMEOUT(Sim->Journal().size(), 3, 10000);
    QCOMPARE(Sim->Memory().Read(0xFF0200, 1), QByteArray("w"));
    const auto fourth = Ask(CmdIdentify);
    QVERIFY(fourth);
    QCOMPARE(fourth->Command, AnsIdentify);
    QVERIFY(Ask(CmdIdentify));
    // An answer is written with its request's handling: once the journal has the request, it is here.
    Client->Send(CmdIdentify);
    QTRY_COMPARE_WITH_TIMEOUT(Sim->Journal().size(), 6, 10000);
    QVERIFY(!Client->Receive(50));
    // The journal counts from 0: entry 2 is request 3, the lost write, and entry 3 is the answered
    // request after it.
    QVERIFY(Sim->Journal()[2].Dropped);
    QVERIFY(!Sim->Journal()[3].Dropped);
    QVERIFY(Sim->JournalLines().contains(QStringLiteral("< DROPPED")));
}

void TestSimulator::forcedStatusFault()
{
    SignIn();
    // The status is tied to one command, so the write is refused although its payload is good,
    // while identify still gets its normal answer.
    Sim->Faults().ForcedStatus[CmdWriteMemory] = uint8_t(ErrFlashWrite);
    auto a = Ask(CmdWriteMemory, PayloadWriteMemory(0xFF0200, "w"));
    QCOMPARE(a->Command, AnsStatus);
    QCOMPARE(a->Data, StatusData(ErrFlashWrite));
    QCOMPARE(Sim->Memory().Read(0xFF0200, 1), Bytes("FF")); // not carried out
    QCOMPARE(Ask(CmdIdentify)->Command, AnsIdentify);
}

void TestSimulator::shortReadFault()
{
    SignIn();
    Sim->Faults().ShortReadStart = 0xFF0110;
    Sim->Faults().ShortReadEnd = 0xFF0120;
    // The window runs from 0xFF0110 up to but not including 0xFF0120. A read from 0xFF0100 stops
    // at its start, after 0x10 = 16 bytes.
    QCOMPARE(Ask(CmdReadMemory, PayloadReadMemory(0xFF0100, 64))->Data.size(), 16);
    // A read that starts inside the window still gets a read answer, not an error status, but with
    // no data in it.
    const auto inside = Ask(CmdReadMemory, PayloadReadMemory(0xFF0118, 8));
    QCOMPARE(inside->Command, AnsReadMemory);
    QCOMPARE(inside->Data.size(), 0);
    QCOMPARE(Ask(CmdReadMemory, PayloadReadMemory(0xFF0120, 64))->Data.size(), 64);
    QCOMPARE(Ask(CmdReadMemory, PayloadReadMemory(0xFF00D0, 64))->Data.size(), 64); // ends at the window
}

void TestSimulator::pacing()
{
    SignIn();
    // Set after the sign-in, so that the measured time holds one slow exchange and nothing else.
    Sim->Faults().BaudRate = 9600; // 1.04 ms a byte
    QElapsedTimer t;
    t.start();
    const auto a = Ask(CmdReadMemory, PayloadReadMemory(0xFF0100, 64));
    const qint64 elapsed = t.elapsed();
    QVERIFY(a);
    QCOMPARE(a->Data.size(), 64);
    // 8 request bytes and 68 answer bytes take 79 ms on the wire.
    QVERIFY2(elapsed >= 76, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
}

void TestSimulator::junkAndStalledHeader()
{
    Client->SendRaw("noise\r\n" + Bytes("CE"));
    QCOMPARE(Ask(CmdIdentify)->Command, AnsIdentify);
    // Five letters, CR, LF and the lone CE byte make 8. The CE must be given up as junk without
    // swallowing the real request behind it.
    QVERIFY(Sim->JournalLines().contains(QStringLiteral("! JUNK LEN=8")));
    // A header whose packet never completes holds the scanner only for a moment.
    Client->SendRaw(BuildPacket(PacketStartOut, CmdWriteMemory, QByteArray(40, 'x')).left(3));
    QTest::qWait(5);
    const auto a = Ask(CmdReadSerial);
    QVERIFY(a);
    QCOMPARE(a->Command, AnsReadSerial);
    QCOMPARE(Sim->CountRequests(CmdReadSerial), 1);
}

void TestSimulator::reopenPort()
{
    // Each close may take away the last open descriptor of the slave, which on Linux the master
    // sees as a hangup. The simulator must get over that and answer the next client each time.
    for (int i = 0; i < 5; ++i) {
        Client->Close();
        QTest::qWait(5);
        QVERIFY2(Client->Open(), qPrintable(Client->Port.errorString()));
        const auto a = Ask(CmdIdentify);
        QVERIFY(a);
        QCOMPARE(a->Command, AnsIdentify);
    }
}

void TestSimulator::backpressure()
{
    // A reader that stays away while far more answers come than the terminal buffers: none is
    // lost and they keep their order.
    Client->Close();
    // Non-blocking, because the writes and reads share this thread with the event loop and must
    // return when the terminal is full or empty. The client was closed first, since QSerialPort
    // opens a device exclusively.
    const int fd = ::open(Sim->SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    constexpr int Count = 4000; // 276 KB of answers, more than a pseudo-terminal holds
    QByteArray pattern;
    for (int i = 0; i < Count; ++i)
        pattern += char(i * 7);
    Sim->Memory().Store(0, pattern);
    QByteArray requests;
    for (int i = 0; i < Count; ++i)
        requests += BuildPacket(PacketStartOut, CmdRangeCrc, PayloadRangeCrc(uint32_t(i), 1));
    qsizetype written = 0;
    QElapsedTimer t;
    t.start();
    QByteArray received;
    QList<TAnswer> answers;
    while (answers.size() < Count && !t.hasExpired(20000)) {
        if (written < requests.size()) {
            // A write may take part of the bytes, or fail when the terminal is full. The offset
            // moves by what was really taken, and the rest is tried again in the next round.
            const ssize_t n = ::write(fd, requests.constData() + written, size_t(requests.size() - written));
            if (n > 0)
                written += n;
        }
        QTest::qWait(written < requests.size() || t.elapsed() < 300 ? 5 : 1);
        if (t.elapsed() < 300)
            continue; // let the answers pile up first
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            received += QByteArray(buffer, n);
        // A read may end in the middle of a packet. TakeAnswer leaves such a tail in place, and
        // the next read completes it.
        while (const auto a = TakeAnswer(received))
            answers << *a;
    }
    ::close(fd);
    QCOMPARE(answers.size(), Count);
    QCOMPARE(Sim->CountRequests(CmdRangeCrc), Count);
    for (int i = 0; i < Count; ++i) {
        const uint16_t crc = Crc16(pattern.mid(i, 1));
        QCOMPARE(answers[i].Data, QByteArray(1, char(crc & 0xFF)) + char(crc >> 8));
    }
}

void TestSimulator::journal()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("journal.txt"));
    Sim->SetJournalFile(file);
    SignIn();
    QVERIFY(Ask(CmdReadMemory, PayloadReadMemory(0xFF0100, 64)));
    // This write crosses a sector boundary and is refused with status 21. It is journalled and
    // counted like an accepted one.
    QVERIFY(Ask(CmdWriteMemory, PayloadWriteMemory(0x1FFE, "abcd")));
    const QStringList expected{
        QStringLiteral("> CMD=19 NAME=SIGN-IN DATA=FFFFFF"),     QStringLiteral("< ANS=49"),
        QStringLiteral("> CMD=08 NAME=READ ADDR=FF0100 LEN=64"), QStringLiteral("< ANS=54 LEN=64"),
        QStringLiteral("> CMD=10 NAME=WRITE ADDR=001FFE LEN=4"), QStringLiteral("< ANS=50 STATUS=21")};
    QCOMPARE(Sim->JournalLines(), expected);

    const QList<TJournalEntry>& entries = Sim->Journal();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[1].Command, CmdReadMemory);
    QCOMPARE(entries[1].Address, qint64(0xFF0100));
    QCOMPARE(entries[1].Length, 64);
    QCOMPARE(entries[1].Answer, AnsReadMemory);
    QCOMPARE(entries[1].AnswerLength, 64);
    QCOMPARE(entries[2].Status, ErrFlashAddress);
    QCOMPARE(Sim->CountRequests(CmdWriteMemory), 1);

    Sim->SetJournalFile({});
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Splitting after a final line break gives one empty item more, so this also checks that the
    // last line is complete.
    QCOMPARE(lines.size(), expected.size() + 1);
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(lines[i].endsWith(' ' + expected[i].toUtf8()), lines[i].constData());
    Sim->ClearJournal();
    QVERIFY(Sim->Journal().isEmpty());
}

void TestSimulator::imageAutosave()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("controller.img"));
    Sim->Identity().Serial = "4242";
    Sim->SetImageFile(file, 20);
    SignIn();
    QCOMPARE(Ask(CmdWriteMemory, PayloadWriteMemory(0xFF0100, "saved"))->Command, AnsAck);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(file), 2000);

    TControllerSimulator other;
    QVERIFY(other.LoadImage(file));
    QCOMPARE(other.Memory().Read(0xFF0100, 5), QByteArray("saved"));
    QCOMPARE(other.Identity().Serial, QByteArray("4242"));

    // Changes after the save reach the file when the simulator ends.
    Sim->Memory().Store(0x2000, "late");
    // Destroyed here and not in cleanup, because the last save happens as the simulator ends and
    // the temporary directory is gone once this function returns.
    Client.reset();
    Sim.reset();
    QVERIFY(other.LoadImage(file));
    QCOMPARE(other.Memory().Read(0x2000, 4), QByteArray("late"));
}

void TestSimulator::damagedImageKept()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("controller.img"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an image");
    }
    Sim->Memory().Store(0xFF0000, "mine");
    // A failed load must throw before it touches anything: the memory keeps what it held, and the
    // unreadable file is left for the user as it was.
    QVERIFY_THROWS_EXCEPTION(TUserError, Sim->LoadImage(file));
    QCOMPARE(Sim->Memory().Read(0xFF0000, 4), QByteArray("mine"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("not an image"));
}

void TestSimulator::nolt()
{
    // The port can be open in one place at a time, so the fixture's client has to let go before
    // the link opens it.
    Client->Close();
    TNolt link(nullptr, 300, 2);
    link.Port->setPortName(Sim->SlavePath());
    QVERIFY2(link.Open(), qPrintable(link.Port->errorString()));
    QByteArray answer;
    int32_t code = ResUnknown;
    QVERIFY(link.Request(CmdIdentify, AnsIdentify, {}, answer, 5, code));
    QCOMPARE(code, ResSuccess);
    QCOMPARE(answer, Bytes("5551020701"));
    // Padding turns the password 1 into 1F FF FF, so the FFFFFF sent below no longer matches. The
    // controller's status then comes back in code, with false as the result.
    Sim->SetEngineerPassword(QStringLiteral("1"));
    QVERIFY(!link.RequestAck(CmdSignIn, AnsAck, Bytes("FFFFFF"), code));
    QCOMPARE(code, ErrWrongPassword);
    link.Close();
}

void TestSimulator::program()
{
    const QString buildDir = qEnvironmentVariable("QXR_BUILD_DIR");
    // Without the build directory the program cannot be found, so the test is skipped and not
    // failed.
    if (buildDir.isEmpty())
        QSKIP("QXR_BUILD_DIR is not set");
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("qxr-port"));
    const QString image = dir.filePath(QStringLiteral("controller.img"));
    TChildProcess p;
    p.start(buildDir + QStringLiteral("/simulator/qxr5148-sim"),
            {QStringLiteral("--link"), link, QStringLiteral("--image"), image, QStringLiteral("--serial"),
             QStringLiteral("54321"), QStringLiteral("--text-line"), QStringLiteral("READY")});
    QVERIFY2(p.waitForStarted(5000), qPrintable(p.errorString()));
    // The first output line names the terminal. Waiting for a whole line keeps a partly written
    // path from being read.
    QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine(), 5000);
    const QString path = QString::fromLocal8Bit(p.readLine()).trimmed();
    QVERIFY2(path.startsWith(QLatin1String("/dev/")), qPrintable(path));
    QCOMPARE(QFileInfo(link).symLinkTarget(), path);

    // Opened through the symbolic link, which shows that a client can use the fixed name without
    // knowing the terminal's real one.
    TClient client(link);
    QVERIFY(client.Open());
    const auto a = client.Exchange(CmdReadSerial);
    QVERIFY(a);
    QCOMPARE(a->Data, QByteArray("21102554321"));
    client.Close();

    p.terminate(); // SIGTERM: save the image, remove the link
    QVERIFY(p.waitForFinished(5000));
    // A process killed by the signal would be reported as a crash. A normal exit with code 0 shows
    // that it caught the signal and ended by itself.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(p.readAllStandardOutput().isEmpty()); // nothing after the path
    // Asks about the link itself; an existence check would follow it and also report nothing for a
    // link left behind with its target gone.
    QVERIFY(!QFileInfo(link).isSymLink());
    TControllerSimulator reloaded;
    QVERIFY(reloaded.LoadImage(image));
    QCOMPARE(reloaded.Identity().Serial, QByteArray("54321"));
}

// On a TCP port the line is the connection's: a later client takes it over from the one before.
void TestSimulator::listen()
{
    TControllerSimulator sim(QHostAddress::LocalHost, 0);
    QVERIFY(sim.OnTcp());
    const QString name = sim.SlavePath();
    QVERIFY2(name.startsWith(QLatin1String("socket://127.0.0.1:")), qPrintable(name));
    QTcpSocket first;
    QVERIFY(ConnectTcp(first, name));
    auto a = ExchangeTcp(first, CmdIdentify);
    QVERIFY(a);
    QCOMPARE(a->Data, Bytes("5551020701"));

    QTcpSocket second;
    QVERIFY(ConnectTcp(second, name));
    a = ExchangeTcp(second, CmdReadSerial);
    QVERIFY(a);
    QCOMPARE(a->Data, QByteArray("21102512345"));
    QTRY_COMPARE_WITH_TIMEOUT(first.state(), QAbstractSocket::UnconnectedState, 5000);
    QCOMPARE(sim.CountRequests(CmdIdentify), 1);
    QCOMPARE(sim.CountRequests(CmdReadSerial), 1);

    // A port in use is said as such.
    const quint16 port = quint16(QUrl(name).port());
    try {
        TControllerSimulator again(QHostAddress::LocalHost, port);
        QFAIL("a second simulator on the same port");
    } catch (const TUserError& e) {
        QVERIFY2(e.message().contains(QString::number(port)), qPrintable(e.message()));
    }
}

// The program on a TCP port, with the configurator started on it and ending it.
void TestSimulator::listenProgram()
{
    const QString buildDir = qEnvironmentVariable("QXR_BUILD_DIR");
    if (buildDir.isEmpty())
        QSKIP("QXR_BUILD_DIR is not set");
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("controller.img"));
    TChildProcess p;
    p.start(buildDir + QStringLiteral("/simulator/qxr5148-sim"),
            {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--image"), image,
             QStringLiteral("--serial"), QStringLiteral("777")});
    QVERIFY2(p.waitForStarted(5000), qPrintable(p.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine(), 5000);
    const QString name = QString::fromLocal8Bit(p.readLine()).trimmed();
    QVERIFY2(name.startsWith(QLatin1String("socket://127.0.0.1:")), qPrintable(name));
    QTcpSocket client;
    QVERIFY(ConnectTcp(client, name));
    const auto a = ExchangeTcp(client, CmdReadSerial);
    QVERIFY(a);
    QCOMPARE(a->Data, QByteArray("211025777\0\0", 11));
    p.terminate();
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 0);
    TControllerSimulator reloaded;
    QVERIFY(reloaded.LoadImage(image));
    QCOMPARE(reloaded.Identity().Serial, QByteArray("777"));

    const QStringList bad[] = {{QStringLiteral("--listen"), QStringLiteral("127.0.0.1")},
                               {QStringLiteral("--listen"), QStringLiteral("box:5148")},
                               {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:65536")},
                               {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:1"),
                                QStringLiteral("--link"), dir.filePath(QStringLiteral("l"))}};
    for (const QStringList& arguments : bad) {
        TChildProcess wrong;
        wrong.start(buildDir + QStringLiteral("/simulator/qxr5148-sim"), arguments);
        QVERIFY(wrong.waitForFinished(5000));
        QVERIFY2(wrong.exitCode() == 2, qPrintable(arguments.join(u' ')));
        QVERIFY(!wrong.readAllStandardError().isEmpty());
    }

    // --run: the command line identifies the controller, and its end ends the simulator.
    const QString config = buildDir + QStringLiteral("/app/qxr5148-config");
    if (!QFileInfo::exists(config))
        QSKIP("no configurator built");
    TChildProcess run;
    run.start(buildDir + QStringLiteral("/simulator/qxr5148-sim"),
              {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--run"), config,
               QStringLiteral("--"), QStringLiteral("identify")});
    QVERIFY(run.waitForFinished(30000));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    QCOMPARE(run.exitCode(), 0);
    QVERIFY2(out.startsWith(QLatin1String("socket://127.0.0.1:")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("QXR5148-1")), qPrintable(out));
}

// Builds a main with a core application: the tests need an event loop but no display. The moc
// output is included after it because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"
