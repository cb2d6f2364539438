#pragma once

#include <QList>
#include <QMap>
#include <QStringList>
#include <cstdint>
#include <vector>

// What a cell held. Every field of a delimited file is text; a spreadsheet's number cell says whether
// its number format shows it with an exponent or as a fraction, since then the digits it shows are
// not what was typed. NumberOfUnknownFormat: the reader could not learn the cell's format.
enum class TCellKind : uint8_t { Text, Number, ExponentNumber, FractionNumber, NumberOfUnknownFormat };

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

// The text of a number cell's value as the import reads it: a whole number below 10^15 as its digits,
// any other in its shortest form (15 significant digits, as a spreadsheet shows it).
QString NumberCellText(double value);

// A number format code's kind (as .xlsx and .xls keep them): ExponentNumber for "0.00E+00",
// FractionNumber for "# ?/?", else Number. Quoted and escaped text is not looked at.
TCellKind NumberFormatKind(const QString& formatCode);
