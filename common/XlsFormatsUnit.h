#pragma once

#include "common/TextTable.h"

#include <QByteArray>
#include <QHash>

// The kinds of the number cells of an .xls workbook's first sheet, from its own records: the reading
// library gives a cell's value but not its number format.
class TXlsNumberFormats
{
public:
    // NumberOfUnknownFormat for a cell the records did not tell of, and for all when they could not be
    // read.
    TCellKind Kind(int row, int column) const;

    bool Known = false;
    QHash<quint32, TCellKind> Cells; // by row << 16 | column
};

// Never throws: bytes that are no readable workbook give an unknown format for every cell.
TXlsNumberFormats ReadXlsNumberFormats(const QByteArray& bytes);
