#pragma once

#include <QByteArray>
#include <QString>

// Windows-1251 is the byte form of text in project and settings files, the
// controller's byte strings and the traffic log. Characters it cannot hold
// become '?'.
QString FromWin1251(const QByteArray& bytes);
QByteArray ToWin1251(const QString& text);

// Whether the system's own texts are UTF-8: its locale's character set, as the environment names it
// (LC_ALL, LC_CTYPE, LANG), or Windows' code page for programs.
bool SystemTextIsUtf8();
