#pragma once

// A program a test starts (the simulator, the command line, a helper child): it ends with its
// guard on every path out of the test, and with the test program itself when that is killed (a
// time-out) or crashes, so that no test leaves a process behind.
#include <QProcess>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

class TChildProcess : public QProcess
{
public:
    explicit TChildProcess(QObject* parent = nullptr) : QProcess(parent)
    {
#ifdef Q_OS_LINUX
        const pid_t test = ::getpid();
        setChildProcessModifier([test] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The test may have died before the line above took effect.
            if (::getppid() != test)
                ::_exit(127);
        });
#endif
    }
    ~TChildProcess() override
    {
        Stop();
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Kills it, also when a test has stopped it (SIGSTOP), and waits for its end.
    void Stop()
    {
        if (state() == QProcess::NotRunning)
            return;
        kill();
#ifdef Q_OS_UNIX
        if (const qint64 pid = processId(); pid > 0)
            ::kill(pid_t(pid), SIGCONT);
#endif
        waitForFinished(10000);
    }
};
