#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <variant>
#include <vector>

// Called with the rows done and the rows in all; set cancel to stop. The last call of a finished run
// has done == total.
using TExportProgress = std::function<void(int done, int total, bool& cancel)>;

// One cell: empty, a number, a date-time (UTC-agnostic wall-clock time) or a text.
using TCellValue = std::variant<std::monostate, double, QDateTime, QString>;

// A worksheet as the exports make it: rows of cells from A1 on, a bordered table of TableColumns
// columns over all rows, and the columns kept and formatted as text.
struct TSheet
{
    std::vector<std::vector<TCellValue>> Rows;
    int TableColumns = 0;
    std::vector<bool> TextColumns; // index 0 is column A; missing entries are general

    bool IsTextColumn(int column) const;
    int UsedColumns() const; // the widest of TableColumns and every row
};

// Shown form of the date-time cells, in the same layout as the event times.
extern const QString SheetDateTimeFormat;

// The general format's reading of a typed value: empty stays empty; a number whose shown form is the
// text itself becomes a number; a "yyyy-MM-dd HH:mm:ss" time from 1900 on becomes a date-time;
// everything else stays text (so leading zeros, "+" and long digit strings are never lost).
TCellValue ConvertGeneral(const QString& text);

// The text a cell shows.
QString CellText(const TCellValue& value);

// Write the sheet as .xlsx / as ";"-separated UTF-8 .csv, each as a whole through WriteWholeFile: a
// failure or a cancel through progress leaves a regular target as it was. Return false when
// cancelled; throw TUserError on failure. The .csv quotes every text cell: LibreOffice splits at commas
// as well as at semicolons unless they are quoted, and an import tells a text from a number that an
// office program saved by its quotes.
bool WriteXlsx(const QString& file, const TSheet& sheet, const TExportProgress& progress = {});
bool WriteCsv(const QString& file, const TSheet& sheet, const TExportProgress& progress = {});
