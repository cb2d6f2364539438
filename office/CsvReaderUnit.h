#pragma once

#include "office/TextTable.h"

#include <QByteArray>
#include <QChar>
#include <QString>

// The text of a delimited file: UTF-8 when it starts with a byte order mark or is valid UTF-8 (the
// mark is dropped), else Windows-1251, as a Russian spreadsheet program saves it.
QString DecodeCsvBytes(const QByteArray& bytes);

// ";" or ",", whichever the first record holds more of outside quotes; ";" when it holds neither.
QChar DetectCsvSeparator(const QString& text);

// Records as RFC 4180 has them: fields separated by separator, a field that starts with a double quote
// runs to the closing one ("" inside stands for one quote) and may hold separators and line breaks;
// records end at CRLF, LF or CR. A record's number is its ordinal from 1, as a spreadsheet program
// numbers the rows it makes of them; records of empty fields are left out. A field outside quotes that
// a spreadsheet program reads as a number or a date is an UnquotedValue. Throws TUserError naming fileName
// beyond SheetMaxCells filled fields.
TTextTable ParseCsv(const QString& text, QChar separator, const QString& fileName = QString());
