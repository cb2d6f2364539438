#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <cstdint>

class IniFile;
class QCheckBox;
class QComboBox;
class QLineEdit;

// Zone types: the position in the type list is the value the controller stores.
constexpr int ZoneTypeCount = 17;
constexpr int ZoneTypeNone = -1;  // no type selected in the list
constexpr int ZoneTypeUnused = 0; // "Не используется"
QString ZoneTypeText(int type);   // the translated text; empty outside 0 .. ZoneTypeCount - 1

// One zone as the controller keeps it.
struct TZoneSettings
{
    int Type = ZoneTypeUnused;
    bool Group1 = false;
    bool Group2 = false;
};

// The zone word: bits 0-7 the type, bit 8 group 1, bit 9 group 2. A type outside the list is stored
// as 0 ("Не используется"), and a stored type above the list reads as 0.
uint16_t EncodeZoneWord(const TZoneSettings& zone);
TZoneSettings DecodeZoneWord(uint16_t word);

// One row of the zones tab: the name, the type and the membership in the two alarm groups.
class TZoneEditorFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TZoneEditorFrame(QWidget* parent = nullptr);

    // Selects type 0 first when no type is selected, so what is shown is what is sent.
    uint16_t GetZoneWord();
    void SetZoneWord(uint16_t word);

    // The 32-byte name field.
    QByteArray GetNameField() const;
    void SetNameField(const QByteArray& field);

    // The selected type, ZoneTypeNone when none is; a value outside the list selects none.
    int ZoneType() const;
    void SetZoneType(int type);
    bool InGroup1() const;
    bool InGroup2() const;

    // Keys "Name", "Group1", "Group2", "ZoneType" of section.
    void SaveToProject(IniFile& ini, const QString& section) const;
    void LoadFromProject(const IniFile& ini, const QString& section);

    QLineEdit* NameEdit() const { return edName; }

private:
    QLineEdit* edName;
    QComboBox* cbType;
    QCheckBox* cbGroup1;
    QCheckBox* cbGroup2;
};
