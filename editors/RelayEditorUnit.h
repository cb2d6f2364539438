#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>

class IniFile;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

// Relay types; the position in the type list is the value the controller stores.
constexpr int RelayTypeCount = 13;
// Nothing selected in the type list, saved so in the project. The controller has no value of its own
// for it: its five type bits hold 13..31 only as erased or foreign memory (a blank controller holds
// 31), and an upload writes 0, "Не используется". A project with -1 and a controller with 0 thus hold
// the same byte, and a compare rightly finds no difference; a download afterwards reads 0.
constexpr int NoRelayType = -1;
constexpr int TroubleRelayType = 11; // "Неисправность в системе": reports the trouble flags

// One relay as its byte holds it.
struct TRelaySettings
{
    int Type = NoRelayType; // 0 .. RelayTypeCount - 1, or NoRelayType
    bool Group1 = false;
    bool Group2 = false;
    bool Inversion = false;
};
// Bits 0..4 the type (0 when none), bit 5 inversion, bit 6 group 1, bit 7 group 2.
uint8_t EncodeRelayByte(const TRelaySettings& relay);
// A type above the list leaves none; both group bits give group 2 alone.
TRelaySettings DecodeRelayByte(uint8_t value);

// One row of the " Реле " tab: caption, type, group and inversion of one switched output.
class TRelayEditorFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TRelayEditorFrame(QWidget* parent = nullptr);

    void SetCaption(const QString& caption);
    QString Caption() const;

    // The selected type's position, NoRelayType when none is selected.
    int RelayType() const;

    uint8_t GetRelayByte() const;
    // Reports no type change: the owner updates after setting all its relays.
    void SetRelayByte(uint8_t value);

    void SaveToProject(IniFile& ini, const QString& section) const;
    // Reports no type change, as SetRelayByte.
    void LoadFromProject(const IniFile& ini, const QString& section);

signals:
    // The selected type changed, other than through SetRelayByte or LoadFromProject.
    void OnTypeChange(TRelayEditorFrame* frame);

private:
    TRelaySettings Settings() const;
    void ApplySettings(const TRelaySettings& relay);
    void cbTypeChange();

    QLabel* lblRelayNumber;
    QComboBox* cbType;
    QRadioButton* rbGroup1;
    QRadioButton* rbGroup2;
    QButtonGroup* Groups;
    QCheckBox* cbInversion;
    bool Updating = false;
};
