/*
 * Edits one relay as a type, at most one of two groups and an inversion, and converts it to and
 * from a single byte and a set of project keys. TRelaySettings is the common form: both ways of
 * saving start from Settings and both ways of loading end in ApplySettings. OnTypeChange is held
 * back while ApplySettings sets the type. A relay without a type keeps that state in a project but
 * not in the byte, where it becomes type 0.
 */
#include "editors/RelayEditorUnit.h"

#include "common/IniFile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

namespace {
constexpr uint8_t TypeBits = 0x1F;
constexpr uint8_t InversionBit = 0x20;
constexpr uint8_t Group1Bit = 0x40;
constexpr uint8_t Group2Bit = 0x80;

constexpr int CaptionPixelSize = 16;

// The position in this list is the number stored in the byte and the project, so entries must not
// be reordered. RelayTypeCount has to match the number of texts: a larger count would leave null
// pointers at the end. The macro only marks the texts; the constructor's tr translates them,
// looking them up under the class name given here.
const std::array<const char*, RelayTypeCount> RelayTypeTexts = {
    QT_TRANSLATE_NOOP("TRelayEditorFrame", "Не используется"),
    QT_TRANSLATE_NOOP("TRelayEditorFrame", "Сигнализация взлома (BURGLARY)"),
    QT_TRANSLATE_NOOP("TRelayEditorFrame", "Сигнализация пожара/взлома (FIRE/BURGLARY)"),
    QT_TRANSLATE_NOOP("TRelayEditorFrame", "Сигнализация пожара (FIRE)"),
    QT_TRANSLATE_NOOP("TRelayEditorFrame", "Режим взятия под охрану (идет задержка на вход/выход)"),
    QT_TRANSLATE_NOOP("TRelayEditorFrame", "Готов к взятию под охрану(READY)"),
    QT_TRANSLATE_NOOP("TRelayEditorFrame", "Состояние взятия под охрану"),
    QT_TRANSLATE_NOOP("TRelayEditorFrame", "Состояние полного взятия под охрану"),
    QT_TRANSLATE_NOOP("TRelayEditorFrame", "Состояние частичного взятия под охрану"),
    QT_TRANSLATE_NOOP("TRelayEditorFrame", "Управление мобильным телефоном/клавиатурой"),
    QT_TRANSLATE_NOOP("TRelayEditorFrame", "Следование выходу сирены"),
    QT_TRANSLATE_NOOP("TRelayEditorFrame", "Неисправность в системе"),
    QT_TRANSLATE_NOOP("TRelayEditorFrame", "Замок / Защелка"),
};

const QString KeyGroup1 = QStringLiteral("Group1");
const QString KeyInversion = QStringLiteral("Inversion");
const QString KeyRelayType = QStringLiteral("RelayType");
// Older projects have no group 2 key: there "Group1" = 0 means group 2.
const QString KeyGroup2 = QStringLiteral("Group2");

bool ValidType(int type)
{
    return type >= 0 && type < RelayTypeCount;
}
} // namespace

// Type 3 with inversion and group 1 gives 0x03 | 0x20 | 0x40 = 0x63. Both group bits are set if
// both fields are true, which Settings does not produce because the radio buttons exclude each
// other.
uint8_t EncodeRelayByte(const TRelaySettings& relay)
{
    uint8_t value = ValidType(relay.Type) ? uint8_t(relay.Type) : uint8_t(0);
    if (relay.Inversion)
        value |= InversionBit;
    if (relay.Group1)
        value |= Group1Bit;
    if (relay.Group2)
        value |= Group2Bit;
    return value;
}

// Group 2 wins when both group bits are set: 0xE3 decodes to type 3, inversion and group 2, and
// encodes again as 0xA3.
TRelaySettings DecodeRelayByte(uint8_t value)
{
    TRelaySettings relay;
    const int type = value & TypeBits;
    relay.Type = ValidType(type) ? type : NoRelayType;
    relay.Inversion = (value & InversionBit) != 0;
    relay.Group2 = (value & Group2Bit) != 0;
    relay.Group1 = (value & Group1Bit) != 0 && !relay.Group2;
    return relay;
}

TRelayEditorFrame::TRelayEditorFrame(QWidget* parent) : QWidget(parent)
{
    lblRelayNumber = new QLabel(this);
    lblRelayNumber->setObjectName(QStringLiteral("lblRelayNumber"));
    QFont font = lblRelayNumber->font();
    font.setBold(true);
    font.setPixelSize(CaptionPixelSize);
    lblRelayNumber->setFont(font);

    cbType = new QComboBox(this);
    cbType->setObjectName(QStringLiteral("cbType"));
    for (const char* text : RelayTypeTexts)
        cbType->addItem(tr(text));
    cbType->setMaxVisibleItems(RelayTypeCount);
    cbType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Undoes the automatic selection of the first item added. The change signal is connected only
    // at the end of the constructor, so this emits no OnTypeChange.
    cbType->setCurrentIndex(NoRelayType);
    auto* typeLabel = new QLabel(tr("Тип"), this);
    typeLabel->setBuddy(cbType);

    rbGroup1 = new QRadioButton(tr("Группа 1"), this);
    rbGroup1->setObjectName(QStringLiteral("rbGroup1"));
    rbGroup2 = new QRadioButton(tr("Группа 2"), this);
    rbGroup2->setObjectName(QStringLiteral("rbGroup2"));
    // One group at most; the group is switched off for a moment to show neither.
    Groups = new QButtonGroup(this);
    Groups->addButton(rbGroup1);
    Groups->addButton(rbGroup2);

    cbInversion = new QCheckBox(tr("Инверсия выхода"), this);
    cbInversion->setObjectName(QStringLiteral("cbInversion"));

    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(typeLabel);
    typeRow->addWidget(cbType);
    typeRow->addStretch(1);
    auto* optionRow = new QHBoxLayout;
    optionRow->addWidget(rbGroup1);
    optionRow->addWidget(rbGroup2);
    optionRow->addWidget(cbInversion);
    optionRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblRelayNumber);
    layout->addLayout(typeRow);
    layout->addLayout(optionRow);

    connect(cbType, &QComboBox::currentIndexChanged, this, &TRelayEditorFrame::cbTypeChange);
}

void TRelayEditorFrame::SetCaption(const QString& caption)
{
    lblRelayNumber->setText(caption);
}

QString TRelayEditorFrame::Caption() const
{
    return lblRelayNumber->text();
}

int TRelayEditorFrame::RelayType() const
{
    const int type = cbType->currentIndex();
    return ValidType(type) ? type : NoRelayType;
}

TRelaySettings TRelayEditorFrame::Settings() const
{
    TRelaySettings relay;
    relay.Type = RelayType();
    relay.Group1 = rbGroup1->isChecked();
    relay.Group2 = rbGroup2->isChecked();
    relay.Inversion = cbInversion->isChecked();
    return relay;
}

void TRelayEditorFrame::ApplySettings(const TRelaySettings& relay)
{
    // The flag needs to cover only the type box, the one control here whose signal is connected.
    Updating = true;
    cbType->setCurrentIndex(ValidType(relay.Type) ? relay.Type : NoRelayType);
    Updating = false;
    // An exclusive group refuses to uncheck its checked button, so a relay with neither group
    // would otherwise keep showing the previous relay's choice.
    Groups->setExclusive(false);
    rbGroup1->setChecked(relay.Group1 && !relay.Group2);
    rbGroup2->setChecked(relay.Group2);
    Groups->setExclusive(true);
    cbInversion->setChecked(relay.Inversion);
}

uint8_t TRelayEditorFrame::GetRelayByte() const
{
    return EncodeRelayByte(Settings());
}

void TRelayEditorFrame::SetRelayByte(uint8_t value)
{
    ApplySettings(DecodeRelayByte(value));
}

void TRelayEditorFrame::SaveToProject(IniFile& ini, const QString& section) const
{
    const TRelaySettings relay = Settings();
    ini.WriteBool(section, KeyGroup1, relay.Group1);
    ini.WriteBool(section, KeyInversion, relay.Inversion);
    ini.WriteInteger(section, KeyRelayType, relay.Type);
    ini.WriteBool(section, KeyGroup2, relay.Group2);
}

void TRelayEditorFrame::LoadFromProject(const IniFile& ini, const QString& section)
{
    TRelaySettings relay;
    relay.Group1 = ini.ReadBool(section, KeyGroup1, false);
    // With "Group1" = 1 group 2 is off, whatever its own key says. With "Group1" = 0 a missing
    // "Group2" reads as true, while a stored 0 leaves the relay in neither group.
    relay.Group2 = !relay.Group1 && ini.ReadBool(section, KeyGroup2, true);
    relay.Inversion = ini.ReadBool(section, KeyInversion, false);
    // A missing key reads as 0, the first entry of the list, and not as a relay without a type.
    relay.Type = ini.ReadInteger(section, KeyRelayType, 0);
    // -1 is how a relay without a type is saved; anything else outside the list is refused.
    if (relay.Type != NoRelayType && !ValidType(relay.Type))
        ini.NoteRefused(section, KeyRelayType);
    // A refused number is still in relay at this point; ApplySettings turns it into no selection.
    ApplySettings(relay);
}

// The frame passes itself along, so a receiver connected to several relays can tell which one
// changed.
void TRelayEditorFrame::cbTypeChange()
{
    if (!Updating)
        emit OnTypeChange(this);
}
