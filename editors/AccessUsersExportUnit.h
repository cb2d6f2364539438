#pragma once

#include "common/SpreadsheetUnit.h"
#include "editors/AccessUserRecordUnit.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// Sheet columns of the users export: name, department, phone 1, phone 2, interval 1, interval 2,
// doors, days.
constexpr int UsersSheetColumns = 8;
constexpr int UsersSheetPhone1Column = 2; // C; phone 2 follows in D

// "1x3xxxxx" for 0x05: digit k where bit k - 1 is set, "x" elsewhere.
QString BitDigits(uint8_t mask);
// "08:00-17:30" from the four bytes at offset (RecIntervals or RecIntervals + 4).
QString IntervalText(const TAccessUserRecord& record, int offset);

// The title line of the sheet.
QString UsersTitleLine();
// One record's line, the two phone fields left empty: they are written as text afterwards.
QString UsersExportLine(const TAccessUserRecord& record);

// The users export's worksheet: the title row and one row per record in list order, phones as text
// in the columns they take in that row. progress gets (records done, records in all); nullopt when
// it cancels.
std::optional<TSheet> BuildUsersSheet(const TAccessUserRecordDynArray& records,
                                      const TExportProgress& progress = {});
