#pragma once

#include <QCheckBox>

class IniFile;

// The check box beside the upload button that makes the next upload write everything, as before
// uploads learned to skip what the controller holds. Kept as "FullUpload" (0/1) in the settings
// file's "General" section.
class TFullUploadCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit TFullUploadCheckBox(QWidget* parent = nullptr);

    // The setting alone, for the command line, which honours it without a box.
    static bool Setting(const IniFile& ini, const QString& section);
    void LoadSettings(const IniFile& ini, const QString& section);
    void StoreSettings(IniFile& ini, const QString& section) const;
};
