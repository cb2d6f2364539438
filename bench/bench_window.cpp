// The main window with full lists: how long showing 16384 events in the event log view takes, a
// project save and load with 2048 access users through the window's project routine, and what a
// compare of 2048 access users adds to its reading. Each figure is the slowest of a few runs. Lines
// starting with "@bench" are for bench/run.
//
// bench_window [PROJECT]: also copies the saved project to PROJECT (bench/run uploads it; its
// engineer password is 1234).
#include "BenchUsers.h"
#include "session/CompareUnit.h"
#include "app/MainUnit.h"
#include "app/StartupUnit.h"
#include "link/MemoryMap.h"
#include "editors/AccessUserRecordUnit.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AllAccessPointsEditorUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "eventlog/EventLogFrameUnit.h"
#include "simulator/SimulatorMemoryUnit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int Runs = 3;
constexpr uint16_t LogPosition = 123; // a wrapped ring: two ranges, as a real log has

// Lets the window lay itself out and paint, as it would between two messages.
void Settle(QWidget& window)
{
    QCoreApplication::processEvents();
    window.repaint();
}

double Ms(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The window's settings file and project go to a folder of their own.
    QDir::setCurrent(dir.path());
    FixSettingsFileName(dir.filePath(QStringLiteral("qxr5148-config")));
    const QString project = dir.filePath(QStringLiteral("bench.nlt"));
    bool good = true;

    // The records as an event log reading hands them over: older ones in block 1, the ring's wrapped
    // newer part in block 2.
    TSimulatorMemory memory;
    memory.SetLogPosition(LogPosition);
    memory.FillEventLog(EventLogCapacity, QDateTime::currentDateTime());
    const QByteArray older = memory.Read(EventLogStart + uint32_t(LogPosition) * EventRecordSize,
                                         (EventLogCapacity - LogPosition) * EventRecordSize);
    const QByteArray newer = memory.Read(EventLogStart, LogPosition * EventRecordSize);

    qint64 show = 0;
    for (int run = 0; run < Runs; ++run) {
        TfrmMain w;
        w.show();
        w.tabEditors->setCurrentIndex(w.tabEditors->count() - 1);
        Settle(w);
        w.EventLog()->ResetEventGrid();
        QElapsedTimer timer;
        timer.start();
        w.EventLog()->ShowReading(older, newer);
        Settle(w);
        w.EventLog()->sgEvents->viewport()->repaint();
        show = qMax(show, timer.nsecsElapsed());
        if (w.EventLog()->EventRowCount() != EventLogCapacity || !w.EventLog()->sgEvents->isVisible()) {
            std::fprintf(stderr, "event log view shows %d events\n", w.EventLog()->EventRowCount());
            good = false;
        }
    }

    const TAccessUserRecordDynArray users = BenchUserList(MaxAccessUsers);
    qint64 save = 0;
    qint64 load = 0;
    for (int run = 0; run < Runs; ++run) {
        QFile::remove(project);
        {
            TfrmMain w;
            w.show();
            w.AccessPoints()->DecodeAccessPoints(
                EncodeAccessPointNames({QStringLiteral("Вход"), QStringLiteral("Склад")}));
            w.AccessUsers()->SetRecords(users);
            w.TimeSettings()
                ->findChild<QLineEdit*>(QStringLiteral("edPassword"))
                ->setText(QStringLiteral("1234"));
            Settle(w);
            w.SetProjectName(project);
            QElapsedTimer timer;
            timer.start();
            w.SaveProject();
            save = qMax(save, timer.nsecsElapsed());
        }
        TfrmMain w;
        w.show();
        Settle(w);
        w.SetProjectName(project);
        QElapsedTimer timer;
        timer.start();
        w.LoadProject();
        Settle(w);
        load = qMax(load, timer.nsecsElapsed());
        if (w.AccessUsers()->Records() != users) {
            std::fprintf(stderr, "project load gave %zu access users, not the saved ones\n",
                         w.AccessUsers()->Records().size());
            good = false;
        }
    }
    // What a compare adds to the reading a download does: both block sets decoded and compared.
    qint64 compare = 0;
    {
        TfrmMain w;
        w.AccessUsers()->SetRecords(users);
        const TBlockSet blocks = *w.Session().CollectBlocks(TOperationInput(), false);
        for (int run = 0; run < Runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            const QList<TDifference> differences = TBlockComparer().Compare(blocks, blocks);
            compare = qMax(compare, timer.nsecsElapsed());
            if (!differences.isEmpty()) {
                std::fprintf(stderr, "a project compared with itself gave %lld differences\n",
                             static_cast<long long>(differences.size()));
                good = false;
            }
        }
    }
    if (argc > 1) {
        const QString copy = QString::fromLocal8Bit(argv[1]);
        QFile::remove(copy);
        if (!QFile::copy(project, copy)) {
            std::fprintf(stderr, "cannot copy the project to %s\n", argv[1]);
            good = false;
        }
    }

    std::printf("show 16384 events in the event log view: %8.1f ms\n", Ms(show));
    std::printf("save a project with 2048 access users:   %8.1f ms\n", Ms(save));
    std::printf("load a project with 2048 access users:   %8.1f ms\n", Ms(load));
    std::printf("compare the blocks of 2048 access users:  %8.1f ms\n", Ms(compare));
    std::printf("@bench window.show_events_ms %.1f\n@bench window.save_ms %.1f\n@bench window.load_ms %.1f\n"
                "@bench window.compare_ms %.1f\n",
                Ms(show), Ms(save), Ms(load), Ms(compare));
    return good ? 0 : 1;
}
