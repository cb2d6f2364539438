#include "eventlog/EventLogExportUnit.h"

#include "eventlog/EventLogFrameUnit.h"

#include <algorithm>

std::optional<QStringList> BuildEventLines(const TEventLogFrame& frame, const TExportProgress& progress)
{
    // The grid keeps one empty row when there are no events: it is not exported.
    const int rows = std::min(frame.GridRowCount(), frame.EventRowCount() + 1);
    QStringList lines;
    lines.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QString line;
        for (int c = 1; c <= EventSheetColumns; ++c)
            line += frame.GridCell(c, r) + u';';
        lines << line;
        bool cancel = false;
        if (progress)
            progress(r + 1, rows, cancel);
        if (cancel)
            return std::nullopt;
    }
    return lines;
}

std::optional<TSheet> BuildEventSheet(const TEventLogFrame& frame, const TExportProgress& progress)
{
    const std::optional<QStringList> lines = BuildEventLines(frame, progress);
    if (!lines)
        return std::nullopt;
    std::vector<bool> textColumns(EventSheetColumns, false);
    textColumns[EventSheetUserColumn] = true;
    return SheetFromLines(*lines, EventSheetColumns, textColumns);
}
