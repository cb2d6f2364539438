#pragma once

#include <QList>
#include <QMap>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <vector>

// What a cell held. Every quoted field of a delimited file is text; a spreadsheet's number cell says
// whether its number format shows it with an exponent or as a fraction, since then the digits it shows
// are not what was typed. NumberOfUnknownFormat: the reader could not learn the cell's format.
// DateTime: a date or time cell, whose text is the one the sheet shows. UnquotedValue: a field of
// delimited text outside quotes that a spreadsheet program reads as a number or a date, which it may
// also have been when a program saved it (its "+", its leading zeros or its typed form then lost).
enum class TCellKind : uint8_t {
    Text,
    Number,
    ExponentNumber,
    FractionNumber,
    NumberOfUnknownFormat,
    DateTime,
    UnquotedValue
};

// The most filled cells a reader takes from one sheet: repeated rows and columns, or packed XML, make
// many from few bytes. A list of users needs a small part of it.
constexpr qint64 SheetMaxCells = 1 << 18;
// The most cells the rows of a table hold, the empty ones before a filled cell included: one cell in
// the last column of each row would otherwise make thousands of them per row.
constexpr qint64 SheetMaxCellSlots = 1 << 21;

// A table read from a spreadsheet or delimited text file: its rows as texts, each with the row number
// the installer sees in the spreadsheet program (from 1).
struct TTextRow
{
    int Number = 0;
    QStringList Cells; // column A first; trailing empty cells may be missing
    // Cells whose value cannot be taken (a formula never calculated, an error value): column (from 0)
    // and why, as the installer will read it.
    QMap<int, QString> Faults;
    QList<TCellKind> Kinds; // beside Cells; a missing entry is Text

    TCellKind Kind(qsizetype column) const
    {
        return column >= 0 && column < Kinds.size() ? Kinds[column] : TCellKind::Text;
    }
    // The cells that setting column would add to the row.
    qsizetype SlotsFor(qsizetype column) const { return std::max<qsizetype>(0, column + 1 - Cells.size()); }
    void SetCell(qsizetype column, const QString& text, TCellKind kind = TCellKind::Text)
    {
        while (Cells.size() <= column)
            Cells << QString();
        Cells[column] = text;
        if (kind != TCellKind::Text || column < Kinds.size()) {
            while (Kinds.size() <= column)
                Kinds << TCellKind::Text;
            Kinds[column] = kind;
        }
    }
    // Drops the empty cells at the end.
    void TrimEnd()
    {
        while (!Cells.isEmpty() && Cells.constLast().isEmpty())
            Cells.removeLast();
        if (Kinds.size() > Cells.size())
            Kinds.resize(Cells.size());
    }
};
using TTextTable = std::vector<TTextRow>;

// Why a reader stops: beyond SheetMaxCells filled cells, or else beyond SheetMaxCellSlots held ones; in
// the words that follow the file's name in its message.
QString SheetLimitReason(qint64 filledCells);

// The text of a number cell's value as the import reads it: a whole number below 10^15 as its digits,
// any other in its shortest form (15 significant digits, as a spreadsheet shows it).
QString NumberCellText(double value);
