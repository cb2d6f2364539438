#pragma once

#include <QByteArrayView>
#include <QSet>

// What the controller's own event log says of changes made at the controller itself: a user or
// the engineer programming at the keypad, a card holder added to or removed from a list. Other
// events (passes, alarms, a configurator connected, which this program's own sign-in may log) say
// nothing of the configuration.

// The most new events an operation reads to look for such changes: about 0.6 s at 38400 baud.
constexpr int ChangeSignalRecordLimit = 128;

// The blocks (1..27) that the events among records (16 bytes each) may have changed.
QSet<int> BlocksChangedByEvents(QByteArrayView records);
