#include "editors/AllRelaysEditorUnit.h"

#include "editors/BitmaskEditorUnit.h"
#include "common/IniFile.h"
#include "editors/RelayEditorUnit.h"

#include <QGroupBox>
#include <QVBoxLayout>

namespace {
const QString SectionRelay1 = QStringLiteral("Relay1");
const QString SectionRelay2 = QStringLiteral("Relay2");
const QString SectionRelays = QStringLiteral("Relays");
const QString KeyTroubleFlags = QStringLiteral("TroubleFlags");

// Wider than the eight flags in use; TroubleFlagsByte later keeps only the low byte of the
// editor's mask.
constexpr uint16_t AllFlags = 0xFFFF;
} // namespace

uint16_t JoinRelayBytes(uint8_t relay1, uint8_t relay2)
{
    // The shift binds tighter than the OR and works on promoted ints, so no bits of relay 2 are
    // lost: 0x12 and 0x34 give 0x3412. Relay1Byte and Relay2Byte take the same value apart again.
    return uint16_t(relay1 | relay2 << 8);
}

uint8_t Relay1Byte(uint16_t relays)
{
    return uint8_t(relays & 0xFF);
}

uint8_t Relay2Byte(uint16_t relays)
{
    return uint8_t(relays >> 8);
}

uint8_t TroubleFlagsByte(uint16_t mask)
{
    return uint8_t(mask & 0xFF);
}

TAllRelaysEditorFrame::TAllRelaysEditorFrame(QWidget* parent) : QWidget(parent)
{
    RelayEditorFrame1 = new TRelayEditorFrame(this);
    RelayEditorFrame1->setObjectName(QStringLiteral("RelayEditorFrame1"));
    RelayEditorFrame1->SetCaption(tr("Реле (OUT)"));
    RelayEditorFrame2 = new TRelayEditorFrame(this);
    RelayEditorFrame2->setObjectName(QStringLiteral("RelayEditorFrame2"));
    RelayEditorFrame2->SetCaption(tr("BELL"));

    gbTroubleFlags = new QGroupBox(tr("Неисправности в системе"), this);
    gbTroubleFlags->setObjectName(QStringLiteral("gbTroubleFlags"));
    gbTroubleFlags->setToolTip(tr("Неисправности, о которых сообщает реле с типом «Неисправность в системе». "
                                  "Флажки доступны, пока хотя бы одно реле имеет этот тип"));
    TroubleFlagsEditor = new TBitmaskEditorFrame(gbTroubleFlags);
    TroubleFlagsEditor->setObjectName(QStringLiteral("TroubleFlagsEditor"));
    // The eight captions correspond to the eight bits that TroubleFlagsByte keeps; a ninth would
    // show a flag that is never sent or saved.
    TroubleFlagsEditor->InitBits({tr("Нет сигнала GSM"), tr("Нет связи с модемом"),
                                  tr("Системное время не установлено"), tr("Баланс ниже нормы"),
                                  tr("Питающее напряжение ниже нормы"), tr("Нет сети 220В"),
                                  tr("Аккумулятор неисправен"), tr("Невозможно отправить СМС")});
    auto* flagsLayout = new QVBoxLayout(gbTroubleFlags);
    flagsLayout->addWidget(TroubleFlagsEditor);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RelayEditorFrame1);
    layout->addWidget(RelayEditorFrame2);
    layout->addWidget(gbTroubleFlags, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // One slot serves both relays because it reads both types afresh, so it need not know which
    // one changed.
    for (TRelayEditorFrame* relay : {RelayEditorFrame1, RelayEditorFrame2})
        connect(relay, &TRelayEditorFrame::OnTypeChange, this,
                &TAllRelaysEditorFrame::RelayEditorFrame_cbTypeChange);

    // No relay has a type yet: the flags start disabled and clear.
    RelayEditorFrame_cbTypeChange();
}

void TAllRelaysEditorFrame::RelayEditorFrame_cbTypeChange()
{
    const bool trouble = RelayEditorFrame1->RelayType() == TroubleRelayType ||
                         RelayEditorFrame2->RelayType() == TroubleRelayType;
    // Only a change of state touches the flags, so they survive changes between other types.
    if (gbTroubleFlags->isEnabledTo(this) == trouble)
        return;
    // Reached only when the state flips. A new group box is enabled by default, so the
    // constructor's call gets here too and disables it. The test uses isEnabledTo(this), which
    // ignores a disabled parent of the whole tab.
    gbTroubleFlags->setEnabled(trouble);
    TroubleFlagsEditor->SetEnabledMask(trouble ? AllFlags : 0);
}

uint16_t TAllRelaysEditorFrame::GetRelays() const
{
    return JoinRelayBytes(RelayEditorFrame1->GetRelayByte(), RelayEditorFrame2->GetRelayByte());
}

void TAllRelaysEditorFrame::SetRelays(uint16_t relays)
{
    // Both relays first: a relay passing through another type must not clear the flags.
    RelayEditorFrame1->SetRelayByte(Relay1Byte(relays));
    RelayEditorFrame2->SetRelayByte(Relay2Byte(relays));
    RelayEditorFrame_cbTypeChange();
}

uint8_t TAllRelaysEditorFrame::GetTroubleFlags() const
{
    return TroubleFlagsByte(TroubleFlagsEditor->GetMask());
}

void TAllRelaysEditorFrame::SetTroubleFlags(uint8_t flags)
{
    // Call SetRelays first when loading from the device, since the flags stick only while a relay
    // has the trouble type.
    TroubleFlagsEditor->SetMask(flags);
}

void TAllRelaysEditorFrame::SaveToProject(IniFile& ini) const
{
    RelayEditorFrame1->SaveToProject(ini, SectionRelay1);
    RelayEditorFrame2->SaveToProject(ini, SectionRelay2);
    // With no trouble relay the mask has been cleared, so 0 is written here.
    ini.WriteInteger(SectionRelays, KeyTroubleFlags, GetTroubleFlags());
}

void TAllRelaysEditorFrame::LoadFromProject(const IniFile& ini)
{
    RelayEditorFrame1->LoadFromProject(ini, SectionRelay1);
    RelayEditorFrame2->LoadFromProject(ini, SectionRelay2);
    // The types decide first whether the flags can be set at all.
    RelayEditorFrame_cbTypeChange();
    // The 0 passed here stands in for a missing key, which leaves all flags clear.
    TroubleFlagsEditor->SetMask(uint16_t(ini.ReadInteger(SectionRelays, KeyTroubleFlags, 0)));
}
