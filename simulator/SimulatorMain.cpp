#include "common/UserError.h"
#include "simulator/ControllerSimulatorUnit.h"
#include "simulator/SimulatorOptionsUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <memory>
#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#undef LoadImage // a macro of the Windows headers, not our member
#endif

namespace {

#ifdef Q_OS_UNIX
// Carries a signal into the event loop: the handler writes to end 1 and the notifier watches end
// 0. It is global because a signal handler gets no context of its own.
int SignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &c, 1);
}
#endif

void PrintError(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// SIGINT and SIGTERM (on Windows Ctrl+C and closing the console) end the event loop, so that the
// image is saved and the link removed.
#ifdef Q_OS_UNIX
void QuitOnSignals(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::read(SignalPipe[0], &c, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}
#else
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    // Called on a thread of its own: the quit is queued to the event loop.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    // A closed console ends the process when this returns: give the image time to be saved.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::Sleep(3000);
    return TRUE;
}

void QuitOnSignals(QCoreApplication&)
{
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}
#endif

// --run: a program beside the simulator is meant before one of that name on the PATH.
void StartProgram(QCoreApplication& app, QProcess& process, const QString& program, const QString& port,
                  const QStringList& arguments)
{
    QString path = program;
    if (QFileInfo(program).isRelative()) {
        const QDir here(QCoreApplication::applicationDirPath());
        for (const QString& name : {program, program + QStringLiteral(".exe")}) {
            if (QFileInfo(here.filePath(name)).isFile()) {
                path = here.filePath(name);
                break;
            }
        }
    }
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    QObject::connect(&process, &QProcess::finished, &app, [](int code, QProcess::ExitStatus status) {
        QCoreApplication::exit(status == QProcess::NormalExit ? code : 1);
    });
    QObject::connect(&process, &QProcess::errorOccurred, &app,
                     [&process, path](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         PrintError(QCoreApplication::translate("Simulator", "Unable to start %1: %2")
                                        .arg(QDir::toNativeSeparators(path), process.errorString()));
                         QCoreApplication::exit(1);
                     });
    process.start(path, QStringList{QStringLiteral("--port"), port} + arguments);
}

void MakeLink(const QString& link, const QString& target)
{
    const QFileInfo info(link);
    // Asked before exists(), which follows the link and so reports false for one whose target is
    // gone, as a pseudo-terminal's is after its simulator has ended.
    if (info.isSymLink()) {
        QFile::remove(link); // left by an earlier run
    } else if (info.exists()) {
        throw TUserError(QCoreApplication::translate("Simulator",
                                                     "Cannot make the link \"%1\": a file of that name "
                                                     "exists and is not a symbolic link.")
                             .arg(link));
    }
    if (!QFile::link(target, link)) {
        throw TUserError(
            QCoreApplication::translate("Simulator", "Cannot make the symbolic link \"%1\" to %2.")
                .arg(link, target));
    }
}

// Removes the link only while it still points at this simulator's device, so a link that another
// run has since taken over stays.
void RemoveLink(const QString& link, const QString& target)
{
    const QFileInfo info(link);
    if (info.isSymLink() && info.symLinkTarget() == target)
        QFile::remove(link);
}

int Run(QCoreApplication& app, const TSimulatorOptions& options)
{
    std::unique_ptr<TControllerSimulator> line =
        options.ListenHost ? std::make_unique<TControllerSimulator>(*options.ListenHost, options.ListenPort)
                           : std::make_unique<TControllerSimulator>();
    TControllerSimulator& simulator = *line;
    if (!options.Image.isEmpty()) {
        QDir().mkpath(QFileInfo(options.Image).absolutePath());
        try {
            simulator.LoadImage(options.Image);
        } catch (const TUserError& e) {
            PrintError(e.message());
            if (!options.ResetImage) {
                PrintError(QCoreApplication::translate("Simulator",
                                                       "The file is left as it is; start with "
                                                       "--reset-image to replace it with a blank "
                                                       "controller."));
                return 1;
            }
            PrintError(QCoreApplication::translate("Simulator",
                                                   "Starting with a blank controller; the image will be "
                                                   "overwritten."));
        }
    }
    ApplySimulatorOptions(options, simulator);
    if (!options.Journal.isEmpty())
        simulator.SetJournalFile(options.Journal);
    if (options.Verbose)
        QObject::connect(&simulator, &TControllerSimulator::JournalLineAdded, &app, PrintError);
    QObject::connect(&simulator, &TControllerSimulator::ImageSaveFailed, &app, PrintError);
    if (!options.Image.isEmpty()) {
        simulator.SetImageFile(options.Image);
        try {
            simulator.SaveImage(); // a path that cannot be written is told now, not at exit
        } catch (const TUserError&) {
            simulator.SetImageFile({});
            throw;
        }
    }
    if (!options.Link.isEmpty())
        MakeLink(options.Link, simulator.SlavePath());

    QuitOnSignals(app);
    std::fputs((simulator.SlavePath() + u'\n').toLocal8Bit().constData(), stdout);
    std::fflush(stdout);

    QProcess program;
    if (!options.Run.isEmpty())
        StartProgram(app, program, options.Run, simulator.SlavePath(), options.RunArguments);
    int code = app.exec();
    if (program.state() != QProcess::NotRunning) {
        program.terminate();
        if (!program.waitForFinished(5000))
            program.kill();
    }

    if (!options.Link.isEmpty())
        RemoveLink(options.Link, simulator.SlavePath());
    try {
        simulator.SaveImage();
    } catch (const TUserError& e) {
        PrintError(e.message());
        code = 1;
    }
    simulator.SetImageFile({});
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qxr5148-sim"));
    TSimulatorOptions options;
    try {
        options = ParseSimulatorOptions(QCoreApplication::arguments());
    } catch (const TUserError& e) {
        PrintError(e.message());
        return 2;
    }
    if (options.Help) {
        std::fputs(options.HelpText.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.Version) {
        std::fputs("qxr5148-sim " QXR_VERSION "\n", stdout);
        return 0;
    }
    try {
        return Run(app, options);
    } catch (const TUserError& e) {
        PrintError(e.message());
        return 1;
    }
}
