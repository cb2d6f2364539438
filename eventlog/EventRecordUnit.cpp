/*
 * Decodes the fields of an event record into numbers, dates and display texts. Reads of the record
 * end in EventByte, which gives 0 outside the data, so the decoders need no length checks of their
 * own; EventWord and EventDword join bytes low first, and Slice copies a run of them. The
 * functions keep no state and can be called in any order. Fields of different events share the
 * same bytes, so a decoder returns something for any record, and the caller has to know from the
 * event code whether it means anything.
 */
#include "eventlog/EventRecordUnit.h"

#include "common/TextFormat.h"

namespace {

// Data field offsets.
constexpr int DataWordOffset = 8; // access point / channel and amount
constexpr int BalanceOffset = 8;
constexpr int BalanceSize = 7;
constexpr int DialOffset = 9; // USSD command and phone number
constexpr int DialSize = 6;
constexpr int CardHolderFlagOffset = 9;
constexpr uint8_t CardHolderPhoneBit = 0x80;
constexpr int CodeOffset = 10;
constexpr int CodeSize = 5;
constexpr int LoopStateOffset = 11;
constexpr int ZoneOffset = 10;
constexpr int ZoneExtraOffset = 12;
constexpr int UserOffset = 8;
constexpr uint8_t PhoneSlotMask = 0x0F;
constexpr int KeyNumberOffset = 15;
constexpr int ValueOffset = 13; // version major, error number, temperature
constexpr int VersionMinorOffset = 14;
constexpr int CoordinateFirstOffset = 12;
constexpr int CoordinateSecondOffset = 8;

constexpr int AccessPointShift = 12;
constexpr uint16_t AccessPointMask = 0x7;
constexpr uint16_t AmountMask = 0x0FFF;

constexpr uint8_t LoopStateMask = 0x3;
constexpr uint8_t LoopStateNormal = 0x2;

// Bit fields of the time stamp.
constexpr int StampMinuteShift = 0;
// Wider than a minute needs: values from 60 to 127 can occur and are rejected by the validity test
// in DecodeEventStamp.
constexpr uint32_t StampMinuteMask = 0x7F;
constexpr int StampHourShift = 8;
constexpr uint32_t StampHourMask = 0x1F;
// The seconds are split: their low three bits sit above the hour and their high three bits above
// the day.
constexpr int StampSecondLowShift = 13;
constexpr uint32_t StampSecondLowMask = 0x7;
constexpr int StampSecondLowBits = 3;
constexpr int StampDayShift = 16;
constexpr uint32_t StampDayMask = 0x1F;
constexpr int StampSecondHighShift = 21;
constexpr uint32_t StampSecondHighMask = 0x7;
constexpr int StampMonthShift = 24;
constexpr uint32_t StampMonthMask = 0xF;
constexpr int StampYearShift = 28;
// Four bits on top of StampFirstYear reach from 2013 to 2028.
constexpr uint32_t StampYearMask = 0xF;
constexpr int StampFirstYear = 2013;

const QString EventTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

uint32_t Field(uint32_t value, int shift, uint32_t mask)
{
    // The masks apply after the shift, so they are written as if the field started at bit 0.
    return (value >> shift) & mask;
}

QByteArray Slice(const QByteArray& record, int offset, int size)
{
    // The result has size bytes even for a short record; the missing ones are zero and appear as
    // digits "00" in the texts.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(EventByte(record, offset + i));
    return bytes;
}

// The hex digits of the bytes up to (not including) the first "F", which marks unused digits.
QString DigitsUpToF(const QByteArray& bytes)
{
    // The search works on digits, not bytes, so an odd number of them is possible: 12 3F FF gives
    // "123". It relies on HexText writing capitals. A leading F gives an empty text.
    const QString hex = HexText(bytes);
    const qsizetype end = hex.indexOf(QLatin1Char('F'));
    return end < 0 ? hex : hex.left(end);
}

void ReplaceFirst(QString& text, QChar from, QChar to)
{
    const qsizetype at = text.indexOf(from);
    if (at >= 0)
        text[at] = to;
}

} // namespace

uint8_t EventByte(const QByteArray& record, int offset)
{
    // Without the cast to uint8_t, bytes from 0x80 up would turn negative where char is signed and
    // spoil the values built from them.
    return offset >= 0 && offset < record.size() ? uint8_t(record[offset]) : 0;
}

uint16_t EventWord(const QByteArray& record, int offset)
{
    // The bytes 34 12 give 0x1234.
    return uint16_t(EventByte(record, offset) | (EventByte(record, offset + 1) << 8));
}

uint32_t EventDword(const QByteArray& record, int offset)
{
    // The upper word is widened before the shift; as a plain 16-bit value it would become a signed
    // int, and the shift could run into the sign bit.
    return uint32_t(EventWord(record, offset)) | (uint32_t(EventWord(record, offset + 2)) << 16);
}

int EventCode(const QByteArray& record)
{
    return EventByte(record, EventCodeOffset);
}

QDateTime DecodeEventStamp(const QByteArray& fourBytes)
{
    // The bytes 1E A8 B1 B5 make 0xB5B1A81E: minute 30, hour 8, day 17, month 5, year 2013 + 11,
    // and the seconds from 5 and 5 as 5 + 5 * 8 = 45, so 2024-05-17 08:30:45.
    const uint32_t stamp = EventDword(fourBytes, 0);
    const int second = int(Field(stamp, StampSecondLowShift, StampSecondLowMask) |
                           (Field(stamp, StampSecondHighShift, StampSecondHighMask) << StampSecondLowBits));
    const QDate date(StampFirstYear + int(Field(stamp, StampYearShift, StampYearMask)),
                     int(Field(stamp, StampMonthShift, StampMonthMask)),
                     int(Field(stamp, StampDayShift, StampDayMask)));
    const QTime time(int(Field(stamp, StampHourShift, StampHourMask)),
                     int(Field(stamp, StampMinuteShift, StampMinuteMask)), second);
    // One impossible part, such as month 0, 30 February or second 60, discards the whole stamp.
    if (!date.isValid() || !time.isValid())
        return EventStampZero();
    return QDateTime(date, time, Qt::UTC);
}

QDateTime EventStampZero()
{
    // No valid stamp can give this value because its years start at 2013, so callers can compare
    // with it to detect a bad stamp.
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

QString EventTimeText(const QDateTime& time)
{
    return time.toString(EventTimeFormat);
}

QString HexText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString UssdText(const QByteArray& record)
{
    // The digits are cut at the first F before the replacement: A1 00 BF FF FF FF gives "A100B"
    // and then "*100#".
    QString text = DigitsUpToF(Slice(record, DialOffset, DialSize));
    text.replace(QLatin1Char('A'), QLatin1Char('*'));
    text.replace(QLatin1Char('B'), QLatin1Char('#'));
    return text;
}

QString PhoneText(const QByteArray& record)
{
    return DigitsUpToF(Slice(record, DialOffset, DialSize));
}

QString BalanceText(const QByteArray& record)
{
    // For example, D1 23 E4 5F FF FF FF gives "D123E45" and then "-123.45". A D counts as the
    // minus sign only in front, and only the first E and the first C are replaced.
    QString text = DigitsUpToF(Slice(record, BalanceOffset, BalanceSize));
    if (text.startsWith(QLatin1Char('D')))
        text[0] = QLatin1Char('-');
    ReplaceFirst(text, QLatin1Char('E'), QLatin1Char('.'));
    ReplaceFirst(text, QLatin1Char('C'), QLatin1Char(','));
    return text;
}

QString VersionText(const QByteArray& record)
{
    return QStringLiteral("v%1.%2")
        .arg(EventByte(record, ValueOffset))
        .arg(EventByte(record, VersionMinorOffset));
}

QString ErrorNumberText(const QByteArray& record)
{
    return QStringLiteral("№") + QString::number(EventWord(record, ValueOffset));
}

QString TemperatureText(const QByteArray& record)
{
    // The cast makes the byte signed: 0xF6 shows as -10 rather than 246.
    return QString::number(int8_t(EventByte(record, ValueOffset))) + QStringLiteral("°C");
}

QString CodeText(const QByteArray& record)
{
    // Unlike the phone and USSD texts, the code is not cut at an F, since F may be a digit of it.
    return HexText(CardHolderBytes(record));
}

QString CoordinatesText(const QByteArray& record)
{
    // The dword stored later in the record comes first in the text.
    return CoordinateText(EventDword(record, CoordinateFirstOffset)) + QLatin1Char(',') +
           CoordinateText(EventDword(record, CoordinateSecondOffset));
}

QString CoordinateText(uint32_t value)
{
    // Each byte is written as a decimal number: 0x140C2D37 gives 55, 45, 12 and 20, that is
    // "55.451220".
    return FormatText(QStringLiteral("%.2d.%.2d%.2d%.2d"),
                      {int64_t(value & 0xFF), int64_t((value >> 8) & 0xFF), int64_t((value >> 16) & 0xFF),
                       int64_t((value >> 24) & 0xFF)});
}

QByteArray CardHolderBytes(const QByteArray& record)
{
    return Slice(record, CodeOffset, CodeSize);
}

bool CardHolderIsPhone(const QByteArray& record)
{
    return (EventByte(record, CardHolderFlagOffset) & CardHolderPhoneBit) != 0;
}

int AccessPointIndex(const QByteArray& record)
{
    // The mask drops bit 15: the word 0xB005 shifts to 0xB and leaves 3. AmountValue takes 5 from
    // the same word.
    return (EventWord(record, DataWordOffset) >> AccessPointShift) & AccessPointMask;
}

int AmountValue(const QByteArray& record)
{
    return EventWord(record, DataWordOffset) & AmountMask;
}

int ZoneIndex(const QByteArray& record)
{
    return EventByte(record, ZoneOffset);
}

int ZoneExtra(const QByteArray& record)
{
    return EventByte(record, ZoneExtraOffset);
}

int UserIndex(const QByteArray& record)
{
    return EventByte(record, UserOffset);
}

int PhoneSlot(const QByteArray& record)
{
    // The same byte as UserIndex, without its upper half: 0x23 is slot 3 here but user 35 there.
    return EventByte(record, UserOffset) & PhoneSlotMask;
}

int KeyNumber(const QByteArray& record)
{
    return EventByte(record, KeyNumberOffset);
}

int LoopState(const QByteArray& record)
{
    const uint8_t state = EventByte(record, LoopStateOffset);
    // Bits 2 to 7 are passed on unchanged, so the result is not limited to 0..3: 0x14 becomes
    // 0x16, while 0x15 stays as it is. A caller that wants the state alone has to mask it.
    return (state & LoopStateMask) == 0 ? (state | LoopStateNormal) : state;
}
