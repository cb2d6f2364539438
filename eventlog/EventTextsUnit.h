#pragma once

#include "eventlog/EventRecordUnit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// Texts made from the controller's status bytes and time stamps, shown in the device panel and in
// the event log.

// The state of an alarm group from its state byte: disarmed, armed "stay at home", or armed.
QString GroupStateText(uint8_t stateByte);
// Who changed the group's state last: a zone or a user, with its number (1..16).
QString GroupSourceText(uint8_t stateByte);
// A 6-byte time stamp (second, minute, hour, day, month, two-digit year) as "dd.mm.yy hh:nn:ss".
// Missing bytes count as 0.
QString StatusTimeText(const QByteArray& sixBytes);

// --- Event texts ---

// The names the event texts take from the editors. The main window answers them with the current
// contents of the editors' fields, so that a row shows the names valid when it was added.
class IEventNames
{
public:
    virtual ~IEventNames() = default;

    // n = 0..7: the user name field of phone user n + 1 (even when empty); otherwise "#" and n in decimal.
    virtual QString UserName(int n) const = 0;
    // n = 0..5: the name edit of zone n; otherwise ZoneCaption(n).
    virtual QString ZoneName(int n) const = 0;
    // "Z" and n + 1 for n < 6; otherwise "Z", n - 5, " (", n + 1, ")", so 6 gives "Z1 (7)" (the zones
    // editor's ZoneCaption). n is a byte, 0..255.
    virtual QString ZoneCaption(int n) const = 0;
    // n = 0..5 and s = 1..3: the state name of technical zone n, s = 1 under "Замыкание", 2 under
    // "Норма", 3 under "Обрыв"; any other n or s (s is byte 11 as stored, up to 255): LoopStateText(s).
    virtual QString TechZoneStateName(int n, int s) const = 0;
    // k = 0..7: the name field of access point k, which may be empty.
    virtual QString AccessPointName(int k) const = 0;
    // k = 0..7: ChannelText(k).
    virtual QString ChannelName(int k) const = 0;
    // The 5 card bytes of the event: the name of the first access user with that card, or empty.
    virtual QString FindNameByCard(const QByteArray& code) const = 0;
    // The 5 bytes of the event holding the last 10 phone digits: the name of the first access user
    // with that phone, or empty.
    virtual QString FindNameByPhone(const QByteArray& digits) const = 0;
};

constexpr int EventCodeCount = 140;

// One entry of the event table: the event's name (empty for codes without a description) and the
// data fields it carries.
struct TEventDescription
{
    QString Text;
    TEventFields Fields = 0;
};

// Entries for codes 1..140 at index code - 1, translated once on first use.
const QList<TEventDescription>& EventDescriptions();

// The loop state by s modulo 4: 1 "Замыкание", 3 "Обрыв", 0 and 2 "Норма".
QString LoopStateText(int s);
// k = 0..6 "USER1".."USER7", 7 "SERVER"; other k "#" and k in decimal.
QString ChannelText(int k);

// The five texts of one event log row.
struct TEventRowTexts
{
    QString Time;
    QString Event;
    QString User;
    QString Zone;
    QString Note;
};

// The texts of a 16-byte record; missing bytes count as 0, bytes beyond 16 are ignored.
TEventRowTexts DescribeEvent(const QByteArray& record, const IEventNames& names);
// The same as a list: time, event, user, zone, note.
QStringList DescribeEventTexts(const QByteArray& record16, const IEventNames& names);
