#include "OperationTestSupport.h"
#include "PtyPeer.h"

#include "app/DeviceOperationsUnit.h"
#include "link/Checksums.h"
#include "link/DeviceCommands.h"
#include "link/MemoryMap.h"
#include "link/Nolt.h"
#include "common/UserError.h"
#include "common/Utils.h"
#include "eventlog/EventTextsUnit.h"
#include "simulator/ControllerSimulatorUnit.h"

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
#include <sys/resource.h>

namespace {

// Short attempts keep the tests that wait for a missing answer quick.
constexpr int AttemptMs = 200;
constexpr int Attempts = 5;
// Good answers of a controller for the scripted peer, with some replaced.
std::function<QByteArray(const QByteArray&)> ScriptedController(QMap<uint8_t, QByteArray> replaced)
{
    return [replaced](const QByteArray& packet) -> QByteArray {
        const uint8_t command = uint8_t(packet[3]);
        if (replaced.contains(command))
            return BuildPacket(PacketStartIn, ExpectedAnswer(command), replaced.value(command));
        switch (command) {
        case CmdIdentify:
            return BuildPacket(PacketStartIn, AnsIdentify, QByteArray::fromHex("5551020701"));
        case CmdReadSerial:
            return BuildPacket(PacketStartIn, AnsReadSerial, QByteArray("21102512345"));
        case CmdRangeCrc:
            return BuildPacket(PacketStartIn, AnsRangeCrc, QByteArray::fromHex("3412"));
        case CmdReadMemory:
            return BuildPacket(PacketStartIn, AnsReadMemory, QByteArray(uint8_t(packet[7]), '\0'));
        case CmdReadLogBounds:
            return BuildPacket(PacketStartIn, AnsReadLogBounds, QByteArray::fromHex("00000a00"));
        default:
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
    }
    // The requests of an upload after the block 6 and 7 reads and before the restart; the outcome
    // alone when it did not complete.
    QStringList UploadTrace(const std::array<QByteArray, BlockCount + 1>& blocks, bool full = false)
    {
        Sim->ClearJournal();
        Ops->Blocks = blocks;
        TOperationInput in = Input();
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
    // The checksums that find a piece held: of the range, and of its first half when it is longer
    // than two bytes.
    static QStringList HeldChecks(uint32_t address, int size)
    {
        QStringList out{QStringLiteral("C %1 %2").arg(Hex(address, 6)).arg(size)};
        if (size > 2)
            out << QStringLiteral("C %1 %2").arg(Hex(address, 6)).arg(size / 2);
        return out;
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
    // The trace with one piece's checks (its whole-range entry and the half's after it) replaced
    // by several entries.
    static QStringList Replaced(QStringList trace, const QString& entry, const QStringList& by)
    {
        const qsizetype at = trace.indexOf(entry);
        if (at < 0)
            return {QStringLiteral("<no %1>").arg(entry)};
        const QStringList parts = entry.split(u' ');
        if (parts.size() == 3 && parts[0] == QLatin1String("C") && at + 1 < trace.size() &&
            trace[at + 1] == QStringLiteral("C %1 %2").arg(parts[1]).arg(parts[2].toInt() / 2))
            trace.removeAt(at + 1);
        trace.removeAt(at);
        for (qsizetype i = 0; i < by.size(); ++i)
            trace.insert(at + i, by[i]);
        return trace;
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
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("stateText");
        QTest::addColumn<QString>("sourceText");
        QTest::newRow("disarmed wins over stay home")
            << 0x60 << QStringLiteral("Снята с охраны") << QStringLiteral("Пользователь №1");
        QTest::newRow("stay home") << 0x40 << QStringLiteral("Поставлена, \"остаюсь дома\"")
                                   << QStringLiteral("Пользователь №1");
        QTest::newRow("armed by user 1")
            << 0x00 << QStringLiteral("Поставлена") << QStringLiteral("Пользователь №1");
        QTest::newRow("zone 4") << 0x13 << QStringLiteral("Поставлена") << QStringLiteral("Зона №4");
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
        QCOMPARE(StatusTimeText(QByteArray::fromHex("050403020119")), QStringLiteral("02.01.25 03:04:05"));
        QCOMPARE(StatusTimeText(QByteArray::fromHex("3b3b171f0c63")), QStringLiteral("31.12.99 23:59:59"));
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
        QTest::newRow("6") << 6 << QStringLiteral("0x06");
        QTest::newRow("0xAB") << 0xAB << QStringLiteral("0xAB");
    }
    void typeNames()
    {
        QFETCH(int, keyboard);
        QFETCH(QString, name);
        QCOMPARE(KeyboardTypeName(uint8_t(keyboard)), name);
        QCOMPARE(DeviceTypeName(0x5155), QStringLiteral("QXR5148-1"));
        QCOMPARE(DeviceTypeName(0x554D), QStringLiteral("QXR5148-M95"));
        QCOMPARE(DeviceTypeName(0x5345), QStringLiteral("QXR5148-M66"));
        QCOMPARE(DeviceTypeName(0x5551), QString());
    }

    void projectName()
    {
        const QDate date(2025, 10, 21);
        QCOMPARE(ProvisionalProjectName(date, QStringLiteral("12345")),
                 QStringLiteral("2025-10-21-12345.nlt"));
        QCOMPARE(ProvisionalProjectName(date, QStringLiteral("a/b:?")),
                 QStringLiteral("2025-10-21-a_b__.nlt"));
        QCOMPARE(ProvisionalProjectName(date, QString()), QStringLiteral("2025-10-21-.nlt"));
    }

    void portOpenTexts_data()
    {
        QTest::addColumn<int>("error");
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
        QTest::newRow("other") << int(QSerialPort::UnsupportedOperationError) << true
                               << QStringLiteral("Не удалось открыть порт ttyUSB0: system says no");
    }
    void portOpenTexts()
    {
        QFETCH(int, error);
        QFETCH(bool, mayAccess);
        QFETCH(QString, text);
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

        Ops->CurrentBlockAddress = sector + uint32_t(offset);
        Ops->CurrentBlockData = image;
        QCOMPARE(ErrorOf([&] { Ops->WriteSectorPart(sector + uint32_t(offset), int(image.size())); }),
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
        Ops->CurrentBlockAddress = 0x3000;
        Ops->CurrentBlockData = Pattern(4096, 4);
        QCOMPARE(ErrorOf([&] { Ops->WriteSectorPart(0x3000, 4096); }), message);
        QCOMPARE(Ops->OperationResult, code);
        QCOMPARE(Trace(Sim->Journal()), trace);
    }

    void readRaw_data()
    {
        QTest::addColumn<int>("shortAt");
        QTest::addColumn<int>("got");
        QTest::addColumn<QList<int>>("requests");
        QTest::newRow("whole") << -1 << 150 << QList<int>{64, 64, 22};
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

        QByteArray destination(160, 'x');
        int read = -1;
        QCOMPARE(ErrorOf([&] { read = Ops->ReadRaw(base, 150, destination, 10); }),
                 QStringLiteral("<no error>"));
        QCOMPARE(read, got);
        QList<int> lengths;
        for (const TJournalEntry& e : Sim->Journal())
            lengths << e.Length;
        QCOMPARE(lengths, requests);
        QCOMPARE(destination.left(10), QByteArray(10, 'x'));
        QCOMPARE(destination.mid(10, got), Sim->Memory().Read(base, got));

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
        const QByteArray data = Pattern(9000, 6);
        Sim->Memory().Store(base, data);
        QCOMPARE(OpenSignedIn(), QStringLiteral("<no error>"));

        QCOMPARE(ErrorOf([&] { Ops->VerifyRange(base, data); }), QStringLiteral("<no error>"));
        QCOMPARE(Trace(Sim->Journal()), (QStringList{"C 010000 4096", "C 011000 4096", "C 012000 808"}));

        QByteArray wrong = data;
        wrong[8500] = char(~wrong[8500]);
        Sim->ClearJournal();
        const QString expected =
            QStringLiteral("Не совпадает CRC блока EEPROM длиной 808 по адресу 0x012000: \r\n"
                           "Ожидается 0x%1, получено 0x%2")
                .arg(Hex(Crc16(wrong.mid(8192)), 4), Hex(Sim->Memory().RangeCrc(0x012000, 808), 4));
        QCOMPARE(ErrorOf([&] { Ops->VerifyRange(base, wrong); }), expected);
        QCOMPARE(Ops->OperationResult, -5);
    }

    // --- Identification ---

    void devicePanel()
    {
        TSimulatorIdentity& id = Sim->Identity();
        id.DeviceType = 0x5345;
        id.VersionMajor = 3;
        id.VersionMinor = 12;
        id.KeyboardType = 7;
        id.Serial = QByteArray("AB\0CD", 5);
        id.IssueDate = "211025";
        Sim->Memory().Store(TextAreaAddress, Pattern(4096, 7));
        Sim->Memory().Store(SoundAreaAddress, Pattern(2048, 8));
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
        QCOMPARE(Host->LastPanel.edSourceGroup2, p.edSourceGroup2);
        QCOMPARE(Host->LastPanel.edTextCRC, p.edTextCRC);
        QVERIFY(Sim->SignedIn());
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
        QTest::newRow("wrong password")
            << 0x5155 << 0 << QStringLiteral("5678")
            << QStringLiteral("Ошибка аутентификации: \r\nНеверный пароль инженера") << 27
            << QStringLiteral("SIGN-IN") << QStringLiteral("QXR5148-1");
        QTest::newRow("unsupported device")
            << 0x1234 << 0 << PasswordDigits << QStringLiteral("Устройство типа 0x1234 не поддерживается.")
            << int(ErrDeviceType) << QStringLiteral("IDENTIFY") << QStringLiteral("old");
        QTest::newRow("identification refused")
            << 0x5155 << int(CmdIdentify) << PasswordDigits
            << QStringLiteral("Ошибка при определении типа устройства: \r\nERROR_CMD") << 23
            << QStringLiteral("IDENTIFY") << QStringLiteral("old");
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
        if (refused)
            Sim->Faults().ForcedStatus[uint8_t(refused)] = ErrUnknownCommand;
        Ops->Panel.edDeviceType = QStringLiteral("old");
        Ops->Panel.edDeviceSerial = QStringLiteral("old");

        QCOMPARE(ErrorOf([&] { Ops->Run(TOperationKind::Download, Input(password)); }), message);
        QCOMPARE(Ops->OperationResult, result);
        QCOMPARE(CommandName(Sim->Journal().last().Command), lastCommand);
        QCOMPARE(Ops->Panel.edDeviceType, panelType);
        QCOMPARE(Ops->Panel.edDeviceSerial,
                 lastCommand == "SIGN-IN" ? QStringLiteral("12345") : QStringLiteral("old"));
        QVERIFY(!Link->Port->isOpen());
    }

    // Answers the simulator never gives: too short for their command.
    void shortAnswers_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<TOperationKind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("packets");
        QTest::newRow("identification of 4 bytes")
            << int(CmdIdentify) << QByteArray::fromHex("55510207") << TOperationKind::Download
            << QStringLiteral("Ошибка при определении типа клавиатуры: \r\nПолучен неполный пакет") << 1;
        QTest::newRow("serial of 10 bytes")
            << int(CmdReadSerial) << QByteArray("2110251234") << TOperationKind::Download
            << QStringLiteral("Ошибка при чтении серийного номера: \r\nПолучен неполный пакет") << 2;
        QTest::newRow("checksum of 1 byte")
            << int(CmdRangeCrc) << QByteArray::fromHex("34") << TOperationKind::Download
            << QStringLiteral("Ошибка при проверке EEPROM по адресу 0x100000: \r\n"
                              "Получен неполный пакет")
            << 3;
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
        peer.Responder = ScriptedController({{uint8_t(command), answer}});
        Recreate(peer.SlavePath());
        TOperationInput in = Input();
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
        QVERIFY2(error.startsWith(QStringLiteral("Порт %1 не найден.").arg(Link->Port->portName())),
                 qPrintable(error));
        QCOMPARE(Ops->OperationResult, -1);
        QCOMPARE(Host->PanelCalls, 0);
        QVERIFY(!Ops->IsRunning());
    }

    void portHeldByAnotherProgram()
    {
        QSerialPort other;
        other.setPortName(Sim->SlavePath());
        if (!other.open(QIODevice::ReadWrite))
            QSKIP("the pseudo-terminal cannot be opened twice here");
        const QString error = ErrorOf([&] { Ops->Run(TOperationKind::Download, Input()); });
        QVERIFY2(
            error.startsWith(QStringLiteral("Порт %1 занят другой программой.").arg(Link->Port->portName())),
            qPrintable(error));
        QCOMPARE(Ops->OperationResult, -1);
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
        Ops->Blocks[1] = QByteArray(4000, 'x');
        Ops->Blocks[2] = QByteArray(4000, 'x');
        TOperationInput in = Input();
        in.LogRecords = 100;

        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Ops->StartAddresses[1], olderAddress);
        QCOMPARE(Ops->StartAddresses[2], newerAddress);
        QCOMPARE(Ops->Blocks[1], Sim->Memory().Read(olderAddress, olderBytes));
        QCOMPARE(Ops->Blocks[2], Sim->Memory().Read(newerAddress, newerBytes));
        for (int i = 3; i <= BlockCount; ++i)
            QVERIFY(Ops->Blocks[i].isEmpty());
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
        Sim->Memory().SetLogPosition(16384);
        TOperationInput in = Input();
        in.LogRecords = 100;
        QCOMPARE(ErrorOf([&] { Ops->Run(TOperationKind::ReadEventLog, in); }),
                 QStringLiteral("Неправильная граница журнала: 16384"));
        QCOMPARE(Ops->OperationResult, -7);
        QCOMPARE(CommandName(Sim->Journal().last().Command), QStringLiteral("LOG-BOUNDS"));
    }

    void eventLogRecordCount()
    {
        TOperationInput in = Input();
        in.LogRecords = 0;
        QCOMPARE(ErrorOf([&] { Ops->Run(TOperationKind::ReadEventLog, in); }),
                 QStringLiteral("Число записей журнала должно быть от 1 до 16384, задано 0."));
        QVERIFY(Sim->Journal().isEmpty());
    }

    void eventLogShortRead()
    {
        Sim->Memory().SetLogPosition(500);
        Sim->Memory().FillEventLog(300, QDateTime::currentDateTime());
        Sim->Faults().ShortReadStart = 0x0C1900 + 200;
        Sim->Faults().ShortReadEnd = 0x0C2000;
        Ops->Blocks[1] = QByteArray(1600, 'x');
        TOperationInput in = Input();
        in.LogRecords = 100;
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Host->Messages, QStringList{"Запрошено байт: 0x640\r\nПрочитано байт: 0xC8"});
        // Only whole records that were read.
        QCOMPARE(Ops->Blocks[1], Sim->Memory().Read(0x0C1900, 192));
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
            QCOMPARE(Ops->Blocks[1], Sim->Memory().Read(first, 5000 * EventRecordSize)); // the reading stands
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
        QCOMPARE(Ops->Blocks[11].left(100), Sim->Memory().Read(block11, 100));
        QCOMPARE(Ops->Blocks[11].mid(100), QByteArray(668, '\0'));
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
        QCOMPARE(Ops->Blocks[24], Sim->Memory().Read(AccessUserAreaStart, records * AccessUserRecordSize));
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
        Ops->Blocks = first;
        TOperationInput full = Input();
        full.FullUpload = true;
        QCOMPARE(Outcome(*Ops, TOperationKind::Upload, full), QStringLiteral("completed"));
        QCOMPARE(Ops->OperationResult, 0);
        QVERIFY(Sim->LastClock().has_value());

        // Clock, the block 6/7 reads, the four region erases, the writes, restart last.
        const QStringList trace = Trace(Sim->Journal());
        const int clock = int(trace.indexOf(QStringLiteral("CLOCK")));
        QCOMPARE(trace.mid(0, clock), (QStringList{"IDENTIFY", "SERIAL", "C 100000 4094", "C 101000 2046",
                                                   "SIGN-IN", "R FF0004 16/1"}));
        QCOMPARE(trace.mid(clock, 7), (QStringList{"CLOCK", "R FF0020 12/1", "R FF0038 12/1", "X 080000",
                                                   "X 090000", "X 0A0000", "X 0B0000"}));
        QCOMPARE(trace.last(), QStringLiteral("RESTART"));
        QCOMPARE(Sim->CountRequests(CmdRestart), 1);
        QCOMPARE(Host->Confirms.size(), 2); // blank controller: both numbers change
        QCOMPARE(Host->Position, Host->Maximum);

        // A second upload over the first must erase where bits come back.
        const auto second = UploadBlocks(2, 3);
        Ops->Blocks = second;
        QCOMPARE(Outcome(*Ops, TOperationKind::Upload, Input()), QStringLiteral("completed"));
        QVERIFY(Sim->CountRequests(CmdEraseSector) > 0);

        TRecordingHost freshHost;
        TDeviceOperations fresh(*Link, freshHost);
        QCOMPARE(Outcome(fresh, TOperationKind::Download, Input()), QStringLiteral("completed"));
        for (int i = 1; i <= BlockCount; ++i)
            QVERIFY2(fresh.Blocks[i] == second[i], qPrintable(QStringLiteral("block %1").arg(i)));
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
        Ops->Blocks = UploadBlocks(3, 2);
        Ops->Blocks[6] = new6;
        Ops->Blocks[7] = new7;
        Host->ConfirmAnswer = false;

        QCOMPARE(Outcome(*Ops, TOperationKind::Upload, Input()), QStringLiteral("abandoned"));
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
        Ops->Blocks = UploadBlocks(4, 40);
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
        QCOMPARE(Outcome(*Ops, TOperationKind::Upload, Input()), QStringLiteral("abandoned"));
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
        Ops->Blocks = blocks;
        TOperationInput in = Input();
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
        Ops->Blocks = blocks;
        TOperationInput in = Input();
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
        fewer = Replaced(fewer, "C 081000 4096", {"C 081000 4096", "E 081000", "C 081000 4096"});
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

    // A foreign change that keeps a piece's CRC-16 (a byte and the two after it that compensate it,
    // across the piece's middle) is written over by the next upload and read by the compare.
    void changeKeepingTheCrc_data()
    {
        QTest::addColumn<uint>("piece");
        QTest::addColumn<int>("size");
        QTest::newRow("a flash block") << uint(BlockAddress[11]) << BlockSize[11];
        QTest::newRow("an EEPROM block") << uint(BlockAddress[1]) << BlockSize[1];
        QTest::newRow("a sector of access users") << uint(AccessUserAreaStart) << 4096;
        QTest::newRow("a blank sector beyond the users") << uint(AccessUserAreaStart + 0x10000) << 4096;
    }
    void changeKeepingTheCrc()
    {
        QFETCH(uint, piece);
        QFETCH(int, size);
        const auto blocks = UploadBlocks(12, 40);
        QVERIFY(UploadTrace(blocks).size() > 1);
        const QByteArray held = Sim->Memory().Read(piece, size);

        // CRC-16/ARC of a byte followed by its own CRC-16 (low byte first) is 0, and zeros around
        // change nothing, so these three bytes keep the piece's checksum.
        const int at = size / 2 - 1;
        const char delta = char(0x5A);
        const uint16_t fix = Crc16(QByteArray(1, delta));
        QByteArray foreign = held;
        foreign[at] = char(foreign[at] ^ delta);
        foreign[at + 1] = char(foreign[at + 1] ^ char(fix & 0xFF));
        foreign[at + 2] = char(foreign[at + 2] ^ char(fix >> 8));
        QVERIFY(foreign != held);
        QCOMPARE(Crc16(foreign), Crc16(held));
        Sim->Memory().Store(piece, foreign);

        Ops->Blocks = {};
        QCOMPARE(Outcome(*Ops, TOperationKind::Compare, Input()), QStringLiteral("completed"));
        if (piece >= AccessUserAreaStart + 40 * AccessUserRecordSize) {
            // Beyond the records the compare has nothing to hold the bytes; the upload blanks them.
        } else {
            const int block = piece == BlockAddress[11] ? 11 : piece == BlockAddress[1] ? 1 : 24;
            const QByteArray& read = Ops->Blocks[block];
            QCOMPARE(read.mid(piece - BlockAddress[block], size), foreign);
        }

        QVERIFY(UploadTrace(blocks).size() > 1);
        QCOMPARE(Sim->Memory().Read(piece, size), held);
        QCOMPARE(UploadTrace(blocks), HeldTrace());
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
        QCOMPARE(unknown.count(QStringLiteral("E 081000")), 1);
        QVERIFY(!unknown.contains(QStringLiteral("C FF0080 5")));

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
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
        QCOMPARE(UploadTrace(blocks), unknown);
        QCOMPARE(UploadTrace(blocks), HeldTrace()); // and the file is sound again
    }

    // A full upload ignores the image: the regions erased, every piece written as without one.
    void fullUpload()
    {
        const auto blocks = UploadBlocks(8, 40);
        QVERIFY(UploadTrace(blocks).size() > 1);
        const QStringList withImage = UploadTrace(blocks, true);
        QCOMPARE(withImage.mid(0, 4), (QStringList{"X 080000", "X 090000", "X 0A0000", "X 0B0000"}));
        QCOMPARE(withImage.count(QStringLiteral("W FF0100 192/3")), 1);
        QCOMPARE(withImage.count(QStringLiteral("W 080000 4096/64")), 1);
        QVERIFY(QFile::remove(ImageFileOf(Sim->Identity().Serial)));
        QCOMPARE(UploadTrace(blocks, true), withImage);
        QCOMPARE(Sim->Memory().Read(AccessUserAreaStart, 0x40000), AreaOf(blocks[24]));
    }

    // A controller whose EEPROM keeps a wrong byte fails the upload with the checksum message;
    // the next upload writes the byte again.
    void eepromReadBack()
    {
        auto blocks = UploadBlocks(9, 3);
        Sim->Faults().CorruptWrites = true;
        Sim->Faults().CorruptWriteAddress = BlockAddress[8] + 2;
        QByteArray kept = blocks[8];
        kept[2] = char(kept[2] ^ 0x10);
        const QString expected =
            QStringLiteral("Не совпадает CRC блока EEPROM длиной 5 по адресу 0xFF0080: \r\n"
                           "Ожидается 0x%1, получено 0x%2")
                .arg(Hex(Crc16(blocks[8]), 4), Hex(Crc16(kept), 4));
        QCOMPARE(UploadTrace(blocks), QStringList{expected});
        QCOMPARE(Ops->OperationResult, -5);
        QCOMPARE(Sim->CountRequests(CmdRestart), 0);

        Sim->Faults().CorruptWrites = false;
        QVERIFY(UploadTrace(blocks).contains(QStringLiteral("W FF0080 5/1")));
        QCOMPARE(Sim->Memory().Read(BlockAddress[8], 5), blocks[8]);
    }

    // A controller without a usable serial number keeps no image: every upload compares anew.
    void unusableSerial_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blanks") << QByteArray("     ");
        QTest::newRow("control characters") << QByteArray("\x01\x02\x03", 3);
        QTest::newRow("blank memory") << QByteArray(5, char(0xFF));
    }
    void unusableSerial()
    {
        QFETCH(QByteArray, serial);
        Sim->Identity().Serial = serial;
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        const QStringList before = QDir(folder).entryList(QDir::Files);
        const auto blocks = UploadBlocks(10, 40);
        QVERIFY(UploadTrace(blocks).size() > 1);
        const QStringList again = UploadTrace(blocks);
        QCOMPARE(again.count(QStringLiteral("E 080000")), 1);
        QVERIFY(!again.contains(QStringLiteral("C FF0080 5")));
        // The two sectors of records are written; the blank ones beyond them only checked.
        QCOMPARE(Sim->CountRequests(CmdEraseSector), 2);
        QCOMPARE(again.count(QStringLiteral("C 0BF000 4096")), 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files), before);
    }

    // A save that fails keeps the old file whole; a link in the image's place is replaced itself,
    // and the file it points to is left alone.
    void imageStore_data()
    {
        QTest::addColumn<int>("place"); // 0 full disk, 1 a link to another file, 2 a folder
        QTest::addColumn<bool>("saved");
        QTest::newRow("full disk") << 0 << false;
        QTest::newRow("a link to another file") << 1 << true;
        QTest::newRow("a folder in its place") << 2 << false;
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
            QVERIFY(!QFileInfo(name).isSymLink());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(DecodeControllerImage(f.readAll()), std::optional(image.Data()));
        }
        if (place == 2)
            QVERIFY(QFileInfo(name).isDir());
    }

    // An image that cannot be saved is said; the upload itself completed.
    void imageSaveFailure()
    {
        QTemporaryFile notAFolder;
        QVERIFY(notAFolder.open());
        Ops->Image.Folder = notAFolder.fileName() + QStringLiteral("/cache");
        QCOMPARE(UploadTrace(UploadBlocks(11, 2)).size() > 1, true);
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
        QCOMPARE(Ops->Blocks[1], Sim->Memory().Read(EventSlotAddress(16280), 1600));
        QVERIFY(Ops->Blocks[2].isEmpty());

        // Ten more: four in the ring's last slots, six from its start.
        Sim->Memory().SetLogPosition(6);
        Sim->Memory().FillEventLog(10, QDateTime::currentDateTime());
        Sim->ClearJournal();
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Trace(Sim->Journal().mid(IndexOf(CmdReadLogBounds))),
                 (QStringList{"LOG-BOUNDS", "R 0FFFC0 16/1", "C 0FFFC0 16", "R 0FFFC0 64/1", "C 0FFFC0 64",
                              "R 0C0000 96/2", "C 0C0000 96"}));
        QCOMPARE(Ops->Blocks[1], Sim->Memory().Read(EventSlotAddress(16380), 64));
        QCOMPARE(Ops->Blocks[2], Sim->Memory().Read(EventLogStart, 96));
        QCOMPARE(Host->Position, 160);
        QCOMPARE(Host->Maximum, 160);

        Sim->ClearJournal();
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Trace(Sim->Journal().mid(IndexOf(CmdReadLogBounds))), QStringList{"LOG-BOUNDS"});
        QVERIFY(Ops->Blocks[1].isEmpty());
        QVERIFY(Ops->Blocks[2].isEmpty());
        QCOMPARE(Ops->OperationResult, 0);

        // Without the box the count asked for is read, as before.
        in.OnlyNewEvents = false;
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Ops->Blocks[1].size() + Ops->Blocks[2].size(), 1600);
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
        QCOMPARE(Ops->Blocks[1].size() + Ops->Blocks[2].size(), 1600);

        Sim->Memory().Store(EventLogStart, blankLog);
        Sim->Memory().SetLogPosition(5);
        Sim->Memory().FillEventLog(5, QDateTime::currentDateTime());
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Ops->Blocks[1] + Ops->Blocks[2], Sim->Memory().Read(EventLogStart, 5 * EventRecordSize));
        QCOMPARE(Host->Messages.size(), 1);
        QVERIFY2(Host->Messages[0].contains(QStringLiteral("начат заново")), qPrintable(Host->Messages[0]));

        // Read again: nothing new, nothing said.
        QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
        QCOMPARE(Ops->Blocks[1].size() + Ops->Blocks[2].size(), 0);
        QCOMPARE(Host->Messages.size(), 1);

        // A blank log at position 0, and one of 5 records read for 100: no blank record is shown.
        for (const int position : {0, 5}) {
            in.OnlyNewEvents = false;
            Sim->Memory().Store(EventLogStart, blankLog);
            Sim->Memory().SetLogPosition(uint16_t(position));
            Sim->Memory().FillEventLog(position, QDateTime::currentDateTime());
            QCOMPARE(Outcome(*Ops, TOperationKind::ReadEventLog, in), QStringLiteral("completed"));
            QCOMPARE(Ops->Blocks[1] + Ops->Blocks[2],
                     Sim->Memory().Read(EventLogStart, position * EventRecordSize));
            if (!Ops->Blocks[2].isEmpty())
                QCOMPARE(Ops->StartAddresses[2], EventLogStart);
        }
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
        QVERIFY(image.Holds(0x000060, Pattern(300, 1).first(16)));
        QVERIFY(!image.Holds(0x000060, Pattern(300, 1).first(17)));
        QVERIFY(!image.Holds(0x0C0000, Pattern(16, 3)));

        QByteArray file = EncodeControllerImage(image.Data());
        const qsizetype header = 14 + 2 + 1 + 3 + 1 + 2 + 4; // magic, version .. run count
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
            file[13] = char(2);
            mend();
            break;
        case 5:
            file[header + 4] = char(0xFF); // first run's length 0x00FF + ... spills past its sector
            file[header + 5] = char(0x0F);
            mend();
            break;
        case 6:
            file[header - 6] = char(0x00);
            file[header - 5] = char(0x40);
            mend();
            break;
        case 7:
            file.insert(file.size() - 32, 'x');
            mend();
            break;
        }
        const std::optional<TControllerImageData> decoded = DecodeControllerImage(file);
        QCOMPARE(decoded.has_value(), sound);
        if (sound)
            QVERIFY(*decoded == image.Data());
    }
};

QTEST_GUILESS_MAIN(TestDeviceOperations)
#include "tst_deviceoperations.moc"
