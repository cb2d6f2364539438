#pragma once

#include "office/SpreadsheetUnit.h"

#include <QStringList>
#include <optional>

class TEventLogFrame;

// Sheet columns of the event export: the grid's text columns 1..5 in A..E.
constexpr int EventSheetColumns = 5;
constexpr int EventSheetUserColumn = 2; // C, kept as text

// The title line and one line per event shown, newest first: the five texts each followed by ";".
// progress gets (lines done, lines in all); nullopt when it cancels.
std::optional<QStringList> BuildEventLines(const TEventLogFrame& frame, const TExportProgress& progress = {});
// The same of events given as their five texts each, in the order given.
std::optional<QStringList> BuildEventLines(const QList<QStringList>& events,
                                           const TExportProgress& progress = {});
std::optional<TSheet> BuildEventSheet(const QList<QStringList>& events, const TExportProgress& progress = {});

// The event export's worksheet; nullopt when progress cancels.
std::optional<TSheet> BuildEventSheet(const TEventLogFrame& frame, const TExportProgress& progress = {});
