#pragma once

#include "common/TextTable.h"

#include <QByteArray>
#include <QString>

// The largest part of a workbook that is unpacked: a sheet of many thousand rows stays far below it,
// a zip bomb does not get through.
constexpr qint64 XlsxMaxPartSize = 64 * 1024 * 1024;

// True when the bytes start as a zip archive does (an .xlsx is one).
bool LooksLikeZip(const QByteArray& bytes);

// The worksheet of an .xlsx workbook held in bytes that a spreadsheet program shows first (the active
// one when it is visible, else the first visible one), its cells as texts: shared and inline strings
// as they are, numbers in their shortest form (15 significant digits, as a spreadsheet shows them),
// booleans as 0 and 1, formula results as their cached value; a formula without one and an error value
// are the row's Faults. Rows keep their numbers; empty rows are missing. Throws TUserError naming fileName
// when the bytes are not a readable workbook.
TTextTable ReadXlsxFirstSheet(const QByteArray& bytes, const QString& fileName);
