#include "eventlog/EventLogExportUnit.h"

#include "eventlog/EventLogFrameUnit.h"
#include "eventlog/EventLogModelUnit.h"

namespace {
constexpr int TimeColumn = 0;

// The grid's rows as they are now: the progress lets the window run, and the rows must not change
// under the export.
QList<QStringList> ShownEvents(const TEventLogFrame& frame)
{
    QList<QStringList> events;
    events.reserve(frame.EventRowCount());
    // Grid row 0 holds the titles and column 0 is not exported, so both loops start at 1.
    for (int r = 1; r <= frame.EventRowCount(); ++r) {
        QStringList texts;
        for (int c = 1; c <= EventSheetColumns; ++c)
            texts << frame.GridCell(c, r);
        events << texts;
    }
    return events;
}

TCellValue EventCell(int column, const QString& text)
{
    if (text.isEmpty())
        return TCellValue();
    if (column == TimeColumn) {
        const TCellValue time = ConvertGeneral(text);
        if (std::holds_alternative<QDateTime>(time))
            return time;
    }
    return text;
}
} // namespace

std::optional<TSheet> BuildEventSheet(const QList<QStringList>& events, const TExportProgress& progress)
{
    TSheet sheet;
    sheet.TableColumns = EventSheetColumns;
    sheet.TextColumns.assign(EventSheetColumns, true);
    sheet.TextColumns[TimeColumn] = false;
    const int rows = int(events.size()) + 1;
    sheet.Rows.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        std::vector<TCellValue> row;
        for (int c = 0; c < EventSheetColumns; ++c) {
            if (r == 0)
                row.push_back(TEventLogModel::Title(c + 1));
            else
                row.push_back(EventCell(c, events[r - 1].value(c)));
        }
        while (!row.empty() && std::holds_alternative<std::monostate>(row.back()))
            row.pop_back();
        sheet.Rows.push_back(std::move(row));
        bool cancel = false;
        if (progress)
            progress(r + 1, rows, cancel);
        if (cancel)
            return std::nullopt;
    }
    return sheet;
}

std::optional<TSheet> BuildEventSheet(const TEventLogFrame& frame, const TExportProgress& progress)
{
    return BuildEventSheet(ShownEvents(frame), progress);
}
