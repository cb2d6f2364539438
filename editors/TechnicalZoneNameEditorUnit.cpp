/*
 * Builds one row in which a user names the three loop states of a technical zone, and keeps those
 * names in a project section. A strip of column titles sits above a line holding the zone caption
 * and three edits, both laid out with the same widths so that titles and edits line up. Callers
 * number the columns from 1, while the edits are stored from 0, so each access subtracts one. A
 * state code from the controller goes through StateColumn first, and the result can be handed to
 * StateNameEdit, which answers nullptr for 0.
 */
#include "editors/TechnicalZoneNameEditorUnit.h"

#include "common/IniFile.h"
#include "common/Utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
constexpr int CaptionPixelSize = 16;
constexpr int CaptionWidth = 80;
constexpr int NameWidth = 150;
constexpr int ColumnSpacing = 6; // the same in the header strip and the edit line, so the columns align

// Controller state codes of a technical zone's loop.
constexpr int StateShortCircuit = 1;
constexpr int StateNormal = 2;
constexpr int StateOpenCircuit = 3;

// Saving and loading both build their keys here, with the column counted from 1, so column 2 is
// kept under "Name2".
QString NameKey(int column)
{
    return QStringLiteral("Name%1").arg(column);
}
} // namespace

// The codes run opposite to the columns: code 1 gives column 3, code 3 gives column 1, and code 2
// stays in the middle.
int StateColumn(int state)
{
    switch (state) {
    case StateShortCircuit:
        return 3;
    case StateNormal:
        return 2;
    case StateOpenCircuit:
        return 1;
    default:
        return 0;
    }
}

TTechnicalZoneNameFrame::TTechnicalZoneNameFrame(QWidget* parent)
    : QWidget(parent), lblZoneCaption(new QLabel(this)), pnlHeader(new QWidget(this))
{
    lblZoneCaption->setObjectName(QStringLiteral("lblZoneCaption"));
    QFont font = lblZoneCaption->font();
    font.setBold(true);
    font.setPixelSize(CaptionPixelSize);
    lblZoneCaption->setFont(font);
    lblZoneCaption->setFixedWidth(CaptionWidth);

    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    const QString headers[TechZoneStateCount] = {tr("Обрыв"), tr("Норма"), tr("Замыкание")};
    auto* headerLayout = new QHBoxLayout(pnlHeader);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(ColumnSpacing);
    headerLayout->addSpacing(CaptionWidth + ColumnSpacing); // a layout puts no spacing after a spacer
    auto* editLayout = new QHBoxLayout;
    editLayout->setSpacing(ColumnSpacing);
    editLayout->addWidget(lblZoneCaption);
    for (int i = 0; i < TechZoneStateCount; ++i) {
        auto* header = new QLabel(headers[i], pnlHeader);
        header->setObjectName(QStringLiteral("lblHeader%1").arg(i + 1));
        header->setFixedWidth(NameWidth);
        headerLayout->addWidget(header);

        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edName%1").arg(i + 1));
        // The limit also applies to text set by code, which is what LoadFromProject relies on.
        edit->setMaxLength(NameCapacity);
        edit->setFixedWidth(NameWidth);
        editLayout->addWidget(edit);
        header->setBuddy(edit);
        Edits[i] = edit;
    }
    headerLayout->addStretch(1);
    editLayout->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlHeader);
    layout->addLayout(editLayout);
}

void TTechnicalZoneNameFrame::SetCaption(const QString& caption)
{
    lblZoneCaption->setText(caption);
}

QString TTechnicalZoneNameFrame::Caption() const
{
    return lblZoneCaption->text();
}

QLineEdit* TTechnicalZoneNameFrame::StateNameEdit(int column) const
{
    // The range check comes before the index is formed, so column 0 cannot reach Edits[-1].
    return column >= 1 && column <= TechZoneStateCount ? Edits[column - 1] : nullptr;
}

void TTechnicalZoneNameFrame::ShowHeader(bool on)
{
    // A hidden strip takes no room in the layout, so rows without titles close up.
    pnlHeader->setVisible(on);
}

void TTechnicalZoneNameFrame::SaveToProject(IniFile& ini, const QString& section) const
{
    for (int column = 1; column <= TechZoneStateCount; ++column)
        ini.WriteString(section, NameKey(column), Edits[column - 1]->text());
}

// A missing key reads as an empty string, so loading clears names left from an earlier project.
void TTechnicalZoneNameFrame::LoadFromProject(const IniFile& ini, const QString& section)
{
    // The edits cut a longer name to what the name field holds.
    for (int column = 1; column <= TechZoneStateCount; ++column)
        Edits[column - 1]->setText(ini.ReadString(section, NameKey(column), QString()));
}
