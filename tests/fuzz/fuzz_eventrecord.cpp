// The event record decoders and the event texts on arbitrary record bytes.
//
// Input: one record; shorter and longer ones than 16 bytes are allowed, as the decoders accept them.
#include "FuzzSupport.h"

#include "eventlog/EventRecordUnit.h"
#include "eventlog/EventTextsUnit.h"

#include <QRegularExpression>

namespace {

// Names that check what the texts ask of them.
class TCheckingNames : public IEventNames
{
public:
    QString UserName(int n) const override
    {
        // A record byte passed on as a signed char would arrive here negative, 0xFF as -1, and end
        // the run.
        Require(n >= 0 && n <= 255, "a user index is a byte");
        return QStringLiteral("user%1").arg(n);
    }
    QString ZoneName(int n) const override
    {
        Require(n >= 0 && n <= 255, "a zone index is a byte");
        return QStringLiteral("zone%1").arg(n);
    }
    QString ZoneCaption(int n) const override
    {
        Require(n >= 0 && n <= 255, "a zone index is a byte");
        return QStringLiteral("Z%1").arg(n);
    }
    QString TechZoneStateName(int n, int s) const override
    {
        Require(n >= 0 && n <= 255 && s >= 0 && s <= 255, "a technical zone and its state are bytes");
        // The two low bits hold the loop state, so a state such as 4 is refused as well as 0. The
        // caller has to replace a zero loop state before asking for the name.
        Require((s & 3) != 0, "a loop state of 0 counts as normal");
        return QStringLiteral("tz%1.%2").arg(n).arg(s);
    }
    QString AccessPointName(int k) const override
    {
        Require(k >= 0 && k < 8, "an access point is 0..7");
        return QStringLiteral("door%1").arg(k);
    }
    QString ChannelName(int k) const override
    {
        Require(k >= 0 && k < 8, "a channel is 0..7");
        // Hands the index on to ChannelText, so that its texts for 0 to 7 are run as well.
        return ChannelText(k);
    }
    QString FindNameByCard(const QByteArray& code) const override
    {
        // Cards are never found while phones always are, so the event texts meet both results of a
        // lookup.
        Require(code.size() == 5, "a card code is five bytes");
        return QString();
    }
    QString FindNameByPhone(const QByteArray& digits) const override
    {
        Require(digits.size() == 5, "a phone holder is five bytes");
        return QStringLiteral("phone");
    }
};

// The pattern is anchored at both ends, so a stray character before or after a good part fails the
// match. Without the Unicode properties option \d takes ASCII digits only.
bool Matches(const QString& text, const char* pattern)
{
    const QRegularExpression re(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
    return re.match(text).hasMatch();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray record = InputBytes(data, size);
    // left() returns a shorter record whole, so this is at most 16 bytes, not exactly 16.
    const QByteArray record16 = record.left(16);

    // mid() clips at the end of the record, so a short one passes a partial or empty stamp, and
    // even that must decode to a valid date and time.
    const QDateTime stamp = DecodeEventStamp(record.mid(EventStampOffset, EventStampSize));
    Require(stamp.isValid(), "every stamp gives a date and time");
    Require(stamp == EventStampZero() || (stamp.date().year() >= 2013 && stamp.date().year() <= 2028),
            "a stamp is zero or within its sixteen years");
    Require(Matches(EventTimeText(stamp), "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"), "the time text");

    Require(Matches(UssdText(record), "[0-9*#C-E]{0,12}"), "a USSD text");
    Require(Matches(PhoneText(record), "[0-9A-E]{0,12}"), "a phone text");
    Require(Matches(BalanceText(record), "-?[0-9ABCDE.,]{0,14}"), "a balance text");
    Require(Matches(CodeText(record), "[0-9A-F]{10}"), "a code text");
    // Both numbers need at least two digits before the point and six after it, without a sign:
    // 10.500000,20.250000 passes, 5.5,20.25 does not.
    Require(Matches(CoordinatesText(record), "\\d{2,3}\\.\\d{6,9},\\d{2,3}\\.\\d{6,9}"), "coordinates");
    Require(Matches(VersionText(record), "v\\d{1,3}\\.\\d{1,3}"), "a version");
    Require(CardHolderBytes(record).size() == 5, "five card holder bytes");
    Require(AmountValue(record) >= 0 && AmountValue(record) < 4096, "an amount is twelve bits");
    Require(PhoneSlot(record) >= 0 && PhoneSlot(record) < 16, "a phone slot is four bits");
    // The same rule that TechZoneStateName checks for the state it is given.
    Require((LoopState(record) & 3) != 0, "a loop state is never 0");

    const TCheckingNames names;
    // The checks in TCheckingNames run inside this call, so a bad index ends the run before a row
    // is returned.
    const TEventRowTexts row = DescribeEvent(record, names);
    Require(row.Time == EventTimeText(stamp), "the row's time is the stamp's");
    // Codes 61 to 128 may have a text or none; every other code, 60 and 129 included, must have
    // one.
    Require(!row.Event.isEmpty() || (EventCode(record) > 60 && EventCode(record) < 129),
            "only the codes without a description have no event text");
    // The row came from the full record and the list comes from its first 16 bytes, so equality
    // shows that later bytes have no effect. The order of the five texts is part of the check.
    const QStringList list = DescribeEventTexts(record16, names);
    Require(list == QStringList({row.Time, row.Event, row.User, row.Zone, row.Note}),
            "the list is the row's texts, and bytes beyond 16 are ignored");

    // Three digits are allowed because the fields are not held to clock or calendar ranges: an
    // hour of 200 passes, unlike in the event stamp.
    Require(
        Matches(StatusTimeText(record.left(6)), "\\d{2,3}\\.\\d{2,3}\\.\\d{2,3} \\d{2,3}:\\d{2,3}:\\d{2,3}"),
        "a status time");
    for (const char b : record16) {
        // The cast keeps bytes from 0x80 up positive where char is signed. An empty record skips
        // the loop.
        Require(!GroupStateText(uint8_t(b)).isEmpty(), "a group state text");
        Require(!GroupSourceText(uint8_t(b)).isEmpty(), "a group source text");
    }
    return 0;
}
