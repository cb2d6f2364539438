#pragma once

#include "common/Utils.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>

class IniFile;
class QLabel;
class TZoneEditorFrame;

// Zones 1 to 6 are the controller's inputs, zones 7 and 8 those of a Satel keypad.
constexpr int ZoneCount = 8;
constexpr int ControllerZoneCount = 6;
constexpr int KeypadZoneCount = ZoneCount - ControllerZoneCount;

constexpr int ZoneWordSize = 2;
constexpr int GroupMasksSize = 4;                                   // block 3
constexpr int ZoneWordsSize = ControllerZoneCount * ZoneWordSize;   // block 4
constexpr int KeypadZoneWordsSize = KeypadZoneCount * ZoneWordSize; // block 10
constexpr int ZoneNamesSize = ZoneCount * NameFieldSize;            // block 5

// "Z1" .. "Z6", then "Z1 (7)" and "Z2 (8)" for the keypad zones (index from 0).
QString ZoneCaption(int index);
// The project section of a zone, "Z1" .. "Z8", which the technical zone names share.
QString ZoneSection(int index);

// Block 3: two 16-bit little-endian masks, bit n - 1 for zone n (group 1, then group 2).
QByteArray EncodeGroupMasks(uint16_t group1, uint16_t group2);
// Blocks 4 and 10: 16-bit little-endian zone words one after the other.
QByteArray EncodeZoneWords(const QList<uint16_t>& words);
// count words; bytes missing from a short block read as blank memory (0xFF).
QList<uint16_t> DecodeZoneWords(const QByteArray& block, int count);
// Block 5: ZoneCount name fields; names missing from the list are empty.
QByteArray EncodeZoneNames(const QStringList& names);
QStringList DecodeZoneNames(const QByteArray& block); // ZoneCount names

// The check before an upload: the indices of the zones whose type byte is not 0 and whose name field
// counts no characters, taken from blocks 4, 10 and 5 as they will be sent.
QList<int> UnnamedUsedZones(const QByteArray& zoneWords, const QByteArray& keypadZoneWords,
                            const QByteArray& zoneNames);
// One line per zone, "Не задано название используемой зоны " and its caption, joined by CR LF.
QString UnnamedZonesMessage(const QList<int>& zones);

// The " Зоны " tab: eight zone rows, the keypad zones 7 and 8 only in Satel mode.
class TAllZonesEditorFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TAllZonesEditorFrame(QWidget* parent = nullptr);

    // Block 3 from the group boxes.
    QByteArray GetGroupMasks() const;
    // Blocks 4 and 10; a zone without a type gets type 0 (and shows it). The keypad zones are
    // encoded whether they are shown or not.
    QByteArray GetZoneWords();
    QByteArray GetKeypadZoneWords();
    // Block 5 from the eight name edits.
    QByteArray GetZoneNames() const;

    void SetZoneWords(const QByteArray& block);
    void SetKeypadZoneWords(const QByteArray& block);
    void SetZoneNames(const QByteArray& block);

    // Shows or hides zones 7 and 8 with their header; hidden rows are disabled but keep their values.
    void SetSatelMode(bool on);
    bool SatelMode() const { return Satel; }

    // Sections "Z1" .. "Z8".
    void SaveToProject(IniFile& ini) const;
    void LoadFromProject(const IniFile& ini);

    // The row of zone index 0 .. 7, nullptr for any other index.
    TZoneEditorFrame* ZoneEditor(int index) const;
    // The text of the zone's name edit; empty for an index without a zone.
    QString ZoneName(int index) const;
    // Gives the zone's name edit the focus unless it is hidden or disabled (a keypad zone outside
    // Satel mode); true when it could take it.
    bool FocusZoneName(int index);

private:
    std::array<TZoneEditorFrame*, ZoneCount> Editors{};
    std::array<QWidget*, ZoneCount> Rows{};
    QLabel* lblSatelHeader = nullptr;
    bool Satel = false;
};
