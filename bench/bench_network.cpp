// A full upload of 2048 access users to the simulator pacing its line at 38400 baud, once over its
// pseudo-terminal and once over rfc2217:// through Debian's ser2net in front of the same
// pseudo-terminal: the wall time over the network against the cable's. ser2net is set up for
// request and answer: TCP without Nagle's algorithm, no wait for more characters before sending.
// The simulator runs in a thread of its own. Lines starting with "@bench" are for bench/run.
#include "BenchHost.h"
#include "BenchUsers.h"
#include "Ser2netGuard.h"
#include "session/DeviceOperationsUnit.h"
#include "link/MemoryMap.h"
#include "link/Nolt.h"
#include "common/UserError.h"
#include "editors/AccessUserRecordUnit.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int LineBaud = 38400;

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // bench_network [USERS [defaults]]: fewer access users; ser2net as it comes, without the settings
    // for request and answer (Nagle's algorithm and its wait for more characters off).
    const int userCount = argc > 1 ? qBound(0, atoi(argv[1]), MaxAccessUsers) : MaxAccessUsers;
    const bool serverDefaults = argc > 2 && QByteArray(argv[2]) == "defaults";
    const QStringList options =
        serverDefaults ? QStringList() : QStringList{QStringLiteral("chardelay: false")};
    const QString tcp = serverDefaults ? QStringLiteral("tcp") : QStringLiteral("tcp(nodelay)");
    if (!TSer2netGuard::Available()) {
        std::fprintf(stderr, "bench_network: %s is not installed\n", TSer2netGuard::Program);
        return 1;
    }
    QThread simThread;
    QObject simContext; // invocations on it run in the simulator's thread
    simContext.moveToThread(&simThread);
    simThread.start();
    TControllerSimulator* sim = nullptr;
    QString path;
    QMetaObject::invokeMethod(
        &simContext,
        [&] {
            sim = new TControllerSimulator;
            const TAccessUserRecordDynArray users = BenchUserList(userCount);
            sim->Memory().Store(BlockAddress[AccessUserCountBlock], EncodeAccessUserCount(users));
            sim->Memory().Store(BlockAddress[AccessUserRecordsBlock], EncodeAccessUserRecords(users));
            path = sim->SlavePath();
        },
        Qt::BlockingQueuedConnection);

    TQuietHost host;
    TNolt link;
    link.SetBaudCode(BaudCodeDefault);
    TDeviceOperations ops(link, host);
    QTemporaryDir imageFolder;
    ops.Image.Folder = imageFolder.path();
    TOperationInput input;
    input.EngineerPassword = QByteArray(3, '\xFF');
    input.FullUpload = true;
    int status = 0;
    try {
        // The blocks to upload: what the controller holds, read at full speed.
        link.Port->setPortName(path);
        ops.Run(TOperationKind::Download, input);
        if (ops.Blocks()[AccessUserRecordsBlock].size() != qsizetype(userCount) * AccessUserRecordSize)
            throw TUserError(QStringLiteral("the download read too few access users"));
        QMetaObject::invokeMethod(
            &simContext, [&] { sim->Faults().BaudRate = LineBaud; }, Qt::BlockingQueuedConnection);

        TSer2netGuard server(path, options, tcp);
        if (!server.Running())
            throw TUserError(QStringLiteral("ser2net did not start: ") + server.Output());
        struct TCase
        {
            const char* Key;
            QString Port;
        };
        const TCase cases[] = {{"pty", path}, {"rfc2217", server.TelnetUrl()}};
        input.Blocks = ops.Blocks(); // the downloaded blocks, written back
        double wall[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            link.Port->setPortName(cases[i].Port);
            QElapsedTimer clock;
            clock.start();
            if (!ops.Run(TOperationKind::Upload, input))
                throw TUserError(QStringLiteral("the upload was abandoned"));
            wall[i] = double(clock.nsecsElapsed()) / 1e9;
            std::printf("full upload over %-8s wall %7.2f s\n", cases[i].Key, wall[i]);
            std::printf("@bench network_upload.%s_wall %.2f\n", cases[i].Key, wall[i]);
            std::fflush(stdout);
        }
        const double ratio = wall[1] / wall[0];
        std::printf("@bench network_upload.ratio %.4f\n", ratio);
        std::printf("goal (rfc2217 through ser2net against the pty, ratio <= 1.10): %s\n",
                    ratio <= 1.10 ? "met" : "NOT met");
    } catch (const TUserError& e) {
        std::fprintf(stderr, "bench_network: %s\n", qPrintable(e.message()));
        status = 1;
    }
    QMetaObject::invokeMethod(
        &simContext, [&] { delete sim; }, Qt::BlockingQueuedConnection);
    simThread.quit();
    simThread.wait();
    return status;
}
