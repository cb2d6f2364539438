#include "editors/AccessUsersExportUnit.h"

#include "common/TextFormat.h"

#include <QCoreApplication>

namespace {
constexpr int MaskDigits = 8;
constexpr int IntervalSize = 4;
const QChar Separator = u';';
const QChar NoBit = u'x';

QString Tr(const char* text)
{
    return QCoreApplication::translate("AccessUsersExport", text);
}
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
    return Tr("Имя пользователя;Подразделение;Телефон1;Телефон2;Интервал1;Интервал2;Двери;Дни");
}

QString UsersCardTitle()
{
    return Tr("Код карты");
}

QStringList UsersFlagTitles()
{
    return {Tr("Отчеты на тел. 1"), Tr("Отчеты на тел. 2"),        Tr("Отчеты на охранные тел."),
            Tr("Включить сирену"),  Tr("Доступ звонком с тел. 1"), Tr("Озвучивать статус")};
}

QStringList UsersTitles()
{
    return UsersTitleLine().split(Separator) << UsersCardTitle() << UsersFlagTitles();
}

QString FlagText(bool set)
{
    return set ? Tr("да") : Tr("нет");
}

QStringList UsersExportFields(const TAccessUserRecord& record)
{
    QStringList fields = {RecordName(record),
                          RecordDepartment(record),
                          RecordPhone(record, RecPhone1),
                          RecordPhone(record, RecPhone2),
                          IntervalText(record, RecIntervals),
                          IntervalText(record, RecIntervals + IntervalSize),
                          BitDigits(record.Bytes[RecDoors]),
                          BitDigits(record.Bytes[RecDaysOfWeek]),
                          CodeToDisplayText(RecordCard(record))};
    for (const uint8_t flag : UsersSheetFlags)
        fields << FlagText(record.Bytes[RecFlags] & flag);
    return fields;
}

std::optional<TSheet> BuildUsersSheet(const TAccessUserRecordDynArray& records,
                                      const TExportProgress& progress)
{
    const int total = int(records.size());
    TSheet sheet;
    sheet.TableColumns = UsersSheetColumns;
    // As numbers a spreadsheet would show the doors "12345678" as 1.2E+07 and a name "007" as 7.
    sheet.TextColumns.assign(UsersSheetColumns, true);
    sheet.Rows.reserve(size_t(total) + 1);

    auto addRow = [&](const QStringList& fields) {
        std::vector<TCellValue> row;
        row.reserve(size_t(fields.size()));
        for (const QString& field : fields)
            row.push_back(field.isEmpty() ? TCellValue() : TCellValue(field));
        while (!row.empty() && std::holds_alternative<std::monostate>(row.back()))
            row.pop_back();
        sheet.Rows.push_back(std::move(row));
    };
    addRow(UsersTitles());
    for (int i = 0; i < total; ++i) {
        addRow(UsersExportFields(records[size_t(i)]));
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
    return sheet;
}
