#include "app/FullUploadUnit.h"

#include "common/IniFile.h"

namespace {
const QString FullUploadKey = QStringLiteral("FullUpload");
}

TFullUploadCheckBox::TFullUploadCheckBox(QWidget* parent) : QCheckBox(tr("Полная запись"), parent)
{
    setObjectName(QStringLiteral("cbFullUpload"));
    setToolTip(tr("Записать в устройство всю конфигурацию, не пропуская то, что в нём уже есть"));
}

bool TFullUploadCheckBox::Setting(const IniFile& ini, const QString& section)
{
    return ini.ReadBool(section, FullUploadKey, false);
}

void TFullUploadCheckBox::LoadSettings(const IniFile& ini, const QString& section)
{
    setChecked(Setting(ini, section));
}

void TFullUploadCheckBox::StoreSettings(IniFile& ini, const QString& section) const
{
    ini.WriteBool(section, FullUploadKey, isChecked());
}
