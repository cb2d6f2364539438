#include "app/BackupCheckBoxUnit.h"

#include "common/IniFile.h"

namespace {
const QString BackupKey = QStringLiteral("BackupBeforeUpload");
}

TBackupCheckBox::TBackupCheckBox(QWidget* parent) : QCheckBox(tr("Резервная копия"), parent)
{
    setObjectName(QStringLiteral("cbBackupBeforeUpload"));
    setToolTip(tr("Перед отправкой сохранить конфигурацию, которую хранит устройство, в резервную копию"));
    setChecked(true);
}

bool TBackupCheckBox::Setting(const IniFile& ini, const QString& section)
{
    return ini.ReadBool(section, BackupKey, true);
}

void TBackupCheckBox::LoadSettings(const IniFile& ini, const QString& section)
{
    setChecked(Setting(ini, section));
}

void TBackupCheckBox::StoreSettings(IniFile& ini, const QString& section) const
{
    // The tick itself is stored, not BackupWanted(), so a run after ForceOff() leaves the stored
    // choice as it was.
    ini.WriteBool(section, BackupKey, isChecked());
}
