#pragma once

#include "office/TextTable.h"
#include "office/ZipArchiveUnit.h"

#include <QByteArray>
#include <QString>

// True when the archive is an OpenDocument spreadsheet: its mimetype says so, or its content holds
// a spreadsheet.
bool IsOdsArchive(const TZipArchive& archive);

// The sheet of an OpenDocument spreadsheet (.ods) held in bytes that a spreadsheet program shows first
// (the active one when it is visible, else the first visible one), as ReadXlsxFirstSheet gives an .xlsx:
// texts of the paragraphs (several joined by line breaks), numbers as NumberCellText gives them with the kind
// their data style makes them, dates and times as the sheet shows them, repeated rows and cells repeated,
// covered cells empty, a formula without its value a Fault. Throws TUserError naming fileName when the
// bytes are not a readable spreadsheet, are encrypted or break the bounds ReadXlsxFirstSheet keeps.
TTextTable ReadOdsFirstSheet(const QByteArray& bytes, const QString& fileName);
