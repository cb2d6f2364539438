#include "app/CommandLineUnit.h"
#include "app/MainUnit.h"
#include "app/StartupUnit.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include <cstdio>
#ifdef Q_OS_WIN
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

int RunProgram(int argc, char* argv[])
{
    // Before anything else: the settings file belongs to the folder the program was started from.
    FixSettingsFileName(QString::fromLocal8Bit(argv[0]));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Bad arguments end the program before anything starts.
    const TCommandLine parsed = ParseCommandLine(arguments);
    if (parsed.Mode == TCommandLine::TMode::Exit)
        return parsed.ExitStatus;
    const bool commandLine = parsed.Mode == TCommandLine::TMode::Command;
    // A command needs no screen: it must run over ssh and in scripts too.
    if (commandLine && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qxr5148-config"));
    // Lets a Wayland desktop find the icon of the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("qxr5148-config"));
    QIcon icon(QStringLiteral(":/icons/qxr5148-config.svg"));
    for (const int size : {32, 64, 256})
        icon.addFile(QStringLiteral(":/icons/qxr5148-config-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    SelectLanguage(app);
    if (commandLine)
        return RunCommandLine(parsed);

    TfrmMain window(parsed.Ports);
    // In place of the last one, which the window would open again.
    if (!parsed.Project.isEmpty())
        window.SetProjectName(QFileInfo(parsed.Project).absoluteFilePath());
    if (parsed.Store)
        window.Session().Company.SetUrl(*parsed.Store);
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    const int code = RunProgram(argc, argv);
#ifdef Q_OS_WIN
    // Everything is saved, closed and flushed by now. Unloaded at the exit after a worker thread,
    // MinGW's C++ runtime DLL can wait for ever on winpthreads: the process ends without unloading.
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), UINT(code));
#endif
    return code;
}
