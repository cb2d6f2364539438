#pragma once

#include "office/SpreadsheetUnit.h"

#include <QString>
#include <functional>

class QUrl;
class QWidget;

// The save dialog of the two exports: .xlsx or .csv in the working folder, dated; empty when the
// installer cancelled. A name without a suffix gets the chosen type's.
QString ChooseSheetFile(QWidget* parent, const QString& proposedBase);

// The open dialog of the users import: .xlsx, .ods, .xls or .csv from the working folder; empty when
// cancelled.
QString ChooseSheetToImport(QWidget* parent);

// Writes the sheet as the file name says; false when the installer cancelled, and then no file is left.
bool WriteSheetFile(const QString& file, const TSheet& sheet, const TExportProgress& progress);

// The file is saved but no program opened it: where it is, and why.
QString SheetNotOpenedText(const QString& file);

// Nothing on this computer opens a folder: which one, and why.
QString FolderNotOpenedText(const QString& folder);

// Says so in a box that offers to open the file's folder instead, and says so again when that
// fails too.
void ShowSheetNotOpened(QWidget* parent, const QString& file,
                        const std::function<bool(const QUrl&)>& openUrl);
