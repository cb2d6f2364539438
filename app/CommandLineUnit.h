#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// The configurator without its window, for installers who set up many
// controllers and for scripts. It drives the same code as the buttons.
//
// Exit statuses.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;       // the message an error box would show is printed
constexpr int ExitUsage = 2;        // bad arguments: the usage is printed
constexpr int ExitNotConfirmed = 3; // a question came up and --yes was not given
constexpr int ExitDifferent = 4;    // compare: the controller does not hold the project

// What the arguments ask for, taken apart before anything else starts.
struct TCommandLine
{
    enum class TMode {
        Window,  // no command: the window opens
        Command, // run Command
        Exit     // end at once with ExitStatus: the usage or the help has been printed
    };
    TMode Mode = TMode::Window;
    int ExitStatus = ExitOk;

    QString Command;
    QStringList Arguments; // the command's own
    QStringList Ports;     // every --port given; the window offers them besides the system's
    std::optional<QString> Port;
    std::optional<int> BaudCode;
    std::optional<QString> Password;
    QString Project;
    bool Yes = false;
    bool Append = false;   // import-users: after the project's access users
    bool Full = false;     // upload: everything, also what the controller holds already; download: read all
    bool NoBackup = false; // upload: no backup of the controller first
    // events: the controller (its device type too when two share the serial), the days of the
    // events (inclusive) and a text they contain; backups: only this controller's.
    QString Serial;
    QString Type;
    std::optional<QDate> From;
    std::optional<QDate> To;
    QString Find;
    // --store: the company's server (a postgresql:// URL, or "local" for none) instead of the
    // settings file's [Store] Url.
    std::optional<QString> Store;
};

// arguments[0] is the program. A usage error prints the reason and the usage on standard error.
TCommandLine ParseCommandLine(const QStringList& arguments);
// Runs the command; the QApplication exists already.
int RunCommandLine(const TCommandLine& commandLine);
QString CommandLineUsage();
