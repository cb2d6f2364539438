#include "editors/AllAccessPointsEditorUnit.h"

#include "common/IniFile.h"
#include "common/Utils.h"
#include "link/MemoryMap.h"
#include "editors/AccessPointEditorUnit.h"

#include <QVBoxLayout>

namespace {
// Stops the build if the size worked out from the name fields and the memory map's size for this
// block drift apart.
static_assert(AccessPointsSize == BlockSize[27]);

constexpr int TopStripHeight = 25;

// Shared by saving and loading; with another key, names in existing projects would load as empty.
const QString KeyName = QStringLiteral("Name");

} // namespace

QByteArray EncodeAccessPointNames(const QStringList& names)
{
    QByteArray block;
    block.reserve(AccessPointsSize);
    // Always writes AccessPointCount fields, so surplus names are ignored.
    for (int i = 0; i < AccessPointCount; ++i)
        block.append(EncodeName(i < names.size() ? names[i] : QString()));
    return block;
}

QStringList DecodeAccessPointNames(const QByteArray& block)
{
    // Padding first makes every slice below a full field, even when the block ends in the middle
    // of a name.
    const QByteArray bytes = BlankPadded(block, AccessPointsSize);
    QStringList names;
    for (int i = 0; i < AccessPointCount; ++i)
        names.append(DecodeName(bytes.mid(NameFieldSize * i, NameFieldSize)));
    return names;
}

QStringList AccessPointCaptions(const QStringList& names)
{
    QStringList captions;
    for (int i = 0; i < AccessPointCount; ++i) {
        const QString name = i < names.size() ? names[i] : QString();
        captions.append(name.isEmpty() ? QString::number(i) : name);
    }
    return captions;
}

QString AccessPointSection(int index)
{
    return QStringLiteral("AccessPoint%1").arg(index);
}

TAllAccessPointsEditorFrame::TAllAccessPointsEditorFrame(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* topStrip = new QWidget(this);
    topStrip->setObjectName(QStringLiteral("pnlTopStrip"));
    topStrip->setFixedHeight(TopStripHeight);
    layout->addWidget(topStrip);

    for (int i = 0; i < AccessPointCount; ++i) {
        auto* strip = new QWidget(this);
        strip->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        auto* stripLayout = new QVBoxLayout(strip);
        stripLayout->setContentsMargins(0, 0, 0, 0);
        auto* editor = new TAccessPointEditorFrame(strip);
        editor->setObjectName(QStringLiteral("AccessPointEditorFrame%1").arg(i + 1));
        editor->SetNumber(i);
        editor->SetHeaderVisible(i == 0);
        stripLayout->addWidget(editor);
        layout->addWidget(strip);
        connect(editor, &TAccessPointEditorFrame::OnChange, this, [this] { emit OnChange(this); });
        Editors[i] = editor;
    }
    layout->addStretch(1);
}

QByteArray TAllAccessPointsEditorFrame::EncodeAccessPoints() const
{
    QStringList names;
    for (const TAccessPointEditorFrame* editor : Editors)
        names.append(editor->Name());
    return EncodeAccessPointNames(names);
}

void TAllAccessPointsEditorFrame::DecodeAccessPoints(const QByteArray& block)
{
    const QStringList names = DecodeAccessPointNames(block);
    for (int i = 0; i < AccessPointCount; ++i)
        Editors[i]->SetName(names[i]);
}

void TAllAccessPointsEditorFrame::SaveToProject(IniFile& ini) const
{
    for (int i = 0; i < AccessPointCount; ++i)
        ini.WriteString(AccessPointSection(i), KeyName, Editors[i]->Name());
}

// A missing section or key gives an empty name, so names from the project loaded before do not
// linger.
void TAllAccessPointsEditorFrame::LoadFromProject(const IniFile& ini)
{
    for (int i = 0; i < AccessPointCount; ++i)
        Editors[i]->SetName(ini.ReadString(AccessPointSection(i), KeyName, QString()));
}

QStringList TAllAccessPointsEditorFrame::GetNames() const
{
    QStringList names;
    for (const TAccessPointEditorFrame* editor : Editors)
        names.append(editor->Name());
    return AccessPointCaptions(names);
}

// The range test also covers negative indexes, and callers must expect nullptr.
TAccessPointEditorFrame* TAllAccessPointsEditorFrame::GetPointEditor(int index) const
{
    return index >= 0 && index < AccessPointCount ? Editors[index] : nullptr;
}

// Unlike GetNames, it puts no number in place of an empty name, so a caller can tell that the
// point is unnamed.
QString TAllAccessPointsEditorFrame::AccessPointName(int index) const
{
    const TAccessPointEditorFrame* editor = GetPointEditor(index);
    return editor ? editor->Name() : QString();
}
