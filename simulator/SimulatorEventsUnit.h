#pragma once

#include <QByteArray>
#include <QDateTime>
#include <cstdint>

// The controller's side of the event record: what the simulated controller writes into its log ring.

constexpr int FirstEventCode = 1;
constexpr int LastEventCode = 140;
constexpr int FirstStampYear = 2013;
constexpr int LastStampYear = 2028;

// The 32-bit packed time stamp of a record (bytes 4..7). Years outside the range the stamp can
// hold are clamped to its first or last year.
uint32_t PackEventStamp(const QDateTime& time);

// The 6-byte time of a group's last change in the group status: second, minute, hour, day,
// month, two-digit year.
QByteArray EncodeStatusTime(const QDateTime& time);

// A 16-byte record with the given event code and time and data bytes that fit the code's fields.
// Bytes 0..2 carry the low 24 bits of sequence, which also varies the data values.
QByteArray MakeEventRecord(uint8_t code, const QDateTime& time, uint32_t sequence);
