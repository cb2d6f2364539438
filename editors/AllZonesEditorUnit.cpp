#include "editors/AllZonesEditorUnit.h"

#include "common/IniFile.h"
#include "link/MemoryMap.h"
#include "editors/ZoneEditorUnit.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// These tie the sizes computed from the zone counts to the memory map, so changing one side alone
// fails to compile.
static_assert(GroupMasksSize == BlockSize[3]);
static_assert(ZoneWordsSize == BlockSize[4]);
static_assert(ZoneNamesSize == BlockSize[5]);
static_assert(KeypadZoneWordsSize == BlockSize[10]);

constexpr int CaptionPixelSize = 16;
constexpr int CaptionWidth = 80;
constexpr int NameCountOffset = 1; // the count byte of a name field

// Reads past the end as 0xFF, like blank memory. Only the upper bound is tested, so index must not
// be negative.
uint8_t ByteAt(const QByteArray& bytes, int index)
{
    return index < bytes.size() ? uint8_t(bytes[index]) : uint8_t(0xFF);
}

QFont CaptionFont(QFont font)
{
    font.setBold(true);
    font.setPixelSize(CaptionPixelSize);
    return font;
}
} // namespace

QString ZoneCaption(int index)
{
    // Keypad zones restart their own numbering and carry the overall number in brackets: index 6
    // gives "Z1 (7)".
    if (index < ControllerZoneCount)
        return QStringLiteral("Z%1").arg(index + 1);
    return QStringLiteral("Z%1 (%2)").arg(index - ControllerZoneCount + 1).arg(index + 1);
}

QString ZoneSection(int index)
{
    // Unlike the caption, the number runs straight on, so index 6 gives "Z7" and cannot collide
    // with the section of the first zone.
    return QStringLiteral("Z%1").arg(index + 1);
}

QByteArray EncodeGroupMasks(uint16_t group1, uint16_t group2)
{
    QByteArray block(GroupMasksSize, '\0');
    // Low byte first. Zones 1 and 8 in group 1 make the mask 0x0081, stored as 81 00.
    block[0] = char(group1 & 0xFF);
    block[1] = char(group1 >> 8);
    block[2] = char(group2 & 0xFF);
    block[3] = char(group2 >> 8);
    return block;
}

QByteArray EncodeZoneWords(const QList<uint16_t>& words)
{
    QByteArray block;
    block.reserve(int(words.size()) * ZoneWordSize);
    for (const uint16_t word : words) {
        block.append(char(word & 0xFF));
        block.append(char(word >> 8));
    }
    return block;
}

QList<uint16_t> DecodeZoneWords(const QByteArray& block, int count)
{
    QList<uint16_t> words;
    // The bytes 34 12 become 0x1234. If a block ends after the byte 01, the missing high byte
    // reads as 0xFF and the word is 0xFF01.
    for (int i = 0; i < count; ++i)
        words.append(uint16_t(ByteAt(block, ZoneWordSize * i) | ByteAt(block, ZoneWordSize * i + 1) << 8));
    return words;
}

QByteArray EncodeZoneNames(const QStringList& names)
{
    QByteArray block;
    block.reserve(ZoneNamesSize);
    // Always writes ZoneCount fields: value(i) supplies an empty name past the end of the list,
    // and extra names are dropped.
    for (int i = 0; i < ZoneCount; ++i)
        block.append(EncodeName(names.value(i), NameCapacity));
    return block;
}

QStringList DecodeZoneNames(const QByteArray& block)
{
    QStringList names;
    for (int i = 0; i < ZoneCount; ++i)
        names.append(DecodeName(block.mid(NameFieldSize * i, NameFieldSize), NameCapacity));
    return names;
}

QList<int> UnnamedUsedZones(const QByteArray& zoneWords, const QByteArray& keypadZoneWords,
                            const QByteArray& zoneNames)
{
    QList<int> zones;
    for (int i = 0; i < ZoneCount; ++i) {
        // The type is the low byte of the zone word, hence the first of its two bytes. Keypad
        // zones index their own block from 0, so zone index 6 reads byte 0 there.
        const uint8_t type = i < ControllerZoneCount
                                 ? ByteAt(zoneWords, ZoneWordSize * i)
                                 : ByteAt(keypadZoneWords, ZoneWordSize * (i - ControllerZoneCount));
        // For zone index 6 the count byte is at 32 * 6 + 1 = 193. Bytes missing from a short block
        // read as 0xFF: a missing type counts as used, but a missing count is not 0, so that zone
        // is not reported.
        if (type != ZoneTypeUnused && ByteAt(zoneNames, NameFieldSize * i + NameCountOffset) == 0)
            zones.append(i);
    }
    return zones;
}

QString UnnamedZonesMessage(const QList<int>& zones)
{
    QStringList lines;
    for (const int zone : zones)
        lines.append(
            QCoreApplication::translate("TAllZonesEditorFrame", "Не задано название используемой зоны ") +
            ZoneCaption(zone));
    // An empty list gives an empty string, and the last line has no trailing line break.
    return lines.join(QStringLiteral("\r\n"));
}

TAllZonesEditorFrame::TAllZonesEditorFrame(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < ZoneCount; ++i) {
        if (i == ControllerZoneCount) {
            lblSatelHeader = new QLabel(tr("Зоны на клавиатуре Satel"), this);
            lblSatelHeader->setObjectName(QStringLiteral("lblSatelHeader"));
            lblSatelHeader->setAlignment(Qt::AlignCenter);
            layout->addWidget(lblSatelHeader);
        }
        const QString number = QString::number(i + 1);
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("pnlZone") + number);
        auto* caption = new QLabel(ZoneCaption(i), row);
        caption->setObjectName(QStringLiteral("lblZoneCaption") + number);
        caption->setFont(CaptionFont(caption->font()));
        caption->setFixedWidth(CaptionWidth);
        auto* editor = new TZoneEditorFrame(row);
        editor->setObjectName(QStringLiteral("ZoneEditorFrame") + number);
        caption->setBuddy(editor->NameEdit());

        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(caption);
        rowLayout->addWidget(editor, 1);
        layout->addWidget(row);
        // The row widget is kept beside its editor because Satel mode must hide the caption
        // together with the fields.
        Rows[i] = row;
        Editors[i] = editor;
    }
    layout->addStretch(1);
    // Needs the header label and all rows, so it can only run after the loop.
    SetSatelMode(false);
}

QByteArray TAllZonesEditorFrame::GetGroupMasks() const
{
    uint16_t group1 = 0;
    uint16_t group2 = 0;
    // Bit i belongs to zone index i. Hidden keypad zones are included, so their group boxes still
    // count outside Satel mode.
    for (int i = 0; i < ZoneCount; ++i) {
        if (Editors[i]->InGroup1())
            group1 |= uint16_t(1u << i);
        if (Editors[i]->InGroup2())
            group2 |= uint16_t(1u << i);
    }
    return EncodeGroupMasks(group1, group2);
}

// Not const, because reading the word can give a zone without a type the type 0 and show it.
QByteArray TAllZonesEditorFrame::GetZoneWords()
{
    QList<uint16_t> words;
    for (int i = 0; i < ControllerZoneCount; ++i)
        words.append(Editors[i]->GetZoneWord());
    return EncodeZoneWords(words);
}

QByteArray TAllZonesEditorFrame::GetKeypadZoneWords()
{
    QList<uint16_t> words;
    for (int i = ControllerZoneCount; i < ZoneCount; ++i)
        words.append(Editors[i]->GetZoneWord());
    return EncodeZoneWords(words);
}

QByteArray TAllZonesEditorFrame::GetZoneNames() const
{
    QStringList names;
    for (const TZoneEditorFrame* editor : Editors)
        names.append(editor->NameEdit()->text());
    return EncodeZoneNames(names);
}

void TAllZonesEditorFrame::SetZoneWords(const QByteArray& block)
{
    // Asking for a fixed count keeps words[i] in range whatever the block's length; missing words
    // arrive as 0xFFFF.
    const QList<uint16_t> words = DecodeZoneWords(block, ControllerZoneCount);
    for (int i = 0; i < ControllerZoneCount; ++i)
        Editors[i]->SetZoneWord(words[i]);
}

void TAllZonesEditorFrame::SetKeypadZoneWords(const QByteArray& block)
{
    const QList<uint16_t> words = DecodeZoneWords(block, KeypadZoneCount);
    // Word i of the keypad block belongs to editor 6 + i.
    for (int i = 0; i < KeypadZoneCount; ++i)
        Editors[ControllerZoneCount + i]->SetZoneWord(words[i]);
}

void TAllZonesEditorFrame::SetZoneNames(const QByteArray& block)
{
    const QStringList names = DecodeZoneNames(block);
    for (int i = 0; i < ZoneCount; ++i)
        Editors[i]->NameEdit()->setText(names[i]);
}

void TAllZonesEditorFrame::SetSatelMode(bool on)
{
    Satel = on;
    lblSatelHeader->setVisible(on);
    // Hiding and disabling act on the whole row, and the editor's values are left untouched for
    // the next switch.
    for (int i = ControllerZoneCount; i < ZoneCount; ++i) {
        Rows[i]->setVisible(on);
        Rows[i]->setEnabled(on);
    }
}

void TAllZonesEditorFrame::SaveToProject(IniFile& ini) const
{
    for (int i = 0; i < ZoneCount; ++i)
        Editors[i]->SaveToProject(ini, ZoneSection(i));
}

void TAllZonesEditorFrame::LoadFromProject(const IniFile& ini)
{
    for (int i = 0; i < ZoneCount; ++i)
        Editors[i]->LoadFromProject(ini, ZoneSection(i));
}

TZoneEditorFrame* TAllZonesEditorFrame::ZoneEditor(int index) const
{
    return index >= 0 && index < ZoneCount ? Editors[index] : nullptr;
}

QString TAllZonesEditorFrame::ZoneName(int index) const
{
    const TZoneEditorFrame* editor = ZoneEditor(index);
    return editor ? editor->NameEdit()->text() : QString();
}

bool TAllZonesEditorFrame::FocusZoneName(int index)
{
    const TZoneEditorFrame* editor = ZoneEditor(index);
    if (!editor)
        return false;
    QLineEdit* edit = editor->NameEdit();
    // Both tests are relative to this frame, so a row on a tab that is not currently in front
    // still qualifies, while a hidden keypad row does not.
    if (!edit->isEnabledTo(this) || !edit->isVisibleTo(this))
        return false;
    edit->setFocus(Qt::OtherFocusReason);
    return true;
}
