#pragma once

#include "office/TextTable.h"

#include <QByteArray>
#include <QString>

// The table of a file as its content (not its name) shows it to be: the first sheet of an .xlsx, .ods
// or .xls workbook, or delimited text (";" or ",", UTF-8 or Windows-1251). Throws TUserError naming
// fileName when the file is of another kind ("формат не поддерживается", with the kinds that are
// read) or cannot be read.
TTextTable ReadSheetBytes(const QByteArray& bytes, const QString& fileName);

// The message for a file of a kind that is not read.
QString UnsupportedSheetText(const QString& fileName);
