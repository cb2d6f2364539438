#include "OperationTestSupport.h"
#include "PtyPeer.h"

#include "common/UserError.h"
#include "common/Utils.h"
#include "editors/AccessUserRecordUnit.h"
#include "eventlog/EventTextsUnit.h"
#include "link/Checksums.h"
#include "link/DeviceCommands.h"
#include "link/MemoryMap.h"
#include "link/Nolt.h"
#include "session/ChangeSignalUnit.h"
#include "session/DeviceOperationsUnit.h"
#include "simulator/ControllerSimulatorUnit.h"
#include "simulator/SimulatorEventsUnit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSerialPort>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <memory>
#include <numeric>
#include <sys/resource.h>

namespace {

// Short attempts keep the tests that wait for a missing answer quick.
constexpr int AttemptMs = 200;
// With AttemptMs this makes 200 * 5 = 1000 ms for a request that is never answered.
// cancelDuringUpload uses that product as its limit, so changing either constant moves that test
// too.
constexpr int Attempts = 5;
// Good answers of a controller for the scripted peer, with some replaced.
std::function<QByteArray(const QByteArray&)> ScriptedController(QMap<uint8_t, QByteArray> replaced)
{
    // The map is captured by value because the returned function outlives this call; a reference
    // to the parameter would dangle by the time the peer asks for its first answer.
    return [replaced](const QByteArray& packet) -> QByteArray {
        // Byte 3 of a request is its command, and for a memory read byte 7 is the number of bytes
        // wanted. Both go through uint8_t, since a plain char of 128 or more may be negative.
        const uint8_t command = uint8_t(packet[3]);
        // Replacements are looked up before the built-in answers, and they are framed with the
        // answer code expected for the command. So only the payload is unusual, and the test
        // reaches the length check of the operation rather than a framing error.
        if (replaced.contains(command))
            return BuildPacket(PacketStartIn, ExpectedAnswer(command), replaced.value(command));
        switch (command) {
        case CmdIdentify:
            // The type comes low byte first: 55 51 is 0x5155, which has a name, while 0x5551 has
            // none. The fifth byte is the keyboard type, so a payload cut to four bytes fails
            // there and not at the device type.
            return BuildPacket(PacketStartIn, AnsIdentify, QByteArray::fromHex("5551020701"));
        case CmdReadSerial:
            // Eleven characters: six digits of issue date, 211025, and then the serial number
            // 12345.
            return BuildPacket(PacketStartIn, AnsReadSerial, QByteArray("21102512345"));
        case CmdRangeCrc:
            // The same two bytes serve for any range. The identification only shows the checksums
            // of the text and sound areas, so a constant does not stop it.
            return BuildPacket(PacketStartIn, AnsRangeCrc, QByteArray::fromHex("3412"));
        case CmdReadMemory:
            // Zeros of exactly the requested length, so a memory read counts as complete whatever
            // size is asked for.
            return BuildPacket(PacketStartIn, AnsReadMemory, QByteArray(uint8_t(packet[7]), '\0'));
        case CmdReadLogBounds:
            // Four bytes are a full answer; shortAnswers replaces them with three to get the
            // error.
            return BuildPacket(PacketStartIn, AnsReadLogBounds, QByteArray::fromHex("00000a00"));
        default:
            // Everything else, signing in included, is acknowledged with no data.
            return BuildPacket(PacketStartIn, AnsAck, QByteArray());
        }
    };
}

} // namespace

class TestDeviceOperations : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TControllerSimulator> Sim;
    std::unique_ptr<TNolt> Link;
    std::unique_ptr<TRecordingHost> Host;
    std::unique_ptr<TDeviceOperations> Ops;
    // Each test's event archive starts empty; a test that starts the operations again keeps it.
    QTemporaryDir ArchiveDir;
    QString ArchiveFile;

    static TOperationInput Input(const QString& digits = PasswordDigits)
    {
        TOperationInput in;
        in.EngineerPassword = PasswordFromDigits(digits);
        return in;
    }
    // The empty text when the port is open and the controller accepted the password.
    QString OpenSignedIn()
    {
        const QString error = ErrorOf([this] {
            Ops->OpenPort();
            Ops->SignIn(PasswordFromDigits(PasswordDigits));
        });
        Sim->ClearJournal();
        return error;
    }
    void Recreate(const QString& portName)
    {
        Ops.reset();
        Host = std::make_unique<TRecordingHost>();
        Link = std::make_unique<TNolt>(nullptr, AttemptMs, Attempts);
        Link->Port->setPortName(portName);
        Ops = std::make_unique<TDeviceOperations>(*Link, *Host);
        Ops->Archive.FileName = ArchiveFile;
    }
    // The requests of an upload after the block 6 and 7 reads and before the restart; the outcome
    // alone when it did not complete.
    QStringList UploadTrace(const std::array<QByteArray, BlockCount + 1>& blocks, bool full = false)
    {
        Sim->ClearJournal();
        TOperationInput in = WithBlocks(Input(), blocks);
        in.FullUpload = full;
        const QString outcome = Outcome(*Ops, TOperationKind::Upload, in);
        if (outcome != QLatin1String("completed"))
            return {outcome};
        const QStringList trace = Trace(Sim->Journal());
        const qsizetype from = trace.indexOf(QStringLiteral("R FF0038 12/1")) + 1;
        if (from == 0 || trace.last() != QLatin1String("RESTART"))
            return trace;
        return trace.mid(from, trace.size() - 1 - from);
    }
    // The checksum that finds a piece held while nothing says the controller was changed: of the
    // range.
    static QStringList HeldChecks(uint32_t address, int size)
    {
        return {QStringLiteral("C %1 %2").arg(Hex(address, 6)).arg(size)};
    }
    // What an upload of a project that the controller holds asks: the checksums of every piece,
    // the access user area sector by sector to its end.
    static QStringList HeldTrace()
    {
        QStringList out;
        for (int i = 1; i <= BlockCount; ++i) {
            if (i == AccessUserRecordsBlock) {
                for (uint32_t a = AccessUserAreaStart; a < EventLogStart; a += 4096)
                    out << HeldChecks(a, 4096);
            } else {
                out << HeldChecks(BlockAddress[i], BlockSize[i]);
            }
        }
        return out;
    }
    // The trace with one entry replaced by several.
    static QStringList Replaced(QStringList trace, const QString& entry, const QStringList& by)
    {
        const qsizetype at = trace.indexOf(entry);
        if (at < 0)
            return {QStringLiteral("<no %1>").arg(entry)};
        trace.removeAt(at);
        for (qsizetype i = 0; i < by.size(); ++i)
            trace.insert(at + i, by[i]);
        return trace;
    }
    // Changes the bytes at offset at and the two after it so that their CRC-16 stays as it was:
    // CRC-16/ARC of a byte followed by its own CRC-16 (low byte first) is 0, and zeros around it
    // change nothing.
    static QByteArray KeepingTheCrc(QByteArray bytes, int at)
    {
        const char delta = char(0x5A);
        const uint16_t fix = Crc16(QByteArray(1, delta));
        bytes[at] = char(bytes[at] ^ delta);
        bytes[at + 1] = char(bytes[at + 1] ^ char(fix & 0xFF));
        bytes[at + 2] = char(bytes[at + 2] ^ char(fix >> 8));
        return bytes;
    }
    // The access user area as it must end: the records, blank after them.
    QByteArray AreaOf(const QByteArray& records) const
    {
        QByteArray area = records;
        area.resize(EventLogStart - AccessUserAreaStart, char(0xFF));
        return area;
    }
    QString ImageFileOf(const QByteArray& serial) const
    {
        TControllerImage probe;
        probe.Folder = Ops->Image.Folder;
        probe.Attach(Sim->Identity().DeviceType, serial);
        return probe.FileName();
    }
    int IndexOf(uint8_t command, int from = 0) const
    {
        const auto& j = Sim->Journal();
        for (int i = from; i < j.size(); ++i)
            if (j[i].Command == command)
                return i;
        return -1;
    }

private slots:
    void init()
    {
        static int archives = 0;
        ArchiveFile = ArchiveDir.filePath(QStringLiteral("events-%1.sqlite").arg(++archives));
        Sim = std::make_unique<TControllerSimulator>();
        Sim->SetEngineerPassword(PasswordDigits);
        Recreate(Sim->SlavePath());
    }
    void cleanup()
    {
        Ops.reset();
        Link.reset();
        Host.reset();
        Sim.reset();
    }

    // --- Texts ---

    void groupTexts_data()
    {
        // One state byte carries both texts. In these rows 0x20 means disarmed, 0x40 stay home and
        // 0x10 a zone as the source, and the low four bits are the source's number counted from 0.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("stateText");
        QTest::addColumn<QString>("sourceText");
        // 0x60 has both 0x40 and 0x20 set, and the disarmed text must win. The low bits are 0,
        // which is user 1.
        QTest::newRow("disarmed wins over stay home")
            << 0x60 << QStringLiteral("Снята с охраны") << QStringLiteral("Пользователь №1");
        QTest::newRow("stay home") << 0x40 << QStringLiteral("Поставлена, \"остаюсь дома\"")
                                   << QStringLiteral("Пользователь №1");
        QTest::newRow("armed by user 1")
            << 0x00 << QStringLiteral("Поставлена") << QStringLiteral("Пользователь №1");
        // 0x13 has 0x10 set, so the source is a zone, and 3 + 1 = 4. Neither 0x20 nor 0x40 is set,
        // hence plain armed.
        QTest::newRow("zone 4") << 0x13 << QStringLiteral("Поставлена") << QStringLiteral("Зона №4");
        // The upper end of the numbering: 0x2F has a low nibble of 15, shown as user 16, and 0x20
        // makes it disarmed.
        QTest::newRow("user 16") << 0x2F << QStringLiteral("Снята с охраны")
                                 << QStringLiteral("Пользователь №16");
    }
    void groupTexts()
    {
        QFETCH(int, state);
        QFETCH(QString, stateText);
        QFETCH(QString, sourceText);
        QCOMPARE(GroupStateText(uint8_t(state)), stateText);
        QCOMPARE(GroupSourceText(uint8_t(state)), sourceText);
    }

    void statusTime()
    {
        // The bytes run from the second to the year, in binary and not in decimal digits: 05 04 03
        // is 03:04:05, 02 01 is 2 January, and 0x19 = 25 is the year.
        QCOMPARE(StatusTimeText(QByteArray::fromHex("050403020119")), QStringLiteral("02.01.25 03:04:05"));
        // The highest value of each field: 0x3b = 59 twice, 0x17 = 23, 0x1f = 31, 0x0c = 12 and
        // 0x63 = 99.
        QCOMPARE(StatusTimeText(QByteArray::fromHex("3b3b171f0c63")), QStringLiteral("31.12.99 23:59:59"));
        // Input that ends early is read as if zeros followed: 01 02 gives second 1 and minute 2,
        // and the hour and date come out as zeros.
        QCOMPARE(StatusTimeText(QByteArray::fromHex("0102")), QStringLiteral("00.00.00 00:02:01"));
    }

    void typeNames_data()
    {
        QTest::addColumn<int>("keyboard");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << QStringLiteral("Неизвестный");
        QTest::newRow("1") << 1 << QStringLiteral("PARADOX");
        QTest::newRow("2") << 2 << QStringLiteral("SATEL");
        QTest::newRow("3") << 3 << QStringLiteral("DSC");
        QTest::newRow("4") << 4 << QStringLiteral("IBUTTON");
        QTest::newRow("5") << 5 << QStringLiteral("ACCESS");
        // From 6 on there is no name, and the code is shown as two hexadecimal digits, so an
        // unknown keyboard can still be told apart. 0 is different: it has a text of its own.
        QTest::newRow("6") << 6 << QStringLiteral("0x06");
        QTest::newRow("0xAB") << 0xAB << QStringLiteral("0xAB");
    }
    void typeNames()
    {
        QFETCH(int, keyboard);
        QFETCH(QString, name);
        QCOMPARE(KeyboardTypeName(uint8_t(keyboard)), name);
        // Device types do not depend on the row and are simply checked along with each one.
        QCOMPARE(DeviceTypeName(0x5155), QStringLiteral("QXR5148-1"));
        QCOMPARE(DeviceTypeName(0x554D), QStringLiteral("QXR5148-M95"));
        QCOMPARE(DeviceTypeName(0x5345), QStringLiteral("QXR5148-M66"));
        // 0x5551 is 0x5155 with its bytes swapped. It has no name, so reading the type in the
        // wrong byte order would show up here and in the identification.
        QCOMPARE(DeviceTypeName(0x5551), QString());
    }

    void projectName()
    {
        const QDate date(2025, 10, 21);
        QCOMPARE(ProvisionalProjectName(date, QStringLiteral("12345")),
                 QStringLiteral("2025-10-21-12345.nlt"));
        // The slash, colon and question mark each become an underscore, one for one, so "a/b:?"
        // turns into "a_b__" and the name stays usable as a file name.
        QCOMPARE(ProvisionalProjectName(date, QStringLiteral("a/b:?")),
                 QStringLiteral("2025-10-21-a_b__.nlt"));
        // Without a serial number the dash before it stays.
        QCOMPARE(ProvisionalProjectName(date, QString()), QStringLiteral("2025-10-21-.nlt"));
    }

    void portOpenTexts_data()
    {
        QTest::addColumn<int>("error");
        // PermissionError alone does not say why a port stays closed. This column tells whether
        // the user may access the device: if so, another program holds the port; if not, the user
        // lacks the rights.
        QTest::addColumn<bool>("mayAccess");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing") << int(QSerialPort::DeviceNotFoundError) << true
                                 << QStringLiteral(
                                        "Порт ttyUSB0 не найден. Проверьте, что кабель или USB-адаптер "
                                        "контроллера подключён, и выберите порт заново.");
        QTest::newRow("held by another program")
            << int(QSerialPort::PermissionError) << true
            << QStringLiteral(
                   "Порт ttyUSB0 занят другой программой. Закройте программу, которая его использует "
                   "(терминал, другой конфигуратор), и повторите операцию.");
#ifdef Q_OS_LINUX
        QTest::newRow("no rights")
            << int(QSerialPort::PermissionError) << false
            << QStringLiteral(
                   "Нет прав на открытие порта ttyUSB0. Добавьте пользователя в группу dialout "
                   "(sudo usermod -aG dialout $USER), войдите в систему заново и повторите операцию.");
#endif
        // Only this kind of error shows the system's own text; the rows above replace it with
        // advice.
        QTest::newRow("other") << int(QSerialPort::UnsupportedOperationError) << true
                               << QStringLiteral("Не удалось открыть порт ttyUSB0: system says no");
    }
    void portOpenTexts()
    {
        QFETCH(int, error);
        QFETCH(bool, mayAccess);
        QFETCH(QString, text);
        // The enum travels as int because the column was declared so, and is cast back here.
        QCOMPARE(PortOpenErrorText(QStringLiteral("ttyUSB0"), QSerialPort::SerialPortError(error),
                                   QStringLiteral("system says no"), mayAccess),
                 text);
    }

    // --- Memory routines ---

    void writeSectorPart_data()
    {
        QTest::addColumn<uint>("sector");
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QStringList>("trace");

        const QByteArray device = Pattern(4096, 1);
        QTest::newRow("100 equal bytes: compare only")
            << 0x2000u << device << 200 << device.mid(200, 100) << QStringList{"R 0020C8 100/2"};

        QByteArray cleared = device.mid(200, 100);
        for (char& c : cleared)
            c = char(c & 0x0F);
        QTest::newRow("100 bytes clearing bits: in place")
            << 0x2000u << device << 200 << cleared
            << QStringList{"R 0020C8 100/2", "W 0020C8 100/2", "C 0020C8 100"};

        QByteArray withZero = device;
        withZero[250] = char(0x10);
        QByteArray oneBitUp = withZero.mid(200, 100);
        oneBitUp[50] = char(0x11);
        QTest::newRow("100 bytes, one bit 0 to 1: sector rewritten")
            << 0x2000u << withZero << 200 << oneBitUp
            << QStringList{"R 0020C8 100/2", "R 002000 200/4", "C 002000 200",     "R 00212C 3796/60",
                           "C 00212C 3796",  "E 002000",       "W 002000 4096/64", "C 002000 4096"};

        QTest::newRow("2048 equal bytes, the longest compared piece: compare only")
            << 0x2000u << device << 0 << device.left(2048) << QStringList{"R 002000 2048/32"};
        QTest::newRow("2050 equal bytes: erased without comparing")
            << 0x2000u << device << 0 << device.left(2050)
            << QStringList{"R 002802 2046/32", "C 002802 2046", "E 002000", "W 002000 4096/64",
                           "C 002000 4096"};

        QTest::newRow("3000 bytes at the sector start: no comparison")
            << 0x2000u << device << 0 << Pattern(3000, 2)
            << QStringList{"R 002BB8 1096/18", "C 002BB8 1096", "E 002000", "W 002000 4096/64",
                           "C 002000 4096"};

        QTest::newRow("whole sector: no reads")
            << 0x2000u << device << 0 << Pattern(4096, 3)
            << QStringList{"E 002000", "W 002000 4096/64", "C 002000 4096"};

        QByteArray blankTail = device;
        blankTail.replace(10, 4, QByteArray(4, char(0xFF)));
        QTest::newRow("odd count in place: the next byte goes back as read")
            << 0x2000u << blankTail << 10 << QByteArray::fromHex("123456")
            << QStringList{"R 00200A 4/1", "W 00200A 4/1", "C 00200A 4"};

        QByteArray eeprom(4096, '\0');
        eeprom.replace(int(EngineerPasswordAddress - EepromStart), 3, PasswordFromDigits(PasswordDigits));
        QTest::newRow("EEPROM: written directly, read back")
            << 0xFF0000u << eeprom << 0x80 << QByteArray::fromHex("FF01FF02FF")
            << QStringList{"W FF0080 5/1", "R FF0080 5/1"};
    }
    void writeSectorPart()
    {
        QFETCH(uint, sector);
        QFETCH(QByteArray, device);
        QFETCH(int, offset);
        QFETCH(QByteArray, image);
        QFETCH(QStringList, trace);
        Sim->Memory().Store(sector, device);
        QCOMPARE(OpenSignedIn(), QStringLiteral("<no error>"));

        QCOMPARE(ErrorOf([&] { Ops->WriteSectorPart(sector + uint32_t(offset), image); }),
                 QStringLiteral("<no error>"));

        QCOMPARE(Trace(Sim->Journal()), trace);
        QByteArray expected = device;
        expected.replace(offset, image.size(), image);
        QCOMPARE(Sim->Memory().Read(sector, 4096), expected);
        QCOMPARE(Ops->OperationResult, 0);
    }

    void writeSectorPartRefused_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("trace");
        QTest::newRow("erase refused") << int(CmdEraseSector) << 17
                                       << QStringLiteral("Ошибка при стирании EEPROM по адресу 0x003000: \r\n"
                                                         "Ошибка записи флэш-памяти")
                                       << QStringList{"E 003000"};
        QTest::newRow("write refused") << int(CmdWriteMemory) << 21
                                       << QStringLiteral("Ошибка при записи EEPROM по адресу 0x003000: \r\n"
                                                         "Указан неверный адрес флэш-памяти")
                                       << QStringList{"E 003000", "W 003000 64/1"};
        QTest::newRow("checksum refused")
            << int(CmdRangeCrc) << 30
            << QStringLiteral("Ошибка при проверке EEPROM по адресу 0x003000: \r\n"
                              "Ошибка #30")
            << QStringList{"E 003000", "W 003000 4096/64", "C 003000 4096"};
    }
    void writeSectorPartRefused()
    {
        QFETCH(int, command);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QStringList, trace);
        QCOMPARE(OpenSignedIn(), QStringLiteral("<no error>"));
        Sim->Faults().ForcedStatus[uint8_t(command)] = uint8_t(code);
        QCOMPARE(ErrorOf([&] { Ops->WriteSectorPart(0x3000, Pattern(4096, 4)); }), message);
        QCOMPARE(Ops->OperationResult, code);
        QCOMPARE(Trace(Sim->Journal()), trace);
    }

    void readRaw_data()
    {
        QTest::addColumn<int>("shortAt");
        QTest::addColumn<int>("got");
        QTest::addColumn<QList<int>>("requests");
        // 150 = 64 + 64 + 22, so three requests.
        QTest::newRow("whole") << -1 << 150 << QList<int>{64, 64, 22};
        // Memory answers stop at offset 74. The second request starts at 64 and brings 10 bytes,
        // 74 in all, and the third is not sent: a short answer ends the reading.
        QTest::newRow("second answer of 10 bytes") << 74 << 74 << QList<int>{64, 64};
    }
    void readRaw()
    {
        QFETCH(int, shortAt);
        QFETCH(int, got);
        QFETCH(QList<int>, requests);
        const uint32_t base = 0x0C1000;
        Sim->Memory().Store(base, Pattern(150, 5));
        if (shortAt >= 0) {
            Sim->Faults().ShortReadStart = base + uint32_t(shortAt);
            Sim->Faults().ShortReadEnd = base + 0x1000;
        }
        QCOMPARE(OpenSignedIn(), QStringLiteral("<no error>"));

        // Filled with 'x' and written from offset 10 on, so that the checks below can tell whether
        // the first ten bytes were left alone.
        QByteArray destination(160, 'x');
        int read = -1;
        // ReadRaw does not treat a short answer as an error; it returns how many bytes arrived,
        // and the caller must look at that number.
        QCOMPARE(ErrorOf([&] { read = Ops->ReadRaw(base, 150, destination, 10); }),
                 QStringLiteral("<no error>"));
        QCOMPARE(read, got);
        QList<int> lengths;
        for (const TJournalEntry& e : Sim->Journal())
            lengths << e.Length;
        QCOMPARE(lengths, requests);
        QCOMPARE(destination.left(10), QByteArray(10, 'x'));
        QCOMPARE(destination.mid(10, got), Sim->Memory().Read(base, got));

        // ReadExact meets the same short answer and does throw, with result -4. Its message names
        // the start of the range and not the place where the answers stopped.
        const QString error = ErrorOf([&] { Ops->ReadExact(base, 150, destination); });
        if (got == 150) {
            QCOMPARE(error, QStringLiteral("<no error>"));
            QCOMPARE(Ops->OperationResult, 0);
        } else {
            QCOMPARE(error, QStringLiteral(
                                "Ошибка при чтении EEPROM по адресу 0x0C1000: \r\nПолучен неполный пакет"));
            QCOMPARE(Ops->OperationResult, -4);
        }
    }

    void verifyRange()
    {
        const uint32_t base = 0x010000;
        // 9000 bytes are checked in pieces of at most 4096, so two full ones and 808 are expected.
        const QByteArray data = Pattern(9000, 6);
        Sim->Memory().Store(base, data);
        QCOMPARE(OpenSignedIn(), QStringLiteral("<no error>"));

        QCOMPARE(ErrorOf([&] { Ops->VerifyRange(base, data); }), QStringLiteral("<no error>"));
        QCOMPARE(Trace(Sim->Journal()), (QStringList{"C 010000 4096", "C 011000 4096", "C 012000 808"}));

        // Index 8500 lies past 8192, in the third piece. The first two still agree, so the error
        // must name address 0x012000 and length 808, not the whole range.
        QByteArray wrong = data;
        wrong[8500] = char(~wrong[8500]);
        Sim->ClearJournal();
        // Both checksums are worked out here independently: the expected one from the local bytes,
        // the received one from the simulator's memory. Swapping them in the message would fail
        // the test.
        const QString expected =
            QStringLiteral("Не совпадает CRC блока EEPROM длиной 808 по адресу 0x012000: \r\n"
                           "Ожидается 0x%1, получено 0x%2")
                .arg(Hex(Crc16(wrong.mid(8192)), 4), Hex(Sim->Memory().RangeCrc(0x012000, 808), 4));
        QCOMPARE(ErrorOf([&] { Ops->VerifyRange(base, wrong); }), expected);
        QCOMPARE(Ops->OperationResult, -5);
    }

    // A checksum request that got no answer may still get one, with bytes nobody knows, and so any
    // checksum in doubt: a check waits that out once where it shows and asks again, rather than
    // reading its bytes in full.
    void checkWhileAnUnknownChecksumMayCome_data()
    {
        QTest::addColumn<bool>("verify");   // a verification, or the check of a piece held
        QTest::addColumn<int>("checksums"); // at most: the one in doubt, its repeat, a held piece's half
        QTest::newRow("verification") << true << 2;
        QTest::newRow("piece held") << false << 3;
    }
    void checkWhileAnUnknownChecksumMayCome()
    {
        QFETCH(bool, verify);
        QFETCH(int, checksums);
        const uint32_t base = 0x010000;
        const QByteArray data = Pattern(4096, 7);
        Sim->Memory().Store(base, data);
        QCOMPARE(OpenSignedIn(), QStringLiteral("<no error>"));
        Sim->Faults().DropEvery = 1;
        QByteArray answer;
        int32_t code = 0;
        QVERIFY(
            !Link->Request(CmdRangeCrc, AnsRangeCrc, PayloadRangeCrc(base + 0x2000, 4096), answer, 2, code));
        Sim->Faults().DropEvery = 0;
        QVERIFY(Link->UnknownStaleMayCome(AnsRangeCrc));
        Sim->ClearJournal();
        if (verify)
            QCOMPARE(ErrorOf([&] { Ops->VerifyRange(base, data); }), QStringLiteral("<no error>"));
        else
            QVERIFY(Ops->ControllerAgrees(base, data));
        const QStringList trace = Trace(Sim->Journal());
        QCOMPARE(Sim->CountRequests(CmdReadMemory), 0);
        QVERIFY2(Sim->CountRequests(CmdRangeCrc) <= checksums, qPrintable(trace.join(u' ')));
        QVERIFY(!Link->UnknownStaleMayCome(AnsRangeCrc));
    }

    // --- Identification ---

    void devicePanel()
    {
        // Values are chosen to show each rule of display: a keyboard code without a name, a
        // two-digit minor version and a serial number with a zero byte inside.
        TSimulatorIdentity& id = Sim->Identity();
        id.DeviceType = 0x5345;
        id.VersionMajor = 3;
        id.VersionMinor = 12;
        id.KeyboardType = 7;
        // The explicit length keeps the zero byte and what follows it; a plain literal would end
        // at "AB" by itself and prove nothing. The panel must cut the text at that zero.
        id.Serial = QByteArray("AB\0CD", 5);
        id.IssueDate = "211025";
        // The areas are stored in full, 4096 and 2048 bytes, while their checksums cover two bytes
        // less, 4094 and 2046.
        Sim->Memory().Store(TextAreaAddress, Pattern(4096, 7));
        Sim->Memory().Store(SoundAreaAddress, Pattern(2048, 8));
        // Sixteen bytes of status: 60 and 13 are the states of groups 1 and 2, two filler bytes
        // follow, then six bytes of time for each group. The second time, 00 00 00 01 0c 18, is
        // midnight on 01.12.24.
        Sim->Memory().Store(GroupStatusAddress, QByteArray::fromHex("6013aaaa050403020119"
                                                                    "000000010c18"));
        QCOMPARE(ErrorOf([this] {
                     Ops->OpenPort();
                     Ops->IdentifyDevice(PasswordFromDigits(PasswordDigits));
                 }),
                 QStringLiteral("<no error>"));

        const TDevicePanel& p = Ops->Panel;
        QCOMPARE(p.edDeviceType, QStringLiteral("QXR5148-M66"));
        QCOMPARE(p.edDeviceVersion, QStringLiteral("3.12"));
        QCOMPARE(p.edKeyboardType, QStringLiteral("0x07"));
        QCOMPARE(p.edDeviceSerial, QStringLiteral("AB"));
        QCOMPARE(p.edDeviceIssueDate, QStringLiteral("21.10.25"));
        QCOMPARE(p.edTextCRC, Hex(Sim->Memory().RangeCrc(TextAreaAddress, 4094), 4));
        QCOMPARE(p.edSoundCRC, Hex(Sim->Memory().RangeCrc(SoundAreaAddress, 2046), 4));
        QCOMPARE(p.edTimeGroup1, QStringLiteral("02.01.25 03:04:05"));
        QCOMPARE(p.edStateGroup1, QStringLiteral("Снята с охраны"));
        QCOMPARE(p.edSourceGroup1, QStringLiteral("Пользователь №1"));
        QCOMPARE(p.edTimeGroup2, QStringLiteral("01.12.24 00:00:00"));
        QCOMPARE(p.edStateGroup2, QStringLiteral("Поставлена"));
        QCOMPARE(p.edSourceGroup2, QStringLiteral("Зона №4"));
        // The host must have been given the finished panel: these are a field filled from the last
        // read and one filled before signing in.
        QCOMPARE(Host->LastPanel.edSourceGroup2, p.edSourceGroup2);
        QCOMPARE(Host->LastPanel.edTextCRC, p.edTextCRC);
        QVERIFY(Sim->SignedIn());
        // Type, serial and area checksums come before signing in, the group status after it. That
        // is why a wrong password still leaves the device type and serial on the panel.
        QCOMPARE(Trace(Sim->Journal()), (QStringList{"IDENTIFY", "SERIAL", "C 100000 4094", "C 101000 2046",
                                                     "SIGN-IN", "R FF0004 16/1"}));
    }

    void identifyFailure_data()
    {
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<int>("refused");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("lastCommand");
        QTest::addColumn<QString>("panelType");
        // The password is checked last, so everything asked for before it is already shown when
        // this fails.
        QTest::newRow("wrong password")
            << 0x5155 << 0 << QStringLiteral("5678")
            << QStringLiteral("Ошибка аутентификации: \r\nНеверный пароль инженера") << 27
            << QStringLiteral("SIGN-IN") << QStringLiteral("QXR5148-1");
        // The type has no name, so the identification stops after one request and the panel keeps
        // its old text.
        QTest::newRow("unsupported device")
            << 0x1234 << 0 << PasswordDigits << QStringLiteral("Устройство типа 0x1234 не поддерживается.")
            << int(ErrDeviceType) << QStringLiteral("IDENTIFY") << QStringLiteral("old");
        QTest::newRow("identification refused")
            << 0x5155 << int(CmdIdentify) << PasswordDigits
            << QStringLiteral("Ошибка при определении типа устройства: \r\nERROR_CMD") << 23
            << QStringLiteral("IDENTIFY") << QStringLiteral("old");
        // The type was accepted and shown before the serial was refused, so the two fields end up
        // with texts of different ages.
        QTest::newRow("serial refused: earlier fields keep their texts")
            << 0x554D << int(CmdReadSerial) << PasswordDigits
            << QStringLiteral("Ошибка при чтении серийного номера: \r\nERROR_CMD") << 23
            << QStringLiteral("SERIAL") << QStringLiteral("QXR5148-M95");
    }
    void identifyFailure()
    {
        QFETCH(int, deviceType);
        QFETCH(int, refused);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(int, result);
        QFETCH(QString, lastCommand);
        QFETCH(QString, panelType);
        Sim->Identity().DeviceType = uint16_t(deviceType);
        // A row with 0 refuses nothing. ErrUnknownCommand is the code 23 of the expected results,
        // shown as ERROR_CMD.
        if (refused)
            Sim->Faults().ForcedStatus[uint8_t(refused)] = ErrUnknownCommand;
        // Markers that show which fields a failed identification has overwritten.
        Ops->Panel.edDeviceType = QStringLiteral("old");
        Ops->Panel.edDeviceSerial = QStringLiteral("old");

        QCOMPARE(ErrorOf([&] { Ops->Run(TOperationKind::Download, Input(password)); }), message);
        QCOMPARE(Ops->OperationResult, result);
        // The journal must end with the command that failed; anything after it would mean the
        // operation went on.
        QCOMPARE(CommandName(Sim->Journal().last().Command), lastCommand);
        QCOMPARE(Ops->Panel.edDeviceType, panelType);
        // The serial is replaced only in the row that gets as far as signing in; in the others the
        // marker stays.
        QCOMPARE(Ops->Panel.edDeviceSerial,
                 lastCommand == "SIGN-IN" ? QStringLiteral("12345") : QStringLiteral("old"));
        // Run closes the port on failure too, so that the user can try again.
        QVERIFY(!Link->Port->isOpen());
    }

    // Answers the simulator never gives: too short for their command.
    void shortAnswers_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<TOperationKind>("kind");
        QTest::addColumn<QString>("message");
        // How many requests the peer must have seen: the short answer is the last one, so it also
        // tells that the answer was neither asked for again nor passed over.
        QTest::addColumn<int>("packets");
        QTest::newRow("identification of 4 bytes")
            << int(CmdIdentify) << QByteArray::fromHex("55510207") << TOperationKind::Download
            << QStringLiteral("Ошибка при определении типа клавиатуры: \r\nПолучен неполный пакет") << 1;
        QTest::newRow("serial of 10 bytes")
            << int(CmdReadSerial) << QByteArray("2110251234") << TOperationKind::Download
            << QStringLiteral("Ошибка при чтении серийного номера: \r\nПолучен неполный пакет") << 2;
        // Third after the identification and the serial: the checksum of the text area at 0x100000
        // is asked for first, so its address is in the message.
        QTest::newRow("checksum of 1 byte")
            << int(CmdRangeCrc) << QByteArray::fromHex("34") << TOperationKind::Download
            << QStringLiteral("Ошибка при проверке EEPROM по адресу 0x100000: \r\n"
                              "Получен неполный пакет")
            << 3;
        // Seven requests: identification, serial, two area checksums, signing in, the group
        // status, and then the log bounds.
        QTest::newRow("log position of 3 bytes")
            << int(CmdReadLogBounds) << QByteArray::fromHex("000010") << TOperationKind::ReadEventLog
            << QStringLiteral("Ошибка при чтении границ журнала: \r\nПолучен неполный пакет") << 7;
    }
    void shortAnswers()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, answer);
        QFETCH(TOperationKind, kind);
        QFETCH(QString, message);
        QFETCH(int, packets);
        TPtyPeer peer;
        // The responder must be in place before the port is opened, as the first request follows
        // at once.
        peer.Responder = ScriptedController({{uint8_t(command), answer}});
        Recreate(peer.SlavePath());
        TOperationInput in = Input();
        // A count within 1 to 16384 is needed, since eventLogRecordCount shows that 0 is refused
        // before any request. The download rows are not concerned by it.
        in.LogRecords = 5;
        QCOMPARE(ErrorOf([&] { Ops->Run(kind, in); }), message);
        QCOMPARE(Ops->OperationResult, -4);
        QCOMPARE(peer.PacketsSeen, packets); // the first short answer ends the operation
    }

    // --- Opening the port ---

    void portWillNotOpen()
    {
        Recreate(QStringLiteral("/dev/qxr5148-no-such-port"));
        const QString error = ErrorOf([&] { Ops->Run(TOperationKind::Download, Input()); });
        // Only the start is compared, as portOpenTexts covers the full wording. The name is taken
        // from the port object, which may show it without the directory.
        QVERIFY2(error.startsWith(QStringLiteral("Порт %1 не найден.").arg(Link->Port->portName())),
                 qPrintable(error));
        QCOMPARE(Ops->OperationResult, -1);
        // No panel update, because the identification was never reached.
        QCOMPARE(Host->PanelCalls, 0);
        QVERIFY(!Ops->IsRunning());
    }

    void portHeldByAnotherProgram()
    {
        // Opened first, so the operation finds the port taken. Where the platform does not let the
        // test open the pseudo-terminal this way, the slot is skipped, not failed.
        QSerialPort other;
        other.setPortName(Sim->SlavePath());
        if (!other.open(QIODevice::ReadWrite))
            QSKIP("the pseudo-terminal cannot be opened twice here");
        const QString error = ErrorOf([&] { Ops->Run(TOperationKind::Download, Input()); });
        QVERIFY2(
            error.startsWith(QStringLiteral("Порт %1 занят другой программой.").arg(Link->Port->portName())),
            qPrintable(error));
        QCOMPARE(Ops->OperationResult, -1);
        // Nothing may reach the controller while someone else holds the port.
        QVERIFY(Sim->Journal().isEmpty());
    }

    // --- Event log ---

    void eventLog_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<uint>("olderAddress");
        QTest::addColumn<int>("olderBytes");
        QTest::addColumn<uint>("newerAddress");
        QTest::addColumn<int>("newerBytes");
        QTest::newRow("position 10: wraps") << 10 << 0x0FFA60u << 1440 << 0x0C0000u << 160;
        QTest::newRow("position 500: one range") << 500 << 0x0C1900u << 1600 << 0u << 0;
    }
    void eventLog()
    {
        QFETCH(int, position);
        QFETCH(uint, olderAddress);
        QFETCH(int, olderBytes);
        QFETCH(uint, newerAddress);
        QFETCH(int, newerBytes);
        Sim->Memory().SetLogPosition(uint16_t(position));
        Sim->Memory().FillEventLog(300, QDateTime::currentDateTime());
        // What an earlier reading left must not show up as records of this one.
        TBlockSet earlier;
        earlier[1] = QByteArray(4000, 'x');
        earlier[2] = QByteArray(4000, 'x');
        TOperationInput in = WithBlocks(Input(), earlier);
        in.LogRecords = 100;

        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Ops->StartAddresses()[1], olderAddress);
        QCOMPARE(Ops->StartAddresses()[2], newerAddress);
        QCOMPARE(Ops->Blocks()[1], Sim->Memory().Read(olderAddress, olderBytes));
        QCOMPARE(Ops->Blocks()[2], Sim->Memory().Read(newerAddress, newerBytes));
        for (int i = 3; i <= BlockCount; ++i)
            QVERIFY(Ops->Blocks()[i].isEmpty());
        QCOMPARE(Host->Position, 1600);
        QCOMPARE(Host->Maximum, 1600);
        QCOMPARE(Ops->OperationResult, 0);
        QStringList expected{"LOG-BOUNDS",
                             QStringLiteral("R %1 %2/%3")
                                 .arg(Hex(olderAddress, 6))
                                 .arg(olderBytes)
                                 .arg((olderBytes + 63) / 64),
                             // every range read is checked against the controller's checksum
                             QStringLiteral("C %1 %2").arg(Hex(olderAddress, 6)).arg(olderBytes)};
        if (newerBytes)
            expected << QStringLiteral("R %1 %2/%3")
                            .arg(Hex(newerAddress, 6))
                            .arg(newerBytes)
                            .arg((newerBytes + 63) / 64)
                     << QStringLiteral("C %1 %2").arg(Hex(newerAddress, 6)).arg(newerBytes);
        QCOMPARE(Trace(Sim->Journal().mid(IndexOf(CmdReadLogBounds))), expected);
    }

    void eventLogBadPosition()
    {
        // One past the last valid position: the ring has slots 0 to 16383. Taken as it is, it
        // would give an address beyond the log.
        Sim->Memory().SetLogPosition(16384);
        TOperationInput in = Input();
        in.LogRecords = 100;
        QCOMPARE(ErrorOf([&] { Ops->Run(TOperationKind::ReadEventLog, in); }),
                 QStringLiteral("Неправильная граница журнала: 16384"));
        QCOMPARE(Ops->OperationResult, -7);
        // The bounds answer is the last exchange; no record is read from a position that makes no
        // sense.
        QCOMPARE(CommandName(Sim->Journal().last().Command), QStringLiteral("LOG-BOUNDS"));
    }

    void eventLogRecordCount()
    {
        TOperationInput in = Input();
        in.LogRecords = 0;
        QCOMPARE(ErrorOf([&] { Ops->Run(TOperationKind::ReadEventLog, in); }),
                 QStringLiteral("Число записей журнала должно быть от 1 до 16384, задано 0."));
        // The count is refused before the port is used, so the controller sees nothing.
        QVERIFY(Sim->Journal().isEmpty());
    }

    void eventLogShortRead()
    {
        Sim->Memory().SetLogPosition(500);
        Sim->Memory().FillEventLog(300, QDateTime::currentDateTime());
        Sim->Faults().ShortReadStart = 0x0C1900 + 200;
        Sim->Faults().ShortReadEnd = 0x0C2000;
        TBlockSet earlier;
        earlier[1] = QByteArray(1600, 'x');
        TOperationInput in = WithBlocks(Input(), earlier);
        in.LogRecords = 100;
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Host->Messages, QStringList{"Запрошено байт: 0x640\r\nПрочитано байт: 0xC8"});
        // Only whole records that were read.
        QCOMPARE(Ops->Blocks()[1], Sim->Memory().Read(0x0C1900, 192));
    }

    // Every reading archives the records it read and verified, also when it fails; a database
    // that cannot be written or a controller without a serial number leaves the reading as it was.
    void eventLogArchived_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("outcome"); // the start of Run's outcome
        QTest::addColumn<int>("archived");    // records archived, oldest first
        QTest::addColumn<QString>("note");    // the start of ArchiveNote
        QTest::newRow("completed") << ""
                                   << "completed" << 5000 << "";
        // The third 4096-byte piece never comes over right: two pieces were verified.
        QTest::newRow("a checksum that never agrees")
            << "corrupt"
            << "Не совпадает CRC" << 2 * 4096 / EventRecordSize << "";
        QTest::newRow("damaged database")
            << "damaged"
            << "completed" << 0 << "События этого чтения не сохранены в архив.\r\nАрхив событий ";
        QTest::newRow("held by another program")
            << "locked"
            << "completed" << 0 << "События этого чтения не сохранены в архив.\r\nАрхив событий ";
        QTest::newRow("no serial number")
            << "serial"
            << "completed" << 0 << "Контроллер не сообщил пригодный серийный номер";
    }
    void eventLogArchived()
    {
        QFETCH(QString, fault);
        QFETCH(QString, outcome);
        QFETCH(int, archived);
        QFETCH(QString, note);
        QTemporaryDir dir;
        Ops->Archive.FileName = dir.filePath(QStringLiteral("events.sqlite"));
        const int position = 6000;
        Sim->Memory().SetLogPosition(uint16_t(position));
        Sim->Memory().FillEventLog(position, QDateTime::currentDateTime());
        const uint32_t first = EventSlotAddress(position - 5000);
        if (fault == u"corrupt") {
            Sim->Faults().CorruptReads = true;
            Sim->Faults().CorruptReadAddress = first + 2 * 4096 + 100;
        } else if (fault == u"damaged") {
            QFile f(Ops->Archive.FileName);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        } else if (fault == u"serial") {
            Sim->Identity().Serial = QByteArray(5, char(0xFF));
        }
        QSqlDatabase other;
        if (fault == u"locked") {
            other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(Ops->Archive.FileName);
            QVERIFY(other.open());
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
            Ops->Archive.BusyTimeoutMs = 1500;
        }
        const auto unlock = [&] {
            if (!other.isValid())
                return;
            QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
            other.close();
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        };
        const auto unlockAlways = qScopeGuard(unlock);
        // The window goes on while the archive waits for the database.
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticks;
        connect(&ticks, &QTimer::timeout, this, [&] {
            if (sinceTick.isValid())
                longestGap = std::max(longestGap, sinceTick.elapsed());
            sinceTick.start();
        });
        ticks.start(20);
        const QByteArray before = fault == u"damaged" ? QByteArray(4096, 'x') : QByteArray();
        TOperationInput in = Input();
        in.LogRecords = 5000;
        const QString result = Outcome(*Ops, TOperationKind::ReadEventLog, in);
        QTest::qWait(30); // a tick after the end, which measures the last stretch
        ticks.stop();
        unlock();
        QVERIFY2(result.startsWith(outcome), qPrintable(result));
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
        QVERIFY2(note.isEmpty() ? Ops->ArchiveNote.isEmpty() : Ops->ArchiveNote.startsWith(note),
                 qPrintable(Ops->ArchiveNote));
        if (fault == u"damaged") {
            QFile f(Ops->Archive.FileName);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
            QCOMPARE(Ops->Blocks()[1],
                     Sim->Memory().Read(first, 5000 * EventRecordSize)); // the reading stands
            return;
        }
        TEventArchive probe;
        probe.FileName = Ops->Archive.FileName;
        const auto events = probe.Query(Sim->Identity().DeviceType, Sim->Identity().Serial);
        QCOMPARE(events ? int(events->size()) : 0, archived);
        for (int i = 0; i < archived; ++i) {
            QCOMPARE((*events)[size_t(i)].Slot, position - 5000 + i);
            QCOMPARE((*events)[size_t(i)].Bytes,
                     Sim->Memory().Read(first + uint32_t(i * EventRecordSize), EventRecordSize));
        }
    }

    // --- Download ---

    void downloadShortRead()
    {
        const uint32_t block11 = BlockAddress[11];
        Sim->Memory().Store(block11, Pattern(768, 9));
        Sim->Faults().ShortReadStart = block11 + 100;
        Sim->Faults().ShortReadEnd = block11 + 200;
        QCOMPARE(Outcome(*Ops, TOperationKind::Download, Input()), QStringLiteral("completed"));
        QCOMPARE(Host->Messages, QStringList{"Запрошено байт: 0x300\r\nПрочитано байт: 0x64"});
        QCOMPARE(Ops->Blocks()[11].left(100), Sim->Memory().Read(block11, 100));
        QCOMPARE(Ops->Blocks()[11].mid(100), QByteArray(668, '\0'));
        const auto& j = Sim->Journal();
        int shortRead = -1;
        for (int i = 0; i < j.size(); ++i)
            if (j[i].Command == CmdReadMemory && j[i].Address == block11 + 64)
                shortRead = i;
        QVERIFY(shortRead > 0);
        QCOMPARE(j[shortRead].AnswerLength, 36);
        // What was read is checked, then the next block follows.
        QCOMPARE(j[shortRead + 1].Command, CmdRangeCrc);
        QCOMPARE(j[shortRead + 1].Address, int64_t(block11));
        QCOMPARE(j[shortRead + 1].Length, 100);
        QCOMPARE(j[shortRead + 2].Address, int64_t(BlockAddress[12]));
        QCOMPARE(Ops->OperationResult, 0);
    }

    void downloadAccessUsers_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("records");
        QTest::newRow("5 users") << 5 << 5;
        QTest::newRow("0 users") << 0 << 0;
        QTest::newRow("3000 users: only the area's 2048") << 3000 << 2048;
    }
    void downloadAccessUsers()
    {
        QFETCH(int, count);
        QFETCH(int, records);
        Sim->Memory().Store(BlockAddress[22], QByteArray(1, char(count & 0xFF)) + char(count >> 8));
        Sim->Memory().Store(AccessUserAreaStart, Pattern(records * AccessUserRecordSize, 10));
        QCOMPARE(Outcome(*Ops, TOperationKind::Download, Input()), QStringLiteral("completed"));
        QCOMPARE(Ops->Blocks()[24], Sim->Memory().Read(AccessUserAreaStart, records * AccessUserRecordSize));
        qint64 fixed = 0;
        for (int i = 1; i <= BlockCount; ++i)
            fixed += BlockSize[i];
        QCOMPARE(Host->Maximum, fixed + records * AccessUserRecordSize);
        QCOMPARE(Host->Position, Host->Maximum);
        QVERIFY(Host->Messages.isEmpty());
    }

    // --- Upload ---

    void uploadThenDownload()
    {
        Sim->Memory().Store(AccessUserAreaStart, Pattern(8192, 11)); // users of an earlier upload
        const auto first = UploadBlocks(1, 5);
        TOperationInput full = WithBlocks(Input(), first);
        full.FullUpload = true;
        QCOMPARE(Outcome(*Ops, TOperationKind::Upload, full), QStringLiteral("completed"));
        QCOMPARE(Ops->OperationResult, 0);
        QVERIFY(Sim->LastClock().has_value());

        // Clock, the block 6/7 reads, the four region erases, the writes, restart last.
        const QStringList trace = Trace(Sim->Journal());
        const int clock = int(trace.indexOf(QStringLiteral("CLOCK")));
        QCOMPARE(trace.mid(0, clock), (QStringList{"IDENTIFY", "SERIAL", "C 100000 4094", "C 101000 2046",
                                                   "SIGN-IN", "R FF0004 16/1", "LOG-BOUNDS"}));
        QCOMPARE(trace.mid(clock, 7), (QStringList{"CLOCK", "R FF0020 12/1", "R FF0038 12/1", "X 080000",
                                                   "X 090000", "X 0A0000", "X 0B0000"}));
        QCOMPARE(trace.last(), QStringLiteral("RESTART"));
        QCOMPARE(Sim->CountRequests(CmdRestart), 1);
        QCOMPARE(Host->Confirms.size(), 2); // blank controller: both numbers change
        QCOMPARE(Host->Position, Host->Maximum);

        // A second upload over the first must erase where bits come back.
        const auto second = UploadBlocks(2, 3);
        QCOMPARE(Outcome(*Ops, TOperationKind::Upload, WithBlocks(Input(), second)),
                 QStringLiteral("completed"));
        QVERIFY(Sim->CountRequests(CmdEraseSector) > 0);

        TRecordingHost freshHost;
        TDeviceOperations fresh(*Link, freshHost);
        QCOMPARE(Outcome(fresh, TOperationKind::Download, Input()), QStringLiteral("completed"));
        for (int i = 1; i <= BlockCount; ++i)
            QVERIFY2(fresh.Blocks()[i] == second[i], qPrintable(QStringLiteral("block %1").arg(i)));
        QCOMPARE(Sim->Memory().Read(AccessUserAreaStart + 3 * 128, 128), QByteArray(128, char(0xFF)));
    }

    void blockCheckCancelled_data()
    {
        QTest::addColumn<QByteArray>("controller6");
        QTest::addColumn<QByteArray>("controller7");
        QTest::addColumn<QByteArray>("new6");
        QTest::addColumn<QByteArray>("new7");
        QTest::addColumn<uint>("shortAt");
        QTest::addColumn<QString>("question");
        const QByteArray sms1 = EncodeSmsCentre(QStringLiteral("+79001234567"));
        const QByteArray sms2 = EncodeSmsCentre(QStringLiteral("+79007654321"));
        const QByteArray ussd1 = EncodeUssd(QStringLiteral("*100#"));
        const QByteArray ussd2 = EncodeUssd(QStringLiteral("*102#"));
        QTest::newRow("SMS centre changes") << sms1 << ussd1 << sms2 << ussd1 << 0u
                                            << QStringLiteral("Будет изменен номер СМС-центра.\r\n"
                                                              "Старое значение: +79001234567\r\n"
                                                              "Новое  значение: +79007654321");
        QTest::newRow("USSD request changes") << sms1 << ussd1 << sms1 << ussd2 << 0u
                                              << QStringLiteral("Будет изменен USSD запрос баланса.\r\n"
                                                                "Старое значение: *100#\r\n"
                                                                "Новое  значение: *102#");
        QTest::newRow("SMS centre read short")
            << sms1 << ussd1 << sms1 << ussd1 << uint(BlockAddress[6] + 5)
            << QStringLiteral("Ошибка проверки номера СМС-центра.\r\n"
                              "Запрошено байт: 0xC\r\nПрочитано байт: 0x5");
        QTest::newRow("USSD request read short")
            << sms1 << ussd1 << sms1 << ussd1 << uint(BlockAddress[7] + 3)
            << QStringLiteral("Ошибка проверки USSD запроса баланса.\r\n"
                              "Запрошено байт: 0xC\r\nПрочитано байт: 0x3");
    }
    void blockCheckCancelled()
    {
        QFETCH(QByteArray, controller6);
        QFETCH(QByteArray, controller7);
        QFETCH(QByteArray, new6);
        QFETCH(QByteArray, new7);
        QFETCH(uint, shortAt);
        QFETCH(QString, question);
        Sim->Memory().Store(BlockAddress[6], controller6);
        Sim->Memory().Store(BlockAddress[7], controller7);
        if (shortAt) {
            Sim->Faults().ShortReadStart = shortAt;
            Sim->Faults().ShortReadEnd = shortAt + 0x10;
        }
        TBlockSet blocks = UploadBlocks(3, 2);
        blocks[6] = new6;
        blocks[7] = new7;
        Host->ConfirmAnswer = false;

        QCOMPARE(Outcome(*Ops, TOperationKind::Upload, WithBlocks(Input(), blocks)),
                 QStringLiteral("abandoned"));
        QCOMPARE(Host->Confirms, QStringList{question});
        QCOMPARE(Ops->OperationResult, -3);
        QCOMPARE(Sim->CountRequests(CmdWriteMemory), 0);
        QCOMPARE(Sim->CountRequests(CmdEraseRegion), 0);
        QCOMPARE(Sim->CountRequests(CmdEraseSector), 0);
        QCOMPARE(Sim->CountRequests(CmdRestart), 0);
        QVERIFY(!Link->Port->isOpen());
    }

    void cancelDuringUpload_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("nth");
        QTest::newRow("during the 5th write") << int(CmdWriteMemory) << 5;
        QTest::newRow("during the 2nd sector erase") << int(CmdEraseSector) << 2;
        QTest::newRow("during the first verification") << int(CmdRangeCrc) << 3;
        QTest::newRow("during the clock") << int(CmdSetClock) << 1;
    }
    void cancelDuringUpload()
    {
        QFETCH(int, command);
        QFETCH(int, nth);
        const TOperationInput in = WithBlocks(Input(), UploadBlocks(4, 40));
        int seen = 0;
        qsizetype cancelledAt = -1;
        // From the cancel on: how long the upload took until then is the machine's, not the cancel's.
        QElapsedTimer clock;
        connect(Sim.get(), &TControllerSimulator::RequestHandled, this, [&](int handled) {
            // Arrives while the configurator waits for this request's answer, as the click would.
            if (handled == command && ++seen == nth) {
                cancelledAt = Sim->Journal().size();
                clock.start();
                Ops->CancelOperation();
            }
        });
        QCOMPARE(Outcome(*Ops, TOperationKind::Upload, in), QStringLiteral("abandoned"));
        QVERIFY(cancelledAt > 0);
        QCOMPARE(Sim->Journal().size(), cancelledAt); // nothing sent after the cancel
        QCOMPARE(Ops->OperationResult, -3);
        QCOMPARE(Sim->CountRequests(CmdRestart), 0);
        QVERIFY(!Link->Port->isOpen());
        QVERIFY(!Ops->IsRunning());
        QVERIFY(Host->Messages.isEmpty());
        QVERIFY2(clock.elapsed() < AttemptMs * Attempts, "the cancel waited for the request's attempts");
    }

    void uploadLeavesOutBlocks()
    {
        const QByteArray names = Pattern(256, 12);
        const QByteArray sms = EncodeSmsCentre(QStringLiteral("+79001112233"));
        const QByteArray users = Pattern(1024, 13);
        Sim->Memory().Store(BlockAddress[2], names);
        Sim->Memory().Store(BlockAddress[6], sms);
        Sim->Memory().Store(BlockAddress[22], QByteArray::fromHex("0800"));
        Sim->Memory().Store(AccessUserAreaStart, users);
        auto blocks = UploadBlocks(5, 2);
        blocks[7] = QByteArray(12, char(0xFF)); // as the blank controller holds it: no question
        TOperationInput in = WithBlocks(Input(), blocks);
        in.LeftOutBlocks = {2, 6, 24};

        QCOMPARE(Outcome(*Ops, TOperationKind::Upload, in), QStringLiteral("completed"));
        QVERIFY(Host->Confirms.isEmpty());
        QCOMPARE(Sim->Memory().Read(BlockAddress[2], 256), names);
        QCOMPARE(Sim->Memory().Read(BlockAddress[6], 12), sms);
        QCOMPARE(Sim->Memory().Read(BlockAddress[22], 2), QByteArray::fromHex("0800"));
        QCOMPARE(Sim->Memory().Read(AccessUserAreaStart, 1024), users);
        QCOMPARE(Sim->CountRequests(CmdEraseRegion), 0);
        for (const TJournalEntry& e : Sim->Journal()) {
            if (e.Command != CmdWriteMemory && e.Command != CmdEraseSector)
                continue;
            QVERIFY(!TouchesRange(e, BlockAddress[2], 256));
            QVERIFY(!TouchesRange(e, BlockAddress[6], 12));
            QVERIFY(!TouchesRange(e, BlockAddress[22], 2));
            QVERIFY(!TouchesRange(e, AccessUserAreaStart, 0x40000));
        }
        QCOMPARE(Sim->Memory().Read(BlockAddress[5], 256), blocks[5]);
        QCOMPARE(Sim->Memory().Read(BlockAddress[27], 256), blocks[27]);
        QCOMPARE(Sim->Memory().Read(BlockAddress[8], 5), blocks[8]);
        QCOMPARE(Sim->CountRequests(CmdRestart), 1);
    }

    // A full upload of a project without its access users leaves the controller's users alone too:
    // no region of their area erased, nothing of it written; the rest is written whole.
    void fullUploadLeavesOutAccessUsers_data()
    {
        QTest::addColumn<QList<int>>("leftOut");
        QTest::newRow("records") << QList<int>{AccessUserRecordsBlock};
        QTest::newRow("count") << QList<int>{AccessUserCountBlock};
        QTest::newRow("count and records") << QList<int>{AccessUserCountBlock, AccessUserRecordsBlock};
    }
    void fullUploadLeavesOutAccessUsers()
    {
        QFETCH(QList<int>, leftOut);
        const QByteArray users = Pattern(3 * 4096 + 100, 21); // across sectors
        Sim->Memory().Store(BlockAddress[AccessUserCountBlock], QByteArray::fromHex("6200"));
        Sim->Memory().Store(AccessUserAreaStart, users);
        const QByteArray areaBefore =
            Sim->Memory().Read(AccessUserAreaStart, EventLogStart - AccessUserAreaStart);
        auto blocks = UploadBlocks(9, 4);
        blocks[6] = QByteArray(12, char(0xFF)); // as the blank controller holds them: no question
        blocks[7] = QByteArray(12, char(0xFF));
        TOperationInput in = WithBlocks(Input(), blocks);
        in.FullUpload = true;
        in.LeftOutBlocks = QSet<int>(leftOut.begin(), leftOut.end());

        QCOMPARE(Outcome(*Ops, TOperationKind::Upload, in), QStringLiteral("completed"));
        QCOMPARE(Sim->CountRequests(CmdEraseRegion), 0);
        for (const TJournalEntry& e : Sim->Journal())
            if (e.Command == CmdWriteMemory || e.Command == CmdEraseSector || e.Command == CmdEraseRegion)
                QVERIFY2(
                    !TouchesRange(e, AccessUserAreaStart, EventLogStart - AccessUserAreaStart) &&
                        !TouchesRange(e, BlockAddress[AccessUserCountBlock], 2),
                    qPrintable(QStringLiteral("%1 at %2").arg(CommandName(e.Command)).arg(e.Address, 0, 16)));
        QCOMPARE(Sim->Memory().Read(AccessUserAreaStart, EventLogStart - AccessUserAreaStart), areaBefore);
        QCOMPARE(Sim->Memory().Read(BlockAddress[AccessUserCountBlock], 2), QByteArray::fromHex("6200"));
        QCOMPARE(Sim->Memory().Read(BlockAddress[5], 256), blocks[5]);
        QCOMPARE(Sim->Memory().Read(BlockAddress[27], 256), blocks[27]);
        QCOMPARE(Sim->CountRequests(CmdRestart), 1);
    }

    // --- Only what changed ---

    // Records that fill whole sectors (none, or 32 users) leave the first sector after them to the
    // blank check of the rest, on a controller whose image is not known: its checksum is asked,
    // and it is neither erased nor written.
    void recordsFillingWholeSectors_data()
    {
        QTest::addColumn<int>("users");
        QTest::newRow("none") << 0;
        QTest::newRow("31, the last sector in part") << 31;
        QTest::newRow("32, one whole sector") << 32;
        QTest::newRow("64, two whole sectors") << 64;
    }
    void recordsFillingWholeSectors()
    {
        QFETCH(int, users);
        QTemporaryDir images;
        Ops->Image.Folder = images.path();
        const auto blocks = UploadBlocks(7, users);
        const qsizetype records = blocks[AccessUserRecordsBlock].size();
        QCOMPARE(records, qsizetype(users) * AccessUserRecordSize);
        QVERIFY(UploadTrace(blocks).size() > 1);
        const qsizetype sectors = (records + FlashSectorSize - 1) / FlashSectorSize;
        const uint32_t blankFrom = AccessUserAreaStart + uint32_t(sectors * FlashSectorSize);
        const int area = int(EventLogStart - AccessUserAreaStart);
        int erases = 0, beyond = 0;
        for (const TJournalEntry& e : Sim->Journal()) {
            if (!TouchesRange(e, AccessUserAreaStart, area))
                continue;
            if ((e.Command == CmdEraseSector || e.Command == CmdWriteMemory || e.Command == CmdEraseRegion) &&
                e.Address >= blankFrom)
                ++beyond;
            erases += e.Command == CmdEraseSector || e.Command == CmdEraseRegion ? 1 : 0;
        }
        QCOMPARE(beyond, 0);
        QCOMPARE(erases, int(sectors));
        QCOMPARE(Sim->Memory().Read(AccessUserAreaStart, area), AreaOf(blocks[AccessUserRecordsBlock]));
    }

    // A second upload over a first one of 40 users, each row changing something: only the pieces
    // that differ from the image or whose controller checksum differs are written; a third upload of
    // the same then finds everything held.
    void reupload_data()
    {
        QTest::addColumn<int>("users");
        QTest::addColumn<int>("change"); // 0 none, 1 a user, 2 a user in the controller, 3 block 8
        QTest::addColumn<QStringList>("trace");
        const QStringList held = HeldTrace();
        QTest::newRow("unchanged: checksums only") << 40 << 0 << held;
        QTest::newRow("one user changed: its sector written")
            << 40 << 1 << Replaced(held, "C 081000 4096", {"E 081000", "W 081000 1024/16", "C 081000 4096"});
        QTest::newRow("a user changed in the controller: found and written over")
            << 40 << 2
            << Replaced(held, "C 081000 4096",
                        {"C 081000 4096", "E 081000", "W 081000 1024/16", "C 081000 4096"});
        QTest::newRow("an EEPROM block changed: written and read back")
            << 40 << 3 << Replaced(held, "C FF0080 5", {"W FF0080 5/1", "R FF0080 5/1"});
        // 40 users fill sector 0x080000 and a quarter of 0x081000, whose blank rest is not sent; 5
        // users end in the first.
        QStringList fewer = Replaced(held, "C FF0092 2", {"W FF0092 2/1", "R FF0092 2/1"});
        fewer = Replaced(fewer, "C 080000 4096", {"E 080000", "W 080000 640/10", "C 080000 4096"});
        fewer = Replaced(fewer, "C 081000 4096", {"E 081000", "C 081000 4096"});
        QTest::newRow("fewer users: the emptied sector erased, blank ones left alone") << 5 << 0 << fewer;
    }
    void reupload()
    {
        QFETCH(int, users);
        QFETCH(int, change);
        QFETCH(QStringList, trace);
        const auto first = UploadBlocks(6, 40);
        QCOMPARE(UploadTrace(first).size() > 1, true);

        auto second = UploadBlocks(6, users);
        const int byte = 40 * 128 - 100; // in the last user, in sector 0x081000
        if (change == 1)
            second[24][byte] = char(second[24][byte] ^ 0x01);
        if (change == 2)
            Sim->Memory().Store(AccessUserAreaStart + byte, QByteArray(1, char(first[24][byte] ^ 0x40)));
        if (change == 3)
            second[8][1] = char(second[8][1] ^ 0x80);
        QCOMPARE(UploadTrace(second), trace);
        QVERIFY(Host->Confirms.size() == 2); // only the first upload changed the SMS centre and USSD
        for (int i = 1; i <= BlockCount; ++i)
            if (i != 24)
                QVERIFY2(Sim->Memory().Read(BlockAddress[i], BlockSize[i]) == second[i],
                         qPrintable(QStringLiteral("block %1").arg(i)));
        QCOMPARE(Sim->Memory().Read(AccessUserAreaStart, 0x40000), AreaOf(second[24]));

        QCOMPARE(UploadTrace(second), HeldTrace());
    }

    // A download knows the records but not the blank after them in their last sector: the next
    // upload asks the controller's checksum of that sector as it must end, and writes nothing.
    void uploadAfterDownload()
    {
        const auto blocks = UploadBlocks(14, 40);
        QVERIFY(UploadTrace(blocks).size() > 1);
        QVERIFY(QFile::remove(ImageFileOf(Sim->Identity().Serial)));
        QCOMPARE(Outcome(*Ops, TOperationKind::Download, WithBlocks(Input(), TBlockSet())), QStringLiteral("completed"));
        QCOMPARE(Ops->Blocks()[24], blocks[24]);
        QCOMPARE(UploadTrace(blocks), HeldTrace());
    }

    // The limit of a skip: a foreign change that keeps a piece's CRC-16, wherever it lies in the
    // piece, is taken for what the image holds: the compare says the same and the upload leaves
    // it. A full download reads it and a full upload writes it over.
    void changeKeepingTheCrc_data()
    {
        QTest::addColumn<uint>("piece");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("at");
        QTest::newRow("a flash block, in its second half") << uint(BlockAddress[11]) << BlockSize[11] << 600;
        QTest::newRow("an EEPROM block, across its middle") << uint(BlockAddress[1]) << BlockSize[1] << 95;
        QTest::newRow("a user's name, in the second half of a sector")
            << uint(AccessUserAreaStart) << 4096 << 20 * AccessUserRecordSize + RecName + 4;
        QTest::newRow("a blank sector beyond the users, in its first half")
            << uint(AccessUserAreaStart + 0x10000) << 4096 << 100;
    }
    void changeKeepingTheCrc()
    {
        QFETCH(uint, piece);
        QFETCH(int, size);
        QFETCH(int, at);
        const auto blocks = UploadBlocks(12, 40);
        QVERIFY(UploadTrace(blocks).size() > 1);
        const QByteArray held = Sim->Memory().Read(piece, size);
        const QByteArray foreign = KeepingTheCrc(held, at);
        QVERIFY(foreign != held);
        QCOMPARE(Crc16(foreign), Crc16(held));
        Sim->Memory().Store(piece, foreign);
        const bool beyondUsers = piece >= AccessUserAreaStart + 40 * AccessUserRecordSize;
        const int block = piece == BlockAddress[11] ? 11 : piece == BlockAddress[1] ? 1 : 24;
        const auto readPiece = [&] { return Ops->Blocks()[block].mid(piece - BlockAddress[block], size); };

        QCOMPARE(Outcome(*Ops, TOperationKind::Compare, WithBlocks(Input(), TBlockSet())),
                 QStringLiteral("completed"));
        if (beyondUsers)
            QVERIFY(Ops->AccessUserLeftovers.isEmpty());
        else
            QCOMPARE(readPiece(), held);
        QCOMPARE(UploadTrace(blocks), HeldTrace());
        QCOMPARE(Sim->Memory().Read(piece, size), foreign);

        if (!beyondUsers) {
            TOperationInput full = Input();
            full.FullUpload = true;
            QCOMPARE(Outcome(*Ops, TOperationKind::Download, WithBlocks(full, TBlockSet())), QStringLiteral("completed"));
            QCOMPARE(readPiece(), foreign);
        }
        QVERIFY(UploadTrace(blocks, true).size() > 1);
        QCOMPARE(Sim->Memory().Read(piece, size), held);
    }

    // What the controller says of changes at it since the program last worked with it: the new
    // events of programming at the keypad, or other text or sound checksums. The pieces in question
    // are read by the compare and written by the upload, so that a change that keeps their CRC-16
    // is found; other events, or more events than are read, leave the skips as they were.
    void changeSignals_data()
    {
        QTest::addColumn<uint>("piece");
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("events");
        QTest::addColumn<bool>("textArea"); // the text area's checksum changes too
        QTest::addColumn<bool>("found");
        const uint phones = BlockAddress[1];
        const uint names = BlockAddress[11];
        const uint users = AccessUserAreaStart;
        QTest::newRow("a phone user's card code changed at the keypad")
            << phones << BlockSize[1] << QList<int>{44, 24, 44} << false << true;
        QTest::newRow("the engineer programmed at the keypad")
            << names << BlockSize[11] << QList<int>{38} << false << true;
        QTest::newRow("a card holder added to the list") << users << 4096 << QList<int>{59} << false << true;
        QTest::newRow("a phone user's change says nothing of the access users")
            << users << 4096 << QList<int>{24} << false << false;
        QTest::newRow("passes only") << phones << BlockSize[1] << QList<int>{44, 44} << false << false;
        QTest::newRow("other texts in the controller")
            << names << BlockSize[11] << QList<int>{} << true << true;
        QList<int> many(ChangeSignalRecordLimit + 1, 44);
        many[0] = 38;
        QTest::newRow("more events than are read") << names << BlockSize[11] << many << false << false;
    }
    void changeSignals()
    {
        QFETCH(uint, piece);
        QFETCH(int, size);
        QFETCH(QList<int>, events);
        QFETCH(bool, textArea);
        QFETCH(bool, found);
        const auto blocks = UploadBlocks(15, 40);
        QVERIFY(UploadTrace(blocks).size() > 1);
        const QByteArray held = Sim->Memory().Read(piece, size);
        const QByteArray foreign = KeepingTheCrc(held, 20);
        Sim->Memory().Store(piece, foreign);
        uint16_t position = Sim->Memory().LogPosition();
        for (const int code : events) {
            Sim->Memory().Store(EventSlotAddress(position),
                                MakeEventRecord(uint8_t(code), QDateTime::currentDateTime(), position));
            position = uint16_t((position + 1) % EventLogCapacity);
        }
        Sim->Memory().SetLogPosition(position);
        if (textArea)
            Sim->Memory().Store(TextAreaAddress + 7,
                                QByteArray(1, char(Sim->Memory().ReadByte(TextAreaAddress + 7) ^ 1)));

        const int block = piece == BlockAddress[11] ? 11 : piece == BlockAddress[1] ? 1 : 24;
        QCOMPARE(Outcome(*Ops, TOperationKind::Compare, WithBlocks(Input(), TBlockSet())), QStringLiteral("completed"));
        QCOMPARE(Ops->Blocks()[block].mid(piece - BlockAddress[block], size), found ? foreign : held);
        QVERIFY(UploadTrace(blocks).size() > 1);
        QCOMPARE(Sim->Memory().Read(piece, size), found ? held : foreign);
        // The events and the checksums are the image's now: nothing more to read.
        QCOMPARE(UploadTrace(blocks), HeldTrace());
    }

    // A rewrite behind the program's back shows itself: from the second piece found changed on,
    // every piece is asked for the checksum of its first half too, which finds a change that keeps
    // the whole piece's CRC-16 when it crosses the middle, and not one inside a half.
    void rewriteAsksForHalves_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("found");
        QTest::newRow("across the middle") << 2047 << true;
        QTest::newRow("inside the second half") << 3000 << false;
    }
    void rewriteAsksForHalves()
    {
        QFETCH(int, at);
        QFETCH(bool, found);
        const auto blocks = UploadBlocks(13, 40);
        QVERIFY(UploadTrace(blocks).size() > 1);
        const QByteArray held = Sim->Memory().Read(AccessUserAreaStart, 4096);
        Sim->Memory().Store(AccessUserAreaStart, KeepingTheCrc(held, at));
        // Two blocks before the access users, changed as another configurator would.
        for (const int block : {2, 5})
            Sim->Memory().Store(BlockAddress[block] + 1, QByteArray(1, char(blocks[block][1] ^ 0x10)));

        const QStringList trace = UploadTrace(blocks);
        QCOMPARE(trace.contains(QStringLiteral("C 0001A0 128")), false); // the second changed piece
        QCOMPARE(trace.contains(QStringLiteral("C 000A00 160")), true);  // a piece after it
        QCOMPARE(trace.contains(QStringLiteral("C 080000 2048")), true);
        QCOMPARE(Sim->Memory().Read(AccessUserAreaStart, 4096) == held, found);
        for (const int block : {2, 5})
            QCOMPARE(Sim->Memory().Read(BlockAddress[block], BlockSize[block]), blocks[block]);
        QVERIFY(UploadTrace(blocks, true).size() > 1);
        QCOMPARE(Sim->Memory().Read(AccessUserAreaStart, 4096), held);
    }

    // A missing, damaged or foreign image file is as good as none: nothing is skipped on it.
    void damagedImageFile_data()
    {
        QTest::addColumn<int>("damage"); // 0 removed, 1 a byte flipped, 2 cut short, 3 empty, 4 foreign
        QTest::newRow("missing") << 0;
        QTest::newRow("one byte flipped") << 1;
        QTest::newRow("cut short") << 2;
        QTest::newRow("empty") << 3;
        QTest::newRow("another controller's, renamed") << 4;
    }
    void damagedImageFile()
    {
        QFETCH(int, damage);
        const auto blocks = UploadBlocks(7, 40);
        QVERIFY(UploadTrace(blocks).size() > 1);
        const QString file = ImageFileOf(Sim->Identity().Serial);
        QVERIFY(QFile::remove(file));
        // Without an image: what the controller holds is compared by reading, not skipped.
        const QStringList unknown = UploadTrace(blocks);
        // Without an image the sector is written anew although its content is already right.
        QCOMPARE(unknown.count(QStringLiteral("E 081000")), 1);
        // The check by checksum alone belongs to pieces the image vouches for, so it must not
        // appear here.
        QVERIFY(!unknown.contains(QStringLiteral("C FF0080 5")));

        // The upload just made has written a new image file, which is the one damaged below.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        // The file must be sound before it is damaged, or the rows would prove nothing.
        QVERIFY(DecodeControllerImage(bytes).has_value());
        switch (damage) {
        case 0:
            QVERIFY(QFile::remove(file));
            break;
        case 1:
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x04);
            break;
        case 2:
            bytes.chop(100);
            break;
        case 3:
            bytes.clear();
            break;
        case 4: {
            // Decoded, given another serial number and encoded again, so the file is valid in
            // itself. Only the serial inside, which does not fit the connected controller, can
            // give it away.
            TControllerImageData other = *DecodeControllerImage(bytes);
            other.Serial = "54321";
            bytes = EncodeControllerImage(other);
            break;
        }
        }
        if (damage != 0) {
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
            f.close();
        }
        // The damaged file must lead to the very trace of no file at all: no error, and no piece
        // taken as held.
        QCOMPARE(UploadTrace(blocks), unknown);
        QCOMPARE(UploadTrace(blocks), HeldTrace()); // and the file is sound again
    }

    // A full upload ignores the image: the regions erased, every piece written as without one.
    void fullUpload()
    {
        const auto blocks = UploadBlocks(8, 40);
        QVERIFY(UploadTrace(blocks).size() > 1);
        // The controller already holds all of this, so an upload that looked at the image would
        // have next to nothing to write.
        const QStringList withImage = UploadTrace(blocks, true);
        QCOMPARE(withImage.mid(0, 4), (QStringList{"X 080000", "X 090000", "X 0A0000", "X 0B0000"}));
        // An EEPROM block of 192 bytes goes out in full, in 192 / 64 = 3 requests, although it is
        // unchanged.
        QCOMPARE(withImage.count(QStringLiteral("W FF0100 192/3")), 1);
        QCOMPARE(withImage.count(QStringLiteral("W 080000 4096/64")), 1);
        QVERIFY(QFile::remove(ImageFileOf(Sim->Identity().Serial)));
        // The same trace with the image file gone shows that the file had no influence on the
        // first one.
        QCOMPARE(UploadTrace(blocks, true), withImage);
        QCOMPARE(Sim->Memory().Read(AccessUserAreaStart, 0x40000), AreaOf(blocks[24]));
    }

    // A controller whose EEPROM keeps a wrong byte fails the upload with the checksum message;
    // the next upload writes the byte again.
    void eepromReadBack()
    {
        auto blocks = UploadBlocks(9, 3);
        Sim->Faults().CorruptWrites = true;
        // The third byte of block 8. The simulator keeps it with bit 0x10 turned over, which kept
        // repeats below to work out the checksum that the message must show.
        Sim->Faults().CorruptWriteAddress = BlockAddress[8] + 2;
        QByteArray kept = blocks[8];
        kept[2] = char(kept[2] ^ 0x10);
        const QString expected =
            QStringLiteral("Не совпадает CRC блока EEPROM длиной 5 по адресу 0xFF0080: \r\n"
                           "Ожидается 0x%1, получено 0x%2")
                .arg(Hex(Crc16(blocks[8]), 4), Hex(Crc16(kept), 4));
        // The upload fails, so UploadTrace returns the message as its only entry.
        QCOMPARE(UploadTrace(blocks), QStringList{expected});
        QCOMPARE(Ops->OperationResult, -5);
        // The controller must not be started on settings that are known to be wrong.
        QCOMPARE(Sim->CountRequests(CmdRestart), 0);

        Sim->Faults().CorruptWrites = false;
        // The write must come again: a block whose check failed may not be recorded in the image
        // as held, or the wrong byte would stay.
        QVERIFY(UploadTrace(blocks).contains(QStringLiteral("W FF0080 5/1")));
        QCOMPARE(Sim->Memory().Read(BlockAddress[8], 5), blocks[8]);
    }

    // A controller without a usable serial number keeps no image: every upload compares anew.
    void unusableSerial_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blanks") << QByteArray("     ");
        // The length is given explicitly, as these bytes cannot be printed and could not serve as
        // a serial number in a file name.
        QTest::newRow("control characters") << QByteArray("\x01\x02\x03", 3);
        QTest::newRow("blank memory") << QByteArray(5, char(0xFF));
    }
    void unusableSerial()
    {
        QFETCH(QByteArray, serial);
        Sim->Identity().Serial = serial;
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        // Files of other slots may already be there, so the listing is compared with itself
        // afterwards and not expected to be empty.
        const QStringList before = QDir(folder).entryList(QDir::Files);
        const auto blocks = UploadBlocks(10, 40);
        QVERIFY(UploadTrace(blocks).size() > 1);
        // The second upload finds the controller holding everything, yet it has no image to say so
        // and writes the user sectors once more.
        const QStringList again = UploadTrace(blocks);
        QCOMPARE(again.count(QStringLiteral("E 080000")), 1);
        QVERIFY(!again.contains(QStringLiteral("C FF0080 5")));
        // The two sectors of records are written; the blank ones beyond them only checked.
        QCOMPARE(Sim->CountRequests(CmdEraseSector), 2);
        // 0BF000 is the last sector before the event log, so the checks go right to the end of the
        // area.
        QCOMPARE(again.count(QStringLiteral("C 0BF000 4096")), 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files), before);
    }

    // A save that fails keeps the old file whole; a link in the image's place is replaced itself,
    // and the file it points to is left alone.
    void imageStore_data()
    {
        // 0 full disk, 1 a link to another file, 2 a folder, 3 a link to a folder, 4 a link to nothing
        QTest::addColumn<int>("place");
        QTest::addColumn<bool>("saved");
        QTest::newRow("full disk") << 0 << false;
        QTest::newRow("a link to another file") << 1 << true;
        QTest::newRow("a folder in its place") << 2 << false;
        QTest::newRow("a link to a folder") << 3 << true;
        QTest::newRow("a link to nothing") << 4 << true;
    }
    void imageStore()
    {
        QFETCH(int, place);
        QFETCH(bool, saved);
        QTemporaryDir dir;
        TControllerImage image;
        image.Folder = dir.path();
        image.Attach(0x5155, "S-27");
        image.Record(0x000060, Pattern(300, 1));
        QString error;
        QVERIFY(image.Save(error));
        const QString name = image.FileName();
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray old = f.readAll();
        f.close();
        QVERIFY(!old.isEmpty());

        image.Record(EepromStart, Pattern(4000, 2));
        const QString other = dir.filePath(QStringLiteral("other.txt"));
        bool ok = false;
        switch (place) {
        case 0: {
            // Writes beyond 1 KiB fail as on a full disk.
            rlimit before{};
            QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
            rlimit small = before;
            small.rlim_cur = 1024;
            const auto handler = std::signal(SIGXFSZ, SIG_IGN);
            QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
            ok = image.Save(error);
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, handler);
            break;
        }
        case 1: {
            QFile target(other);
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.write("keep me");
            target.close();
            QVERIFY(QFile::remove(name));
            QVERIFY(QFile::link(other, name));
            ok = image.Save(error);
            break;
        }
        case 2:
            QVERIFY(QFile::remove(name));
            QVERIFY(QDir().mkdir(name));
            ok = image.Save(error);
            break;
        case 3:
            QVERIFY(QDir().mkdir(other));
            QVERIFY(QFile::remove(name));
            QVERIFY(QFile::link(other, name));
            ok = image.Save(error);
            break;
        case 4:
            QVERIFY(QFile::remove(name));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), name));
            ok = image.Save(error);
            break;
        }
        QCOMPARE(ok, saved);
        QCOMPARE(error.isEmpty(), saved);
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.sort();
        if (place == 0) {
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), old);
            f.close();
            QCOMPARE(names, QStringList{QFileInfo(name).fileName()}); // no piece of the new one left
        }
        if (place == 1) {
            QFile target(other);
            QVERIFY(target.open(QIODevice::ReadOnly));
            QCOMPARE(target.readAll(), QByteArray("keep me"));
        }
        if (place == 3)
            QVERIFY(QDir(other).isEmpty());
        if (place == 4)
            QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("gone"))));
        if (saved) {
            // The link itself replaced by the image, and the next attach takes it.
            QVERIFY(!QFileInfo(name).isSymLink());
            QVERIFY(QFileInfo(name).isFile());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(DecodeControllerImage(f.readAll()), std::optional(image.Data()));
            TControllerImage again;
            again.Folder = dir.path();
            again.Attach(0x5155, "S-27");
            QCOMPARE(again.Data(), image.Data());
        }
        if (place == 2)
            QVERIFY(QFileInfo(name).isDir());
    }

    // An image that cannot be saved is said; the upload itself completed.
    void imageSaveFailure()
    {
        QTemporaryFile notAFolder;
        // QTemporaryFile has a name only once it has been opened, and the path below is built from
        // it.
        QVERIFY(notAFolder.open());
        // A path that leads through an ordinary file: no folder can be made there, so the save
        // fails for certain.
        Ops->Image.Folder = notAFolder.fileName() + QStringLiteral("/cache");
        QCOMPARE(UploadTrace(UploadBlocks(11, 2)).size() > 1, true);
        // The controller did get everything, so the result stays 0, and the single message is the
        // only trace of the failed save.
        QCOMPARE(Ops->OperationResult, 0);
        QCOMPARE(Host->Messages.size(), 1);
        QVERIFY2(
            Host->Messages[0].startsWith(QStringLiteral("Не удалось сохранить снимок памяти контроллера")),
            qPrintable(Host->Messages[0]));
    }

    // Only the new events: the first reading takes the count asked for, the next the records since
    // it, across the ring's end, and then none.
    void eventLogOnlyNew()
    {
        Sim->Memory().SetLogPosition(16380);
        Sim->Memory().FillEventLog(EventLogCapacity, QDateTime::currentDateTime().addDays(-1));
        TOperationInput in = Input();
        in.LogRecords = 100;
        in.OnlyNewEvents = true;
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Ops->Blocks()[1], Sim->Memory().Read(EventSlotAddress(16280), 1600));
        QVERIFY(Ops->Blocks()[2].isEmpty());

        // Ten more: four in the ring's last slots, six from its start. The archive's newest event
        // is still in its slot, and the slot after it holds a new one: the log went on.
        Sim->Memory().SetLogPosition(6);
        Sim->Memory().FillEventLog(10, QDateTime::currentDateTime());
        Sim->ClearJournal();
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Trace(Sim->Journal().mid(IndexOf(CmdReadLogBounds))),
                 (QStringList{"LOG-BOUNDS", "R 0FFFB0 16/1", "C 0FFFB0 16", "R 0FFFC0 16/1", "C 0FFFC0 16",
                              "R 0FFFC0 64/1", "C 0FFFC0 64", "R 0C0000 96/2", "C 0C0000 96"}));
        QVERIFY(Host->Messages.isEmpty());
        QCOMPARE(Ops->Blocks()[1], Sim->Memory().Read(EventSlotAddress(16380), 64));
        QCOMPARE(Ops->Blocks()[2], Sim->Memory().Read(EventLogStart, 96));
        QCOMPARE(Host->Position, 160);
        QCOMPARE(Host->Maximum, 160);

        // Nothing since: only the newest event's slot is read.
        Sim->ClearJournal();
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Trace(Sim->Journal().mid(IndexOf(CmdReadLogBounds))),
                 (QStringList{"LOG-BOUNDS", "R 0C0050 16/1", "C 0C0050 16"}));
        QVERIFY(Ops->Blocks()[1].isEmpty());
        QVERIFY(Ops->Blocks()[2].isEmpty());
        QCOMPARE(Ops->OperationResult, 0);

        // Without the box the count asked for is read, as before.
        in.OnlyNewEvents = false;
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Ops->Blocks()[1].size() + Ops->Blocks()[2].size(), 1600);
    }

    // A log that starts again below the position read last (cleared, or another unit with the
    // same serial number): only its records since its start are new, and it is said. Slots never
    // written are no events, also in a log at position 0.
    void eventLogRestarts()
    {
        QFile::remove(ImageFileOf(Sim->Identity().Serial)); // never read here before
        const QByteArray blankLog(EventLogCapacity * EventRecordSize, char(0xFF));
        Sim->Memory().Store(EventLogStart, blankLog);
        Sim->Memory().SetLogPosition(300);
        Sim->Memory().FillEventLog(300, QDateTime::currentDateTime().addDays(-1));
        TOperationInput in = Input();
        in.LogRecords = 100;
        in.OnlyNewEvents = true;
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Ops->Blocks()[1].size() + Ops->Blocks()[2].size(), 1600);

        Sim->Memory().Store(EventLogStart, blankLog);
        Sim->Memory().SetLogPosition(5);
        Sim->Memory().FillEventLog(5, QDateTime::currentDateTime());
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Ops->Blocks()[1] + Ops->Blocks()[2], Sim->Memory().Read(EventLogStart, 5 * EventRecordSize));
        QCOMPARE(Host->Messages.size(), 1);
        QVERIFY2(Host->Messages[0].contains(QStringLiteral("начат заново")), qPrintable(Host->Messages[0]));

        // Read again: nothing new, nothing said.
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Ops->Blocks()[1].size() + Ops->Blocks()[2].size(), 0);
        QCOMPARE(Host->Messages.size(), 1);

        // A blank log at position 0, and one of 5 records read for 100: no blank record is shown.
        for (const int position : {0, 5}) {
            in.OnlyNewEvents = false;
            Sim->Memory().Store(EventLogStart, blankLog);
            Sim->Memory().SetLogPosition(uint16_t(position));
            Sim->Memory().FillEventLog(position, QDateTime::currentDateTime());
            QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
            QCOMPARE(Ops->Blocks()[1] + Ops->Blocks()[2],
                     Sim->Memory().Read(EventLogStart, position * EventRecordSize));
            if (!Ops->Blocks()[2].isEmpty())
                QCOMPARE(Ops->StartAddresses()[2], EventLogStart);
        }
    }

    // The numbers the simulator gives its events (bytes 0..2), of the archived events in their order.
    std::vector<int> ArchivedNumbers()
    {
        TEventArchive archive;
        archive.FileName = ArchiveFile;
        std::vector<int> numbers;
        if (const auto events = archive.Query(Sim->Identity().DeviceType, Sim->Identity().Serial))
            for (const TArchivedEvent& e : *events)
                numbers.push_back(int(uchar(e.Bytes[0])) | int(uchar(e.Bytes[1])) << 8 |
                                  int(uchar(e.Bytes[2])) << 16);
        return numbers;
    }
    // The numbers of the events the ring holds.
    QSet<int> RingNumbers()
    {
        const QByteArray ring = Sim->Memory().Read(EventLogStart, EventLogCapacity * EventRecordSize);
        QSet<int> numbers;
        for (int i = 0; i < EventLogCapacity; ++i) {
            const QByteArrayView r = QByteArrayView(ring).sliced(i * EventRecordSize, EventRecordSize);
            if (r.count(char(0xFF)) != EventRecordSize)
                numbers.insert(int(uchar(r[0])) | int(uchar(r[1])) << 8 | int(uchar(r[2])) << 16);
        }
        return numbers;
    }

    // A log that does not go on from the archive since the last reading: started again, filled
    // again past the position read then, gone round the ring, or put back to its start with its
    // slots kept. The reading of the new events says so (and that it may be another unit) and
    // reads all the log holds, whatever the count; the archive then holds every event read, once,
    // in the order logged. "restart n": blank, then n events; "log n": n events; "back n":
    // position 0, then n events.
    void eventLogDoesNotGoOn_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("read"); // records the reading of the new ones reads
        QTest::newRow("started again, 30 events") << "restart 30" << 30;
        QTest::newRow("started again, 100 events") << "restart 100" << 100;
        QTest::newRow("filled again past the position") << "restart 200" << 200;
        QTest::newRow("round the ring and more") << "log 16534" << EventLogCapacity;
        QTest::newRow("round the ring exactly") << "log 16384" << EventLogCapacity;
        QTest::newRow("put back, slots kept") << "back 30" << EventLogCapacity;
    }
    void eventLogDoesNotGoOn()
    {
        QFETCH(QString, change);
        QFETCH(int, read);
        QFile::remove(ImageFileOf(Sim->Identity().Serial));
        Sim->Memory().RestartLog();
        Sim->Memory().LogEvents(150, QDateTime::currentDateTime().addDays(-2));
        TOperationInput in = Input();
        in.LogRecords = 150;
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QSet<int> seen = RingNumbers();

        const int count = change.section(u' ', 1).toInt();
        if (change.startsWith(u"restart"))
            Sim->Memory().RestartLog();
        else if (change.startsWith(u"back"))
            Sim->Memory().SetLogPosition(0);
        Sim->Memory().LogEvents(count, QDateTime::currentDateTime());
        in.LogRecords = 10; // the count does not matter
        in.OnlyNewEvents = true;
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Ops->OperationResult, 0);
        QCOMPARE(int(Ops->Blocks()[1].size() + Ops->Blocks()[2].size()), read * EventRecordSize);
        QCOMPARE(Host->Messages.size(), 1);
        QVERIFY2(Host->Messages[0].contains(QStringLiteral("другой контроллер с тем же серийным номером")) &&
                     Host->Messages[0].endsWith(
                         QStringLiteral("Новыми считаются все записи журнала: %1.").arg(read)),
                 qPrintable(Host->Messages[0]));
        seen += RingNumbers();
        std::vector<int> expected(seen.cbegin(), seen.cend());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(ArchivedNumbers(), expected);

        // From there on the log goes on again.
        Sim->Memory().LogEvents(7, QDateTime::currentDateTime());
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(int(Ops->Blocks()[1].size() + Ops->Blocks()[2].size()), 7 * EventRecordSize);
        QCOMPARE(Host->Messages.size(), 1);
        QCOMPARE(int(ArchivedNumbers().size()), int(seen.size()) + 7);
    }

    // A reading whose events could not be archived (the database held by another program, a full
    // disk) leaves the archive's newest event where it was: the next reading of the new ones reads
    // them again. A full disk does not even let the archive be asked which are new: the count is
    // read, and that is said.
    void eventLogUnarchivedReadAgain_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("read");
        QTest::newRow("held by another program") << "locked" << 50;
        QTest::newRow("full disk") << "full" << 100;
    }
    void eventLogUnarchivedReadAgain()
    {
        QFETCH(QString, fault);
        QFETCH(int, read);
        QFile::remove(ImageFileOf(Sim->Identity().Serial));
        Sim->Memory().RestartLog();
        Sim->Memory().LogEvents(120, QDateTime::currentDateTime().addDays(-1));
        TOperationInput in = Input();
        in.LogRecords = 100;
        in.OnlyNewEvents = true;
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(int(ArchivedNumbers().size()), 100);

        Sim->Memory().LogEvents(50, QDateTime::currentDateTime());
        QSqlDatabase other;
        const auto release = [&] {
            if (!other.isValid())
                return;
            QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
            other.close();
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        };
        const auto releaseAlways = qScopeGuard(release);
        rlimit limit{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &limit) == 0);
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        if (fault == u"locked") {
            other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            other.setDatabaseName(ArchiveFile);
            QVERIFY(other.open());
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
            Ops->Archive.BusyTimeoutMs = 300;
        } else {
            // Writes beyond 1 KiB of any file fail as on a full disk.
            const rlimit full{1024, limit.rlim_max};
            QVERIFY(setrlimit(RLIMIT_FSIZE, &full) == 0);
        }
        const QString outcome = Outcome(*Ops, TOperationKind::ReadEventLog, in);
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, handler);
        QCOMPARE(outcome, QStringLiteral("completed"));
        QCOMPARE(int(Ops->Blocks()[1].size() + Ops->Blocks()[2].size()), read * EventRecordSize);
        if (fault == u"full")
            QVERIFY2(Host->Messages.value(0).startsWith(
                         QStringLiteral("Архив событий не сказал, какие записи журнала новые")),
                     qPrintable(Host->Messages.value(0)));
        QVERIFY2(Ops->ArchiveNote.startsWith(QStringLiteral("События этого чтения не сохранены в архив.")),
                 qPrintable(Ops->ArchiveNote));
        QCOMPARE(int(ArchivedNumbers().size()), 100);

        release();
        Sim->Memory().LogEvents(3, QDateTime::currentDateTime());
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QVERIFY2(Ops->ArchiveNote.isEmpty(), qPrintable(Ops->ArchiveNote));
        QCOMPARE(int(Ops->Blocks()[1].size() + Ops->Blocks()[2].size()), 53 * EventRecordSize);
        std::vector<int> expected(153);
        std::iota(expected.begin(), expected.end(), 20);
        QCOMPARE(ArchivedNumbers(), expected);
    }

    // --- The image file ---

    void imageFile_data()
    {
        QTest::addColumn<int>("damage"); // 0 none
        QTest::addColumn<bool>("sound");
        QTest::newRow("as written") << 0 << true;
        QTest::newRow("a data byte flipped") << 1 << false;
        QTest::newRow("the hash flipped") << 2 << false;
        QTest::newRow("cut inside the runs") << 3 << false;
        QTest::newRow("another format version, hash mended") << 4 << false;
        QTest::newRow("a run across a sector, hash mended") << 5 << false;
        QTest::newRow("log position beyond the ring, hash mended") << 6 << false;
        QTest::newRow("a byte after the runs, hash mended") << 7 << false;
        QTest::newRow("seen log position beyond the ring, hash mended") << 8 << false;
        QTest::newRow("unknown header flags, hash mended") << 9 << false;
        QTest::newRow("the first format, without seen position and checksums") << 10 << true;
    }
    void imageFile()
    {
        QFETCH(int, damage);
        QFETCH(bool, sound);
        TControllerImage image;
        image.Folder = QDir::tempPath();
        image.Attach(0x554D, "A-7");
        image.Record(0x000060, Pattern(300, 1));
        image.Record(0x07FFF0, Pattern(40, 2)); // across a sector boundary
        image.Record(0x0C0000, Pattern(16, 3)); // the event log: not kept
        image.Record(EepromStart + 0x100, Pattern(192, 4));
        image.Forget(0x000070, 4);
        image.SetLogPosition(16383);
        image.SetAreaChecksums(0x1234, 0xBEEF);
        image.SetSeenLogPosition(16000);
        QVERIFY(image.Holds(0x000060, Pattern(300, 1).first(16)));
        QVERIFY(!image.Holds(0x000060, Pattern(300, 1).first(17)));
        QVERIFY(!image.Holds(0x0C0000, Pattern(16, 3)));

        QByteArray file = EncodeControllerImage(image.Data());
        // Magic, version, identity, log position, flags, area checksums, seen position, run count.
        const qsizetype header = 14 + 2 + 1 + 3 + 1 + 2 + 1 + 4 + 2 + 4;
        TControllerImageData expected = image.Data();
        const auto mend = [&file] {
            file.chop(32);
            file += QCryptographicHash::hash(file, QCryptographicHash::Sha256);
        };
        switch (damage) {
        case 1:
            file[header + 10] = char(file[header + 10] ^ 1);
            break;
        case 2:
            file[file.size() - 1] = char(file[file.size() - 1] ^ 1);
            break;
        case 3:
            file.remove(header + 20, 50);
            mend();
            break;
        case 4:
            file[13] = char(3);
            mend();
            break;
        case 5:
            file[header + 4] = char(0xFF); // first run's length 0x00FF + ... spills past its sector
            file[header + 5] = char(0x0F);
            mend();
            break;
        case 6:
            file[header - 13] = char(0x00);
            file[header - 12] = char(0x40);
            mend();
            break;
        case 7:
            file.insert(file.size() - 32, 'x');
            mend();
            break;
        case 8:
            file[header - 6] = char(0x00);
            file[header - 5] = char(0x40);
            mend();
            break;
        case 9:
            file[header - 11] = char(0x04);
            mend();
            break;
        case 10:
            file[13] = char(1);
            file.remove(header - 11, 7);
            mend();
            expected.AreaChecksums.reset();
            expected.SeenLogPosition.reset();
            break;
        }
        const std::optional<TControllerImageData> decoded = DecodeControllerImage(file);
        QCOMPARE(decoded.has_value(), sound);
        if (sound)
            QVERIFY(*decoded == expected);
    }
};

// Provides a main with a QCoreApplication and no windows. The serial port, the simulator's signals
// and the timers need its event handling.
QTEST_GUILESS_MAIN(TestDeviceOperations)
#include "tst_deviceoperations.moc"
