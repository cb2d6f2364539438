#include "link/Checksums.h"
#include "link/DeviceCommands.h"
#include "link/MemoryMap.h"
#include "link/Nolt.h"
#include "common/Utils.h"
#include "simulator/SimulatorEventsUnit.h"
#include "simulator/SimulatorIdentityUnit.h"
#include "simulator/SimulatorMemoryUnit.h"
#include "simulator/SimulatorScannerUnit.h"

#include <QFile>
#include <QMap>
#include <QTest>

// The configurator and the simulator against the hand-written tables of
// tests/fixtures/controller-tables.txt: a wrong address or code that both share passes every test in
// which they talk to each other, and fails here.
namespace {

using TEntries = QList<QStringList>;

// The entries of every section, each split at "|" and trimmed.
QMap<QString, TEntries> ReadTables()
{
    QFile file(QStringLiteral(QXR_FIXTURES "/controller-tables.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    // Entries are collected by section name. A heading that occurs twice adds to the same list,
    // and one without entries leaves no key, which Table treats as missing.
    QMap<QString, TEntries> tables;
    QString section;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Drops the brackets: "[counts]" makes the section counts, which holds until the next
            // heading.
            section = line.mid(1, line.size() - 2);
            continue;
        }
        // Empty fields are kept, so a row keeps its column positions even when a value in it is
        // blank.
        QStringList fields = raw.split(QLatin1Char('|'));
        for (QString& f : fields)
            f = f.trimmed();
        tables[section] << fields;
    }
    return tables;
}

// The file is read on the first call and kept for the whole run, so the reference returned stays
// valid. An empty section is fatal too, since a loop over it would check nothing and still pass.
const TEntries& Table(const char* section)
{
    static const QMap<QString, TEntries> tables = ReadTables();
    const auto it = tables.constFind(QLatin1String(section));
    if (it == tables.cend() || it->isEmpty())
        qFatal("the fixture has no section [%s]", section);
    return *it;
}

// A value of a name | value section.
uint32_t Value(const char* section, const char* name, int base = 10)
{
    // The first entry with the name counts. value() gives an empty string for a missing field, so
    // a short row ends in the "not a number" message and not in an access out of range.
    for (const QStringList& e : Table(section)) {
        if (e.value(0) == QLatin1String(name)) {
            bool ok = false;
            const uint32_t v = e.value(1).toUInt(&ok, base);
            if (!ok)
                qFatal("[%s] %s: not a number", section, name);
            return v;
        }
    }
    qFatal("[%s] has no %s", section, name);
    return 0;
}

// fromHex skips characters that are not hex digits, so the fixture may group its bytes with
// spaces.
QByteArray Bytes(const QString& hex)
{
    return QByteArray::fromHex(hex.toLatin1());
}

// Text that does not parse gives 0 here and does not end the run as in Value.
uint32_t HexNumber(const QString& text)
{
    return text.toUInt(nullptr, 16);
}

} // namespace

class TestControllerTables : public QObject
{
    Q_OBJECT
private slots:
    // --- The configurator ---

    void addressSpaces()
    {
        const uint32_t eeprom = Value("space", "eeprom-start", 16);
        QCOMPARE(EepromStart, eeprom);
        // The boundary from both sides: the start address itself belongs to the EEPROM, the byte
        // before it does not.
        QVERIFY(IsEeprom(eeprom) && !IsEeprom(eeprom - 1));
        QCOMPARE(FlashSectorSize, Value("space", "flash-sector"));
        QCOMPARE(FlashRegionSize, Value("space", "flash-region"));
        QCOMPARE(uint32_t(MaxMemoryChunk), Value("space", "max-chunk"));
    }

    void blocks_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<uint>("address");
        QTest::addColumn<int>("size");
        // Rows alone would not reveal a block that the fixture leaves out, so the count is
        // compared before they are added.
        QCOMPARE(Table("blocks").size(), BlockCount);
        // Block number and size are decimal in the fixture, the address is hexadecimal.
        for (const QStringList& e : Table("blocks"))
            QTest::addRow("block %s", qPrintable(e[0])) << e[0].toInt() << HexNumber(e[1]) << e[2].toInt();
    }
    void blocks()
    {
        QFETCH(int, block);
        QFETCH(uint, address);
        QFETCH(int, size);
        QCOMPARE(BlockAddress[size_t(block)], address);
        QCOMPARE(BlockSize[size_t(block)], size);
    }

    void areas()
    {
        // What the program believes, by the fixture's names. Every match is taken out of the map,
        // so an unknown or repeated fixture name fails inside the loop and an area the fixture
        // lacks is left over at the end.
        QMap<QString, std::pair<uint32_t, uint32_t>> program{
            {QStringLiteral("group-status"), {GroupStatusAddress, GroupStatusSize}},
            {QStringLiteral("engineer-password"), {EngineerPasswordAddress, EngineerPasswordSize}},
            {QStringLiteral("access-users"),
             {AccessUserAreaStart, uint32_t(AccessUserAreaRegions) * FlashRegionSize}},
            {QStringLiteral("event-log"), {EventLogStart, EventLogEnd - EventLogStart}},
            {QStringLiteral("text-crc"), {TextAreaAddress, TextCrcLength}},
            {QStringLiteral("sound-crc"), {SoundAreaAddress, SoundCrcLength}}};
        for (const QStringList& e : Table("areas")) {
            QVERIFY2(program.contains(e[0]), qPrintable(e[0]));
            const auto [address, size] = program.take(e[0]);
            QCOMPARE(address, HexNumber(e[1]));
            QCOMPARE(size, e[2].toUInt());
        }
        QVERIFY2(program.isEmpty(), qPrintable(program.keys().join(u' ')));

        QCOMPARE(uint32_t(AccessUserRecordSize), Value("counts", "access-user-record"));
        QCOMPARE(uint32_t(MaxAccessUsers), Value("counts", "access-users"));
        QCOMPARE(uint32_t(EventRecordSize), Value("counts", "event-record"));
        QCOMPARE(uint32_t(EventLogCapacity), Value("counts", "event-records"));
        QCOMPARE(EventSlotAddress(0), EventLogStart);
        // The last slot must end exactly at the log's end, with no gap and no overrun; together
        // with slot 0 at the start this fixes the slot spacing.
        QCOMPARE(EventSlotAddress(EventLogCapacity - 1) + uint32_t(EventRecordSize), EventLogEnd);
    }

    void checksums_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<uint>("value");
        for (const QStringList& e : Table("checksums"))
            QTest::addRow("%s of %s", qPrintable(e[0]), qPrintable(e[1]))
                << e[0] << Bytes(e[1]) << HexNumber(e[2]);
    }
    void checksums()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(uint, value);
        if (kind == QLatin1String("crc8")) {
            QCOMPARE(uint(Crc8(bytes)), value);
        } else {
            // Any other kind in the fixture fails here and is not silently taken for a crc16.
            QCOMPARE(kind, QStringLiteral("crc16"));
            QCOMPARE(uint(Crc16(bytes)), value);
            // The simulated controller's checksum of a range that holds them.
            TSimulatorMemory memory;
            memory.Store(0x2010, bytes);
            // The range is exactly as long as the stored bytes, so the blank memory around them
            // has no part in the sum.
            QCOMPARE(uint(memory.RangeCrc(0x2010, int(bytes.size()))), value);
        }
    }

    void commands()
    {
        // Command and answer code of each exchange, matched one to one with the fixture by the
        // same take-and-check-empty method as in areas. A status is sent in reply to any command,
        // so it has none of its own and -1 fills the place.
        QMap<QString, std::pair<int, int>> program{
            {QStringLiteral("identify"), {CmdIdentify, AnsIdentify}},
            {QStringLiteral("read-memory"), {CmdReadMemory, AnsReadMemory}},
            {QStringLiteral("set-clock"), {CmdSetClock, AnsAck}},
            {QStringLiteral("write-memory"), {CmdWriteMemory, AnsAck}},
            {QStringLiteral("erase-sector"), {CmdEraseSector, AnsAck}},
            {QStringLiteral("erase-region"), {CmdEraseRegion, AnsAck}},
            {QStringLiteral("range-crc"), {CmdRangeCrc, AnsRangeCrc}},
            {QStringLiteral("restart"), {CmdRestart, AnsAck}},
            {QStringLiteral("read-card"), {CmdReadCard, AnsReadCard}},
            {QStringLiteral("read-serial"), {CmdReadSerial, AnsReadSerial}},
            {QStringLiteral("sign-in"), {CmdSignIn, AnsAck}},
            {QStringLiteral("read-log-bounds"), {CmdReadLogBounds, AnsReadLogBounds}},
            {QStringLiteral("status"), {-1, AnsStatus}}};
        for (const QStringList& e : Table("commands")) {
            QVERIFY2(program.contains(e[0]), qPrintable(e[0]));
            const auto [command, answer] = program.take(e[0]);
            // Compared before the skip below, so that the status answer code is checked as well.
            QCOMPARE(answer, e[2].toInt());
            if (e[1] == QLatin1String("-"))
                continue;
            QCOMPARE(command, e[1].toInt());
            // The link decides by ExpectedAnswer which answer to wait for, so that mapping must
            // agree with the fixture too, not just the constants.
            QCOMPARE(int(ExpectedAnswer(uint8_t(command))), answer);
        }
        QVERIFY2(program.isEmpty(), qPrintable(program.keys().join(u' ')));
    }

    void packets_data()
    {
        QTest::addColumn<bool>("fromConfigurator");
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("wire");
        for (const QStringList& e : Table("packets")) {
            // The packet's bytes on the wire name the row. Command, data and wire are hexadecimal;
            // any sender other than configurator counts as the controller.
            QTest::addRow("%s", qPrintable(e[3])) << (e[0] == QLatin1String("configurator"))
                                                  << int(HexNumber(e[1])) << Bytes(e[2]) << Bytes(e[3]);
        }
    }
    void packets()
    {
        QFETCH(bool, fromConfigurator);
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, wire);
        const uint8_t start = fromConfigurator ? PacketStartOut : PacketStartIn;
        QCOMPARE(BuildPacket(start, uint8_t(command), data).toHex(' '), wire.toHex(' '));
        // Takes the address and the length byte out of the fixture's data and builds the payload
        // again, which checks the order of the address bytes and that the length follows them at
        // index 3.
        if (command == CmdReadMemory && fromConfigurator)
            QCOMPARE(PayloadReadMemory(DecodeAddress(data.constData()), uint8_t(data[3])), data);

        // The simulated controller reads what the configurator sends and answers in the same form.
        if (fromConfigurator) {
            TRequestScanner scanner;
            scanner.Append(wire);
            int skipped = 0;
            const std::optional<TRequestPacket> request = scanner.Next(skipped);
            // Must come before the uses below: Next gives an empty optional when it finds no whole
            // packet.
            QVERIFY(request);
            // Bytes passed over in search of a packet; the wire holds one packet and nothing else,
            // so none may be.
            QCOMPARE(skipped, 0);
            QCOMPARE(int(request->Command), command);
            QCOMPARE(request->Data, data);
        } else {
            QCOMPARE(EncodeAnswerPacket(uint8_t(command), data).toHex(' '), wire.toHex(' '));
        }
    }

    void pins_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QByteArray>("field");
        for (const QStringList& e : Table("pins"))
            QTest::addRow("\"%s\"", qPrintable(e[0])) << e[0] << Bytes(e[1]);
    }
    void pins()
    {
        QFETCH(QString, digits);
        QFETCH(QByteArray, field);
        // Both directions are checked, since an encoder and a decoder with the same mistake would
        // still agree with each other.
        QCOMPARE(EncodePin(digits).toHex(' '), field.toHex(' '));
        QCOMPARE(DecodePin(field), digits);
        // The simulated controller keeps its engineer password in the same form.
        QCOMPARE(PasswordFromDigits(digits).toHex(' '), field.toHex(' '));
    }

    void cards_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("record");
        for (const QStringList& e : Table("cards"))
            QTest::addRow("%s", qPrintable(e[0])) << e[0] << Bytes(e[1]) << Bytes(e[2]);
    }
    void cards()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, record);
        QCOMPARE(HexToCard(text).toHex(' '), code.toHex(' '));
        QCOMPARE(CardToHex(code), text);
        // Memory holds a card in 5 bytes, reversed, while the configurator works with 6.
        QCOMPARE(ReverseCode5(Card6To5(code)).toHex(' '), record.toHex(' '));
        // The way back cannot restore the first of the 6 bytes, which the short form does not
        // hold, and puts 0 there: a code AA 01 02 03 04 05 would return as 00 01 02 03 04 05.
        QCOMPARE(Card5To6(ReverseCode5(record)).toHex(' '), (QByteArray(1, '\0') + code.mid(1)).toHex(' '));
    }

    // --- The simulated controller's own memory ---

    void simulatorAddressSpaces()
    {
        const uint32_t eeprom = Value("space", "eeprom-start", 16);
        const uint32_t sector = Value("space", "flash-sector");
        const uint32_t region = Value("space", "flash-region");
        // The simulator has constants of its own for these limits, apart from the configurator's,
        // so they need their own comparison.
        QCOMPARE(TSimulatorMemory::EepromStart, eeprom);
        QCOMPARE(TSimulatorMemory::SectorSize, sector);
        QCOMPARE(TSimulatorMemory::RegionSize, region);

        TSimulatorMemory m;
        // Below the EEPROM only even writes inside one sector; from it on, any byte.
        QCOMPARE(m.Write(eeprom - 1, QByteArray(1, '\0')), ErrFlashAddress);
        QCOMPARE(m.Write(eeprom - 2, QByteArray(2, '\0')), 0);
        QCOMPARE(m.Write(eeprom, QByteArray(1, '\x5A')), 0);
        QCOMPARE(m.ReadByte(eeprom), uint8_t(0x5A));
        QCOMPARE(m.Write(eeprom, QByteArray(1, '\xA5')), 0); // in place, no bit rule
        QCOMPARE(m.ReadByte(eeprom), uint8_t(0xA5));
        // Starts 2 bytes before a sector's end and is 4 long, so it would run into the next
        // sector. The 2 bytes that fit are then accepted.
        QCOMPARE(m.Write(5 * sector - 2, QByteArray(4, '\0')), ErrFlashAddress);
        QCOMPARE(m.Write(5 * sector - 2, QByteArray(2, '\0')), 0);
        // The flash bit rule: a write only clears bits.
        QCOMPARE(m.Write(5 * sector, QByteArray::fromHex("F00F")), 0);
        QCOMPARE(m.Write(5 * sector, QByteArray::fromHex("3CC3")), 0);
        // Each bit is 1 only if both writes had it: F0 and 3C leave 30, 0F and C3 leave 03.
        QCOMPARE(m.Read(5 * sector, 2), QByteArray::fromHex("3003"));
        // Erases take whole sectors and regions.
        QCOMPARE(m.EraseSector(5 * sector + sector / 2), ErrFlashAddress);
        QCOMPARE(m.EraseSector(5 * sector), 0);
        QCOMPARE(m.Read(5 * sector, 2), QByteArray(2, char(TSimulatorMemory::Blank)));
        // The zeros written just below the erased sector must survive, which shows that the erase
        // stays within its limits.
        QCOMPARE(m.Read(5 * sector - 2, 2), QByteArray(2, '\0'));
        // The start of a sector but not of a region, so a region erase must refuse it.
        QCOMPARE(m.EraseRegion(region - sector), ErrFlashAddress);
        QCOMPARE(m.EraseRegion(0), 0);
        // The same two bytes are blank now, since region 0 reaches over them.
        QCOMPARE(m.Read(5 * sector - 2, 2), QByteArray(2, char(TSimulatorMemory::Blank)));
        // The EEPROM is overwritten in place, so it has no sectors to erase.
        QCOMPARE(m.EraseSector(eeprom), ErrFlashAddress);
    }

    void simulatorAreas()
    {
        // The simulator is checked at the fixture's addresses, not the program's constants, so an
        // address wrong in both cannot hide.
        const QMap<QString, std::pair<uint32_t, uint32_t>> areas = [] {
            QMap<QString, std::pair<uint32_t, uint32_t>> m;
            for (const QStringList& e : Table("areas"))
                m[e[0]] = {HexNumber(e[1]), e[2].toUInt()};
            return m;
        }();

        // The group status: both groups' bytes lie inside its 16 bytes and fill its ends.
        const auto [status, statusSize] = areas.value(QStringLiteral("group-status"));
        TSimulatorMemory m;
        const QDateTime time(QDate(2026, 1, 2), QTime(3, 4, 5));
        m.SetGroupStatus(1, 0x20, time);
        m.SetGroupStatus(2, 0x12, time);
        QCOMPARE(m.ReadByte(status), uint8_t(0x20));
        QCOMPARE(m.ReadByte(status + 1), uint8_t(0x12));
        QCOMPARE(m.ReadByte(status + statusSize - 1), uint8_t(26)); // group 2's year
        // The bytes directly before and after must still be blank: a status block that is shifted
        // or too long would touch one of them.
        QCOMPARE(m.ReadByte(status - 1), TSimulatorMemory::Blank);
        QCOMPARE(m.ReadByte(status + statusSize), TSimulatorMemory::Blank);

        const auto [password, passwordSize] = areas.value(QStringLiteral("engineer-password"));
        QCOMPARE(uint32_t(TSimulatorMemory::EngineerPasswordSize), passwordSize);
        m.SetEngineerPassword(QByteArray::fromHex("123456"));
        QCOMPARE(m.Read(password, int(passwordSize)), QByteArray::fromHex("123456"));
        // Written straight into memory, past the setter, so the password must be read from there
        // each time; a separate copy would still give 123456.
        m.Store(password, QByteArray::fromHex("4321FF"));
        QCOMPARE(m.EngineerPassword(), QByteArray::fromHex("4321FF"));

        // The event log ring: slot 0 at its start, the last slot at its end.
        const auto [log, logSize] = areas.value(QStringLiteral("event-log"));
        const int recordSize = int(Value("counts", "event-record"));
        const int slotCount = int(Value("counts", "event-records"));
        QCOMPARE(TSimulatorMemory::EventRecordSize, recordSize);
        QCOMPARE(TSimulatorMemory::EventLogSlots, slotCount);
        // Slots times record size must fill the area exactly, otherwise the ring would not close
        // at its end.
        QCOMPARE(uint32_t(slotCount * recordSize), logSize);
        QCOMPARE(int(MakeEventRecord(7, time, 0).size()), recordSize);
        m.Clear();
        // The position is the slot after the newest record, so with position 1 a single record
        // lands in slot 0. Its event code is byte 3 of the record.
        m.SetLogPosition(1);
        m.FillEventLog(1, time);
        QCOMPARE(m.ReadByte(log + 3), uint8_t(FirstEventCode));
        // Also brings the log position back to 0, which the wrap-around below depends on.
        m.Clear();
        m.FillEventLog(2, time); // position 0: the newest record is in the last slot
        QCOMPARE(m.ReadByte(log + logSize - uint32_t(recordSize) + 3), uint8_t(FirstEventCode + 1));
        // The older of the two records lies one slot before the newest, so codes count upwards
        // from the oldest record on.
        QCOMPARE(m.ReadByte(log + logSize - 2 * uint32_t(recordSize) + 3), uint8_t(FirstEventCode));
        QCOMPARE(m.ReadByte(log + logSize), TSimulatorMemory::Blank);
        QCOMPARE(m.ReadByte(log - 1), TSimulatorMemory::Blank);
    }
};

// No application object is created: these tests call functions and read one file, with no timers,
// processes or ports.
QTEST_APPLESS_MAIN(TestControllerTables)
#include "tst_controllertables.moc"
