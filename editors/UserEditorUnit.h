#pragma once

#include "editors/CardEnrollerUnit.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <cstdint>

class IniFile;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TBitmaskEditorFrame;

// Block 1 holds one 24-byte record per phone user, block 2 one 32-byte name record.
constexpr int UserRecordSize = 24;
constexpr int UserNameRecordSize = 32;
constexpr int PhoneUserCount = 8;

constexpr int UserReactionCount = 7; // entries of the reaction to a call without password
constexpr int NoSmsLanguage = -1;    // a fresh user has no SMS language chosen

// One phone user as block 1 holds it. Texts are those of the editor's boxes.
struct TUserRecord
{
    QString Phone;
    QString Password;                // up to 6 decimal digits
    QString Card;                    // up to 12 hexadecimal digits
    int UserGroup = 0;               // 0 "Группа 1", 1 "Группа 2"
    int SmsLanguage = NoSmsLanguage; // 0 Russian, 1 English, or NoSmsLanguage
    bool SendGroup1 = false;
    bool SendGroup2 = false;
    int Reaction = 0; // 0 .. UserReactionCount - 1
    uint8_t SmsEvents = 0;
    uint8_t VoiceEvents = 0;
    uint8_t Control = 0; // SMS control and call control bits together
};
// 24 bytes: phone (9), PIN (3), card (6), flags, SMS events, voice events, control, zone mask 0.
// Bit 7 of the control byte and the event bits 6 and 7 are always written as 0.
QByteArray EncodeUserRecord(const TUserRecord& user);
// Missing bytes read as blank memory (0xFF). Bit 0 of the flags gives group 1, anything else
// group 2; a reaction index without an entry gives 0. The masks come back as stored.
TUserRecord DecodeUserRecord(const QByteArray& record);

// The 32-byte name field of block 2.
QByteArray EncodeUserName(const QString& name);
QString DecodeUserName(const QByteArray& record);

// One phone user: number, name, password, card code, flags, report masks and control rights.
// The password and card edits carry the names the uniqueness check looks up ("edPassword",
// "edCard"). Values live in the controls only.
class TUserEditorFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TUserEditorFrame(QWidget* parent = nullptr);

    // Reads a card held to the controller's reader for the "..." button beside the card box.
    // Set by the main window; it shows its own errors and returns nothing then. Unset, the
    // button does nothing.
    TCardEnroller CardEnroller;

    QByteArray EncodeUserRecord() const; // UserRecordSize bytes
    void DecodeUserRecord(const QByteArray& record);
    QByteArray EncodeUserName() const; // UserNameRecordSize bytes
    void DecodeUserName(const QByteArray& record);

    void SaveToProject(IniFile& ini, const QString& section) const;
    void LoadFromProject(const IniFile& ini, const QString& section);

    QString UserName() const; // the name box's text, also when empty
    int UserGroup() const;    // 0 or 1
    int SmsLanguage() const;  // 0, 1 or NoSmsLanguage
    // The password or card box was changed since a leave of either box last notified.
    bool CodesModified() const { return CodesChanged; }
    // The check of the reported box refused its value: it is checked again on the next leave.
    void MarkRejected() { Rejected = true; }

signals:
    // A control of this user changed (the control itself; a bitmask editor for its boxes).
    // The password and card boxes report when they are left after a change of either; a
    // handler that rejects their value puts the focus back into the box, and the change is
    // then reported again on the next leave.
    void OnChange(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* AddEdit(QGridLayout* grid, const QString& name, const QString& caption,
                       QLabel** label = nullptr);
    TBitmaskEditorFrame* AddMaskEditor(const QString& name, const QStringList& captions);
    void ReplaceText(QLineEdit* edit, const QString& text, int caret);
    void edPhoneNumberChange();
    void edCodeChange(QLineEdit* edit, const QString& allowed, int maxLength);
    void LeaveCodeBox(QLineEdit* edit, int width);
    void PadCodeBox(QLineEdit* edit, int width);
    void btnEnrollCardClick();
    TUserRecord Record() const;
    void ApplyRecord(const TUserRecord& user);
    void SetUserGroup(int index);
    void SetSmsLanguage(int index);
    void SetReaction(int index);
    // The text a code box holds once left: padded while the user is still typing in it.
    static QString LeftText(const QLineEdit* edit, int width);

    QLineEdit* edPhoneNumber;
    QLineEdit* edUserName;
    QLineEdit* edPassword;
    QLineEdit* edCard;
    QToolButton* btnEnrollCard;
    QLabel* lblSoundFile;
    QLineEdit* edSoundFile;
    QGroupBox* rgUserGroup;
    QButtonGroup* UserGroupButtons;
    QGroupBox* rgSmsLanguage;
    QButtonGroup* SmsLanguageButtons;
    QCheckBox* cbSendGroup1;
    QCheckBox* cbSendGroup2;
    TBitmaskEditorFrame* SmsEventEditor;
    TBitmaskEditorFrame* VoiceEventEditor;
    TBitmaskEditorFrame* SmsControlEditor;
    TBitmaskEditorFrame* CallControlEditor;
    QComboBox* cbReactionOpenCall;

    bool CodesChanged = false; // shared by the password and card boxes
    bool Filtering = false;    // a filter is putting its text back
    bool Padding = false;      // leading zeros are no edit
    bool Notifying = false;    // a code box is being reported
    bool Rejected = false;     // the report's check refused the value
};
