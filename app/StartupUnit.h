#pragma once

#include <QString>

class IniFile;
class QCoreApplication;
class QStatusBar;

// The settings file lies in the working directory of the start, named after
// the program: fixed once, before anything else, so a later change of the
// working directory does not move it. Where that folder cannot be written (a
// program installed under Program Files and started from the Start menu), it
// lies in the user's settings folder instead. The diagnostic log goes beside it.
void FixSettingsFileName(const QString& programPath);
QString SettingsFileName();
QString SettingsFolder();
// Where the settings file of this program goes for a start in this folder.
QString SettingsFileNameFor(const QString& programPath, const QString& startFolder);

constexpr const char* LocaleEnglish = "ENU";

// Reads "General"/"Locale" and installs the English texts exactly when it reads
// "ENU"; the Russian texts are built in. Returns the choice ("ENU" or "EXE").
QString SelectLanguage(QCoreApplication& app);

// Stores the settings file. The settings spare the next start some choosing and nothing more: failing
// to store them never fails the work that stores them. The first failure of the run is said on
// standard error; returns the warning for the window's status line, empty when stored.
QString UpdateSettingsFile(IniFile& ini);
// The settings file could not be read (unreadable, too large): the defaults stand in and nothing is
// written into it until it is mended or removed.
QString SettingsUnreadText(const QString& file);
// The warning at the right end of the window's status line, beside the operations' own status.
void ShowSettingsWarning(QStatusBar* bar, const QString& warning);
