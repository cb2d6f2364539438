#pragma once

#include <QStringList>

// The configurator without its window, for installers who set up many
// controllers and for scripts. It drives the same code as the buttons.
//
// Exit statuses of RunCommandLine.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;       // the message an error box would show is printed
constexpr int ExitUsage = 2;        // bad arguments: the usage is printed
constexpr int ExitNotConfirmed = 3; // a question came up and --yes was not given

// True when the arguments name a command (or ask for --help).
bool IsCommandLine(const QStringList& arguments);
// Runs the command; the QApplication exists already.
int RunCommandLine(const QStringList& arguments);
QString CommandLineUsage();
