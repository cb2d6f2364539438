#pragma once

#include <QString>

class IniFile;

// Whether a file that was read whole is a project at all. Random bytes, an empty file or a program
// file read as an INI file give no section of a project, and loading them would put every value at
// its default; a NUL byte is in no text file. Empty when it is a project, else the message that
// refuses it.
QString NotAProjectText(const IniFile& ini);
