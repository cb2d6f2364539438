#include "editors/AllKeychainsEditorUnit.h"

#include "common/IniFile.h"
#include "link/MemoryMap.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Breaks the build when the record layout and the memory map disagree on the size of this block.
static_assert(KeychainsSize == BlockSize[20]);
} // namespace

QByteArray EncodeKeychainBlock(const QList<TKeychain>& keychains)
{
    QByteArray block;
    block.reserve(KeychainsSize);
    // Missing keychains are written as default ones and surplus ones are dropped, so the record
    // count never varies.
    for (int i = 0; i < KeychainCount; ++i)
        block.append(EncodeKeychain(i < keychains.size() ? keychains[i] : TKeychain()));
    return block;
}

QList<TKeychain> DecodeKeychainBlock(const QByteArray& block)
{
    QList<TKeychain> keychains;
    // Nothing is padded here: past the end of a short block mid() gives a cut or empty slice, and
    // DecodeKeychain has to deal with it.
    for (int i = 0; i < KeychainCount; ++i)
        keychains.append(DecodeKeychain(block.mid(KeychainRecordSize * i, KeychainRecordSize)));
    return keychains;
}

QString KeychainSection(int index)
{
    // Counts from 1, so index 0 is "Keychain1", unlike the access point sections, which start at
    // 0. Changing this would leave saved keychains unfound.
    return QStringLiteral("Keychain%1").arg(index + 1);
}

TAllKeychainsEditorFrame::TAllKeychainsEditorFrame(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* headingPanel = new QWidget(this);
    headingPanel->setObjectName(QStringLiteral("pnlHeading"));
    auto* headingLayout = new QVBoxLayout(headingPanel);
    auto* heading = new QLabel(tr("Дополнительные 12 брелоков"), headingPanel);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    headingLayout->addWidget(heading);
    layout->addWidget(headingPanel);

    for (int i = 0; i < KeychainCount; ++i) {
        auto* strip = new QWidget(this);
        strip->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        auto* stripLayout = new QVBoxLayout(strip);
        stripLayout->setContentsMargins(0, 0, 0, 0);
        auto* editor = new TKeyChainEditorFrame(strip);
        editor->setObjectName(QStringLiteral("KeyChainEditorFrame%1").arg(i + 1));
        editor->SetHeaderVisible(i == 0);
        stripLayout->addWidget(editor);
        layout->addWidget(strip);
        Editors[i] = editor;
        connect(editor, &TKeyChainEditorFrame::OnCardChanged, this, [this, i] { emit OnCardChanged(i); });
    }
    layout->addStretch(1);
}

QByteArray TAllKeychainsEditorFrame::EncodeKeychains() const
{
    QList<TKeychain> keychains;
    for (const TKeyChainEditorFrame* editor : Editors)
        keychains.append(editor->Keychain());
    return EncodeKeychainBlock(keychains);
}

void TAllKeychainsEditorFrame::DecodeKeychains(const QByteArray& block)
{
    const QList<TKeychain> keychains = DecodeKeychainBlock(block);
    for (int i = 0; i < KeychainCount; ++i)
        Editors[i]->SetKeychain(keychains[i]);
}

void TAllKeychainsEditorFrame::SaveToProject(IniFile& ini) const
{
    for (int i = 0; i < KeychainCount; ++i)
        Editors[i]->SaveToProject(ini, KeychainSection(i));
}

void TAllKeychainsEditorFrame::LoadFromProject(const IniFile& ini)
{
    for (int i = 0; i < KeychainCount; ++i)
        Editors[i]->LoadFromProject(ini, KeychainSection(i));
}

// The index is passed on unchanged to every editor, so it does not select a keychain here.
void TAllKeychainsEditorFrame::SetUserName(int index, const QString& name)
{
    for (TKeyChainEditorFrame* editor : Editors)
        editor->SetUserName(index, name);
}

void TAllKeychainsEditorFrame::SetCardEnroller(const TCardEnroller& enroller)
{
    // Each editor gets its own copy, so a later change of enroller needs another call.
    for (TKeyChainEditorFrame* editor : Editors)
        editor->CardEnroller = enroller;
}

TKeyChainEditorFrame* TAllKeychainsEditorFrame::KeychainEditor(int index) const
{
    return index >= 0 && index < KeychainCount ? Editors[index] : nullptr;
}
