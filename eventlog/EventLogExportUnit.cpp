/*
 * Builds the event export as text lines ending each field with ";" and, from those lines, as a
 * worksheet. The frame overloads first copy the shown rows and then join the path of the list
 * overloads, so both give the same layout. A cancelled export travels through as nullopt.
 */
#include "eventlog/EventLogExportUnit.h"

#include "eventlog/EventLogFrameUnit.h"
#include "eventlog/EventLogModelUnit.h"

namespace {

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

std::optional<TSheet> SheetOf(const std::optional<QStringList>& lines)
{
    if (!lines)
        return std::nullopt;
    std::vector<bool> textColumns(EventSheetColumns, false);
    textColumns[EventSheetUserColumn] = true;
    return SheetFromLines(*lines, EventSheetColumns, textColumns);
}

} // namespace

std::optional<QStringList> BuildEventLines(const QList<QStringList>& events, const TExportProgress& progress)
{
    const int rows = int(events.size()) + 1;
    QStringList lines;
    lines.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QString line;
        for (int c = 0; c < EventSheetColumns; ++c)
            line += (r == 0 ? TEventLogModel::Title(c + 1) : events[r - 1].value(c)) + u';';
        lines << line;
        bool cancel = false;
        if (progress)
            progress(r + 1, rows, cancel);
        // Asked after each line, the last included: a cancel there still drops all the lines.
        if (cancel)
            return std::nullopt;
    }
    return lines;
}

std::optional<QStringList> BuildEventLines(const TEventLogFrame& frame, const TExportProgress& progress)
{
    return BuildEventLines(ShownEvents(frame), progress);
}

std::optional<TSheet> BuildEventSheet(const QList<QStringList>& events, const TExportProgress& progress)
{
    return SheetOf(BuildEventLines(events, progress));
}

std::optional<TSheet> BuildEventSheet(const TEventLogFrame& frame, const TExportProgress& progress)
{
    return SheetOf(BuildEventLines(frame, progress));
}
