// Times the access users import through the session's own routine (2048 users from the
// program's own .xlsx and .csv export, each the slowest of three runs) and a find over 2048 users
// that has to look at every one of them. Lines starting with "@bench" are for bench/run.
#include "BenchUsers.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AccessUsersExportUnit.h"
#include "office/SpreadsheetUnit.h"
#include "session/SessionUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cstdio>

namespace {
constexpr int Runs = 3;

// Any message would be a fault of the run: it is counted, never shown.
class TQuietHost : public IOperationHost
{
public:
    bool Confirm(const QString&) override { return ++Messages, true; }
    void Message(const QString& text) override
    {
        ++Messages;
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    }
    void Progress(qint64, qint64) override {}
    void PanelChanged(const TDevicePanel&) override {}
    int Messages = 0;
};
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TAccessUserRecordDynArray records = BenchUserList(MaxAccessUsers);
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("users.xlsx"));
    const QString csv = dir.filePath(QStringLiteral("users.csv"));
    const std::optional<TSheet> sheet = BuildUsersSheet(records);
    WriteXlsx(xlsx, *sheet);
    WriteCsv(csv, *sheet);

    QWidget holder;
    TQuietHost host;
    TSession session(CreateHiddenEditorFrames(&holder), host);
    TAccessUsersEditorFrame* frame = session.Editors().AccessUsers;
    auto slowest = [&](const QString& file) {
        qint64 worst = 0;
        for (int run = 0; run < Runs; ++run) {
            frame->SetRecords({});
            QElapsedTimer timer;
            timer.start();
            const bool taken = session.ImportUsers(file, false);
            worst = std::max(worst, timer.nsecsElapsed());
            if (!taken || frame->Records().size() != records.size())
                return qint64(-1);
        }
        return worst;
    };
    const qint64 fromXlsx = slowest(xlsx);
    const qint64 fromCsv = slowest(csv);

    // The last user's second phone is empty: its card is the one field that matches, looked for from
    // the first row on, so every user is looked at.
    frame->findChild<QLineEdit*>(QStringLiteral("edFindUser"))->setText(QString::number(1000000000 + 2047));
    qint64 find = 0;
    bool found = true;
    for (int run = 0; run < Runs; ++run) {
        frame->SelectRows(0, 0);
        QElapsedTimer timer;
        timer.start();
        found = found && frame->FindNext() && frame->CurrentUser() == MaxAccessUsers - 1;
        find = std::max(find, timer.nsecsElapsed());
    }

    std::printf("import 2048 users from .xlsx: %8.2f ms\n", fromXlsx / 1e6);
    std::printf("import 2048 users from .csv:  %8.2f ms\n", fromCsv / 1e6);
    std::printf("find the last of 2048 users:  %8.3f ms\n", find / 1e6);
    std::printf("@bench import.xlsx_ms %.1f\n", fromXlsx / 1e6);
    std::printf("@bench import.csv_ms %.1f\n", fromCsv / 1e6);
    std::printf("@bench import.find_ms %.2f\n", find / 1e6);
    return fromXlsx >= 0 && fromCsv >= 0 && found && host.Messages == 0 ? 0 : 1;
}
