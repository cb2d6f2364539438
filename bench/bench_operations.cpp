// Whole device operations against the simulator pacing its line at 38400
// baud: wall time against the wire time of the bytes exchanged, and the
// configurator's processor time. The simulator runs in a thread of its own so
// that its work does not count as the configurator's. The controller holds a
// full list of 2048 access users and a full event log of 16384 records. After the full upload,
// three uploads that send only what changed: one access user changed in the project, nothing
// changed, and one access user changed in the controller behind the program's back. Then two
// compares of the project the controller now holds: with its image, and with the image gone.
// Lines starting with "@bench" are for bench/run.
#include "BenchHost.h"
#include "BenchUsers.h"
#include "session/DeviceOperationsUnit.h"
#include "link/MemoryMap.h"
#include "link/Nolt.h"
#include "common/UserError.h"
#include "editors/AccessUserRecordUnit.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sys/resource.h>

namespace {

constexpr int LineBaud = 38400;

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// This thread's processor time split into user and kernel, and how often it went to sleep: every
// sleep ends in a wake-up, also one that the kernel takes back to sleep before the program runs.
struct TThreadUsage
{
    double User = 0;
    double System = 0;
    long Sleeps = 0;
    static TThreadUsage Now()
    {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return {double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6,
                double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6, u.ru_nvcsw};
    }
};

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
    // bench_operations [CASES] [COUNT] [BAUD]: the cases whose names start with one of the
    // comma-separated CASES (download, upload, ...; an upload writes what a download read), for
    // profiling; COUNT is the
    // number of event records to read or of access users the controller holds; the simulator
    // paces its line at BAUD (0: not at all; the ratio is then against 38400 baud).
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int count = argc > 2 ? atoi(argv[2]) : -1;
    const int pace = argc > 3 ? qMax(0, atoi(argv[3])) : LineBaud;
    const int baud = pace > 0 ? pace : LineBaud;
    const int records = count >= 0 ? qBound(1, count, EventLogCapacity) : EventLogCapacity;
    const int userCount = count >= 0 ? qBound(0, count, MaxAccessUsers) : MaxAccessUsers;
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
            sim->Faults().BaudRate = pace;
            sim->Memory().SetLogPosition(123);
            sim->Memory().FillEventLog(EventLogCapacity, QDateTime::currentDateTime());
            const TAccessUserRecordDynArray users = BenchUserList(userCount);
            sim->Memory().Store(BlockAddress[AccessUserCountBlock], EncodeAccessUserCount(users));
            sim->Memory().Store(BlockAddress[AccessUserRecordsBlock], EncodeAccessUserRecords(users));
            path = sim->SlavePath();
        },
        Qt::BlockingQueuedConnection);

    TNolt link;
    link.Port->setPortName(path);
    link.SetBaudCode(BaudCodeDefault);
    TQuietHost host;
    TDeviceOperations ops(link, host);
    // The controller's image where no user keeps one.
    QTemporaryDir imageFolder;
    ops.Image.Folder = imageFolder.path();

    enum class TChange { None, ProjectUser, ControllerUser };
    struct TCase
    {
        const char* Name;
        const char* Key; // in the machine-readable lines
        TOperationKind Kind;
        bool Probe;         // measure event latency; its own wake-ups are left out of the other figures
        bool Verify = true; // the checksum of every piece read
        bool Full = false;
        TChange Change = TChange::None;
        bool ForgetImage = false; // the controller's image file removed first
        // Whether a skip rests on the checksum of the piece's first half too.
        TDeviceOperations::THalves Halves = TDeviceOperations::THalves::WhenInDoubt;
    };
    const TCase cases[] = {
        // The downloads read everything, as with "Полная запись": the image would spare them.
        {"download", "download", TOperationKind::Download, false, true, true},
        {"upload", "upload", TOperationKind::Upload, false, true, true},
        {"upload one user", "upload_user", TOperationKind::Upload, false, true, false, TChange::ProjectUser},
        {"upload unchanged", "upload_same", TOperationKind::Upload, false},
        // The same with two checksums a piece: what the second one would cost.
        {"upload unchanged, two checksums", "upload_same_two", TOperationKind::Upload, false, true, false,
         TChange::None, false, TDeviceOperations::THalves::Always},
        {"upload repair", "upload_repair", TOperationKind::Upload, false, true, false,
         TChange::ControllerUser},
        {"compare held", "compare_held", TOperationKind::Compare, false},
        {"compare unknown", "compare_cold", TOperationKind::Compare, false, true, false, TChange::None, true},
        {"event log 16384", "eventlog", TOperationKind::ReadEventLog, false},
        {"event log + 20 ms timer", "eventlog_probe", TOperationKind::ReadEventLog, true},
        {"download unverified", "download_unverified", TOperationKind::Download, false, false, true}};
    // A byte of the phone number of an access user in the middle of the list.
    const qsizetype changedByte = qsizetype(userCount / 2) * AccessUserRecordSize + RecPhone1 + 2;
    bool allGood = true;
    std::optional<std::array<QByteArray, BlockCount + 1>> compared; // what the last compare read
    for (const TCase& c : cases) {
        const QStringList wanted = only.split(u',', Qt::SkipEmptyParts);
        if (!wanted.isEmpty() && std::none_of(wanted.cbegin(), wanted.cend(), [&](const QString& w) {
                return QString::fromLatin1(c.Name).startsWith(w);
            }))
            continue;
        TOperationInput input;
        input.VerifyReads = c.Verify;
        input.CheckHalves = c.Halves;
        input.FullUpload = c.Full;
        input.EngineerPassword = QByteArray(3, '\xFF');
        input.LogRecords = c.Probe ? qMin(records, 2000) : records;
        qsizetype from = 0;
        QMetaObject::invokeMethod(
            &simContext, [&] { from = sim->Journal().size(); }, Qt::BlockingQueuedConnection);
        // The blocks of the operation before, written back (with a project user changed).
        TBlockSet blocks = ops.Blocks();
        if (c.Kind == TOperationKind::Upload)
            SizeBlocks(blocks, c.Kind, input);
        QByteArray& records = blocks[AccessUserRecordsBlock];
        if (c.Change == TChange::ProjectUser && changedByte < records.size())
            records[changedByte] = char(records[changedByte] ^ 0x01);
        input.Blocks = blocks;
        if (c.Change == TChange::ControllerUser && changedByte < records.size())
            QMetaObject::invokeMethod(
                &simContext,
                [&] {
                    const uint32_t a = AccessUserAreaStart + uint32_t(changedByte);
                    sim->Memory().Store(a, QByteArray(1, char(sim->Memory().ReadByte(a) ^ 0x02)));
                },
                Qt::BlockingQueuedConnection);
        if (c.ForgetImage)
            for (const QString& name : QDir(imageFolder.path()).entryList(QDir::Files))
                QFile::remove(QDir(imageFolder.path()).filePath(name));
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
        const TThreadUsage usage0 = TThreadUsage::Now();
        try {
            ops.Run(c.Kind, input);
        } catch (const TUserError& e) {
            std::fprintf(stderr, "%s failed: %s\n", c.Name, e.what());
            return 1;
        }
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpu = ThreadCpuSeconds() - cpu0;
        const TThreadUsage usage1 = TThreadUsage::Now();
        probe.stop();
        // The figures count only when the whole list and the whole log came over.
        if ((c.Kind == TOperationKind::Download || c.Kind == TOperationKind::Compare) &&
            ops.Blocks()[AccessUserRecordsBlock].size() != qsizetype(userCount) * AccessUserRecordSize) {
            std::fprintf(stderr, "%s read %lld bytes of access users\n", c.Name,
                         static_cast<long long>(ops.Blocks()[AccessUserRecordsBlock].size()));
            return 1;
        }
        // Taken from the image or read, a compare has the same blocks.
        if (c.Kind == TOperationKind::Compare) {
            if (compared && *compared != ops.Blocks()) {
                std::fprintf(stderr, "%s read other blocks than the compare before it\n", c.Name);
                return 1;
            }
            compared = ops.Blocks();
        }
        const qsizetype logBytes = ops.Blocks()[1].size() + ops.Blocks()[2].size();
        if (c.Kind == TOperationKind::ReadEventLog &&
            logBytes != qsizetype(input.LogRecords) * EventRecordSize) {
            std::fprintf(stderr, "event log read gave %lld bytes\n", static_cast<long long>(logBytes));
            return 1;
        }
        qint64 bytes = 0;
        qsizetype requests = 0;
        QMetaObject::invokeMethod(
            &simContext,
            [&] {
                bytes = WireBytes(sim->Journal(), from);
                requests = sim->Journal().size() - from;
            },
            Qt::BlockingQueuedConnection);
        const double wire = double(bytes) * 10.0 / baud;
        const double ratio = seconds / wire;
        const double cpuShare = cpu / seconds * 100;
        // An upload of what changed and a compare against the image are bounded by their wall time,
        // not by their few bytes' wire time.
        const bool held = c.Kind == TOperationKind::Compare && !c.ForgetImage;
        // With a few hundred access users the uploads of what changed have bounds of their own.
        const bool few = userCount <= 300;
        const double wallBound = held                               ? 5.0
                                 : c.Change == TChange::None        ? (few ? 0.9 : 2.5)
                                 : c.Change == TChange::ProjectUser ? (few ? 2.3 : 4.0)
                                                                    : (few ? 2.5 : 4.0);
        const bool partial = (c.Kind == TOperationKind::Upload && !c.Full) || held;
        // Their processor share is that of a few hundred requests and the image's load and save.
        allGood = allGood && (partial ? seconds < wallBound : ratio <= 1.02) &&
                  (c.Probe || partial ? worstLateness < 100 : cpuShare < 1);
        std::printf(
            "%-16s %8lld bytes  wire %7.2f s  wall %7.2f s  ratio %.4f  cpu %.2f%%  events late <= %lld ms\n",
            c.Name, static_cast<long long>(bytes), wire, seconds, ratio, cpuShare,
            static_cast<long long>(worstLateness));
        const double perRequest = 1e6 / double(qMax<qsizetype>(1, requests));
        const double sleeps = double(usage1.Sleeps - usage0.Sleeps) * perRequest / 1e6;
        std::printf("%-16s %8lld requests, each: cpu %.0f us (user %.0f, kernel %.0f), %.1f sleeps\n", "",
                    static_cast<long long>(requests), cpu * perRequest,
                    (usage1.User - usage0.User) * perRequest, (usage1.System - usage0.System) * perRequest,
                    sleeps);
        std::printf("@bench %s.ratio %.4f\n@bench %s.cpu %.3f\n@bench %s.wall %.2f\n@bench %s.bytes %lld\n",
                    c.Key, ratio, c.Key, cpuShare, c.Key, seconds, c.Key, static_cast<long long>(bytes));
        std::printf(
            "@bench %s.requests %lld\n@bench %s.cpu_us_per_request %.1f\n@bench %s.sleeps_per_request %.2f\n",
            c.Key, static_cast<long long>(requests), c.Key, cpu * perRequest, c.Key, sleeps);
        if (c.Probe)
            std::printf("@bench %s.late_ms %lld\n", c.Key, static_cast<long long>(worstLateness));
        std::fflush(stdout);
    }
    QMetaObject::invokeMethod(
        &simContext, [&] { delete sim; }, Qt::BlockingQueuedConnection);
    simThread.quit();
    simThread.wait();
    std::printf(
        "goal (ratio <= 1.02, uploads of what changed within 4 s and unchanged within 2.5 s, with 300 "
        "access users one changed within 2.3 s, unchanged within 0.9 s and repaired within 2.5 s, compare "
        "of what the controller holds within 5 s, cpu < 1%%, events within 100 ms): %s\n",
        allGood ? "met" : "NOT met");
    return 0;
}
