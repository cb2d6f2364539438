#include "link/DeviceCommands.h"
#include "link/MemoryMap.h"
#include "link/Nolt.h"
#include "common/TextFormat.h"

#include <QTest>

class TestCommands : public QObject
{
    Q_OBJECT
private slots:
    void resultText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QStringLiteral("Операция выполнена успешно");
        QTest::newRow("-1") << -1 << QStringLiteral("Неизвестная ошибка");
        QTest::newRow("-2") << -2 << QStringLiteral("Устройство не ответило вовремя");
        QTest::newRow("-3") << -3 << QStringLiteral("Операция прервана пользователем");
        QTest::newRow("-4") << -4 << QStringLiteral("Получен неполный пакет");
        QTest::newRow("-5") << -5 << QStringLiteral("Не совпадает CRC");
        QTest::newRow("-6") << -6 << QStringLiteral("Получен пакет в неизвестном формате");
        QTest::newRow("-7") << -7 << QStringLiteral("Неправильная граница журнала");
        // -8 is the first negative code without words of its own: the text falls back to the
        // number, as it does for 25.
        QTest::newRow("-8") << -8 << QStringLiteral("Ошибка #-8");
        QTest::newRow("17") << 17 << QStringLiteral("Ошибка записи флэш-памяти");
        QTest::newRow("21") << 21 << QStringLiteral("Указан неверный адрес флэш-памяти");
        QTest::newRow("22") << 22 << QStringLiteral("ERROR_LONG_PROG_PACK");
        QTest::newRow("23") << 23 << QStringLiteral("ERROR_CMD");
        QTest::newRow("24") << 24 << QStringLiteral("ERROR_LONG_EEPR");
        QTest::newRow("25") << 25 << QStringLiteral("Ошибка #25");
        QTest::newRow("27") << 27 << QStringLiteral("Неверный пароль инженера");
    }
    void resultText()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(ResultText(code), text);
    }

    // The listed codes must give an empty string here, even -3 to -7, for which ResultText does
    // have words. Codes 0, -1 and -2 are not tried.
    void linkTextsOnlyForLinkCodes()
    {
        for (int code : {-3, -4, -5, -6, -7, 25, 26, 1, 100})
            QVERIFY2(LinkResultText(code).isEmpty(), qPrintable(QString::number(code)));
    }

    void formatText_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("expected");
        // Hex digits come out in capitals although the template has a small x; the 0x before them
        // is plain template text and stays as it is.
        QTest::newRow("address") << QStringLiteral("по адресу 0x%6.6x: \r\n%s")
                                 << QVariantList{0xFF0100, QStringLiteral("ERROR_CMD")}
                                 << QStringLiteral("по адресу 0xFF0100: \r\nERROR_CMD");
        QTest::newRow("checksum upper either way")
            << QStringLiteral("0x%4.4x/0x%4.4X") << QVariantList{0xAB, 0xab}
            << QStringLiteral("0x00AB/0x00AB");
        // A precision or a leading 0 pads with zeros, a bare width with blanks on the left, and a
        // minus moves the blanks to the right: 5 gives 05, 777 gives two blanks and 777, 9 gives 9
        // and two blanks.
        QTest::newRow("widths") << QStringLiteral("[%.2d.%.2d][%5d][%-3d][%03d]")
                                << QVariantList{5, 12, 777, 9, 7}
                                << QStringLiteral("[05.12][  777][9  ][007]");
        QTest::newRow("percent and plain x")
            << QStringLiteral("100%% 0x%x") << QVariantList{31} << QStringLiteral("100% 0x1F");
        QTest::newRow("negative decimal")
            << QStringLiteral("#%d") << QVariantList{-8} << QStringLiteral("#-8");
    }
    void formatText()
    {
        QFETCH(QString, templ);
        QFETCH(QVariantList, args);
        QFETCH(QString, expected);
        std::vector<FormatArg> a;
        for (const QVariant& v : args)
            a.push_back(v.typeId() == QMetaType::QString ? FormatArg(v.toString())
                                                         : FormatArg(int64_t(v.toLongLong())));
        // FormatText takes an initializer list; spread up to five arguments.
        while (a.size() < 5)
            a.push_back(int64_t(0));
        // The length of a braced list is fixed at compile time, hence five arguments for any
        // template. The zeros added as filling must leave no trace in the result.
        QCOMPARE(FormatText(templ, {a[0], a[1], a[2], a[3], a[4]}), expected);
    }

    void payloads()
    {
        // Three address bytes, low byte first, then the count in one byte: 0xFF0100 and 64 become
        // 00 01 ff 40.
        QCOMPARE(PayloadReadMemory(0xFF0100, 64).toHex(), QByteArray("0001ff40"));
        // Here the count takes two bytes, also low byte first: 4094 is 0x0FFE and goes out as fe
        // 0f.
        QCOMPARE(PayloadRangeCrc(0x100000, 4094).toHex(), QByteArray("000010fe0f"));
        QCOMPARE(PayloadWriteMemory(0x0003A0, QByteArray::fromHex("1122")).toHex(), QByteArray("a003001122"));
        QCOMPARE(DecodeAddress(EncodeAddress(0xABCDEF).constData()), 0xABCDEFu);
        // Sunday 2026-12-27 13:45:07 -> weekday 7, year byte 26.
        const QDateTime t(QDate(2026, 12, 27), QTime(13, 45, 7));
        // The order is second, minute, hour, weekday, day, month, year: 07 2d 0d is 7 s, 45 min,
        // 13 h, then 07 for Sunday, 1b 0c for 27 December and 1a for 26.
        QCOMPARE(PayloadSetClock(t).toHex(), QByteArray("072d0d071b0c1a"));
    }

    void expectedAnswers()
    {
        // Reads and identification have an answer code of their own, while a write and a sign-in
        // expect the plain acknowledgement.
        QCOMPARE(ExpectedAnswer(CmdIdentify), AnsIdentify);
        QCOMPARE(ExpectedAnswer(CmdReadMemory), AnsReadMemory);
        QCOMPARE(ExpectedAnswer(CmdWriteMemory), AnsAck);
        QCOMPARE(ExpectedAnswer(CmdSignIn), AnsAck);
        QCOMPARE(ExpectedAnswer(CmdReadLogBounds), AnsReadLogBounds);
    }

    void parsers()
    {
        // The type is two bytes, low byte first, so 4D 55 reads as 0x554D; version and keyboard
        // type follow in a byte each. Four bytes are one too few and give no value.
        const auto id = ParseIdentify(QByteArray::fromHex("4D55020701"));
        QVERIFY(id);
        QCOMPARE(id->DeviceType, 0x554D);
        QCOMPARE(id->VersionMajor, 2);
        QCOMPARE(id->VersionMinor, 7);
        QCOMPARE(id->KeyboardType, 1);
        QVERIFY(!ParseIdentify(QByteArray::fromHex("4D550207")));

        // Six characters of date, then five of serial number that end at the first zero byte: 41
        // 42 00 43 44 yields AB. With ten bytes in total the answer is refused.
        const auto serial = ParseSerial(QByteArray("211025") + QByteArray::fromHex("4142004344"));
        QVERIFY(serial);
        QCOMPARE(serial->IssueDate, QByteArray("211025"));
        QCOMPARE(serial->Serial, QByteArray("AB"));
        QVERIFY(!ParseSerial(QByteArray("2110251234")));

        // value_or(0) turns a missing value into a failed comparison instead of an access to an
        // empty optional.
        QCOMPARE(ParseRangeCrc(QByteArray::fromHex("3DBB")).value_or(0), 0xBB3D);
        QVERIFY(!ParseRangeCrc(QByteArray::fromHex("3D")));
        // The position 500 is 0x01F4 and stands in the last two bytes as F4 01.
        QCOMPARE(ParseLogBounds(QByteArray::fromHex("0000F401")).value_or(0), 500);
        QVERIFY(!ParseLogBounds(QByteArray::fromHex("0000F4")));

        // The first byte tells how many code bytes follow: 0 is no card and 6 a full code. A count
        // of 5, or a count of 6 with fewer bytes behind it, is reported as incomplete and not as a
        // missing card.
        QCOMPARE(ParseReadCard(QByteArray(1, '\0')).State, TCardState::NoCard);
        const TCardAnswer card = ParseReadCard(QByteArray::fromHex("06A1B2C3D4E5F6"));
        QCOMPARE(card.State, TCardState::Card);
        QCOMPARE(card.Code.toHex(), QByteArray("a1b2c3d4e5f6"));
        QCOMPARE(ParseReadCard(QByteArray::fromHex("05A1B2C3D4E5F6")).State, TCardState::Incomplete);
        QCOMPARE(ParseReadCard(QByteArray::fromHex("06A1")).State, TCardState::Incomplete);
    }

    void memoryMap()
    {
        // Blocks are numbered from 1, so entry 0 of the tables is not looked at.
        for (int b = 1; b <= BlockCount; ++b) {
            const uint32_t a = BlockAddress[b];
            if (IsEeprom(a)) {
                QVERIFY2(a + uint32_t(BlockSize[b]) <= EepromStart + FlashSectorSize,
                         qPrintable(QString::number(b)));
            } else if (b != AccessUserRecordsBlock) {
                QVERIFY2(a % 2 == 0 && BlockSize[b] % 2 == 0, "flash blocks are even");
                // First and last byte must fall into the same sector, so that a block never
                // straddles two. The access user records are exempt from this check.
                QVERIFY2(a / FlashSectorSize == (a + uint32_t(BlockSize[b]) - 1) / FlashSectorSize,
                         qPrintable(QString::number(b)));
            }
        }
        QCOMPARE(BlockAddress[18], EngineerPasswordAddress);
        QCOMPARE(BlockAddress[AccessUserRecordsBlock], AccessUserAreaStart);
    }

    void logRanges_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("records");
        QTest::addColumn<uint>("olderAddress");
        QTest::addColumn<int>("olderBytes");
        QTest::addColumn<uint>("newerAddress");
        QTest::addColumn<int>("newerBytes");
        // The position is the slot after the newest record, at 16 bytes a slot. With position 10
        // the newest 10 records fill slots 0 to 9 (160 bytes at 0x0C0000), and the 90 older ones
        // lie at the end of the ring from slot 16294, which is 0x0FFA60.
        QTest::newRow("wraps at 10") << 10 << 100 << 0x0FFA60u << 1440 << 0x0C0000u << 160;
        QTest::newRow("one range at 500") << 500 << 100 << 0x0C1900u << 1600 << 0u << 0;
        QTest::newRow("position 0: newest in the last slot") << 0 << 1 << 0x0FFFF0u << 16 << 0x0C0000u << 0;
        QTest::newRow("exactly fits") << 100 << 100 << 0x0C0000u << 1600 << 0u << 0;
        // The full ring of 16384 slots: the oldest record sits alone in slot 16383, and slots 0 to
        // 16382 follow with 16383 * 16 = 262128 bytes.
        QTest::newRow("whole ring") << 16383 << 16384 << 0x0FFFF0u << 16 << 0x0C0000u << 262128;
    }
    void logRanges()
    {
        QFETCH(int, position);
        QFETCH(int, records);
        QFETCH(uint, olderAddress);
        QFETCH(int, olderBytes);
        QFETCH(uint, newerAddress);
        QFETCH(int, newerBytes);
        const TLogRanges r = LogRanges(position, records);
        QCOMPARE(r.Older.Address, olderAddress);
        QCOMPARE(r.Older.Bytes, olderBytes);
        QCOMPARE(r.Newer.Bytes, newerBytes);
        // An empty range has no meaningful address, so the one in the row is then left uncompared.
        if (newerBytes)
            QCOMPARE(r.Newer.Address, newerAddress);
        QCOMPARE(r.Older.Bytes + r.Newer.Bytes, records * EventRecordSize);
    }
};

QTEST_APPLESS_MAIN(TestCommands)
#include "tst_commands.moc"
