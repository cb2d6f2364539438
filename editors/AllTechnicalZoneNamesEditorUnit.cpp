#include "editors/AllTechnicalZoneNamesEditorUnit.h"

#include "common/IniFile.h"
#include "link/MemoryMap.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// Stops the build if the field layout and the memory map disagree on the block's size.
static_assert(TechZoneNamesSize == BlockSize[11]);

constexpr int SatelHeaderTitleHeights = 4; // the keypad strip stands apart from the rows above
} // namespace

int TechZoneNameOffset(int index, int column)
{
    // Columns count from 1 and zones from 0. With 32-byte fields, zone index 1 and column 2 give
    // (1 * 3 + 2 - 1) * 32 = 128.
    return (index * TechZoneStateCount + column - 1) * NameFieldSize;
}

QByteArray EncodeTechZoneNames(const QStringList& names)
{
    QByteArray block;
    block.reserve(TechZoneNamesSize);
    // value(i) gives an empty string past the end of the list, so a short list still fills every
    // field and surplus names are ignored.
    for (int i = 0; i < ZoneCount * TechZoneStateCount; ++i)
        block.append(EncodeName(names.value(i), NameCapacity));
    return block;
}

QStringList DecodeTechZoneNames(const QByteArray& block)
{
    QStringList names;
    // mid() returns fewer or no bytes beyond the end of a short block, yet the list still gets all
    // its entries.
    for (int i = 0; i < ZoneCount * TechZoneStateCount; ++i)
        names.append(DecodeName(block.mid(NameFieldSize * i, NameFieldSize), NameCapacity));
    return names;
}

TAllTechnicalZoneNamesEditorFrame::TAllTechnicalZoneNamesEditorFrame(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    lblTitle = new QLabel(tr("Названия технических зон"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    layout->addWidget(lblTitle);

    for (int i = 0; i < ZoneCount; ++i) {
        // The keypad header goes into the layout just before the first keypad row, index 6.
        if (i == ControllerZoneCount) {
            lblSatelHeader = new QLabel(tr("Зоны на клавиатуре Satel"), this);
            lblSatelHeader->setObjectName(QStringLiteral("lblSatelHeader"));
            lblSatelHeader->setFont(titleFont);
            lblSatelHeader->setAlignment(Qt::AlignCenter);
            // The height is a multiple of the title's size hint, so the title must already have
            // its bold font.
            lblSatelHeader->setFixedHeight(SatelHeaderTitleHeights * lblTitle->sizeHint().height());
            layout->addWidget(lblSatelHeader);
        }
        auto* row = new TTechnicalZoneNameFrame(this);
        row->setObjectName(QStringLiteral("TechnicalZoneNameFrame%1").arg(i + 1));
        row->SetCaption(ZoneCaption(i));
        row->ShowHeader(i == 0);
        layout->addWidget(row);
        ZoneRows[i] = row;
    }
    layout->addStretch(1);
    // Has to follow the loop, which creates the header label and the rows this call hides.
    SetSatelMode(false);
}

QByteArray TAllTechnicalZoneNamesEditorFrame::GetTechZoneNames() const
{
    QStringList names;
    for (const TTechnicalZoneNameFrame* row : ZoneRows)
        for (int column = 1; column <= TechZoneStateCount; ++column)
            names.append(row->StateNameEdit(column)->text());
    return EncodeTechZoneNames(names);
}

void TAllTechnicalZoneNamesEditorFrame::SetTechZoneNames(const QByteArray& block)
{
    const QStringList names = DecodeTechZoneNames(block);
    // The decoded list has an entry for every zone and column, so this index stays in range even
    // for a short block.
    for (int i = 0; i < ZoneCount; ++i)
        for (int column = 1; column <= TechZoneStateCount; ++column)
            ZoneRows[i]->StateNameEdit(column)->setText(names[i * TechZoneStateCount + column - 1]);
}

void TAllTechnicalZoneNamesEditorFrame::SetSatelMode(bool on)
{
    Satel = on;
    lblSatelHeader->setVisible(on);
    for (int i = ControllerZoneCount; i < ZoneCount; ++i) {
        ZoneRows[i]->setVisible(on);
        ZoneRows[i]->setEnabled(on);
    }
}

void TAllTechnicalZoneNamesEditorFrame::SaveToProject(IniFile& ini) const
{
    for (int i = 0; i < ZoneCount; ++i)
        ZoneRows[i]->SaveToProject(ini, ZoneSection(i));
}

void TAllTechnicalZoneNamesEditorFrame::LoadFromProject(const IniFile& ini)
{
    for (int i = 0; i < ZoneCount; ++i)
        ZoneRows[i]->LoadFromProject(ini, ZoneSection(i));
}

TTechnicalZoneNameFrame* TAllTechnicalZoneNamesEditorFrame::TechZoneRow(int index) const
{
    return index >= 0 && index < ZoneCount ? ZoneRows[index] : nullptr;
}

std::optional<QString> TAllTechnicalZoneNamesEditorFrame::StateName(int index, int state) const
{
    const TTechnicalZoneNameFrame* row = TechZoneRow(index);
    // The event's state code is not a column number; StateColumn translates it, and a code without
    // an edit ends in nullopt below.
    const QLineEdit* edit = row ? row->StateNameEdit(StateColumn(state)) : nullptr;
    if (!edit)
        return std::nullopt;
    return edit->text();
}
