#pragma once

#include "link/MemoryMap.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>

// The controller's 16-byte event record and the decoders of its data fields. Every decoder takes the
// whole record (EventRecordSize bytes, link/MemoryMap.h); missing bytes of a shorter one read as 0.

// Offsets within the record.
constexpr int EventCodeOffset = 3;
constexpr int EventStampOffset = 4;
constexpr int EventStampSize = 4;

// Which data fields an event code carries. The numbers are the bit numbers within TEventFields.
enum TEventField : int {
    efZone = 1,
    efLoopState = 2,
    efTechZone = 3,
    efTechZoneState = 4,
    efUser = 5,
    efUssd = 6,
    efPhone = 7,
    efErrorNumber = 8,
    efTemperature = 9,
    efBalance = 10,
    efVersion = 11,
    efCardHolder = 12,
    efCode = 13,
    efAccessPoint = 14,
    efPhoneSlot = 15,
    efZoneExtra = 16,
    efCoordinates = 17,
    efAmount = 18,
    efKeyNumber = 19,
    efChannel = 20,
};

// A set of TEventField, one bit per field number.
using TEventFields = uint32_t;

constexpr TEventFields FieldBit(TEventField field)
{
    return TEventFields(1) << field;
}

constexpr bool HasField(TEventFields fields, TEventField field)
{
    return (fields & FieldBit(field)) != 0;
}

// Byte k of the record (0 when the record is shorter).
uint8_t EventByte(const QByteArray& record, int offset);
// 16-bit and 32-bit little-endian values at the offset.
uint16_t EventWord(const QByteArray& record, int offset);
uint32_t EventDword(const QByteArray& record, int offset);
// The event code, byte 3.
int EventCode(const QByteArray& record);

// The packed 4-byte little-endian time stamp (bytes 4-7 of the record) as a wall-clock date and time
// without time zone (Qt::UTC, so that no daylight-saving gap moves it). A stamp that is no valid date
// and time gives EventStampZero().
QDateTime DecodeEventStamp(const QByteArray& fourBytes);
// The zero of the date-time scale, 1899-12-30 00:00:00.
QDateTime EventStampZero();
// The time as the event log shows it: "yyyy-MM-dd HH:mm:ss".
QString EventTimeText(const QDateTime& time);

// Two upper-case hex digits per byte, high nibble first, in byte order.
QString HexText(const QByteArray& bytes);

// Field texts of the record.
QString UssdText(const QByteArray& record);           // bytes 9-14, up to the first "F", A -> "*", B -> "#"
QString PhoneText(const QByteArray& record);          // bytes 9-14, up to the first "F"
QString BalanceText(const QByteArray& record);        // bytes 8-14: leading D is "-", E is ".", C is ","
QString VersionText(const QByteArray& record);        // "v" byte 13 "." byte 14
QString ErrorNumberText(const QByteArray& record);    // "№" and word 13
QString TemperatureText(const QByteArray& record);    // byte 13 signed, "°C"
QString CodeText(const QByteArray& record);           // bytes 10-14, ten hex digits
QString CoordinatesText(const QByteArray& record);    // CoordinateText of dword 12, ",", of dword 8
QString CoordinateText(uint32_t value);               // bytes lowest first as "%.2d.%.2d%.2d%.2d"
QByteArray CardHolderBytes(const QByteArray& record); // bytes 10-14, the card code or phone digits
bool CardHolderIsPhone(const QByteArray& record);     // byte 9 bit 7
int AccessPointIndex(const QByteArray& record);       // word 8 bits 12-14, also the channel index
int AmountValue(const QByteArray& record);            // word 8 bits 0-11
int ZoneIndex(const QByteArray& record);              // byte 10, zone or technical zone from 0
int ZoneExtra(const QByteArray& record);              // byte 12
int UserIndex(const QByteArray& record);              // byte 8, phone user from 0
int PhoneSlot(const QByteArray& record);              // byte 8 bits 0-3
int KeyNumber(const QByteArray& record);              // byte 15
// The loop state of byte 11; a state of 0 in bits 0-1 counts as normal (2).
int LoopState(const QByteArray& record);
