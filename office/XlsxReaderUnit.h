#pragma once

#include "office/TextTable.h"

#include <QByteArray>
#include <QString>

#include "office/ZipArchiveUnit.h"

constexpr qint64 XlsxMaxPartSize = ZipMaxPartSize;

// The worksheet of an .xlsx workbook held in bytes that a spreadsheet program shows first (the active
// one when it is visible, else the first visible one), its cells as texts: shared and inline strings
// as they are, numbers as NumberCellText gives them with the kind their number format makes them, dates
// and times as their format shows them, booleans as 0 and 1, formula results as their cached value; a
// formula without one (or with an empty one) and an error value are the row's Faults. Rows keep their
// numbers; empty rows are missing. Throws TUserError naming fileName when the bytes are not a readable
// workbook, nest deeper than XmlMaxDepth, refer to an external entity (naming the row) or hold more than
// the SheetMaxCells filled cells.
TTextTable ReadXlsxFirstSheet(const QByteArray& bytes, const QString& fileName);
