/*
 * Packs access-control users into fixed-size byte records and blocks, looks names up by event
 * bytes, and carries the records to and from the project file. The record bytes are the one shared
 * form: the field helpers reach them by offset, and the block codecs, the lookups and the save and
 * load loops work on the same bytes. Between text and record a card code is reversed and loses or
 * regains its first byte. Saving and loading share one progress reporter, whose immediate report
 * has to come before the timed ones.
 */
#include "editors/AccessUserRecordUnit.h"

#include "common/IniFile.h"
#include "common/Utils.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstring>

namespace {
const QString KeyAccessUserCount = QStringLiteral("AccessUserCount");
const QString KeyAccessOpenTime = QStringLiteral("AccessOpenTime");
const QString UserSectionPrefix = QStringLiteral("AccessUser");
const QString KeyName = QStringLiteral("Name");
const QString KeyDepartment = QStringLiteral("Department");
const QString KeyFlags = QStringLiteral("Flags");   // the doors
const QString KeyFlags2 = QStringLiteral("Flags2"); // the flags byte
const QString KeyCard = QStringLiteral("Card");
// Bytes 7..14 in record order.
const std::array<QString, RecIntervalBytes> KeyIntervals = {
    QStringLiteral("IntervalStartHour1"), QStringLiteral("IntervalStartMin1"),
    QStringLiteral("IntervalEndHour1"),   QStringLiteral("IntervalEndMin1"),
    QStringLiteral("IntervalStartHour2"), QStringLiteral("IntervalStartMin2"),
    QStringLiteral("IntervalEndHour2"),   QStringLiteral("IntervalEndMin2")};
const QString KeyDaysOfWeek = QStringLiteral("DaysOfWeek");
const QString KeyPhoneNumber1 = QStringLiteral("PhoneNumber1");
const QString KeyPhoneNumber2 = QStringLiteral("PhoneNumber2");

constexpr int CountBlockSize = 2;
constexpr qint64 ProgressIntervalMs = 500;
constexpr int PhoneKeyOffset = 2; // the digit bytes of a number field
// Two digits to a byte in the bytes after the first two of the field: 2 * (8 - 2) = 12 digits.
constexpr int PhoneMaxDigits = 2 * (Phone8Size - 2);

QString UserSection(int index)
{
    // Sections are numbered from 1, so record 0 goes to "AccessUser1".
    return UserSectionPrefix + QString::number(index + 1);
}

uint8_t LowByte(int value)
{
    // Wraps instead of clamping: 300 becomes 44 and -1 becomes 255.
    return uint8_t(value & 0xFF);
}

// Reports at most every half second after the first report, so that the loop is not slowed down.
class TProgressReporter
{
public:
    // The handler is kept by reference, so it must outlive the reporter. Both users pass their own
    // parameter and keep the reporter on the stack.
    TProgressReporter(const TProgressHandler& handler, qint64 total) : Handler(handler), Total(total) {}

    bool Report(qint64 position) // true: cancelled
    {
        // Starts the timer that ReportDue reads, so one Report has to come before the first
        // ReportDue.
        Timer.start();
        return Call(position);
    }
    bool ReportDue(qint64 position)
    {
        // A step at exactly 500 ms still stays silent; the first call after that reports.
        if (Timer.elapsed() <= ProgressIntervalMs)
            return false;
        // Restarted before the handler runs, so the time spent in the handler counts towards the
        // next interval.
        Timer.start();
        return Call(position);
    }

private:
    bool Call(qint64 position)
    {
        // Stays false when there is no handler, so a save or load without progress cannot be
        // cancelled.
        bool cancel = false;
        if (Handler)
            Handler(position, Total, cancel);
        return cancel;
    }

    const TProgressHandler& Handler;
    qint64 Total;
    QElapsedTimer Timer;
};
} // namespace

QByteArray EncodeAccessUserRecord(const TAccessUserRecord& record)
{
    return QByteArray(reinterpret_cast<const char*>(record.Bytes.data()), AccessUserRecordSize);
}

TAccessUserRecord DecodeAccessUserRecord(const QByteArray& bytes)
{
    TAccessUserRecord record;
    // Filled before the copy so that bytes the input lacks keep 0xFF. Input longer than a record
    // is cut by the size below.
    record.Bytes.fill(0xFF);
    std::memcpy(record.Bytes.data(), bytes.constData(),
                size_t(std::min<qsizetype>(bytes.size(), AccessUserRecordSize)));
    return record;
}

QByteArray EncodeAccessUserCount(const TAccessUserRecordDynArray& records)
{
    // The same limit as in EncodeAccessUserRecords, so the count block and the record block agree
    // on the number of records.
    const int count = std::min(int(records.size()), MaxAccessUsers);
    QByteArray block(CountBlockSize, '\0');
    // Low byte first: 300 users (0x012C) give 2C 01.
    block[0] = char(count & 0xFF);
    block[1] = char((count >> 8) & 0xFF);
    return block;
}

int DecodeAccessUserCount(const QByteArray& block)
{
    // An empty block decodes to 65535. The value is not limited here; DecodeAccessUserRecords
    // clamps the count it is given.
    const uint8_t low = block.size() > 0 ? uint8_t(block[0]) : 0xFF;
    const uint8_t high = block.size() > 1 ? uint8_t(block[1]) : 0xFF;
    return low | (high << 8);
}

QByteArray EncodeAccessUserRecords(const TAccessUserRecordDynArray& records)
{
    const int count = std::min(int(records.size()), MaxAccessUsers);
    QByteArray block;
    block.reserve(qsizetype(count) * AccessUserRecordSize);
    for (int i = 0; i < count; ++i)
        block.append(reinterpret_cast<const char*>(records[size_t(i)].Bytes.data()), AccessUserRecordSize);
    return block;
}

TAccessUserRecordDynArray DecodeAccessUserRecords(const QByteArray& block, int count)
{
    // A count of 65535 from a blank count block ends as MaxAccessUsers records, a negative one as
    // none.
    const int n = std::clamp(count, 0, MaxAccessUsers);
    TAccessUserRecordDynArray records;
    records.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        records.push_back(
            DecodeAccessUserRecord(block.mid(qsizetype(i) * AccessUserRecordSize, AccessUserRecordSize)));
    return records;
}

QByteArray CardTextToCode(const QString& text)
{
    // For "001234567890" the six bytes are 00 12 34 56 78 90; the first is dropped and the rest
    // reversed, so the record holds 90 78 56 34 12.
    return ReverseCode5(Card6To5(HexToCard(text)));
}

QString CodeToCardText(const QByteArray& code)
{
    // The steps of CardTextToCode undone in the opposite order; 90 78 56 34 12 gives
    // "001234567890" again.
    return CardToHex(Card5To6(ReverseCode5(code)));
}

QString CodeToDisplayText(const QByteArray& code)
{
    // Skips the 12 - 10 = 2 leading digits, the "00" that DisplayTextToCode puts back.
    return CodeToCardText(code).mid(CardProjectDigits - CardDisplayDigits);
}

QByteArray DisplayTextToCode(const QString& text)
{
    return CardTextToCode(QStringLiteral("00") + text.left(CardDisplayDigits));
}

QByteArray RecordField(const TAccessUserRecord& record, int offset, int size)
{
    // Copies the bytes out, so the result stays valid after the record changes. Offset and size
    // must lie within the record; nothing is checked here.
    return QByteArray(reinterpret_cast<const char*>(record.Bytes.data() + offset), size);
}

void SetRecordField(TAccessUserRecord& record, int offset, const QByteArray& bytes)
{
    // The copy is limited by the end of the record, not by the end of the field. Callers must pass
    // no more bytes than the field holds, or the next field is overwritten; fewer bytes leave the
    // rest of the field as it was.
    const qsizetype size = std::min<qsizetype>(bytes.size(), AccessUserRecordSize - offset);
    std::memcpy(record.Bytes.data() + offset, bytes.constData(), size_t(size));
}

QString RecordName(const TAccessUserRecord& record)
{
    return DecodeName(RecordField(record, RecName, NameFieldSize));
}

void SetRecordName(TAccessUserRecord& record, const QString& name)
{
    SetRecordField(record, RecName, EncodeName(name));
}

QString RecordDepartment(const TAccessUserRecord& record)
{
    return DecodeName(RecordField(record, RecDepartment, NameFieldSize));
}

void SetRecordDepartment(TAccessUserRecord& record, const QString& department)
{
    SetRecordField(record, RecDepartment, EncodeName(department));
}

QByteArray RecordCard(const TAccessUserRecord& record)
{
    return RecordField(record, RecCard, Card5Size);
}

void SetRecordCard(TAccessUserRecord& record, const QByteArray& code)
{
    // Cut to five bytes because the flags byte follows the card directly.
    SetRecordField(record, RecCard, code.left(Card5Size));
}

QString RecordPhone(const TAccessUserRecord& record, int offset)
{
    return DecodePhone8(RecordField(record, offset, Phone8Size));
}

void SetRecordPhone(TAccessUserRecord& record, int offset, const QString& number)
{
    SetRecordField(record, offset, EncodePhone8(number));
}

QString FindNameByCard(const TAccessUserRecordDynArray& records, const QByteArray& code)
{
    if (code.size() < Card5Size)
        return QString();
    // Event bytes come in the opposite order to the record's, so the key is reversed once and then
    // compared with the raw record bytes.
    const QByteArray key = ReverseCode5(code.left(Card5Size));
    for (const TAccessUserRecord& record : records)
        if (std::memcmp(record.Bytes.data() + RecCard, key.constData(), Card5Size) == 0)
            return RecordName(record);
    return QString();
}

QString FindNameByPhone(const TAccessUserRecordDynArray& records, const QByteArray& digits)
{
    if (digits.size() < Card5Size)
        return QString();
    // Packing the key like a stored phone gives both sides the same digit layout, so whole bytes
    // can be compared.
    const QByteArray key = EncodePhone8(BytesToHex(digits.left(Card5Size))).mid(PhoneKeyOffset, Card5Size);
    // The window ends with the phone's last digit byte (field byte 1 + ceil(d / 2)); for short numbers
    // it reaches back before the digit bytes, which is how the controller compares them.
    auto matches = [&key](const TAccessUserRecord& record, int field) {
        // The first byte of a number field is its digit count.
        const int count = record.Bytes[size_t(field)];
        if (count > PhoneMaxDigits)
            return false; // blank or foreign bytes: the window would leave the field
        // An odd count takes a whole byte for its last digit. With 11 digits the last byte is
        // field + 7 and the window starts at field + 3; with 4 digits it runs from field - 1 to
        // field + 3.
        const int last = field + 1 + (count + 1) / 2;
        const int first = last - (Card5Size - 1);
        return std::memcmp(record.Bytes.data() + first, key.constData(), Card5Size) == 0;
    };
    // Both phones of a record are tried before the next record, so list order decides between
    // users who share a number.
    for (const TAccessUserRecord& record : records)
        if (matches(record, RecPhone1) || matches(record, RecPhone2))
            return RecordName(record);
    return QString();
}

bool SaveAccessUsers(IniFile& ini, const QString& section, const TAccessUserRecordDynArray& records,
                     uint8_t openTime, const TProgressHandler& progress)
{
    // Records beyond MaxAccessUsers are not written, and the stored count says so.
    const int count = std::min(int(records.size()), MaxAccessUsers);
    ini.WriteInteger(section, KeyAccessUserCount, count);
    ini.WriteInteger(section, KeyAccessOpenTime, openTime);

    TProgressReporter reporter(progress, count - 1);
    // A cancelled save must not leave a count that promises sections it did not write.
    auto stop = [&](int written) {
        ini.WriteInteger(section, KeyAccessUserCount, written);
        return false;
    };
    // A cancel at the first report comes before any user section is written, hence the count 0.
    if (reporter.Report(0))
        return stop(0);
    for (int i = 0; i < count; ++i) {
        const TAccessUserRecord& record = records[size_t(i)];
        const QString user = UserSection(i);
        ini.WriteString(user, KeyName, RecordName(record));
        ini.WriteString(user, KeyDepartment, RecordDepartment(record));
        // The two keys are easily swapped: "Flags" holds the doors byte and "Flags2" the flags
        // byte. LoadAccessUsers reads them the same way round.
        ini.WriteInteger(user, KeyFlags, record.Bytes[RecDoors]);
        ini.WriteInteger(user, KeyFlags2, record.Bytes[RecFlags]);
        ini.WriteString(user, KeyCard, CodeToCardText(RecordCard(record)));
        for (int k = 0; k < RecIntervalBytes; ++k)
            ini.WriteInteger(user, KeyIntervals[size_t(k)], record.Bytes[size_t(RecIntervals + k)]);
        ini.WriteInteger(user, KeyDaysOfWeek, record.Bytes[RecDaysOfWeek]);
        ini.WriteString(user, KeyPhoneNumber1, RecordPhone(record, RecPhone1));
        ini.WriteString(user, KeyPhoneNumber2, RecordPhone(record, RecPhone2));
        // Record i is complete at this point, so i + 1 sections exist. The last record is not
        // asked about, as there is nothing left to cancel.
        if (i < count - 1 && reporter.ReportDue(i))
            return stop(i + 1);
    }
    // The last report hides the progress display.
    if (count > 1)
        reporter.Report(count - 1);
    // The answer to the last report is ignored, because everything has been written by then.
    return true;
}

TAccessUsersLoadResult LoadAccessUsers(const IniFile& ini, const QString& section,
                                       const TProgressHandler& progress)
{
    TAccessUsersLoadResult result;
    const int openTime = ini.ReadInteger(section, KeyAccessOpenTime, 0);
    // An open time of 300 is noted as refused and loaded as 255; -5 is noted and loaded as 0.
    if (openTime != std::clamp(openTime, 0, 255))
        ini.NoteRefused(section, KeyAccessOpenTime);
    result.OpenTime = uint8_t(std::clamp(openTime, 0, 255));
    result.StoredCount = ini.ReadInteger(section, KeyAccessUserCount, 0);
    const int count = std::clamp(result.StoredCount, 0, MaxAccessUsers);
    // Compared with the unclamped value, so the caller can tell a shortened list from one that was
    // stored that way.
    result.CountOutOfRange = count != result.StoredCount;
    if (count == 0)
        return result;

    TProgressReporter reporter(progress, count - 1);
    if (reporter.Report(0)) {
        result.Cancelled = true;
        return result;
    }
    result.Records.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString user = UserSection(i);
        // Starts as all zeros, unlike a record decoded from a short block, which is filled with
        // 0xFF.
        TAccessUserRecord record;
        record.Bytes[RecDoors] = LowByte(ini.ReadInteger(user, KeyFlags, 0));
        record.Bytes[RecFlags] = LowByte(ini.ReadInteger(user, KeyFlags2, 0));
        // A missing card reads as FF FF FF FF FF.
        SetRecordCard(record, CardTextToCode(ini.ReadString(user, KeyCard, QString())));
        for (int k = 0; k < RecIntervalBytes; ++k)
            record.Bytes[size_t(RecIntervals + k)] =
                LowByte(ini.ReadInteger(user, KeyIntervals[size_t(k)], 0));
        record.Bytes[RecDaysOfWeek] = LowByte(ini.ReadInteger(user, KeyDaysOfWeek, 0));
        SetRecordPhone(record, RecPhone1, ini.ReadString(user, KeyPhoneNumber1, QString()));
        SetRecordPhone(record, RecPhone2, ini.ReadString(user, KeyPhoneNumber2, QString()));
        SetRecordDepartment(record, ini.ReadString(user, KeyDepartment, QString()));
        SetRecordName(record, ini.ReadString(user, KeyName, QString()));
        // Reserved bytes stay 0.
        result.Records.push_back(record);
        // Record i is already in the list, so a cancelled load returns it along with the earlier
        // ones.
        if (i < count - 1 && reporter.ReportDue(i)) {
            result.Cancelled = true;
            return result;
        }
    }
    // With a single record the first report already had position 0 of 0, so no closing one is
    // needed.
    if (count > 1)
        reporter.Report(count - 1);
    return result;
}
