/*
 * Runs the controller simulator as a command-line program: options are parsed, the simulator is
 * prepared, its device path is printed, and the event loop runs until a signal ends it. Run holds
 * the order that matters: load the image, apply the options over it, try a save, make the link,
 * and only then announce the path. After the loop it undoes the link and saves once more. User
 * errors become text on stderr and an exit code, 2 for bad options and 1 for failures later on.
 */
#include "common/UserError.h"
#include "simulator/ControllerSimulatorUnit.h"
#include "simulator/SimulatorOptionsUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Carries a signal into the event loop: the handler writes to end 1 and the notifier watches end
// 0. It is global because a signal handler gets no context of its own.
int SignalPipe[2] = {-1, -1};

// Runs in signal context, where most library and Qt calls are forbidden; write is one of the few
// that are allowed.
void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &c, 1);
}

void PrintError(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// SIGINT and SIGTERM end the event loop, so that the image is saved and the link removed.
void QuitOnSignals(QCoreApplication& app)
{
    // Without the pair the handlers are not installed, so the signals keep their default action
    // and end the process at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c = 0;
        // Takes the byte out, or the notifier would fire again for the same signal.
        [[maybe_unused]] const ssize_t n = ::read(SignalPipe[0], &c, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Lets system calls that a signal interrupts resume where the system supports it, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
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
    TControllerSimulator simulator;
    if (!options.Image.isEmpty()) {
        // The image file is not yet set on the simulator here, so returning on a damaged image
        // leaves the file unchanged.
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
    // Applied after loading, so that values from the command line override those kept in the
    // image.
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
            // Forgets the file before the exception destroys the simulator.
            simulator.SetImageFile({});
            throw;
        }
    }
    if (!options.Link.isEmpty())
        MakeLink(options.Link, simulator.SlavePath());

    // Installed before the path is printed, so a script that reads the path and signals straight
    // away still gets an orderly exit.
    QuitOnSignals(app);
    std::fputs((simulator.SlavePath() + u'\n').toLocal8Bit().constData(), stdout);
    // Standard output is usually fully buffered on a pipe; without the flush a waiting reader
    // would not see the path while the loop runs.
    std::fflush(stdout);

    app.exec();

    if (!options.Link.isEmpty())
        RemoveLink(options.Link, simulator.SlavePath());
    int code = 0;
    try {
        simulator.SaveImage();
    } catch (const TUserError& e) {
        // A failed last save is reported and changes the exit code, but the rest of the shutdown
        // still happens.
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
