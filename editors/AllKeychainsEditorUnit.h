#pragma once

#include "editors/CardEnrollerUnit.h"
#include "editors/KeychainEditorUnit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>
#include <array>

class IniFile;

constexpr int KeychainCount = 12;
constexpr int KeychainsSize = KeychainCount * KeychainRecordSize; // block 20

// Block 20: keychain j (from 1) at KeychainRecordSize * (j - 1); keychains missing from the list
// are empty and have no owner.
QByteArray EncodeKeychainBlock(const QList<TKeychain>& keychains);
// KeychainCount keychains; bytes missing from a short block read as blank memory (0xFF).
QList<TKeychain> DecodeKeychainBlock(const QByteArray& block);
// The project section of keychain index (from 0): "Keychain1" .. "Keychain12".
QString KeychainSection(int index);

// The " Брелоки " tab: twelve additional keychains, each acting for one of the eight phone users.
class TAllKeychainsEditorFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TAllKeychainsEditorFrame(QWidget* parent = nullptr);

    // Block 20, KeychainsSize bytes.
    QByteArray EncodeKeychains() const;
    void DecodeKeychains(const QByteArray& block);

    // Sections "Keychain1" .. "Keychain12".
    void SaveToProject(IniFile& ini) const;
    void LoadFromProject(const IniFile& ini);

    // Phone user index + 1 (index 0 .. 7) is called name in all twelve owner lists; selections stay.
    void SetUserName(int index, const QString& name);

    // The "..." buttons of all twelve rows.
    void SetCardEnroller(const TCardEnroller& enroller);

    // The row of keychain index 0 .. 11, nullptr for any other index.
    TKeyChainEditorFrame* KeychainEditor(int index) const;

signals:
    // The card code of keychain index (from 0) was typed and left, or enrolled.
    void OnCardChanged(int index);

private:
    std::array<TKeyChainEditorFrame*, KeychainCount> Editors{};
};
