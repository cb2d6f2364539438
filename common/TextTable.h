#pragma once

#include <QMap>
#include <QStringList>
#include <vector>

// A table read from a spreadsheet or delimited text file: its rows as texts, each with the row number
// the installer sees in the spreadsheet program (from 1).
struct TTextRow
{
    int Number = 0;
    QStringList Cells; // column A first; trailing empty cells may be missing
    // Cells whose value cannot be taken (a formula never calculated, an error value): column (from 0)
    // and why, as the installer will read it.
    QMap<int, QString> Faults;
};
using TTextTable = std::vector<TTextRow>;
