#pragma once

#include <QWidget>
#include <cstdint>

class IniFile;
class QGroupBox;
class TBitmaskEditorFrame;
class TRelayEditorFrame;

// Blocks 12 and 13 as one value: relay 1 in the low byte, relay 2 in the high byte.
uint16_t JoinRelayBytes(uint8_t relay1, uint8_t relay2);
uint8_t Relay1Byte(uint16_t relays);
uint8_t Relay2Byte(uint16_t relays);
// Block 26: the trouble flags are bits 0..7 of the flags editor's mask.
uint8_t TroubleFlagsByte(uint16_t mask);

// The " Реле " tab: the outputs "Реле (OUT)" and "BELL" and the system troubles that an output of type
// "Неисправность в системе" reports. The trouble flags can be set exactly while a relay has that type.
class TAllRelaysEditorFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TAllRelaysEditorFrame(QWidget* parent = nullptr);

    // Blocks 12 (low byte) and 13 (high byte).
    uint16_t GetRelays() const;
    void SetRelays(uint16_t relays);
    // Block 26. Flags given while no relay reports troubles are dropped.
    uint8_t GetTroubleFlags() const;
    void SetTroubleFlags(uint8_t flags);

    // Sections "Relay1", "Relay2" and "Relays".
    void SaveToProject(IniFile& ini) const;
    void LoadFromProject(const IniFile& ini);

private:
    // Enables the trouble flags exactly while a relay has the trouble type; disabling clears them.
    void RelayEditorFrame_cbTypeChange();

    TRelayEditorFrame* RelayEditorFrame1;
    TRelayEditorFrame* RelayEditorFrame2;
    QGroupBox* gbTroubleFlags;
    TBitmaskEditorFrame* TroubleFlagsEditor;
};
