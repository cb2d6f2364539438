#pragma once

#include <QByteArray>
#include <QString>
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
