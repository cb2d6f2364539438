/*
 * Turns the user records into a worksheet held in memory. Each record is first formatted into a
 * list of strings in column order, and a shared row builder then turns those strings into typed
 * cells, for the title row as well. Progress is reported after each record, and a cancel discards
 * the whole sheet instead of returning a partial one.
 */
#include "editors/AccessUsersExportUnit.h"

#include "common/TextFormat.h"

#include <QCoreApplication>

namespace {
constexpr int MaskDigits = 8;
constexpr int IntervalSize = 4;
const QChar Separator = u';';
const QChar NoBit = u'x';
} // namespace

QString BitDigits(uint8_t mask)
{
    // Bit 0 becomes the leftmost character, and the result is always eight characters long, so a
    // zero mask gives "xxxxxxxx" and not an empty text.
    QString text;
    for (int k = 0; k < MaskDigits; ++k)
        text += (mask & (1u << k)) ? QChar(u'1' + k) : NoBit;
    return text;
}

QString IntervalText(const TAccessUserRecord& record, int offset)
{
    const auto& b = record.Bytes;
    return FormatText(QStringLiteral("%.2d:%.2d-%.2d:%.2d"),
                      {int64_t(b[size_t(offset)]), int64_t(b[size_t(offset + 1)]),
                       int64_t(b[size_t(offset + 2)]), int64_t(b[size_t(offset + 3)])});
}

QString UsersTitleLine()
{
    return QCoreApplication::translate(
        "AccessUsersExport",
        "Имя пользователя;Подразделение;Телефон1;Телефон2;Интервал1;Интервал2;Двери;Дни");
}

QString UsersCardTitle()
{
    return QCoreApplication::translate("AccessUsersExport", "Код карты");
}

// The order must agree with the column constants in the header, because BuildUsersSheet picks the
// text columns by index alone.
QStringList UsersExportFields(const TAccessUserRecord& record)
{
    return {RecordName(record),
            RecordDepartment(record),
            RecordPhone(record, RecPhone1),
            RecordPhone(record, RecPhone2),
            IntervalText(record, RecIntervals),
            IntervalText(record, RecIntervals + IntervalSize),
            BitDigits(record.Bytes[RecDoors]),
            BitDigits(record.Bytes[RecDaysOfWeek]),
            CodeToDisplayText(RecordCard(record))};
}

std::optional<TSheet> BuildUsersSheet(const TAccessUserRecordDynArray& records,
                                      const TExportProgress& progress)
{
    const int total = int(records.size());
    TSheet sheet;
    sheet.TableColumns = UsersSheetColumns;
    sheet.TextColumns.assign(UsersSheetColumns, false);
    sheet.CsvQuoteTexts = true;
    // The code-like columns: as numbers a spreadsheet would show "12345678" as 1.2E+07.
    for (const int column : {UsersSheetPhone1Column, UsersSheetPhone1Column + 1, UsersSheetDoorsColumn,
                             UsersSheetDoorsColumn + 1, UsersSheetCardColumn})
        sheet.TextColumns[size_t(column)] = true;
    sheet.Rows.reserve(size_t(total) + 1);

    auto addRow = [&](const QStringList& fields) {
        std::vector<TCellValue> row;
        row.reserve(size_t(fields.size()));
        for (qsizetype c = 0; c < fields.size(); ++c) {
            if (sheet.IsTextColumn(int(c)))
                row.push_back(fields[c].isEmpty() ? TCellValue() : TCellValue(fields[c]));
            else
                row.push_back(ConvertGeneral(fields[c]));
        }
        // Trailing empty cells are dropped, while empty ones further left stay to keep later
        // values in their columns. A user whose card text is empty gets eight cells, ending at the
        // days.
        while (!row.empty() && std::holds_alternative<std::monostate>(row.back()))
            row.pop_back();
        sheet.Rows.push_back(std::move(row));
    };
    // Only the titles are split at the separator, so a translation has to keep its seven
    // semicolons to fill columns A to H.
    addRow(UsersTitleLine().split(Separator) << UsersCardTitle());
    for (int i = 0; i < total; ++i) {
        addRow(UsersExportFields(records[size_t(i)]));
        bool cancel = false;
        if (progress)
            progress(i + 1, total, cancel);
        if (cancel)
            return std::nullopt;
    }
    // An empty list never enters the loop, so this single call still lets the handler see the
    // export and cancel it.
    if (total == 0 && progress) {
        bool cancel = false;
        progress(0, 0, cancel);
        if (cancel)
            return std::nullopt;
    }
    return sheet;
}
