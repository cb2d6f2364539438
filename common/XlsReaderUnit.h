#pragma once

#include "common/TextTable.h"

#include <QByteArray>
#include <QString>

// True when the bytes start as a compound document does (an .xls is one, and so is a .doc).
bool LooksLikeCompoundDocument(const QByteArray& bytes);

// Why a compound document was not read: it holds no workbook at all (another program's document),
// or a workbook that could not be read.
class TXlsNoWorkbook
{
};

// The first worksheet of an Excel 97-2003 workbook (.xls) held in bytes, as ReadXlsxFirstSheet gives an
// .xlsx. Throws TXlsNoWorkbook when the compound document holds no workbook, TUserError naming
// fileName when the workbook cannot be read.
TTextTable ReadXlsFirstSheet(const QByteArray& bytes, const QString& fileName);
