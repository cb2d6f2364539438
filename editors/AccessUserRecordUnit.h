#pragma once

#include "link/MemoryMap.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class IniFile;

// One access-control user as the controller keeps it: 128 bytes, laid out as below.
struct TAccessUserRecord
{
    std::array<uint8_t, AccessUserRecordSize> Bytes{};
    bool operator==(const TAccessUserRecord&) const = default;
};
using TAccessUserRecordDynArray = std::vector<TAccessUserRecord>;

// Offsets inside a record.
constexpr int RecDoors = 0;       // bit i: access point i
constexpr int RecCard = 1;        // 5 bytes, least significant first
constexpr int RecFlags = 6;       // bits 2..7, see the masks below
constexpr int RecIntervals = 7;   // start 1 h, m, end 1 h, m, start 2 h, m, end 2 h, m
constexpr int RecDaysOfWeek = 15; // bit 0 Monday .. bit 6 Sunday
constexpr int RecPhone1 = 16;     // 8-byte number field
constexpr int RecPhone2 = 24;     // 8-byte number field
constexpr int RecName = 32;       // 32-byte name field
constexpr int RecDepartment = 64; // 32-byte name field
constexpr int RecReserved = 96;   // 32 bytes
constexpr int RecIntervalBytes = 8;
constexpr int RecReservedSize = 32;

constexpr uint8_t FlagReportPhone1 = 0x04;
constexpr uint8_t FlagReportPhone2 = 0x08;
constexpr uint8_t FlagReportPhoneSecurity = 0x10;
constexpr uint8_t FlagActionSirene = 0x20;
constexpr uint8_t FlagActionAccessPhone1 = 0x40;
constexpr uint8_t FlagActionNotifyStatus = 0x80;
constexpr uint8_t DaysOfWeekMask = 0x7F;

constexpr int CardDisplayDigits = 10; // as typed in the editor
constexpr int CardProjectDigits = 12; // as kept in the project file: "00" and the ten digits

// Called with the index of the record at hand and the highest index; set cancel to stop.
using TProgressHandler = std::function<void(qint64 position, qint64 total, bool& cancel)>;

// --- Whole records and blocks 22 and 24 ---

QByteArray EncodeAccessUserRecord(const TAccessUserRecord& record); // 128 bytes
// Bytes missing from a short input read as blank memory (0xFF).
TAccessUserRecord DecodeAccessUserRecord(const QByteArray& bytes);

QByteArray EncodeAccessUserCount(const TAccessUserRecordDynArray& records);   // block 22, 16 bits LE
int DecodeAccessUserCount(const QByteArray& block);                           // 0..65535, missing bytes 0xFF
QByteArray EncodeAccessUserRecords(const TAccessUserRecordDynArray& records); // block 24
// min(count, MaxAccessUsers) records from the start of block 24; a block too short for them reads as blank.
TAccessUserRecordDynArray DecodeAccessUserRecords(const QByteArray& block, int count);

// --- The card code's three forms ---

// 12-digit project text -> the record's 5 bytes: filled with "F", 6 bytes, first dropped, reversed.
QByteArray CardTextToCode(const QString& text);
// The record's 5 bytes -> 12 upper-case digits, the first pair "00".
QString CodeToCardText(const QByteArray& code);
// The ten digits the editor shows, and back ("00" put in front).
QString CodeToDisplayText(const QByteArray& code);
QByteArray DisplayTextToCode(const QString& text);

// --- Field access ---

QByteArray RecordField(const TAccessUserRecord& record, int offset, int size);
void SetRecordField(TAccessUserRecord& record, int offset, const QByteArray& bytes);
QString RecordName(const TAccessUserRecord& record);
void SetRecordName(TAccessUserRecord& record, const QString& name);
QString RecordDepartment(const TAccessUserRecord& record);
void SetRecordDepartment(TAccessUserRecord& record, const QString& department);
QByteArray RecordCard(const TAccessUserRecord& record); // 5 bytes
void SetRecordCard(TAccessUserRecord& record, const QByteArray& code);
QString RecordPhone(const TAccessUserRecord& record, int offset); // RecPhone1 or RecPhone2
void SetRecordPhone(TAccessUserRecord& record, int offset, const QString& number);

// --- Name lookups for access events ---

// The name of the first record whose card bytes equal the reversed 5 event bytes; empty when none.
QString FindNameByCard(const TAccessUserRecordDynArray& records, const QByteArray& code);
// The event bytes as ten hexadecimal digits, packed as an 8-byte number field; its digit bytes 2..6
// are compared with the five record bytes that end with the last digit byte of phone 1, then of phone 2.
// A phone whose digit count exceeds what its field holds is skipped.
QString FindNameByPhone(const TAccessUserRecordDynArray& records, const QByteArray& digits);

// --- Project file ---

// Writes "AccessUserCount", "AccessOpenTime" into section and one section "AccessUser" + n per record.
// A cancel through progress stops the loop and leaves "AccessUserCount" at the number of sections
// written by this save. Returns false when cancelled.
bool SaveAccessUsers(IniFile& ini, const QString& section, const TAccessUserRecordDynArray& records,
                     uint8_t openTime, const TProgressHandler& progress);

struct TAccessUsersLoadResult
{
    TAccessUserRecordDynArray Records; // on cancel: the records loaded before it
    uint8_t OpenTime = 0;
    int StoredCount = 0;          // "AccessUserCount" as found in the file
    bool CountOutOfRange = false; // negative or above MaxAccessUsers: 0 or MaxAccessUsers loaded
    bool Cancelled = false;
};
TAccessUsersLoadResult LoadAccessUsers(const IniFile& ini, const QString& section,
                                       const TProgressHandler& progress);
