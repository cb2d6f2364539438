#pragma once

#include "office/SpreadsheetUnit.h"

#include <QString>
#include <functional>

class QUrl;
class QWidget;
class TAccessUsersEditorFrame;
class TEventLogFrame;
class TWindowState;

// The window's two spreadsheet exports ("В Excel...") as jobs of its own: the file chosen, the sheet
// built and written with the job's progress, then opened in the user's program. A second press
// of the export's button cancels it.
class TSheetExports
{
public:
    // status: the window's status line.
    TSheetExports(QWidget* window, TWindowState& state, TEventLogFrame& events,
                  TAccessUsersEditorFrame& users, std::function<void(const QString&)> status);

    void ExportEvents();
    void ExportUsers();
    void Cancel() { CancelRequested = true; }

    // Tests choose the file themselves and open nothing.
    std::function<QString(const QString& proposedBase)> FileChooser;
    bool OpenFiles = true;
    // Opens a file or folder in the user's program; QDesktopServices unless a test says otherwise.
    std::function<bool(const QUrl&)> OpenUrl;

private:
    QString ChooseFile(const QString& proposedBase);
    // Writes the sheet and opens it; false when the installer cancelled, and then no file is left.
    bool WriteAndOpen(const QString& file, const TSheet& sheet, const TExportProgress& progress);

    QWidget* Window;
    TWindowState& State;
    TEventLogFrame& Events;
    TAccessUsersEditorFrame& Users;
    std::function<void(const QString&)> SetStatus;
    bool CancelRequested = false;
};
