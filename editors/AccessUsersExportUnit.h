#pragma once

#include "editors/AccessUserRecordUnit.h"
#include "office/SpreadsheetUnit.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

// Sheet columns of the users export: name, department, phone 1, phone 2, interval 1, interval 2,
// doors, days, card code, then one column per flag of the record's flags byte.
constexpr int UsersSheetPhone1Column = 2; // C; phone 2 follows in D
constexpr int UsersSheetDoorsColumn = 6;  // G; days follow in H
constexpr int UsersSheetCardColumn = 8;   // I
constexpr int UsersSheetFlagsColumn = 9;  // J, the first of the flags
// The flags in the order of their columns, as the editor's check boxes show them.
constexpr std::array<uint8_t, 6> UsersSheetFlags = {FlagReportPhone1,        FlagReportPhone2,
                                                    FlagReportPhoneSecurity, FlagActionSirene,
                                                    FlagActionAccessPhone1,  FlagActionNotifyStatus};
constexpr int UsersSheetColumns = UsersSheetFlagsColumn + int(UsersSheetFlags.size());

// "1x3xxxxx" for 0x05: digit k where bit k - 1 is set, "x" elsewhere.
QString BitDigits(uint8_t mask);
// "08:00-17:30" from the four bytes at offset (RecIntervals or RecIntervals + 4).
QString IntervalText(const TAccessUserRecord& record, int offset);

// The titles of columns A to H, ";"-separated, that of column I and those of the flag columns.
QString UsersTitleLine();
QString UsersCardTitle();
QStringList UsersFlagTitles();
// Every title in column order.
QStringList UsersTitles();
// A flag's cell: "да" when it is set, "нет" when not.
QString FlagText(bool set);
// One record's cells in column order: every value in a cell of its own, even one that holds ";".
QStringList UsersExportFields(const TAccessUserRecord& record);

// The users export's worksheet: the title row and one row per record in list order, every value a
// text cell (a name "007" or a card code "0000001E05" stays as it is). progress gets (records done,
// records in all); nullopt when it cancels.
std::optional<TSheet> BuildUsersSheet(const TAccessUserRecordDynArray& records,
                                      const TExportProgress& progress = {});
