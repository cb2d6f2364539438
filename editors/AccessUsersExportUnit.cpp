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

QString UsersExportLine(const TAccessUserRecord& record)
{
    return RecordName(record) + Separator + RecordDepartment(record) + QStringLiteral(";;;") +
           IntervalText(record, RecIntervals) + Separator +
           IntervalText(record, RecIntervals + IntervalSize) + Separator + BitDigits(record.Bytes[RecDoors]) +
           Separator + BitDigits(record.Bytes[RecDaysOfWeek]);
}

std::optional<TSheet> BuildUsersSheet(const TAccessUserRecordDynArray& records,
                                      const TExportProgress& progress)
{
    const int total = int(records.size());
    QStringList lines;
    lines.reserve(total + 1);
    lines << UsersTitleLine();
    for (int i = 0; i < total; ++i) {
        lines << UsersExportLine(records[size_t(i)]);
        bool cancel = false;
        if (progress)
            progress(i + 1, total, cancel);
        if (cancel)
            return std::nullopt;
    }
    if (total == 0 && progress) {
        bool cancel = false;
        progress(0, 0, cancel);
        if (cancel)
            return std::nullopt;
    }

    std::vector<bool> textColumns(UsersSheetColumns, false);
    textColumns[UsersSheetPhone1Column] = textColumns[UsersSheetPhone1Column + 1] = true;
    TSheet sheet = SheetFromLines(lines, UsersSheetColumns, textColumns);
    for (int i = 0; i < total; ++i) {
        const TAccessUserRecord& record = records[size_t(i)];
        // A ";" in the name or department moves the phones right with the rest of the row, so they
        // never overwrite a shifted value.
        const int phoneColumn =
            int(SplitDelimitedLine(RecordName(record) + Separator + RecordDepartment(record)).size());
        auto& row = sheet.Rows[size_t(i) + 1];
        const QString phones[2] = {RecordPhone(record, RecPhone1), RecordPhone(record, RecPhone2)};
        for (int p = 0; p < 2; ++p) {
            if (phones[p].isEmpty())
                continue;
            const size_t column = size_t(phoneColumn + p);
            if (row.size() <= column)
                row.resize(column + 1);
            row[column] = phones[p];
        }
    }
    return sheet;
}
