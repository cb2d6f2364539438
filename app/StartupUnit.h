#pragma once

#include <QString>

class QCoreApplication;

// The settings file lies in the working directory of the start, named after
// the program: fixed once, before anything else, so a later change of the
// working directory does not move it.
void FixSettingsFileName(const QString& programPath);
QString SettingsFileName();

constexpr const char* LocaleEnglish = "ENU";

// Reads "General"/"Locale" and installs the English texts exactly when it reads
// "ENU"; the Russian texts are built in. Returns the choice ("ENU" or "EXE").
QString SelectLanguage(QCoreApplication& app);
