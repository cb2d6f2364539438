#include "eventlog/EventRecordUnit.h"
#include "eventlog/EventTextsUnit.h"

#include <QTest>

namespace {

// Bytes written as hexadecimal pairs, blanks allowed: "05 81 21".
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// 2015-10-29 16:55:32
const char* const SampleStamp = "37 10 9D 2A";
const QString SampleTime = QStringLiteral("2015-10-29 16:55:32");

// A record of the given code with the sample stamp and the 8 data bytes (offsets 8-15).
QByteArray Record(int code, const char* data)
{
    // Bytes 0..2 are zero, byte 3 is the code, 4..7 the stamp and 8..15 the data. A code above 127
    // still lands as the right byte: 141 is stored as 8D.
    QByteArray record = Hex("00 00 00") + char(code) + Hex(SampleStamp) + Hex(data);
    record.resize(EventRecordSize, '\0');
    return record;
}

// Names that show which lookup answered and with which arguments.
class TFakeNames : public IEventNames
{
public:
    QString UserName(int n) const override
    {
        // Users 0..7 are known: 3 gives user3, 9 gives #9.
        return n >= 0 && n < 8 ? QStringLiteral("user%1").arg(n) : QStringLiteral("#%1").arg(n);
    }
    QString ZoneName(int n) const override
    {
        // Zones 0..5 have names of their own; other numbers fall back to the caption.
        return n >= 0 && n < 6 ? QStringLiteral("zone%1").arg(n) : ZoneCaption(n);
    }
    QString ZoneCaption(int n) const override
    {
        // Captions count from 1, and from zone 6 on they start over with the full number in
        // brackets: zone 7 gives Z2 (8).
        return n < 6 ? QStringLiteral("Z%1").arg(n + 1) : QStringLiteral("Z%1 (%2)").arg(n - 5).arg(n + 1);
    }
    QString TechZoneStateName(int n, int s) const override { return QStringLiteral("tz%1/%2").arg(n).arg(s); }
    QString AccessPointName(int k) const override { return QStringLiteral("point%1").arg(k); }
    QString ChannelName(int k) const override { return ChannelText(k); }
    QString FindNameByCard(const QByteArray& code) const override
    {
        return code == Hex("19 00 AC 71 3A") ? QStringLiteral("Иванов") : QString();
    }
    QString FindNameByPhone(const QByteArray& digits) const override
    {
        return digits == Hex("05 05 02 49 05") ? QStringLiteral("Петров") : QString();
    }
};

} // namespace

class TestEventTexts : public QObject
{
    Q_OBJECT
private slots:
    void describe_data();
    void describe();
    void codesWithoutDescriptionShowTheirNumber();
    void recordOfOtherLength_data();
    void recordOfOtherLength();
    void stamp_data();
    void stamp();
    void table_data();
    void table();
    void loopStateText_data();
    void loopStateText();
    void channelText_data();
    void channelText();
};

void TestEventTexts::describe_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QStringList>("texts"); // time, event, user, zone, note

    QTest::newRow("balance of card holder")
        << Hex("00 00 00 81 37 10 9D 2A 00 10 19 00 AC 71 3A 33")
        << QStringList{SampleTime, "Баланс, средства", "Иванов", "point1", "0"};
    QTest::newRow("balance of phone holder")
        << Hex("00 00 00 81 37 D0 DD 2A 00 A0 05 05 02 49 05 33")
        << QStringList{"2015-10-29 16:55:54", "Баланс, средства", "Петров", "point2", "0"};
    QTest::newRow("erased") << QByteArray(EventRecordSize, '\xFF')
                            << QStringList{"1899-12-30 00:00:00", "Событие 255", "", "", ""};
    QTest::newRow("short read zeros")
        << QByteArray(EventRecordSize, '\0') << QStringList{"1899-12-30 00:00:00", "Событие 0", "", "", ""};
    QTest::newRow("code 141") << Record(141, "01 02 03 04 05 06 07 08")
                              << QStringList{SampleTime, "Событие 141", "", "", ""};

    // Zones and loop states; a state of 0 counts as normal.
    QTest::newRow("keypad zone with extra")
        << Record(1, "00 00 07 00 03 00 00 00")
        << QStringList{SampleTime, "Тревога в зоне", "", "Z2 (8) (3)", "Норма"};
    QTest::newRow("zone short circuit")
        << Record(2, "00 00 01 05 00 00 00 00")
        << QStringList{SampleTime, "Восстановление зоны", "", "zone1", "Замыкание"};
    QTest::newRow("zone broken") << Record(5, "00 00 00 03 00 00 00 00")
                                 << QStringList{SampleTime, "Тревога в пожарной зоне", "", "zone0", "Обрыв"};
    QTest::newRow("tech zone") << Record(20, "00 00 01 01 00 00 00 00")
                               << QStringList{SampleTime, "Техническая зона", "", "Z2", "tz1/1"};
    QTest::newRow("tech zone state 0 becomes 2, other bits stay")
        << Record(20, "00 00 06 04 00 00 00 00")
        << QStringList{SampleTime, "Техническая зона", "", "Z1 (7)", "tz6/6"};

    // Users.
    QTest::newRow("user") << Record(15, "03 00 00 00 00 00 00 00")
                          << QStringList{SampleTime, "Постановка", "user3", "", ""};
    QTest::newRow("user out of range")
        << Record(16, "09 00 00 00 00 00 00 00") << QStringList{SampleTime, "Снятие", "#9", "", ""};
    QTest::newRow("ussd") << Record(25, "00 A1 00 BF FF FF FF 00")
                          << QStringList{SampleTime, "Введена USSD команда", "user0", "", "*100#"};
    QTest::newRow("phone and slot") << Record(42, "35 79 16 12 34 56 7F 00")
                                    << QStringList{SampleTime, "Пароль введен с номера", "#5", "",
                                                   "79161234567"};
    QTest::newRow("full phone") << Record(42, "0F 12 34 56 78 90 12 00")
                                << QStringList{SampleTime, "Пароль введен с номера", "#15", "",
                                               "123456789012"};

    // Plain values.
    QTest::newRow("error number") << Record(27, "00 00 00 00 00 F4 01 00")
                                  << QStringList{SampleTime, "Ошибка CMЕ модема", "", "", "№500"};
    QTest::newRow("temperature below zero")
        << Record(39, "00 00 00 00 00 F6 00 00") << QStringList{SampleTime, "Температура", "", "", "-10°C"};
    QTest::newRow("temperature above zero")
        << Record(39, "00 00 00 00 00 19 00 00") << QStringList{SampleTime, "Температура", "", "", "25°C"};
    QTest::newRow("balance") << Record(22, "12 E5 FF FF FF FF FF 00")
                             << QStringList{SampleTime, "Баланс", "", "", "12.5"};
    QTest::newRow("negative balance")
        << Record(22, "D1 00 E5 FF FF FF FF 00") << QStringList{SampleTime, "Баланс", "", "", "-100.5"};
    QTest::newRow("balance with comma, only first marks replaced")
        << Record(22, "12 3C 45 E6 EC C0 FF 00") << QStringList{SampleTime, "Баланс", "", "", "123,45.6ECC0"};
    QTest::newRow("version") << Record(21, "00 00 00 00 00 02 0F 00")
                             << QStringList{SampleTime, "Перезапуск централи", "", "", "v2.15"};
    QTest::newRow("coordinates") << Record(58, "25 0A 00 63 37 05 30 07")
                                 << QStringList{SampleTime, "Координаты", "", "", "55.054807,37.100099"};

    // Access events.
    QTest::newRow("card holder") << Record(44, "00 30 19 00 AC 71 3A 00")
                                 << QStringList{SampleTime, "Разрешен", "Иванов", "point3", "1900AC713A"};
    QTest::newRow("phone holder") << Record(44, "00 B0 05 05 02 49 05 00")
                                  << QStringList{SampleTime, "Разрешен", "Петров", "point3", "т.0505024905"};
    QTest::newRow("unknown card holder")
        << Record(49, "00 70 01 02 03 04 05 00")
        << QStringList{SampleTime, "Запрещен, время", "", "point7", "0102030405"};
    QTest::newRow("code") << Record(50, "00 10 AB CD EF 01 23 00")
                          << QStringList{SampleTime, "Неизвестная карточка", "", "point1", "ABCDEF0123"};
    QTest::newRow("code without point")
        << Record(51, "00 00 79 16 12 34 56 00")
        << QStringList{SampleTime, "Неизвестный номер телефона", "", "", "7916123456"};
    QTest::newRow("access point only")
        << Record(55, "00 60 19 00 AC 71 3A 00") << QStringList{SampleTime, "Взлом двери", "", "point6", ""};
    QTest::newRow("channel") << Record(59, "00 70 19 00 AC 71 3A 00")
                             << QStringList{SampleTime, "Добавлен в список", "Иванов", "Сервер",
                                            "1900AC713A"};
    QTest::newRow("amount") << Record(131, "FF 4F 19 00 AC 71 3A 00")
                            << QStringList{SampleTime, "Зачисление средств", "Иванов", "point4", "4095"};
    QTest::newRow("key number") << Record(139, "00 90 05 05 02 49 05 0C")
                                << QStringList{SampleTime, "Выдан ключ", "Петров", "point1", "#12"};
    QTest::newRow("last code, key returned")
        << Record(140, "00 50 19 00 AC 71 3A 14")
        << QStringList{SampleTime, "Сдан ключ", "Иванов", "point5", "#20"};
}

void TestEventTexts::describe()
{
    QFETCH(QByteArray, record);
    QFETCH(QStringList, texts);
    const TFakeNames names;
    QCOMPARE(DescribeEventTexts(record, names), texts);

    const TEventRowTexts parts = DescribeEvent(record, names);
    // Both ways to get the texts must agree. The brackets around the list keep QCOMPARE from
    // taking its commas as breaks between arguments.
    QCOMPARE((QStringList{parts.Time, parts.Event, parts.User, parts.Zone, parts.Note}), texts);
}

void TestEventTexts::codesWithoutDescriptionShowTheirNumber()
{
    const TFakeNames names;
    // These codes lie in a gap of the table. The data bytes are not zero, so a field read by
    // mistake would show in one of the empty texts.
    for (int code = 61; code <= 128; ++code) {
        const QStringList texts = DescribeEventTexts(Record(code, "93 B7 05 03 07 F6 0F 0C"), names);
        QCOMPARE(texts, (QStringList{SampleTime, QStringLiteral("Событие %1").arg(code), "", "", ""}));
    }
}

void TestEventTexts::recordOfOtherLength_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QStringList>("texts");

    // Missing bytes count as zero, so an empty record is code 0 with a stamp that is no date.
    QTest::newRow("empty") << QByteArray() << QStringList{"1899-12-30 00:00:00", "Событие 0", "", "", ""};
    QTest::newRow("code only") << Hex("00 00 00 0F")
                               << QStringList{"1899-12-30 00:00:00", "Постановка", "user0", "", ""};
    // Fourteen bytes just reach the temperature in byte 13.
    QTest::newRow("cut in the data") << Hex("00 00 00 27 37 10 9D 2A 00 00 00 00 00 F6")
                                     << QStringList{SampleTime, "Температура", "", "", "-10°C"};
    QTest::newRow("longer") << Record(39, "00 00 00 00 00 F6 00 00") + Hex("FF FF 05")
                            << QStringList{SampleTime, "Температура", "", "", "-10°C"};
}

void TestEventTexts::recordOfOtherLength()
{
    QFETCH(QByteArray, record);
    QFETCH(QStringList, texts);
    QCOMPARE(DescribeEventTexts(record, TFakeNames()), texts);
}

void TestEventTexts::stamp_data()
{
    QTest::addColumn<QByteArray>("stamp");
    QTest::addColumn<QString>("text"); // empty: invalid

    // Byte 0 holds the minute, the low five bits of byte 1 the hour. The second has its three low
    // bits at the top of byte 1 and its three high bits at the top of byte 2, above the day. Byte
    // 3 holds the years since 2013 and the month. So 37 10 9D 2A is minute 55, hour 16, second 4 *
    // 8 + 0 = 32, day 29, year 2013 + 2, month 10.
    QTest::newRow("sample") << Hex(SampleStamp) << SampleTime;
    QTest::newRow("last") << Hex("3B77FFFC") << "2028-12-31 23:59:59";
    QTest::newRow("first") << Hex("00000101") << "2013-01-01 00:00:00";
    QTest::newRow("leap day") << Hex("00EC1D32") << "2016-02-29 12:00:07";
    // 82 is minute 2 with the top bit set, which must be left out.
    QTest::newRow("unused bit 7") << Hex("82611E24") << "2015-04-30 01:02:03";
    // 22 is February 2015 and 32 in the leap day row is February 2016, so day 29 exists just in
    // the latter.
    QTest::newRow("no leap day") << Hex("00EC1D22") << QString();
    QTest::newRow("month 0") << Hex("01210A20") << QString();
    QTest::newRow("month 13") << Hex("01210A2D") << QString();
    QTest::newRow("day 0") << Hex("01210024") << QString();
    QTest::newRow("31 April") << Hex("01211F24") << QString();
    QTest::newRow("hour 24") << Hex("01381E24") << QString();
    QTest::newRow("minute 60") << Hex("3C211E24") << QString();
    // The top bits of 81 and FE make second 7 * 8 + 4 = 60, one too many.
    QTest::newRow("second 60") << Hex("0181FE24") << QString();
    QTest::newRow("erased") << Hex("FFFFFFFF") << QString();
    QTest::newRow("zero") << Hex("00000000") << QString();
}

void TestEventTexts::stamp()
{
    QFETCH(QByteArray, stamp);
    QFETCH(QString, text);
    const QDateTime time = DecodeEventStamp(stamp);
    // A bad stamp must not give an invalid time but the zero time, which can still be shown and
    // compared.
    QVERIFY(time.isValid());
    QCOMPARE(time.time().msec(), 0);
    if (text.isEmpty()) {
        QCOMPARE(time, EventStampZero());
        QCOMPARE(EventTimeText(time), QStringLiteral("1899-12-30 00:00:00"));
    } else {
        QCOMPARE(EventTimeText(time), text);
    }
}

void TestEventTexts::table_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("fields");

    QTest::newRow("1") << 1 << "Тревога в зоне" << QList<int>{efZone, efLoopState, efZoneExtra};
    QTest::newRow("3") << 3 << "Тревога в 24Н зоне" << QList<int>{efZone, efLoopState};
    QTest::newRow("7") << 7 << "Нет сети 220в" << QList<int>{};
    QTest::newRow("20") << 20 << "Техническая зона" << QList<int>{efTechZone, efTechZoneState};
    QTest::newRow("25") << 25 << "Введена USSD команда" << QList<int>{efUser, efUssd};
    // The escape names a Cyrillic letter that looks like a Latin E; the two would not compare
    // equal.
    QTest::newRow("27") << 27 << QString::fromUtf16(u"Ошибка CM\u0415 модема") << QList<int>{efErrorNumber};
    QTest::newRow("34") << 34 << "Постановка \"остаюсь дома\"" << QList<int>{efUser};
    QTest::newRow("42") << 42 << "Пароль введен с номера" << QList<int>{efPhone, efPhoneSlot};
    QTest::newRow("52") << 52 << "Предоставлен" << QList<int>{efCardHolder, efAccessPoint};
    QTest::newRow("58") << 58 << "Координаты" << QList<int>{efCoordinates};
    QTest::newRow("60") << 60 << "Удален из списка" << QList<int>{efCardHolder, efChannel};
    QTest::newRow("61") << 61 << "" << QList<int>{};
    QTest::newRow("128") << 128 << "" << QList<int>{};
    QTest::newRow("138") << 138 << "Недостаточно проходов" << QList<int>{efAccessPoint, efAmount};
    QTest::newRow("140") << 140 << "Сдан ключ" << QList<int>{efAccessPoint, efKeyNumber};
}

void TestEventTexts::table()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(QList<int>, fields);
    // The size is checked before the table is indexed. Codes start at 1, so code c is entry c - 1.
    QCOMPARE(EventDescriptions().size(), EventCodeCount);
    const TEventDescription& description = EventDescriptions()[code - 1];
    QCOMPARE(description.Text, text);
    TEventFields expected = 0;
    for (int field : fields)
        expected |= FieldBit(TEventField(field));
    QCOMPARE(description.Fields, expected);
}

void TestEventTexts::loopStateText_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    // The two low bits decide: 5 is 101 in binary and reads as 1, 255 reads as 3, and both 0 and 2
    // mean normal.
    QTest::newRow("0") << 0 << "Норма";
    QTest::newRow("1") << 1 << "Замыкание";
    QTest::newRow("2") << 2 << "Норма";
    QTest::newRow("3") << 3 << "Обрыв";
    QTest::newRow("5") << 5 << "Замыкание";
    QTest::newRow("255") << 255 << "Обрыв";
}

void TestEventTexts::loopStateText()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QCOMPARE(LoopStateText(state), text);
}

void TestEventTexts::channelText_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "Пользователь 1";
    QTest::newRow("6") << 6 << "Пользователь 7";
    QTest::newRow("7") << 7 << "Сервер";
    QTest::newRow("8") << 8 << "#8";
}

void TestEventTexts::channelText()
{
    QFETCH(int, channel);
    QFETCH(QString, text);
    QCOMPARE(ChannelText(channel), text);
}

// No widget is used, so the tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestEventTexts)
#include "tst_eventtexts.moc"
