#include "app/SheetExportsUnit.h"

#include "app/SheetFileUnit.h"
#include "app/WindowStateUnit.h"
#include "common/TextFormat.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AccessUsersExportUnit.h"
#include "eventlog/EventLogExportUnit.h"
#include "eventlog/EventLogFrameUnit.h"
#include "link/DeviceCommands.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QUrl>
#include <optional>

TSheetExports::TSheetExports(QWidget* window, TWindowState& state, TEventLogFrame& events,
                             TAccessUsersEditorFrame& users, std::function<void(const QString&)> status)
    : OpenUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }), Window(window), State(state),
      Events(events), Users(users), SetStatus(std::move(status))
{
}

QString TSheetExports::ChooseFile(const QString& proposedBase)
{
    return FileChooser ? FileChooser(proposedBase) : ChooseSheetFile(Window, proposedBase);
}

bool TSheetExports::WriteAndOpen(const QString& file, const TSheet& sheet, const TExportProgress& progress)
{
    if (!WriteSheetFile(file, sheet, progress))
        return false;
    SetStatus(FormatText(QCoreApplication::translate("TfrmMain", "Файл сохранён: %s"),
                         {QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())}));
    if (!OpenFiles || OpenUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())))
        return true;
    ShowSheetNotOpened(Window, file, OpenUrl);
    return true;
}

void TSheetExports::ExportEvents()
{
    QPushButton* button = Events.btnExcel;
    if (State.IsCancelOf(button)) {
        CancelRequested = true;
        return;
    }
    if (!State.IsIdle())
        return;
    const QString file = ChooseFile(QStringLiteral("events-"));
    if (file.isEmpty())
        return;
    CancelRequested = false;
    TJobScope job(State, TWindowJob::ExportEvents, button);
    Events.ShowExportStatus(QString(), true);
    const TExportProgress progress = [this](int done, int total, bool& cancel) {
        Events.ShowExportStatus(QStringLiteral("%1%").arg(total > 0 ? done * 100 / total : 100), false);
        cancel = CancelRequested;
    };
    const std::optional<TSheet> sheet = BuildEventSheet(Events, progress);
    if (!sheet || !WriteAndOpen(file, *sheet, progress)) {
        Events.ShowExportStatus(QString(), true);
        SetStatus(ResultText(ResCancelled));
        return;
    }
    Events.ShowExportStatus(QStringLiteral("100%"), true);
}

void TSheetExports::ExportUsers()
{
    QPushButton* button = Users.findChild<QPushButton*>(QStringLiteral("btnExcel"));
    if (State.IsCancelOf(button)) {
        CancelRequested = true;
        return;
    }
    if (!State.IsIdle())
        return;
    const QString file = ChooseFile(QStringLiteral("users-"));
    if (file.isEmpty())
        return;
    CancelRequested = false;
    // The form keeps showing the selected user: the window's lock keeps it from being edited.
    TJobScope job(State, TWindowJob::ExportUsers, button);
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    const TExportProgress progress = [&](int, int, bool& cancel) {
        if (sinceEvents.elapsed() > 100) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        cancel = CancelRequested;
    };
    const std::optional<TSheet> sheet = BuildUsersSheet(Users.Records(), progress);
    if (!sheet || !WriteAndOpen(file, *sheet, progress))
        SetStatus(ResultText(ResCancelled));
}
