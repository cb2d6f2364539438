/*
 * Table-driven tests for the conversions between text and the fixed-size byte fields of a
 * controller: phone numbers, counted strings, names, cards and PINs, together with the filters
 * that clean typed text. Most field tests encode a text, compare the bytes with a literal field,
 * and then decode that literal, so an encoder and a decoder that share a mistake cannot hide it
 * from each other. Separate decode tables hold erased, damaged or short fields. The tests share no
 * state and can run in any order.
 */
#include "common/Utils.h"

#include <QTest>

namespace {

// Bytes written as hexadecimal pairs, blanks allowed: "05 81 21".
QByteArray Hex(const char* text)
{
    // Digits need not be grouped in pairs: "0041" gives the same bytes as "00 41", which lets the
    // name tables show one code unit per group.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

class TestUtils : public QObject
{
    Q_OBJECT
private slots:
    void normalizeNumber_data();
    void normalizeNumber();
    void phoneFields_data();
    void phoneFields();
    void unpackNumber_data();
    void unpackNumber();
    void packNumberKeepsPaddingAndStaysInField();
    void byteStrings_data();
    void byteStrings();
    void decodeByteString_data();
    void decodeByteString();
    void names_data();
    void names();
    void decodeName_data();
    void decodeName();
    void swapCodeUnits();
    void cards_data();
    void cards();
    void card5Forms();
    void hexToBytes_data();
    void hexToBytes();
    void pins_data();
    void pins();
    void filterChars_data();
    void filterChars();
    void filterNumber_data();
    void filterNumber();
    void padZeros_data();
    void padZeros();
};

// The octets column is the room for digits, two to an octet, so 7 allows 14 digits. A leading plus
// is not counted: "+" and 14 digits pass whole, while a fifteenth digit is cut.
void TestUtils::normalizeNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("octets");
    QTest::addColumn<QString>("result");
    QTest::newRow("formatted") << QStringLiteral(" +1 (234) 567-89-01 ") << 7
                               << QStringLiteral("+12345678901");
    // A plus survives only as the first character after surrounding blanks are dropped. Here the
    // letter stands first, so the plus goes as well; of "++7" only the first plus stays.
    QTest::newRow("junk first") << QStringLiteral("a+7") << 7 << QStringLiteral("7");
    QTest::newRow("double plus") << QStringLiteral("++7") << 7 << QStringLiteral("+7");
    QTest::newRow("plus alone") << QStringLiteral("+") << 7 << QStringLiteral("+");
    QTest::newRow("control characters") << QStringLiteral("\t\r\n12\x01") << 7 << QStringLiteral("12");
    QTest::newRow("empty") << QString() << 7 << QString();
    QTest::newRow("blanks only") << QStringLiteral("   ") << 7 << QString();
    QTest::newRow("no digits") << QStringLiteral("abc") << 7 << QString();
    QTest::newRow("plus inside") << QStringLiteral("7+8") << 7 << QStringLiteral("78");
    QTest::newRow("15 digits into 14")
        << QStringLiteral("123456789012345") << 7 << QStringLiteral("12345678901234");
    QTest::newRow("plus and 14 pass")
        << QStringLiteral("+12345678901234") << 7 << QStringLiteral("+12345678901234");
    QTest::newRow("plus and 15") << QStringLiteral("+123456789012345") << 7
                                 << QStringLiteral("+12345678901234");
    // Separators are removed before the limit applies. Cutting the raw text at 12 characters would
    // leave only six digits.
    QTest::newRow("cut counts digits, not separators")
        << QStringLiteral("1-2-3-4-5-6-7-8-9-0-1-2-3") << 6 << QStringLiteral("123456789012");
    QTest::newRow("sms centre 20 digits")
        << QStringLiteral("+123456789012345678901") << 10 << QStringLiteral("+12345678901234567890");
    // U+0663 is a decimal digit in Unicode, and QChar::isDigit accepts it, yet only 0 to 9 may
    // pass.
    QTest::newRow("other digits are not digits") << QString(QChar(0x0663)) + u'5' << 7 << QStringLiteral("5");
}

void TestUtils::normalizeNumber()
{
    QFETCH(QString, text);
    QFETCH(int, octets);
    QFETCH(QString, result);
    QCOMPARE(NormalizeNumber(text, octets), result);
}

// Byte 0 is a count and byte 1 the type, 91 with a plus and 81 without. Digits follow two to a
// byte, the first in the low half, and F fills an odd end: 12345 becomes 21 43 F5. In fields of 9
// and 8 bytes the count is the number of digits. In the 12-byte field it is the number of octets
// including the type byte, so 11 digits take 6 bytes and give 07.
void TestUtils::phoneFields_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("9: empty") << 9 << QString() << Hex("00 81 FF FF FF FF FF FF FF") << QString();
    QTest::newRow("9: odd digits") << 9 << QStringLiteral("12345") << Hex("05 81 21 43 F5 FF FF FF FF")
                                   << QStringLiteral("12345");
    QTest::newRow("9: international")
        << 9 << QStringLiteral("+12345") << Hex("05 91 21 43 F5 FF FF FF FF") << QStringLiteral("+12345");
    // With a digit count, a lone plus has length 0 and decodes to nothing. The 12-byte form counts
    // the type byte, stores 01 and gets the plus back.
    QTest::newRow("9: plus alone") << 9 << QStringLiteral("+") << Hex("00 91 FF FF FF FF FF FF FF")
                                   << QString();
    // Two bytes go to count and type, so 9 bytes hold 14 digits, 8 hold 12 and 12 hold 20. Extra
    // digits are dropped from the end, and the count tells what was stored.
    QTest::newRow("9: 15 digits keep 14")
        << 9 << QStringLiteral("123456789012345") << Hex("0E 81 21 43 65 87 09 21 43")
        << QStringLiteral("12345678901234");
    QTest::newRow("9: formatted") << 9 << QStringLiteral("+7 (912) 345-67-89")
                                  << Hex("0B 91 97 21 43 65 87 F9 FF") << QStringLiteral("+79123456789");
    QTest::newRow("8: 12 digits fill it")
        << 8 << QStringLiteral("+123456789012") << Hex("0C 91 21 43 65 87 09 21")
        << QStringLiteral("+123456789012");
    QTest::newRow("8: 13 digits keep 12") << 8 << QStringLiteral("1234567890123")
                                          << Hex("0C 81 21 43 65 87 09 21") << QStringLiteral("123456789012");
    QTest::newRow("12: empty") << 12 << QString() << Hex("00 81 FF FF FF FF FF FF FF FF FF FF") << QString();
    QTest::newRow("12: sms centre") << 12 << QStringLiteral("+12345678901")
                                    << Hex("07 91 21 43 65 87 09 F1 FF FF FF FF")
                                    << QStringLiteral("+12345678901");
    QTest::newRow("12: plus alone") << 12 << QStringLiteral("+") << Hex("01 91 FF FF FF FF FF FF FF FF FF FF")
                                    << QStringLiteral("+");
    QTest::newRow("12: 20 digits fill it")
        << 12 << QStringLiteral("12345678901234567890") << Hex("0B 81 21 43 65 87 09 21 43 65 87 09")
        << QStringLiteral("12345678901234567890");
    QTest::newRow("12: even digits") << 12 << QStringLiteral("1234")
                                     << Hex("03 81 21 43 FF FF FF FF FF FF FF FF") << QStringLiteral("1234");
}

void TestUtils::phoneFields()
{
    QFETCH(int, size);
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QFETCH(QString, decoded);
    // The size only selects the pair of functions. Anything but 9 or 8 ends up with the SMS centre
    // pair, so a new row must use 8, 9 or 12.
    const auto encode = size == 9 ? EncodePhone9 : size == 8 ? EncodePhone8 : EncodeSmsCentre;
    const auto decode = size == 9 ? DecodePhone9 : size == 8 ? DecodePhone8 : DecodeSmsCentre;
    // Comparing spaced hexadecimal text makes a mismatch readable byte by byte in the test output.
    QCOMPARE(encode(text).toHex(' '), field.toHex(' '));
    QCOMPARE(decode(field), decoded);
}

void TestUtils::unpackNumber_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("octetCount");
    QTest::addColumn<QString>("text");
    // Erased memory is all FF. The count is then meaningless, and the filler digits must give an
    // empty number without a plus.
    QTest::newRow("blank memory, digit count") << Hex("FF FF FF FF FF FF FF FF FF") << false << QString();
    QTest::newRow("blank memory, octet count")
        << Hex("FF FF FF FF FF FF FF FF FF FF FF FF") << true << QString();
    // The count 63 is 99 in decimal, far beyond the field. Reading is limited to the 7 digit bytes
    // present, which gives 14 digits.
    QTest::newRow("count above capacity")
        << Hex("63 81 21 43 65 87 09 21 43") << false << QStringLiteral("12345678901234");
    QTest::newRow("octet count above capacity")
        << Hex("63 91 21 43 65 87 09 21 43 65 87 09") << true << QStringLiteral("+12345678901234567890");
    // The count promises six digit bytes, but the high half of F3 is filler and ends the number,
    // so the digits after it are ignored.
    QTest::newRow("octet count stops at filler")
        << Hex("07 81 21 F3 65 87 09 21 FF FF FF FF") << true << QStringLiteral("123");
    // The digit count covers half-bytes read, not digits produced. The six read are 1, 2, 3, A, B
    // and 5; A and B are skipped without being replaced by later ones, which leaves 1235.
    QTest::newRow("digit count skips non-digits")
        << Hex("06 81 21 A3 5B FF FF FF FF") << false << QStringLiteral("1235");
    // Length zero wins over both the type byte and the digits behind it: the result is empty, not
    // "+".
    QTest::newRow("zero length with plus type") << Hex("00 91 21 43 FF FF FF FF FF") << false << QString();
    QTest::newRow("other type byte") << Hex("02 A1 21 FF FF FF FF FF FF") << false << QStringLiteral("12");
    // Missing bytes count as FF. The length says five digits, but only 1 and 2 are there before
    // the filler starts.
    QTest::newRow("short field reads as blank") << Hex("05 81 21") << false << QStringLiteral("12");
    QTest::newRow("empty field") << QByteArray() << false << QString();
}

void TestUtils::unpackNumber()
{
    QFETCH(QByteArray, field);
    QFETCH(bool, octetCount);
    QFETCH(QString, text);
    QCOMPARE(UnpackNumber(field, octetCount), text);
}

void TestUtils::packNumberKeepsPaddingAndStaysInField()
{
    // PackNumber overwrites only what it needs. The third digit goes into the low half of DD and
    // leaves D3, and EE stays. A caller that wants F as filler therefore has to fill the field
    // with FF beforehand.
    QByteArray field = Hex("AA BB CC DD EE");
    PackNumber(QStringLiteral("123"), false, field);
    QCOMPARE(field.toHex(' '), Hex("03 81 21 D3 EE").toHex(' '));

    // More digits than the field holds: neither written past it nor counted.
    QByteArray small = Hex("FF FF FF FF");
    // Two bytes remain after count and type, so four digits fit. The octet count is 3, those two
    // bytes plus the type, and not the 4 that all six digits would need.
    PackNumber(QStringLiteral("+123456"), true, small);
    QCOMPARE(small.toHex(' '), Hex("03 91 21 43").toHex(' '));
    QCOMPARE(UnpackNumber(small, true), QStringLiteral("+1234"));

    // A field without room for count and type is left unchanged.
    QByteArray tiny = Hex("FF");
    PackNumber(QStringLiteral("12"), false, tiny);
    QCOMPARE(tiny, Hex("FF"));
}

void TestUtils::byteStrings_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("decoded");
    // The first byte is the number of characters, the text follows in Windows-1251, and FF fills
    // the rest. A 12-byte field therefore holds at most 11 characters.
    QTest::newRow("ussd") << 12 << QStringLiteral("*100#") << Hex("05 2A 31 30 30 23 FF FF FF FF FF FF")
                          << QStringLiteral("*100#");
    QTest::newRow("empty") << 12 << QString() << Hex("00 FF FF FF FF FF FF FF FF FF FF FF") << QString();
    QTest::newRow("cut to 11") << 12 << QStringLiteral("123456789012345")
                               << Hex("0B 31 32 33 34 35 36 37 38 39 30 31") << QStringLiteral("12345678901");
    QTest::newRow("cyrillic as Windows-1251")
        << 6 << QStringLiteral("Тест") << Hex("04 D2 E5 F1 F2 FF") << QStringLiteral("Тест");
    // A character that Windows-1251 lacks is stored as 3F, so the round trip is lossy here and the
    // decoded column differs from the input.
    QTest::newRow("unmappable as ?") << 4 << QStringLiteral("a中") << Hex("02 61 3F FF")
                                     << QStringLiteral("a?");
}

void TestUtils::byteStrings()
{
    QFETCH(int, size);
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QFETCH(QString, decoded);
    // Size 12 exercises the USSD functions, other sizes the general ones, for which the size is
    // passed explicitly.
    const QByteArray encoded = size == 12 ? EncodeUssd(text) : EncodeByteString(text, size);
    QCOMPARE(encoded.toHex(' '), field.toHex(' '));
    QCOMPARE(size == 12 ? DecodeUssd(field) : DecodeByteString(field, size), decoded);
}

void TestUtils::decodeByteString_data()
{
    // Fields as a controller holds them, which the encoder never writes.
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("decoded");
    const QString blank(11, QChar(0x044F)); // 0xFF in Windows-1251
    // Erased memory holds no text, whatever its count byte says.
    QTest::newRow("blank memory") << QByteArray(12, char(0xFF)) << QString();
    // Only a field that is FF throughout counts as erased. One other byte makes it text: the count
    // FF is limited to 11, and the ten FF bytes before the A decode as letters.
    QTest::newRow("blank but one byte") << (QByteArray(11, char(0xFF)) + 'A') << blank.left(10) + u'A';
    // The count 40 is 64 in decimal and is limited to the 11 bytes that follow, so the six filler
    // bytes after the request are decoded too. The count decides where text ends, not the filler.
    QTest::newRow("count above the field")
        << Hex("40 2A 31 30 30 23 FF FF FF FF FF FF") << QStringLiteral("*100#") + blank.left(6);
    QTest::newRow("count 11, the longest")
        << Hex("0B 31 32 33 34 35 36 37 38 39 30 31") << QStringLiteral("12345678901");
    QTest::newRow("count 0 before bytes") << Hex("00 31 32 FF FF FF FF FF FF FF FF FF") << QString();
}

void TestUtils::decodeByteString()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, decoded);
    QCOMPARE(DecodeUssd(field), decoded);
    // The field may lie inside a longer block: the bytes after it are not read.
    QCOMPARE(DecodeByteString(field + "XYZ", 12), decoded);
}

// A name field has its count in byte 1, then up to 15 UTF-16 units with the high byte first:
// U+0421 is stored as 04 21. That makes 2 + 15 * 2 = 32 bytes.
void TestUtils::names_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("head"); // the bytes before the zero units
    QTest::addColumn<QString>("decoded");
    QTest::newRow("cyrillic") << QStringLiteral("Склад") << Hex("00 05 04 21 04 3A 04 3B 04 30 04 34")
                              << QStringLiteral("Склад");
    QTest::newRow("latin") << QStringLiteral("Door 1") << Hex("00 06 00 44 00 6F 00 6F 00 72 00 20 00 31")
                           << QStringLiteral("Door 1");
    QTest::newRow("empty") << QString() << Hex("00 00") << QString();
    QTest::newRow("cut to 15")
        << QStringLiteral("ABCDEFGHIJKLMNOPQ")
        << Hex("00 0F 0041 0042 0043 0044 0045 0046 0047 0048 0049 004A 004B 004C 004D 004E "
               "004F")
        << QStringLiteral("ABCDEFGHIJKLMNO");
    // These three lie outside the continuous block U+0410 to U+044F that holds the other Russian
    // letters, so code that converts by a fixed offset would get them wrong.
    QTest::newRow("yo and numero") << QStringLiteral("Ёё№") << Hex("00 03 04 01 04 51 21 16")
                                   << QStringLiteral("Ёё№");
    // The field could hold this letter as UTF-16, but names are limited to the Windows-1251
    // repertoire, and the unit stored is a question mark.
    QTest::newRow("outside Windows-1251")
        << QStringLiteral("aü") << Hex("00 02 00 61 00 3F") << QStringLiteral("a?");
}

void TestUtils::names()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, head);
    QFETCH(QString, decoded);
    const QByteArray field = EncodeName(text);
    QCOMPARE(field.size(), NameFieldSize);
    QCOMPARE(field.left(head.size()).toHex(' '), head.toHex(' '));
    // Unused units must be zero, unlike the FF filler in phone and string fields.
    QCOMPARE(field.mid(head.size()), QByteArray(NameFieldSize - head.size(), '\0'));
    QCOMPARE(DecodeName(field), decoded);
}

void TestUtils::decodeName_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("blank memory") << QByteArray(NameFieldSize, char(0xFF)) << QString();
    // One unit that is not FFFF makes the field a name. The count is limited to 15, and each FFFF
    // unit becomes a question mark.
    QTest::newRow("blank but the last unit")
        << (QByteArray(NameFieldSize - 2, char(0xFF)) + Hex("0041")) << QString(14, u'?') + u'A';
    // The count 255 is limited to 15, and then the zero unit after the A ends the name.
    QTest::newRow("count above 15") << (Hex("00 FF") + QByteArray(30, char(0)).replace(0, 2, Hex("0041")))
                                    << QStringLiteral("A");
    // A zero unit stops decoding even though the count says four, so the units after it do not
    // appear.
    QTest::newRow("zero unit ends early")
        << (Hex("01 04 0041 0000 0042 0043") + QByteArray(22, char(0))) << QStringLiteral("A");
    // The count comes from byte 1 alone. Read as one 16-bit number, 7F 02 would be far too large.
    QTest::newRow("byte 0 not looked at")
        << (Hex("7F 02 0430 0431") + QByteArray(26, char(0))) << QStringLiteral("аб");
    // The second unit is missing and reads as FFFF, which decodes to a question mark.
    QTest::newRow("short field") << Hex("00 02 0041") << QStringLiteral("A?");
}

void TestUtils::decodeName()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, text);
    QCOMPARE(DecodeName(field), text);
}

void TestUtils::swapCodeUnits()
{
    // The swap works in place and ends at the first zero unit or after the given number of units,
    // whichever comes first.
    char16_t units[] = {0x0421, 0x0041, 0x0000, 0x1234, 0xABCD};
    SwapCodeUnits(units, 5);
    QCOMPARE(units[0], char16_t(0x2104));
    QCOMPARE(units[1], char16_t(0x4100));
    QCOMPARE(units[3], char16_t(0x1234)); // after the zero unit: untouched
    char16_t bounded[] = {0x0102, 0x0304};
    SwapCodeUnits(bounded, 1);
    QCOMPARE(bounded[0], char16_t(0x0201));
    QCOMPARE(bounded[1], char16_t(0x0304));
}

void TestUtils::cards_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QString>("hex");
    // A card is 6 bytes, filled from the left. Text shorter than 12 digits gets F on the right, so
    // "12AB" is a different card from "0000000012AB".
    QTest::newRow("short text filled with F")
        << QStringLiteral("12AB") << Hex("12 AB FF FF FF FF") << QStringLiteral("12ABFFFFFFFF");
    // The odd last digit is kept as the high half of its byte, with F in the low half.
    QTest::newRow("odd length") << QStringLiteral("123") << Hex("12 3F FF FF FF FF")
                                << QStringLiteral("123FFFFFFFFF");
    QTest::newRow("lower case") << QStringLiteral("00a1b2c3d4e5") << Hex("00 A1 B2 C3 D4 E5")
                                << QStringLiteral("00A1B2C3D4E5");
    QTest::newRow("longer text cut") << QStringLiteral("0102030405060708") << Hex("01 02 03 04 05 06")
                                     << QStringLiteral("010203040506");
    QTest::newRow("empty") << QString() << Hex("FF FF FF FF FF FF") << QStringLiteral("FFFFFFFFFFFF");
    // Conversion stops at the pair G4, so the valid AB behind it is lost as well and the rest is
    // filler.
    QTest::newRow("stops at a bad pair")
        << QStringLiteral("12G4AB") << Hex("12 FF FF FF FF FF") << QStringLiteral("12FFFFFFFFFF");
    QTest::newRow("zeros") << QStringLiteral("000000000000") << Hex("00 00 00 00 00 00")
                           << QStringLiteral("000000000000");
}

void TestUtils::cards()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, card);
    QFETCH(QString, hex);
    QCOMPARE(HexToCard(text).toHex(' '), card.toHex(' '));
    QCOMPARE(CardToHex(card), hex);
}

// The three forms of an access user's card: 12 digits, 6 bytes, 5 reversed bytes.
void TestUtils::card5Forms()
{
    // Card6To5 drops the leading 00, and ReverseCode5 then turns 12 34 56 78 9A around. The way
    // back needs the opposite order: reverse first, then put the zero byte in front.
    const QByteArray record = ReverseCode5(Card6To5(HexToCard(QStringLiteral("00123456789A"))));
    QCOMPARE(record.toHex(' '), Hex("9A 78 56 34 12").toHex(' '));
    QCOMPARE(CardToHex(Card5To6(ReverseCode5(record))), QStringLiteral("00123456789A"));
    QCOMPARE(Card5To6(Hex("01 02 03 04 05")), Hex("00 01 02 03 04 05"));
    // The first byte is dropped whatever it holds. A card that does not start with 00 cannot be
    // restored, since Card5To6 puts zero there.
    QCOMPARE(Card6To5(Hex("AA 01 02 03 04 05")), Hex("01 02 03 04 05"));
    // A short code is filled with FF to five bytes before it is reversed, so the filler comes out
    // in front.
    QCOMPARE(ReverseCode5(Hex("01 02")), Hex("FF FF FF 02 01"));
}

void TestUtils::hexToBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("paradox serial") << QStringLiteral("00001a2B") << 4 << Hex("00 00 1A 2B");
    QTest::newRow("short") << QStringLiteral("1a") << 4 << Hex("1A FF FF FF");
    // This differs from HexToCard, where the same text gives 12 3F: here a digit without a partner
    // is dropped and its byte stays FF.
    QTest::newRow("lone last digit not converted") << QStringLiteral("123") << 2 << Hex("12 FF");
    // Separators are not skipped. The pair after 12 is a blank and a 3, which ends the conversion.
    QTest::newRow("bad pair stops") << QStringLiteral("12 34") << 3 << Hex("12 FF FF");
    QTest::newRow("nothing") << QString() << 0 << QByteArray();
}

void TestUtils::hexToBytes()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QByteArray, bytes);
    QCOMPARE(HexToBytes(text, count).toHex(' '), bytes.toHex(' '));
    QCOMPARE(BytesToHex(Hex("00 1a 2B ff")), QStringLiteral("001A2BFF"));
}

// A PIN field is 3 bytes with two digits to a byte, so at most six digits fit, and F marks the
// unused places.
void TestUtils::pins_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("pin");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("four digits") << QStringLiteral("1234") << Hex("12 34 FF") << QStringLiteral("1234");
    QTest::newRow("six digits") << QStringLiteral("123456") << Hex("12 34 56") << QStringLiteral("123456");
    QTest::newRow("three digits") << QStringLiteral("123") << Hex("12 3F FF") << QStringLiteral("123");
    // Leading zeros are real digits. With F as the filler, 0042 and 42 remain different PINs.
    QTest::newRow("padded two digits") << QStringLiteral("0042") << Hex("00 42 FF") << QStringLiteral("0042");
    QTest::newRow("empty") << QString() << Hex("FF FF FF") << QString();
    // The encoder accepts F as a hexadecimal digit, but the decoder takes the first F as the end,
    // so 34 is stored and never shown.
    QTest::newRow("filler inside ends the digits")
        << QStringLiteral("1F34") << Hex("1F 34 FF") << QStringLiteral("1");
    QTest::newRow("longer text cut") << QStringLiteral("12345678") << Hex("12 34 56")
                                     << QStringLiteral("123456");
}

void TestUtils::pins()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, pin);
    QFETCH(QString, decoded);
    QCOMPARE(EncodePin(text).toHex(' '), pin.toHex(' '));
    QCOMPARE(DecodePin(pin), decoded);
}

void TestUtils::filterChars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("newCaret");
    // The new caret is the number of kept characters that stood before the old one: all four lie
    // before it here and three are kept. A maxLength of -1 means no limit.
    QTest::newRow("digits") << QStringLiteral("12a3") << 4 << DigitChars << -1 << QStringLiteral("123") << 3;
    QTest::newRow("typed in the middle")
        << QStringLiteral("12a3") << 3 << DigitChars << -1 << QStringLiteral("123") << 2;
    QTest::newRow("caret at start") << QStringLiteral("x12") << 0 << DigitChars << -1 << QStringLiteral("12")
                                    << 0;
    QTest::newRow("all allowed") << QStringLiteral("1234") << 2 << DigitChars << -1 << QStringLiteral("1234")
                                 << 2;
    QTest::newRow("hex") << QStringLiteral("0aFgZ9") << 6 << HexDigitChars << -1 << QStringLiteral("0aF9")
                         << 4;
    QTest::newRow("ussd") << QStringLiteral("*10a0#") << 6 << UssdRequestChars << -1
                          << QStringLiteral("*100#") << 5;
    QTest::newRow("cyrillic dropped")
        << QStringLiteral("1й2") << 2 << DigitChars << -1 << QStringLiteral("12") << 1;
    // The limit applies after filtering, so the separators use up no room. Eight digits stood
    // before the caret, but the text is cut to six, and the caret is held at its end.
    QTest::newRow("pasted with separators, then cut")
        << QStringLiteral("12-34-56-78") << 11 << DigitChars << 6 << QStringLiteral("123456") << 6;
    // A caret past the end is accepted and lands at the end of the result.
    QTest::newRow("caret beyond the text")
        << QStringLiteral("1a") << 9 << DigitChars << -1 << QStringLiteral("1") << 1;
    QTest::newRow("empty") << QString() << 0 << DigitChars << 6 << QString() << 0;
    // Digits of other scripts are no digits the controller stores.
    QTest::newRow("Arabic-Indic and full-width digits")
        << QStringLiteral("1\u0661\u0662\uFF123") << 5 << DigitChars << -1 << QStringLiteral("13") << 2;
}

void TestUtils::filterChars()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, allowed);
    QFETCH(int, maxLength);
    QFETCH(QString, result);
    QFETCH(int, newCaret);
    const TFilterResult r = FilterChars(text, caret, allowed, maxLength);
    QCOMPARE(r.Text, result);
    QCOMPARE(r.Caret, newCaret);
}

void TestUtils::filterNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("octets");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("newCaret");
    QTest::newRow("letter typed at end") << QStringLiteral("+12a") << 4 << 7 << QStringLiteral("+12") << 3;
    QTest::newRow("letter typed inside") << QStringLiteral("+1a2") << 3 << 7 << QStringLiteral("+12") << 2;
    // The blank in front disappears, and the caret that stood after it moves to 0 and keeps its
    // place before the 1.
    QTest::newRow("leading blank") << QStringLiteral(" 12") << 1 << 7 << QStringLiteral("12") << 0;
    QTest::newRow("pasted formatted")
        << QStringLiteral("+7 (912) 345-67-89") << 18 << 7 << QStringLiteral("+79123456789") << 12;
    // Six octets hold 12 digits. The last digit is cut, and the caret moves from 13 to 12 to stay
    // within the text.
    QTest::newRow("one digit too many")
        << QStringLiteral("1234567890123") << 13 << 6 << QStringLiteral("123456789012") << 12;
    QTest::newRow("digits of other scripts")
        << QStringLiteral("+7\u0669\u096712") << 6 << 7 << QStringLiteral("+712") << 4;
}

void TestUtils::filterNumber()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(int, octets);
    QFETCH(QString, result);
    QFETCH(int, newCaret);
    const TFilterResult r = FilterNumber(text, caret, octets);
    QCOMPARE(r.Text, result);
    // The filter has to give the same text as NormalizeNumber for the same octets, so a change to
    // the rules of one must be made in the other.
    QCOMPARE(r.Text, NormalizeNumber(text, octets));
    QCOMPARE(r.Caret, newCaret);
}

void TestUtils::padZeros_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("result");
    QTest::newRow("short") << QStringLiteral("7") << 4 << QStringLiteral("0007");
    QTest::newRow("longer left alone") << QStringLiteral("12345") << 4 << QStringLiteral("12345");
    QTest::newRow("equal left alone") << QStringLiteral("1234") << 4 << QStringLiteral("1234");
    QTest::newRow("empty card") << QString() << 12 << QStringLiteral("000000000000");
    // Zeros go on the left, and the case of the letters is kept. The width is a minimum: longer
    // text is never cut. Padding matters before HexToCard, which would turn a bare aB1 into AB 1F
    // and filler, while the padded text ends in 0A B1.
    QTest::newRow("three hex digits") << QStringLiteral("aB1") << 12 << QStringLiteral("000000000aB1");
}

void TestUtils::padZeros()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, result);
    QCOMPARE(PadZeros(text, width), result);
}

// No application object is created, so the functions tested here must not depend on one.
QTEST_APPLESS_MAIN(TestUtils)
#include "tst_utils.moc"
