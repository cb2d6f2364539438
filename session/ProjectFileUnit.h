#pragma once

#include "common/UserError.h"

#include <QString>

class IniFile;

// Whether a file that was read whole is a project at all. Random bytes, an empty file or a program
// file read as an INI file give no section of a project, and loading them would put every value at
// its default; a NUL byte is in no text file. Empty when it is a project, else the message that
// refuses it.
QString NotAProjectText(const IniFile& ini);

// A project file that was not read: nothing of it reached the editors.
class TProjectNotRead : public TUserError
{
public:
    using TUserError::TUserError;
};

// Refuses a file that could not be read whole (TProjectNotRead), before anything is loaded or
// written; save: a missing file is no refusal, it is about to be written.
void RefuseUnreadProject(const IniFile& ini, bool save);
