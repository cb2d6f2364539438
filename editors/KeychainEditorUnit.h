#pragma once

#include "editors/CardEnrollerUnit.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

class IniFile;
class QComboBox;
class QLineEdit;
class QToolButton;

constexpr int KeychainRecordSize = 7; // one keychain of block 20
constexpr int NoKeychainOwner = -1;   // no phone user selected

// One additional keychain: its card code and the phone user it acts for.
struct TKeychain
{
    QString Card;                // up to 12 hexadecimal digits
    int Owner = NoKeychainOwner; // 0 .. 7 for phone users 1 .. 8
};
// 7 bytes: the card code (HexToCard, an empty code gives six 0xFF), then the owner index, 0xFF for none.
QByteArray EncodeKeychain(const TKeychain& keychain);
// Missing bytes read as blank memory (0xFF). The card comes back as 12 upper-case digits; an owner
// byte above 7 gives no owner.
TKeychain DecodeKeychain(const QByteArray& record);
// The owner list's item of phone user index + 1: "3. Склад", or "3. " for an empty name.
QString KeychainOwnerText(int index, const QString& name);

// One row of the " Брелоки " tab: the card box with its "..." enrolment button and the owner list.
// The card box carries the name the tests look up ("edCard").
class TKeyChainEditorFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TKeyChainEditorFrame(QWidget* parent = nullptr);

    // Reads a card held to the controller's reader for the "..." button. Set by the main window;
    // unset, the button does nothing.
    TCardEnroller CardEnroller;

    // The column headings; only the first row of the list shows them.
    void SetHeaderVisible(bool visible);

    // What the row holds as it will be sent: a card being typed counts as left.
    TKeychain Keychain() const;
    void SetKeychain(const TKeychain& keychain);

    QByteArray EncodeKeychain() const; // KeychainRecordSize bytes
    void DecodeKeychain(const QByteArray& record);

    // Keys "User" (the owner index, -1 for none) and "Card" of section, in this order.
    void SaveToProject(IniFile& ini, const QString& section) const;
    // A missing or out-of-range "User" selects no owner; "Card" is filtered but not padded.
    void LoadFromProject(const IniFile& ini, const QString& section);

    // Item index (0 .. 7) of the owner list becomes "index + 1. name"; the selection stays.
    void SetUserName(int index, const QString& name);
    // The selected owner's item text, empty without an owner.
    QString OwnerText() const;

signals:
    // The card code was typed and left, or enrolled.
    void OnCardChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void edCardChange();
    void edCardExit();
    void btEnrollCardClick();
    void SetOwner(int owner);
    // The card text once the box is left: padded while the user is still typing in it.
    QString LeftCard() const;

    QWidget* pnlHeader;
    QWidget* pnlData;
    QLineEdit* edCard;
    QToolButton* btEnrollCard;
    QComboBox* cbUser;
    QToolButton* btClearUser; // back to no owner
    bool Filtering = false;   // the filter is putting its text back
};
