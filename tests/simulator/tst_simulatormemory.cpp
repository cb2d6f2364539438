#include "link/Checksums.h"
#include "link/DeviceCommands.h"
#include "link/MemoryMap.h"
#include "common/UserError.h"
#include "simulator/SimulatorEventsUnit.h"
#include "simulator/SimulatorIdentityUnit.h"
#include "simulator/SimulatorImageUnit.h"
#include "simulator/SimulatorMemoryUnit.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Spells expected bytes in wire order. QByteArray::fromHex skips characters that are not hex
// digits instead of failing, so a typo here shortens the array silently.
QByteArray Bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Unpacks a record's time stamp the way the configurator reads it.
QDateTime StampTime(const QByteArray& record)
{
    // The stamp sits in bytes 4 to 7, low byte first. The uint8_t casts stop a byte such as 9D
    // from being sign-extended over the higher bits, and the top byte is widened to uint32_t so
    // its shift cannot reach the sign bit of an int.
    const uint32_t v = uint8_t(record[4]) | uint8_t(record[5]) << 8 | uint8_t(record[6]) << 16 |
                       uint32_t(uint8_t(record[7])) << 24;
    // Seconds are split: the low three bits sit above the hour, the high three above the day. In
    // 2A9D1037 the low part is 0 and the high part is 4, which gives 4 * 8 = 32.
    const int second = int((v >> 13 & 7) | (v >> 21 & 7) << 3);
    // The year has four bits counted from 2013, so 2028 is the last one a stamp can express.
    return QDateTime(QDate(2013 + int(v >> 28), int(v >> 24 & 15), int(v >> 16 & 31)),
                     QTime(int(v >> 8 & 31), int(v & 127), second));
}

} // namespace

// QtTest calls the private slots in order of declaration and pairs a slot with the one of the same
// name plus _data, running it once per row. Renaming one of a pair without the other breaks that
// link.
class TestSimulatorMemory : public QObject
{
    Q_OBJECT
private slots:
    void blankAndSpaceEnd();
    void flashAnd_data();
    void flashAnd();
    void flashWriteRefused_data();
    void flashWriteRefused();
    void eepromBytes();
    void eraseSector_data();
    void eraseSector();
    void eraseRegion();
    void rangeCrc();
    void stampPacking();
    void fillEventLog_data();
    void fillEventLog();
    void password_data();
    void password();
    void imageRoundTrip();
    void imageDamaged_data();
    void imageDamaged();
};

void TestSimulatorMemory::blankAndSpaceEnd()
{
    TSimulatorMemory m;
    QCOMPARE(m.Read(0x123456, 64), QByteArray(64, char(0xFF)));
    QCOMPARE(m.Read(0xFFFFF0, 64).size(), 16); // cut where the 24-bit space ends
    QVERIFY(m.Read(0x1000000, 4).isEmpty());
    // Reading blank memory must not create sectors, or a mere read would enlarge the set that a
    // saved image has to carry.
    QVERIFY(m.UsedSectors().empty());
}

void TestSimulatorMemory::flashAnd_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("blank takes anything") << QByteArray() << Bytes("A55A") << Bytes("A55A");
    // AA & 0F = 0A and 55 & 0F = 05: a write can turn ones into zeros, and only an erase brings
    // ones back.
    QTest::newRow("bits only clear") << Bytes("AA55") << Bytes("0F0F") << Bytes("0A05");
    QTest::newRow("ones never come back") << Bytes("0000") << Bytes("FFFF") << Bytes("0000");
}

void TestSimulatorMemory::flashAnd()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, expected);
    TSimulatorMemory m;
    // A write may end exactly on the sector boundary at 0x002000. The read at a + 2 then checks
    // that the next sector is still blank.
    const uint32_t a = 0x001FFE; // the last two bytes of a sector
    if (!first.isEmpty())
        QCOMPARE(m.Write(a, first), 0);
    QCOMPARE(m.Write(a, second), 0);
    QCOMPARE(m.Read(a, 2), expected);
    QCOMPARE(m.Read(a + 2, 2), Bytes("FFFF"));
}

void TestSimulatorMemory::flashWriteRefused_data()
{
    QTest::addColumn<uint32_t>("address");
    QTest::addColumn<int>("count");
    QTest::newRow("odd length") << 0x001000u << 3;
    // 0x001FFE plus 4 bytes ends at 0x002001, two bytes into the next sector. Both halves would be
    // valid on their own, but the write is refused as a whole.
    QTest::newRow("across a sector") << 0x001FFEu << 4;
    QTest::newRow("flash into EEPROM") << 0xFEFFFEu << 4;
    QTest::newRow("past the space") << 0xFFFFFEu << 4;
}

void TestSimulatorMemory::flashWriteRefused()
{
    QFETCH(uint32_t, address);
    QFETCH(int, count);
    TSimulatorMemory m;
    // Zeros are the payload because they would clear every bit they reached, so even a partly
    // applied write would show against the blank FF.
    QCOMPARE(m.Write(address, QByteArray(count, '\0')), ErrFlashAddress);
    // Reads are cut at the end of the space even where the write is refused: at 0xFFFFFE only
    // 0x1000000 - 0xFFFFFE = 2 of the 4 bytes come back.
    QCOMPARE(m.Read(address, count),
             QByteArray(int(std::min<int64_t>(count, 0x1000000 - address)), char(0xFF)));
    QCOMPARE(m.ChangeCount(), uint64_t(0));
}

void TestSimulatorMemory::eepromBytes()
{
    TSimulatorMemory m;
    // Zero goes first on purpose: if EEPROM followed the flash rule, 00 & 5A would leave 00 and
    // the next write would be lost.
    QCOMPARE(m.Write(0xFF0001, Bytes("00")), 0);
    QCOMPARE(m.Write(0xFF0001, Bytes("5A")), 0); // overwritten, not ANDed
    QCOMPARE(m.Read(0xFF0000, 3), Bytes("FF5AFF"));
    QCOMPARE(m.Write(0xFF0FFF, Bytes("123456")), 0); // across 4096 bytes is fine in EEPROM
    QCOMPARE(m.Read(0xFF0FFF, 3), Bytes("123456"));
    QCOMPARE(m.Write(0xFFFFFF, Bytes("77")), 0);
    QCOMPARE(m.ReadByte(0xFFFFFF), uint8_t(0x77));
}

void TestSimulatorMemory::eraseSector_data()
{
    QTest::addColumn<uint32_t>("address");
    QTest::addColumn<int>("result");
    QTest::newRow("sector start") << 0x002000u << 0;
    QTest::newRow("inside a sector") << 0x002010u << int(ErrFlashAddress);
    QTest::newRow("EEPROM") << 0xFF0000u << int(ErrFlashAddress);
}

void TestSimulatorMemory::eraseSector()
{
    QFETCH(uint32_t, address);
    QFETCH(int, result);
    TSimulatorMemory m;
    const QByteArray pattern = Bytes("0102");
    // The pattern lies on both sides of each edge of sector 0x002000 to 0x002FFF, so an erase that
    // is one byte too long or too short is caught. A refused erase must leave all five places
    // intact.
    for (const uint32_t a : {0x001FFEu, 0x002000u, 0x002FFEu, 0x003000u, 0xFF0000u})
        m.Store(a, pattern);
    QCOMPARE(m.EraseSector(address), result);
    const bool erased = result == 0;
    QCOMPARE(m.Read(0x002000, 2), erased ? Bytes("FFFF") : pattern);
    QCOMPARE(m.Read(0x002FFE, 2), erased ? Bytes("FFFF") : pattern);
    QCOMPARE(m.Read(0x001FFE, 2), pattern);
    QCOMPARE(m.Read(0x003000, 2), pattern);
    QCOMPARE(m.Read(0xFF0000, 2), pattern);
}

void TestSimulatorMemory::eraseRegion()
{
    TSimulatorMemory m;
    for (const uint32_t a : {0x07FFFEu, 0x080000u, 0x08FFFEu, 0x090000u})
        m.Store(a, Bytes("0102"));
    // 0x081000 starts a sector but not a 64 KB region, so it is refused here. The refusals run
    // before the valid erase, so the following read can prove they changed nothing.
    QCOMPARE(m.EraseRegion(0x081000), ErrFlashAddress);
    QCOMPARE(m.EraseRegion(0xFF0000), ErrFlashAddress);
    QCOMPARE(m.Read(0x080000, 2), Bytes("0102"));
    QCOMPARE(m.EraseRegion(0x080000), 0);
    QCOMPARE(m.Read(0x080000, 2), Bytes("FFFF"));
    QCOMPARE(m.Read(0x08FFFE, 2), Bytes("FFFF"));
    QCOMPARE(m.Read(0x07FFFE, 2), Bytes("0102"));
    QCOMPARE(m.Read(0x090000, 2), Bytes("0102"));
}

void TestSimulatorMemory::rangeCrc()
{
    TSimulatorMemory m;
    // The nine characters go at the start of a sector and the next sector is never stored. The
    // longer range therefore covers text, the blank rest of this sector and 100 bytes of a sector
    // that does not exist yet, which must count as FF.
    m.Store(0x100000, "123456789");
    QCOMPARE(m.RangeCrc(0x100000, 9), uint16_t(0xBB3D)); // the published CRC-16/ARC check value
    // Across a stored and a blank sector.
    QCOMPARE(m.RangeCrc(0x100000, 4096 + 100),
             Crc16(QByteArray("123456789") + QByteArray(4096 + 100 - 9, char(0xFF))));
}

void TestSimulatorMemory::stampPacking()
{
    // 2015-10-29 16:55:32 is 37 10 9D 2A in a record.
    QCOMPARE(PackEventStamp(QDateTime(QDate(2015, 10, 29), QTime(16, 55, 32))), 0x2A9D1037u);
    // A year the stamp cannot hold is clamped, the rest stays.
    const QByteArray r = MakeEventRecord(7, QDateTime(QDate(2031, 3, 4), QTime(5, 6, 59)), 0);
    QCOMPARE(StampTime(r), QDateTime(QDate(2028, 3, 4), QTime(5, 6, 59)));
}

void TestSimulatorMemory::fillEventLog_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::newRow("inside the ring") << 500 << 300;
    QTest::newRow("wrapping") << 10 << 150;
    // From position 0 the first slot to fill is the last of the ring. With 141 records the
    // numbering passes 140 and starts again, so the newest record carries 1.
    QTest::newRow("position 0") << 0 << 141;
    QTest::newRow("whole ring") << 7 << EventLogCapacity;
    QTest::newRow("invalid position taken modulo") << EventLogCapacity + 5 << 20;
}

void TestSimulatorMemory::fillEventLog()
{
    QFETCH(int, position);
    QFETCH(int, count);
    TSimulatorMemory m;
    m.SetLogPosition(uint16_t(position));
    const QDateTime newest(QDate(2025, 10, 21), QTime(12, 0, 0));
    m.FillEventLog(count, newest);
    QCOMPARE(m.LogPosition(), uint16_t(position)); // the position is not moved

    const int end = position % EventLogCapacity;
    // The position names the slot after the newest record, so going back 1 gives the newest. The
    // added capacity keeps the left side positive, since % on a negative int gives a negative
    // result: from 10, going back 11 must land on the last slot.
    const auto slot = [&](int back) { return (end - back + 2 * EventLogCapacity) % EventLogCapacity; };
    const auto record = [&](int s) { return m.Read(EventSlotAddress(s), EventRecordSize); };
    QDateTime later;
    for (int back = 1; back <= count; ++back) {
        const QByteArray r = record(slot(back));
        const int fromOldest = count - back;
        // Byte 3 counts up from the oldest record, running 1 to 140 and then over again, whatever
        // slot the fill started in.
        QCOMPARE(int(uint8_t(r[3])), 1 + fromOldest % 140);
        const QDateTime t = StampTime(r);
        QVERIFY2(t.isValid(), qPrintable(QString::number(back)));
        if (back == 1)
            QCOMPARE(t, newest);
        else
            QVERIFY(t < later);
        later = t;
    }
    // The slot before the oldest record must stay blank. With a full ring that slot is the newest
    // record again, so the check would not apply.
    if (count < EventLogCapacity)
        QCOMPARE(record(slot(count + 1)), QByteArray(EventRecordSize, char(0xFF)));
}

void TestSimulatorMemory::password_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QByteArray>("bytes");
    // Each digit takes half a byte and unused halves hold F, so 12345 becomes 12 34 5F. An empty
    // expected value marks the rows that must throw.
    QTest::newRow("empty") << QString() << Bytes("FFFFFF");
    QTest::newRow("four digits") << QStringLiteral("1234") << Bytes("1234FF");
    QTest::newRow("five digits") << QStringLiteral("12345") << Bytes("12345F");
    QTest::newRow("six digits") << QStringLiteral("907856") << Bytes("907856");
    QTest::newRow("seven digits") << QStringLiteral("1234567") << QByteArray();
    QTest::newRow("not a digit") << QStringLiteral("12a4") << QByteArray();
}

void TestSimulatorMemory::password()
{
    QFETCH(QString, digits);
    QFETCH(QByteArray, bytes);
    if (bytes.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(TUserError, PasswordFromDigits(digits));
        return;
    }
    QCOMPARE(PasswordFromDigits(digits), bytes);
    TSimulatorMemory m;
    m.SetEngineerPassword(bytes);
    QCOMPARE(m.Read(EngineerPasswordAddress, 3), bytes);
}

void TestSimulatorMemory::imageRoundTrip()
{
    TSimulatorMemory m;
    m.Store(0x000060, "phone user names");
    m.Store(0xFF01C9, Bytes("1234FF"));
    m.SetLogPosition(16384); // invalid positions survive too
    m.FillEventLog(50, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
    TSimulatorIdentity id;
    id.DeviceType = 0x554D;
    id.VersionMinor = 9;
    id.KeyboardType = 2;
    id.Serial = "AB";
    id.IssueDate = "010126";

    // The directory and the image in it are removed when this object goes out of scope, also when
    // a failed check returns early.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("controller.img"));
    TSimulatorMemory loaded;
    TSimulatorIdentity loadedId;
    QVERIFY(!LoadImageFile(file, loaded, loadedId)); // a missing image is a blank controller
    SaveImageFile(file, m, id);
    QVERIFY(LoadImageFile(file, loaded, loadedId));
    QCOMPARE(loaded.UsedSectors(), m.UsedSectors());
    for (const uint32_t s : m.UsedSectors())
        QCOMPARE(loaded.Sector(s), m.Sector(s));
    QCOMPARE(loaded.LogPosition(), uint16_t(16384));
    QCOMPARE(EncodeIdentifyAnswer(loadedId), EncodeIdentifyAnswer(id));
    // The answer is six bytes of date followed by the serial padded with zeros to five. The length
    // 11 is passed explicitly because a plain C string would end at the first zero.
    QCOMPARE(EncodeSerialAnswer(loadedId), QByteArray("010126AB\0\0\0", 11));
}

void TestSimulatorMemory::imageDamaged_data()
{
    TSimulatorMemory m;
    m.Store(0x1000, "some data");
    const QByteArray good = EncodeImage(m, TSimulatorIdentity());
    QByteArray flipped = good;
    // Flips a single bit in the middle and keeps the length, so size checks alone cannot reject
    // this row.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);
    QByteArray magic = good;
    magic[0] = 'X';

    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << good.left(good.size() - 1);
    QTest::newRow("longer") << good + '\0';
    QTest::newRow("one bit changed") << flipped;
    QTest::newRow("not an image") << magic;
}

void TestSimulatorMemory::imageDamaged()
{
    QFETCH(QByteArray, bytes);
    TSimulatorMemory m;
    // Both targets hold recognisable values beforehand: a decode that throws must not have altered
    // either, so a damaged image cannot half-replace a working state.
    m.Store(0xFF0000, "kept");
    TSimulatorIdentity id;
    id.Serial = "99999";
    QVERIFY_THROWS_EXCEPTION(TUserError, DecodeImage(bytes, QStringLiteral("x.img"), m, id));
    QCOMPARE(m.Read(0xFF0000, 4), QByteArray("kept"));
    QCOMPARE(id.Serial, QByteArray("99999"));
}

// Runs on QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSimulatorMemory)
#include "tst_simulatormemory.moc"
