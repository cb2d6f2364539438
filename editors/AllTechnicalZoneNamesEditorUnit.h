#pragma once

#include "editors/AllZonesEditorUnit.h"
#include "editors/TechnicalZoneNameEditorUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <optional>

class IniFile;
class QLabel;

// Block 11: a name field per zone and column, the three names of a zone together in column order.
constexpr int TechZoneNamesSize = ZoneCount * TechZoneStateCount * NameFieldSize;
// Where the field of zone index 0 .. 7 and column 1 .. 3 starts in block 11.
int TechZoneNameOffset(int index, int column);
// ZoneCount * TechZoneStateCount names in block order; names missing from the list are empty.
QByteArray EncodeTechZoneNames(const QStringList& names);
QStringList DecodeTechZoneNames(const QByteArray& block);

// The " Техзоны " tab: the state names of the eight zones, the keypad zones 7 and 8 only in Satel mode.
class TAllTechnicalZoneNamesEditorFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TAllTechnicalZoneNamesEditorFrame(QWidget* parent = nullptr);

    // Block 11, 768 bytes, hidden rows included.
    QByteArray GetTechZoneNames() const;
    void SetTechZoneNames(const QByteArray& block);

    // Shows or hides the rows of zones 7 and 8 with their header; hidden rows are disabled but keep
    // their names.
    void SetSatelMode(bool on);
    bool SatelMode() const { return Satel; }

    // Keys "Name1" .. "Name3" of the sections "Z1" .. "Z8"; the zone keys there stay as they are.
    void SaveToProject(IniFile& ini) const;
    void LoadFromProject(const IniFile& ini);

    // The row of zone index 0 .. 7, nullptr for any other index.
    TTechnicalZoneNameFrame* TechZoneRow(int index) const;
    // The name the user gave to a state code of the controller's events (1 short circuit, 2 normal,
    // 3 open circuit) of zone index 0 .. 7, which may be empty; nothing when the zone or the code has
    // no edit.
    std::optional<QString> StateName(int index, int state) const;

private:
    std::array<TTechnicalZoneNameFrame*, ZoneCount> ZoneRows{};
    QLabel* lblTitle = nullptr;
    QLabel* lblSatelHeader = nullptr;
    bool Satel = false;
};
