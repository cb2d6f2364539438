#pragma once

#include "office/CompoundFileUnit.h"
#include "office/TextTable.h"

#include <QByteArray>
#include <QString>

// Why a compound document was not read: it holds no workbook at all (another program's document).
class TXlsNoWorkbook
{
};

// The worksheet of an Excel 97-2003 workbook (.xls, BIFF8) held in bytes that a spreadsheet program
// shows first (the active one when it is visible, else the first visible one), as ReadXlsxFirstSheet
// gives an .xlsx: strings as they are, numbers as NumberCellText gives them with the kind their
// number format makes them, dates and times as their format shows them, booleans as 0 and 1, formula
// results as their cached value, error values and text formulas without their text as the row's
// Faults. Throws TXlsNoWorkbook when the compound document holds no workbook, TUserError naming fileName
// when the workbook cannot be read (a damaged cell record naming its row).
TTextTable ReadXlsFirstSheet(const QByteArray& bytes, const QString& fileName);
