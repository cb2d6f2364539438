#pragma once

#include <QCheckBox>

class IniFile;

// The check box beside "Полная запись": before an upload writes anything, the controller's
// configuration is kept as a backup. Kept as "BackupBeforeUpload" (0/1, on unless said) in the
// settings file's "General" section.
class TBackupCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit TBackupCheckBox(QWidget* parent = nullptr);

    // The setting alone, for the command line, which honours it without a box.
    static bool Setting(const IniFile& ini, const QString& section);
    void LoadSettings(const IniFile& ini, const QString& section);
    void StoreSettings(IniFile& ini, const QString& section) const;
};
