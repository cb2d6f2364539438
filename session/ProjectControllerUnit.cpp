#include "session/ProjectControllerUnit.h"

#include "common/IniFile.h"

namespace {
const QString DeviceTypeKey = QStringLiteral("DeviceType");
const QString SerialKey = QStringLiteral("Serial");
} // namespace

TProjectController ReadProjectController(const IniFile& ini)
{
    const QString section = QLatin1String(ControllerSection);
    return {ini.ReadString(section, DeviceTypeKey, QString()), ini.ReadString(section, SerialKey, QString())};
}

void WriteProjectController(IniFile& ini, const TProjectController& controller)
{
    const QString section = QLatin1String(ControllerSection);
    if (controller.IsEmpty()) {
        // Every line of either key: a repeated one left behind would be read as the controller.
        for (const QString& key : {DeviceTypeKey, SerialKey})
            while (ini.ValueExists(section, key))
                ini.DeleteKey(section, key);
        return;
    }
    ini.WriteString(section, DeviceTypeKey, controller.DeviceType);
    ini.WriteString(section, SerialKey, controller.Serial);
}
