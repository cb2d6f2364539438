// Whole device operations against the simulator pacing its line at 38400
// baud: wall time against the wire time of the bytes exchanged, and the
// configurator's processor time. The simulator runs in a thread of its own so
// that its work does not count as the configurator's.
#include "app/DeviceOperationsUnit.h"
#include "common/MemoryMap.h"
#include "common/Nolt.h"
#include "common/UserError.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int Baud = 38400;

class TQuietHost : public IOperationHost
{
public:
    bool Confirm(const QString&) override { return true; }
    void Message(const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    void Progress(qint64, qint64) override {}
    void PanelChanged(const TDevicePanel&) override {}
};

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Bytes on the wire in both directions: every packet has 5 bytes around its data.
qint64 WireBytes(const QList<TJournalEntry>& journal, qsizetype from)
{
    qint64 bytes = 0;
    for (qsizetype i = from; i < journal.size(); ++i) {
        bytes += journal[i].Data.size() + 5;
        if (!journal[i].Dropped)
            bytes += journal[i].AnswerLength + 5;
    }
    return bytes;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QThread simThread;
    QObject simContext; // invocations on it run in the simulator's thread
    simContext.moveToThread(&simThread);
    simThread.start();
    TControllerSimulator* sim = nullptr;
    QMetaObject::invokeMethod(
        &simContext, [&] { sim = new TControllerSimulator; }, Qt::BlockingQueuedConnection);
    QString path;
    QMetaObject::invokeMethod(
        &simContext,
        [&] {
            sim->Faults().BaudRate = Baud;
            sim->Memory().SetLogPosition(123);
            sim->Memory().FillEventLog(EventLogCapacity, QDateTime::currentDateTime());
            path = sim->SlavePath();
        },
        Qt::BlockingQueuedConnection);

    TNolt link;
    link.Port->setPortName(path);
    link.SetBaudCode(BaudCodeDefault);
    TQuietHost host;
    TDeviceOperations ops(link, host);

    struct TCase
    {
        const char* Name;
        TOperationKind Kind;
        bool Probe; // measure event latency; its own wake-ups are left out of the other figures
    };
    const TCase cases[] = {{"download", TOperationKind::Download, false},
                           {"upload", TOperationKind::Upload, false},
                           {"event log 16384", TOperationKind::ReadEventLog, false},
                           {"event log + 20 ms timer", TOperationKind::ReadEventLog, true}};
    bool allGood = true;
    // bench_operations [download|upload|event] [RECORDS]: one case, for profiling.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int records = argc > 2 ? qBound(1, atoi(argv[2]), EventLogCapacity) : EventLogCapacity;
    for (const TCase& c : cases) {
        if (!only.isEmpty() && !QString::fromLatin1(c.Name).startsWith(only))
            continue;
        TOperationInput input;
        input.EngineerPassword = QByteArray(3, '\xFF');
        input.LogRecords = c.Probe ? qMin(records, 2000) : records;
        qsizetype from = 0;
        QMetaObject::invokeMethod(
            &simContext, [&] { from = sim->Journal().size(); }, Qt::BlockingQueuedConnection);
        if (c.Kind == TOperationKind::Upload)
            ops.SizeBlocks(c.Kind, input); // the downloaded blocks, written back
        // How late a 20 ms timer runs during the operation: what a repaint or a
        // cancel click waits for at most.
        QElapsedTimer tick;
        qint64 worstLateness = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout,
                         [&] { worstLateness = qMax(worstLateness, tick.restart() - 20); });
        tick.start();
        if (c.Probe)
            probe.start(20);
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = ThreadCpuSeconds();
        try {
            ops.Run(c.Kind, input);
        } catch (const TUserError& e) {
            std::fprintf(stderr, "%s failed: %s\n", c.Name, e.what());
            return 1;
        }
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpu = ThreadCpuSeconds() - cpu0;
        probe.stop();
        qint64 bytes = 0;
        QMetaObject::invokeMethod(
            &simContext, [&] { bytes = WireBytes(sim->Journal(), from); }, Qt::BlockingQueuedConnection);
        const double wire = double(bytes) * 10.0 / Baud;
        const double ratio = seconds / wire;
        const double cpuShare = cpu / seconds * 100;
        allGood = allGood && ratio <= 1.02 && (c.Probe ? worstLateness < 100 : cpuShare < 2);
        std::printf(
            "%-16s %8lld bytes  wire %7.2f s  wall %7.2f s  ratio %.4f  cpu %.2f%%  events late <= %lld ms\n",
            c.Name, static_cast<long long>(bytes), wire, seconds, ratio, cpuShare,
            static_cast<long long>(worstLateness));
    }
    QMetaObject::invokeMethod(
        &simContext, [&] { delete sim; }, Qt::BlockingQueuedConnection);
    simThread.quit();
    simThread.wait();
    std::printf("goal (ratio <= 1.02, cpu < 2%%, events within 100 ms): %s\n", allGood ? "met" : "NOT met");
    return 0;
}
