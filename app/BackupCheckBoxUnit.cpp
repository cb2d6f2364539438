/*
 * Builds the check box, ticked at the start, and carries its tick to and from the section of the
 * settings file that the caller names.
 */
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

void TBackupCheckBox::LoadSettings(const IniFile& ini, const QString& section)
{
    setChecked(ini.ReadBool(section, BackupKey, true));
}

void TBackupCheckBox::StoreSettings(IniFile& ini, const QString& section) const
{
    // The tick itself is stored, not BackupWanted(), so a run after ForceOff() leaves the stored
    // choice as it was.
    ini.WriteBool(section, BackupKey, isChecked());
}
