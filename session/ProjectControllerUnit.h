#pragma once

#include <QString>

class IniFile;

// The controller a project was read from or last written to, as the device panel shows it. Kept in
// the project's own section; a project without it names no controller.
struct TProjectController
{
    QString DeviceType;
    QString Serial;

    bool IsEmpty() const { return DeviceType.isEmpty() && Serial.isEmpty(); }
    bool operator==(const TProjectController&) const = default;
};

inline const char* const ControllerSection = "Controller";

TProjectController ReadProjectController(const IniFile& ini);
// Both keys or none: an empty one removes every line of them, so that the file names no controller
// it no longer holds.
void WriteProjectController(IniFile& ini, const TProjectController& controller);
