// What a lost answer costs: a download and an upload over a line paced at 38400 baud that loses
// every 7th answer, against the same operations on a clean line, with the product's time-outs.
// The simulator runs in a thread of its own. Lines starting with "@bench" are for bench/run.
#include "BenchHost.h"
#include "BenchUsers.h"
#include "session/DeviceOperationsUnit.h"
#include "link/MemoryMap.h"
#include "link/Nolt.h"
#include "common/UserError.h"
#include "editors/AccessUserRecordUnit.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int LineBaud = 38400;
constexpr int LoseEvery = 7;
constexpr int Users = 20;

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QThread simThread;
    QObject simContext; // invocations on it run in the simulator's thread
    simContext.moveToThread(&simThread);
    simThread.start();
    TControllerSimulator* sim = nullptr;
    const auto onSim = [&](const std::function<void()>& f) {
        QMetaObject::invokeMethod(&simContext, f, Qt::BlockingQueuedConnection);
    };
    onSim([&] {
        sim = new TControllerSimulator;
        sim->Faults().BaudRate = LineBaud;
    });
    // The controller holds the users; the download brings them over for the uploads.
    const auto holdUsers = [&] {
        sim->Memory().Clear();
        const TAccessUserRecordDynArray users = BenchUserList(Users);
        sim->Memory().Store(BlockAddress[AccessUserCountBlock], EncodeAccessUserCount(users));
        sim->Memory().Store(BlockAddress[AccessUserRecordsBlock], EncodeAccessUserRecords(users));
    };
    onSim(holdUsers);

    TNolt link;
    link.Port->setPortName(sim->SlavePath());
    TQuietHost host;
    TDeviceOperations ops(link, host);
    TOperationInput input;
    input.EngineerPassword = QByteArray(3, '\xFF'); // blank memory's

    // Wall time and lost answers of one operation; uploads start from the same memory each time.
    struct TRun
    {
        double Seconds = 0;
        int Lost = 0;
        qsizetype Requests = 0;
    };
    std::array<QByteArray, BlockCount + 1> downloaded;
    const auto run = [&](TOperationKind kind, bool lossy) {
        qsizetype from = 0;
        onSim([&] {
            if (kind == TOperationKind::Upload)
                holdUsers();
            sim->Faults().DropEvery = lossy ? LoseEvery : 0;
            from = sim->Journal().size();
        });
        TOperationInput in = input;
        if (kind == TOperationKind::Upload)
            in.Blocks = downloaded;
        QElapsedTimer wall;
        wall.start();
        ops.Run(kind, in);
        TRun r;
        r.Seconds = double(wall.nsecsElapsed()) / 1e9;
        onSim([&] {
            const auto& j = sim->Journal();
            r.Requests = j.size() - from;
            r.Lost = int(
                std::count_if(j.begin() + from, j.end(), [](const TJournalEntry& e) { return e.Dropped; }));
        });
        if (kind == TOperationKind::Download)
            downloaded = ops.Blocks();
        return r;
    };

    double worst = 0;
    try {
        for (const auto& [name, kind] :
             {std::pair{"download", TOperationKind::Download}, std::pair{"upload", TOperationKind::Upload}}) {
            const TRun clean = run(kind, false);
            const TRun lossy = run(kind, true);
            const double cost = lossy.Lost > 0 ? (lossy.Seconds - clean.Seconds) / lossy.Lost : 0;
            worst = std::max(worst, cost);
            std::printf("%-8s %d users: clean %.2f s (%lld requests), every %dth answer lost %.2f s (%lld "
                        "requests, %d lost): %.3f s a lost answer\n",
                        name, Users, clean.Seconds, static_cast<long long>(clean.Requests), LoseEvery,
                        lossy.Seconds, static_cast<long long>(lossy.Requests), lossy.Lost, cost);
            std::printf("@bench lost.%s_s %.3f\n", name, cost);
        }
    } catch (const TUserError& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    std::printf("@bench lost.worst_s %.3f\n", worst);
    onSim([&] { delete sim; });
    simThread.quit();
    simThread.wait();
    return 0;
}
