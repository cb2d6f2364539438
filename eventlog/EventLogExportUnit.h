#pragma once

#include "office/SpreadsheetUnit.h"

#include <QStringList>
#include <optional>

class TEventLogFrame;

// Sheet columns of the event export: the grid's text columns 1..5 in A..E.
constexpr int EventSheetColumns = 5;
constexpr int EventSheetUserColumn = 2; // C

// The event export's worksheet: the title row and one row per event, each of its five texts in a
// cell of its own. The time is a date-time cell when it reads as one; the other texts are text cells,
// so that a name "101" or a note with ";" stays what it is. Events given as their five texts each, in
// the order given; progress gets (rows done, rows in all); nullopt when it cancels.
std::optional<TSheet> BuildEventSheet(const QList<QStringList>& events, const TExportProgress& progress = {});

// The same of the events the grid shows, newest first.
std::optional<TSheet> BuildEventSheet(const TEventLogFrame& frame, const TExportProgress& progress = {});
