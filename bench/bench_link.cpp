// Request round trips against the in-process simulator over a pty, and the
// processor time that waiting for a silent controller costs. Lines starting
// with "@bench" are for bench/run.
#include "link/DeviceCommands.h"
#include "link/Nolt.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

double ProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int requests = 2000;

    TControllerSimulator sim;
    sim.SetEngineerPassword(QString());
    TNolt link;
    link.Port->setPortName(sim.SlavePath());
    if (!link.Open()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(sim.SlavePath()));
        return 1;
    }
    int32_t code = 0;
    link.RequestAck(CmdSignIn, AnsAck, PayloadSignIn(QByteArray(3, '\xFF')), code);

    // The simulator runs in this process and thread, so its share is in the
    // process time; the wall time is the figure for round trips.
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = ProcessCpuSeconds();
    QByteArray answer;
    for (int i = 0; i < requests; ++i) {
        if (!link.Request(CmdReadMemory, AnsReadMemory,
                          PayloadReadMemory(0xFF0000 + uint32_t(i % 64) * 64, 64), answer, 64, code) ||
            answer.size() != 64) {
            std::fprintf(stderr, "request %d failed: %d\n", i, code);
            return 1;
        }
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = ProcessCpuSeconds() - cpu0;
    std::printf("round trips: %d reads of 64 bytes in %.3f s = %.0f per second\n", requests, seconds,
                requests / seconds);
    std::printf("cpu per request (configurator and in-process simulator together): %.1f us\n",
                cpu / requests * 1e6);
    std::printf("@bench link.round_trips %.0f\n@bench link.cpu_us %.1f\n", requests / seconds,
                cpu / requests * 1e6);

    // A silent controller: a pty nobody answers on.
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return 1;
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    TNolt silent;
    silent.Port->setPortName(QString::fromLocal8Bit(name));
    if (!silent.Open())
        return 1;
    wall.restart();
    const double idle0 = ThreadCpuSeconds();
    silent.RequestAck(CmdIdentify, AnsIdentify, QByteArray(), code);
    const double idleWall = double(wall.nsecsElapsed()) / 1e9;
    const double idleCpu = ThreadCpuSeconds() - idle0;
    std::printf("silent controller: result %d after %.3f s, cpu %.4f s = %.3f%% of the wall time\n", code,
                idleWall, idleCpu, idleCpu / idleWall * 100);
    std::printf("@bench silent.wall %.3f\n@bench silent.cpu_s %.4f\n@bench silent.cpu %.3f\n", idleWall,
                idleCpu, idleCpu / idleWall * 100);
    ::close(master);
    ::close(slave);
    return 0;
}
