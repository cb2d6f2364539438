#pragma once

#include "office/SpreadsheetUnit.h"
#include "editors/AccessUserRecordUnit.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// Sheet columns of the users export: name, department, phone 1, phone 2, interval 1, interval 2,
// doors, days, card code.
constexpr int UsersSheetColumns = 9;
constexpr int UsersSheetPhone1Column = 2; // C; phone 2 follows in D
constexpr int UsersSheetDoorsColumn = 6;  // G; days follow in H
constexpr int UsersSheetCardColumn = 8;   // I

// "1x3xxxxx" for 0x05: digit k where bit k - 1 is set, "x" elsewhere.
QString BitDigits(uint8_t mask);
// "08:00-17:30" from the four bytes at offset (RecIntervals or RecIntervals + 4).
QString IntervalText(const TAccessUserRecord& record, int offset);

// The titles of columns A to H, ";"-separated, and that of column I.
QString UsersTitleLine();
QString UsersCardTitle();
// One record's cells in column order: every value in a cell of its own, even one that holds ";".
QStringList UsersExportFields(const TAccessUserRecord& record);

// The users export's worksheet: the title row and one row per record in list order; the phones and
// the card code, the doors and the days are text cells, the rest as the general format reads them. progress
// gets (records done, records in all); nullopt when it cancels.
std::optional<TSheet> BuildUsersSheet(const TAccessUserRecordDynArray& records,
                                      const TExportProgress& progress = {});
