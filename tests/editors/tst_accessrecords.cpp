/*
 * Tests the access user records: their byte layout, the lookup of a user name by card or phone,
 * and saving to and loading from a project file. Records are built by two helpers, passed through
 * the encoders or an IniFile, and compared as whole records or by single bytes. Much of the
 * checking is about limits: a list stops at 2048 users, short or blank memory reads as 0xFF, and
 * missing keys get defaults. The last tests cover the progress callback, through which a save or
 * load can be cancelled, leaving a count that matches the records handled so far.
 */
#include "editors/AccessUserRecordUnit.h"

#include "common/IniFile.h"
#include "common/Utils.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {
const QString General = QStringLiteral("General");

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Expects the card code in record order, which is the displayed digits with their bytes reversed.
// Only name, card and phones are set; the other bytes keep the defaults of TAccessUserRecord.
TAccessUserRecord MakeRecord(const QString& name, const QByteArray& code, const QString& phone1 = QString(),
                             const QString& phone2 = QString())
{
    TAccessUserRecord record;
    SetRecordName(record, name);
    SetRecordCard(record, code);
    SetRecordPhone(record, RecPhone1, phone1);
    SetRecordPhone(record, RecPhone2, phone2);
    return record;
}

// A record whose every field differs from user to user, reserved bytes 0 as a project keeps them.
TAccessUserRecord VariedRecord(int i)
{
    TAccessUserRecord record;
    // The cast keeps the low eight bits, so the value wraps for larger users: i = 37 gives 259,
    // stored as 3.
    record.Bytes[RecDoors] = uint8_t(i * 7);
    // The product is padded to ten decimal digits, the length of a displayed card. For i = 2 this
    // is "0000015838", stored as 38 58 01 00 00.
    SetRecordCard(record, DisplayTextToCode(QStringLiteral("%1").arg(i * 7919, 10, 10, QLatin1Char('0'))));
    record.Bytes[RecFlags] = uint8_t(i * 13);
    // Neighbouring interval bytes hold different values, so two keys mixed up on only one side of
    // a save and load would show.
    for (int k = 0; k < RecIntervalBytes; ++k)
        record.Bytes[size_t(RecIntervals + k)] = uint8_t((i + k) % 60);
    // The mask keeps bits that stand for no day at zero.
    record.Bytes[RecDaysOfWeek] = uint8_t(i & DaysOfWeekMask);
    SetRecordPhone(record, RecPhone1, QStringLiteral("+7%1").arg(i, 9, 10, QLatin1Char('0')));
    // Every third user, starting with user 0, has no second phone. The others have numbers of one
    // digit upwards, so both odd and even digit counts occur.
    SetRecordPhone(record, RecPhone2, i % 3 ? QStringLiteral("%1").arg(i) : QString());
    SetRecordName(record, QStringLiteral("Иванов %1").arg(i));
    SetRecordDepartment(record, QStringLiteral("Отдел %1").arg(i % 17));
    return record;
}
} // namespace

class TestAccessRecords : public QObject
{
    Q_OBJECT
private slots:
    void cardForms_data();
    void cardForms();
    void blocksLimitTo2048();
    void findNameByCard();
    void findNameByPhone_data();
    void findNameByPhone();
    void findNameByPhoneIgnoresBlankRecords();
    void findNameByPhoneOddDigits_data();
    void findNameByPhoneOddDigits();
    void loadStoresLowBitsAndDefaults();
    void loadClampsCount_data();
    void loadClampsCount();
    void projectRoundTrip2048();
    void progressCalls();
    void cancelSave();
    void cancelLoad();
};

void TestAccessRecords::cardForms_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("project");
    // The record holds the five bytes in reverse order, while the project text keeps the reading
    // order with two zeros in front.
    QTest::newRow("d1..d10") << "0123456789" << Hex("8967452301") << "000123456789";
    QTest::newRow("hex letters") << "ABCDEF1234" << Hex("3412EFCDAB") << "00ABCDEF1234";
    QTest::newRow("lower case") << "abcdef1234" << Hex("3412EFCDAB") << "00ABCDEF1234";
    QTest::newRow("zero") << "0000000000" << Hex("0000000000") << "000000000000";
}

void TestAccessRecords::cardForms()
{
    QFETCH(QString, display);
    QFETCH(QByteArray, record);
    QFETCH(QString, project);
    QCOMPARE(DisplayTextToCode(display), record);
    QCOMPARE(CodeToCardText(record), project);
    QCOMPARE(CardTextToCode(project), record);
    // The letter case is lost in the bytes, so lower-case input comes back in upper case.
    QCOMPARE(CodeToDisplayText(record), display.toUpper());
    // A missing project card is filled with "F".
    QCOMPARE(CardTextToCode(QString()), Hex("FFFFFFFFFF"));
}

void TestAccessRecords::blocksLimitTo2048()
{
    QCOMPARE(EncodeAccessUserCount({}), Hex("0000"));
    QCOMPARE(EncodeAccessUserRecords({}), QByteArray());
    // The count is two bytes, low byte first: B8 0B is 0x0BB8, or 3000. Decoding does not limit
    // it; that is left to the reading of the records.
    QCOMPARE(DecodeAccessUserCount(Hex("B80B")), 3000);
    // Blank memory, and a count that did not arrive, read as 65535: the list stops at 2048.
    QCOMPARE(DecodeAccessUserCount(Hex("FFFF")), 65535);
    QCOMPARE(DecodeAccessUserCount(QByteArray()), 65535);
    QCOMPARE(int(DecodeAccessUserRecords(QByteArray(), DecodeAccessUserCount(Hex("FFFF"))).size()),
             MaxAccessUsers);

    QByteArray block;
    // The block really holds 3000 records, so the cut at 2048 is made by the limit and not by a
    // lack of data.
    for (int i = 0; i < 3000; ++i)
        block.append(EncodeAccessUserRecord(VariedRecord(i)));
    const TAccessUserRecordDynArray records = DecodeAccessUserRecords(block, 3000);
    QCOMPARE(int(records.size()), MaxAccessUsers);
    QCOMPARE(records[2047], VariedRecord(2047));
    // 2048 is 0x0800, which gives 00 08 with the low byte first.
    QCOMPARE(EncodeAccessUserCount(records), Hex("0008"));
    QCOMPARE(EncodeAccessUserRecords(records), block.left(MaxAccessUsers * AccessUserRecordSize));

    // A block shorter than its count reads as blank memory, never past its end.
    const TAccessUserRecordDynArray shortRead = DecodeAccessUserRecords(block.left(130), 2);
    QCOMPARE(int(shortRead.size()), 2);
    // 130 bytes are one record of 128 and two bytes of the next, so byte 1 is the last one with
    // data and byte 2 is the first one filled with 0xFF.
    QCOMPARE(shortRead[1].Bytes[1], uint8_t(EncodeAccessUserRecord(VariedRecord(1))[1]));
    QCOMPARE(shortRead[1].Bytes[2], uint8_t(0xFF));
}

void TestAccessRecords::findNameByCard()
{
    const TAccessUserRecordDynArray records = {MakeRecord(QStringLiteral("Первый"), Hex("0102030405")),
                                               MakeRecord(QStringLiteral("Второй"), Hex("8967452301")),
                                               MakeRecord(QStringLiteral("Третий"), Hex("8967452301"))};
    // The event carries the code most significant byte first.
    QCOMPARE(FindNameByCard(records, Hex("0123456789")), QStringLiteral("Второй"));
    QCOMPARE(FindNameByCard(records, Hex("0504030201")), QStringLiteral("Первый"));
    // Bytes in record order must not match: reversed they are 05 04 03 02 01, which no record
    // holds.
    QCOMPARE(FindNameByCard(records, Hex("0102030405")), QString());
    QCOMPARE(FindNameByCard({}, Hex("0123456789")), QString());
}

void TestAccessRecords::findNameByPhone_data()
{
    QTest::addColumn<QString>("phone1");
    QTest::addColumn<QString>("phone2");
    QTest::addColumn<bool>("found");
    QTest::newRow("10 digits, phone 1") << "0123456789"
                                        << "" << true;
    QTest::newRow("12 digits ending alike") << "380123456789"
                                            << "" << true;
    QTest::newRow("+ and 12 digits") << "+380123456789"
                                     << "" << true;
    // The first phone is too short to match, so the search has to go on to the second phone of the
    // same user.
    QTest::newRow("phone 2") << "111"
                             << "990123456789" << true;
    // Only the end of the number counts. The last ten digits here are 2345678900, although the
    // first ten equal the event.
    QTest::newRow("12 digits starting alike") << "012345678900"
                                              << "" << false;
    // Taken two digits to a byte, this is 70 12 34 56 78 9F. The last five bytes are 12 34 56 78
    // 9F and not 01 23 45 67 89, even though the last ten digits agree.
    QTest::newRow("11 digits: odd count shifts the nibbles") << "70123456789"
                                                             << "" << false;
    QTest::newRow("other number") << "0123456788"
                                  << "5" << false;
}

void TestAccessRecords::findNameByPhone()
{
    QFETCH(QString, phone1);
    QFETCH(QString, phone2);
    QFETCH(bool, found);
    // Two users share the tested phones and a user with another number comes first, so the search
    // must pass over the first record and then stop at the earlier of the two matches.
    const TAccessUserRecordDynArray records = {
        MakeRecord(QStringLiteral("Другой"), Hex("0000000000"), "222"),
        MakeRecord(QStringLiteral("Иван"), Hex("0000000000"), phone1, phone2),
        MakeRecord(QStringLiteral("Второй Иван"), Hex("0000000000"), phone1, phone2)};
    QCOMPARE(FindNameByPhone(records, Hex("0123456789")), found ? QStringLiteral("Иван") : QString());
}

// A phone of an odd digit count ends in the filler nibble: the controller's event bytes carry it
// too, and the window ends with that last byte.
void TestAccessRecords::findNameByPhoneOddDigits_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QByteArray>("event");
    QTest::addColumn<bool>("found");
    QTest::newRow("9 digits") << "012345678" << Hex("012345678F") << true;
    // The eleven digits pair up as 79 12 34 56 78 9F, whose last five bytes equal the event.
    QTest::newRow("11 digits ending alike") << "+79123456789" << Hex("123456789F") << true;
    QTest::newRow("9 digits, another last digit") << "012345677" << Hex("012345678F") << false;
    // The filler is no wildcard: the stored number ends in 8F and the event in 89.
    QTest::newRow("9 digits, a 10-digit event") << "012345678" << Hex("0123456789") << false;
    // The same holds the other way round, as a stored 80 does not match 8F.
    QTest::newRow("10 digits hold no filler") << "0123456780" << Hex("012345678F") << false;
}

void TestAccessRecords::findNameByPhoneOddDigits()
{
    QFETCH(QString, phone);
    QFETCH(QByteArray, event);
    QFETCH(bool, found);
    // The tested phone is in the second slot here, behind a one-digit first phone that also ends
    // in a filler.
    const TAccessUserRecordDynArray records = {
        MakeRecord(QStringLiteral("Другой"), Hex("0000000000"), "222"),
        MakeRecord(QStringLiteral("Иван"), Hex("0000000000"), "5", phone)};
    QCOMPARE(FindNameByPhone(records, event), found ? QStringLiteral("Иван") : QString());
}

void TestAccessRecords::findNameByPhoneIgnoresBlankRecords()
{
    // Records read from blank memory hold 0xFF digit counts; the comparison must stay inside the record.
    TAccessUserRecord blank;
    blank.Bytes.fill(0xFF);
    // The blank record stands first, so the search has to get past it to reach the real user.
    const TAccessUserRecordDynArray records = {
        blank, MakeRecord(QStringLiteral("Иван"), Hex("0000000000"), "0123456789")};
    QCOMPARE(FindNameByPhone(records, Hex("0123456789")), QStringLiteral("Иван"));
    // An event of 0xFF bytes equals the content of a blank record byte for byte, and still must
    // not be taken for a match.
    QCOMPARE(FindNameByPhone({blank}, Hex("FFFFFFFFFF")), QString());
}

void TestAccessRecords::loadStoresLowBitsAndDefaults()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("p.nlt")));
    ini.WriteInteger(General, QStringLiteral("AccessUserCount"), 2);
    ini.WriteInteger(General, QStringLiteral("AccessOpenTime"), 300);
    ini.WriteInteger(QStringLiteral("AccessUser1"), QStringLiteral("IntervalStartHour1"), 300);
    // The key "Flags2" fills the RecFlags byte; of 0x1FF only the low eight bits, 0xFF, are kept.
    ini.WriteInteger(QStringLiteral("AccessUser1"), QStringLiteral("Flags2"), 0x1FF);
    ini.WriteString(QStringLiteral("AccessUser1"), QStringLiteral("Name"),
                    QStringLiteral("Очень длинное имя пользователя"));
    // AccessUser2 is missing altogether.
    const TAccessUsersLoadResult result = LoadAccessUsers(ini, General, {});
    QCOMPARE(int(result.Records.size()), 2);
    // An open time of 300 loads as 255, unlike the interval hour below, where the same 300 keeps
    // its low eight bits: 300 - 256 = 44.
    QCOMPARE(result.OpenTime, uint8_t(255));
    const TAccessUserRecord& first = result.Records[0];
    QCOMPARE(first.Bytes[RecIntervals], uint8_t(44));
    QCOMPARE(first.Bytes[RecFlags], uint8_t(0xFF));
    // The name is cut to 15 characters, which here falls right after the first letter of the third
    // word.
    QCOMPARE(RecordName(first), QStringLiteral("Очень длинное и"));
    // A user without a section still gets a record, so the list keeps the stored count. Its
    // defaults are not all alike: the card is filled with 0xFF, a phone takes its empty form
    // starting with 00 81, and the reserved bytes are zero.
    const TAccessUserRecord& second = result.Records[1];
    QCOMPARE(RecordCard(second), Hex("FFFFFFFFFF"));
    QCOMPARE(RecordField(second, RecPhone1, Phone8Size), Hex("0081FFFFFFFFFFFF"));
    QCOMPARE(RecordField(second, RecReserved, RecReservedSize), QByteArray(RecReservedSize, '\0'));
}

void TestAccessRecords::loadClampsCount_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("loaded");
    QTest::newRow("negative") << -5 << 0;
    QTest::newRow("above the area") << 3000 << MaxAccessUsers;
    QTest::newRow("in range") << 3 << 3;
}

void TestAccessRecords::loadClampsCount()
{
    QFETCH(int, stored);
    QFETCH(int, loaded);
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("p.nlt")));
    ini.WriteInteger(General, QStringLiteral("AccessUserCount"), stored);
    // No user sections exist in this project, so the records are made of defaults and only their
    // number matters.
    const TAccessUsersLoadResult result = LoadAccessUsers(ini, General, {});
    QCOMPARE(int(result.Records.size()), loaded);
    // The flag is set exactly when the count had to be changed, and StoredCount keeps the value
    // from the file, for example 3000 when 2048 records were loaded.
    QCOMPARE(result.CountOutOfRange, stored != loaded);
    QCOMPARE(result.StoredCount, stored);
}

void TestAccessRecords::projectRoundTrip2048()
{
    TAccessUserRecordDynArray records;
    for (int i = 0; i < MaxAccessUsers; ++i)
        records.push_back(VariedRecord(i));
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("p.nlt"));

    // The time covers both the save and the load, including writing the file and reading it back.
    QElapsedTimer timer;
    timer.start();
    {
        IniFile ini(fileName);
        QVERIFY(SaveAccessUsers(ini, General, records, 17, {}));
        ini.UpdateFile();
    }
    // Opened only after the writing object is gone, so the records come from disk.
    const IniFile ini(fileName);
    const TAccessUsersLoadResult result = LoadAccessUsers(ini, General, {});
    // Generous: the loop is linear and takes a small fraction of this.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));

    QVERIFY(!result.Cancelled);
    QCOMPARE(result.OpenTime, uint8_t(17));
    QCOMPARE(int(result.Records.size()), MaxAccessUsers);
    // Whole records are compared, including the reserved bytes. That works because VariedRecord
    // leaves those at zero, which is also what a load gives them.
    for (int i = 0; i < MaxAccessUsers; ++i)
        QCOMPARE(result.Records[size_t(i)], records[size_t(i)]);

    // The keys of a record in their fixed order, and the card in its 12-digit form.
    QCOMPARE(ini.ReadSectionKeys(QStringLiteral("AccessUser2")),
             QStringList({"Name", "Department", "Flags", "Flags2", "Card", "IntervalStartHour1",
                          "IntervalStartMin1", "IntervalEndHour1", "IntervalEndMin1", "IntervalStartHour2",
                          "IntervalStartMin2", "IntervalEndHour2", "IntervalEndMin2", "DaysOfWeek",
                          "PhoneNumber1", "PhoneNumber2"}));
    // Sections count from 1 and records from 0, so AccessUser2 is records[1]: 1 * 7919 padded to
    // ten digits, with two more zeros in front.
    QCOMPARE(ini.ReadString(QStringLiteral("AccessUser2"), QStringLiteral("Card"), QString()),
             QStringLiteral("000000007919"));
    // The leading '+' and the zeros must survive the packing into the record and the way back to
    // text.
    QCOMPARE(ini.ReadString(QStringLiteral("AccessUser2"), QStringLiteral("PhoneNumber1"), QString()),
             QStringLiteral("+7000000001"));
}

void TestAccessRecords::progressCalls()
{
    const TAccessUserRecordDynArray records(5);
    QList<QPair<qint64, qint64>> calls;
    auto progress = [&calls](qint64 position, qint64 total, bool&) { calls.append({position, total}); };
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("p.nlt")));
    // Five records take far less than the report interval, so no report falls due in between. The
    // total is the last index, 5 - 1 = 4, and not the number of records.
    QVERIFY(SaveAccessUsers(ini, General, records, 0, progress));
    // The first report and the last, which lets the progress display close.
    QCOMPARE(calls, (QList<QPair<qint64, qint64>>{{0, 4}, {4, 4}}));
    calls.clear();
    QVERIFY(!LoadAccessUsers(ini, General, progress).Cancelled);
    QCOMPARE(calls, (QList<QPair<qint64, qint64>>{{0, 4}, {4, 4}}));
}

void TestAccessRecords::cancelSave()
{
    TAccessUserRecordDynArray records;
    for (int i = 0; i < 5; ++i)
        records.push_back(VariedRecord(i));
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("p.nlt")));

    // Cancelled at the first report: nothing is promised that is not written.
    auto cancelAtOnce = [](qint64, qint64, bool& cancel) { cancel = true; };
    // A cancelled save returns false and still stores a count, here 0, so a later load does not
    // look for sections that were never written.
    QVERIFY(!SaveAccessUsers(ini, General, records, 0, cancelAtOnce));
    QCOMPARE(ini.ReadInteger(General, QStringLiteral("AccessUserCount"), -1), 0);
    QVERIFY(!ini.SectionExists(QStringLiteral("AccessUser1")));

    // The first report takes longer than the report interval, so the one after the first record is due.
    int calls = 0;
    // Lets the first report pass and cancels at the second, which comes when one record has been
    // written.
    auto cancelSecond = [&calls](qint64, qint64, bool& cancel) {
        if (++calls == 1)
            QThread::msleep(600);
        else
            cancel = true;
    };
    QVERIFY(!SaveAccessUsers(ini, General, records, 0, cancelSecond));
    QCOMPARE(calls, 2);
    // The stored count follows the sections that exist: one record was finished before the cancel,
    // and AccessUser2 was not begun.
    QCOMPARE(ini.ReadInteger(General, QStringLiteral("AccessUserCount"), -1), 1);
    QVERIFY(ini.SectionExists(QStringLiteral("AccessUser1")));
    QVERIFY(!ini.SectionExists(QStringLiteral("AccessUser2")));
    // What a cancelled save leaves behind must load as a valid, shorter project.
    const TAccessUsersLoadResult loaded = LoadAccessUsers(ini, General, {});
    QCOMPARE(int(loaded.Records.size()), 1);
    QCOMPARE(loaded.Records[0], records[0]);
}

void TestAccessRecords::cancelLoad()
{
    TAccessUserRecordDynArray records;
    for (int i = 0; i < 5; ++i)
        records.push_back(VariedRecord(i));
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("p.nlt")));
    QVERIFY(SaveAccessUsers(ini, General, records, 0, {}));

    auto cancelAtOnce = [](qint64, qint64, bool& cancel) { cancel = true; };
    TAccessUsersLoadResult result = LoadAccessUsers(ini, General, cancelAtOnce);
    QVERIFY(result.Cancelled);
    // The cancel came with the first report, before a record was read, so there is nothing to
    // return.
    QVERIFY(result.Records.empty());

    int calls = 0;
    auto cancelSecond = [&calls](qint64, qint64, bool& cancel) {
        // The pause outlasts the report interval, so a second report falls due after the first
        // record and long before the five are done.
        if (++calls == 1)
            QThread::msleep(600);
        else
            cancel = true;
    };
    result = LoadAccessUsers(ini, General, cancelSecond);
    QVERIFY(result.Cancelled);
    // Records read before the cancel stay in the result. A caller has to look at Cancelled to tell
    // such a partial list from a complete one.
    QCOMPARE(int(result.Records.size()), 1);
    QCOMPARE(result.Records[0], records[0]);
}

// No widgets are used here, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestAccessRecords)
#include "tst_accessrecords.moc"
