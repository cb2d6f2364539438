#pragma once

#include "office/TextTable.h"

#include <QString>
#include <optional>

// A number format code's kind (as .xlsx and .xls keep them): DateTime when its first section shows a
// date or a time ("dd.mm.yyyy", "hh:mm", "[h]:mm"), ExponentNumber for "0.00E+00", FractionNumber for
// "# ?/?", else Number. Quoted and escaped text is not looked at.
TCellKind NumberFormatKind(const QString& formatCode);

// The code of a built-in number format of .xlsx and .xls (ids 0 to 49); empty for an id without one.
// The locale's own date formats (14 and 22) are given as a Russian spreadsheet program shows them.
QString BuiltInNumberFormat(int id);

// A date or time cell as the format code shows it: serial is the days since the workbook's epoch
// (30 December 1899, or 1 January 1904 in a workbook of the 1904 date system) with the time of day
// as the fraction. nullopt for a value that is no date (negative, or after the year 9999).
std::optional<QString> DateTimeText(double serial, const QString& formatCode, bool date1904 = false);
