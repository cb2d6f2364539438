#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <cstdint>

class IniFile;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class TBitmaskEditorFrame;

Q_MOC_INCLUDE(<QLineEdit>)

// Block 8: the five delays in seconds.
struct TDelays
{
    uint8_t Exit1 = 0;
    uint8_t Enter1 = 0;
    uint8_t Exit2 = 0;
    uint8_t Enter2 = 0;
    uint8_t Sirene = 0;
};
QByteArray EncodeDelays(const TDelays& delays); // 5 bytes
TDelays DecodeDelays(const QByteArray& block);  // missing bytes read as 0xFF

// Block 9: the Paradox keypad serial, 8 hexadecimal digits (text padded with "0" in front) as 4 bytes.
QByteArray EncodeParadoxSerial(const QString& text);
QString DecodeParadoxSerial(const QByteArray& block); // 8 upper-case digits

// Block 16: the minimal balance, 6 digits (text padded with "0" in front) as 6 ASCII characters.
QByteArray EncodeMinimalBalance(const QString& text);
QString DecodeMinimalBalance(const QByteArray& block); // the 6 characters as they are

// The " Разное " tab: engineer password, SMS centre, balance request, delays, thresholds and flags.
// Its controls carry the names the uniqueness check looks up ("edPassword").
class TTimeSettingsFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TTimeSettingsFrame(QWidget* parent = nullptr);

    // Block 6, 12 bytes.
    QByteArray GetSmsCentre() const;
    void SetSmsCentre(const QByteArray& block);
    // Block 7, 12 bytes.
    QByteArray GetUssdRequest() const;
    void SetUssdRequest(const QByteArray& block);
    // Block 8, 5 bytes.
    QByteArray GetDelays() const;
    void SetDelays(const QByteArray& block);
    // Block 9, 4 bytes.
    QByteArray GetParadoxSerial() const;
    void SetParadoxSerial(const QByteArray& block);
    // Block 14 without the GPRS bits 9 and 10, which the GPRS editor adds.
    uint16_t GetCentralFlags() const;
    void SetCentralFlags(uint16_t flags);
    // Block 16, 6 bytes.
    QByteArray GetMinimalBalance() const;
    void SetMinimalBalance(const QByteArray& block);
    // Block 18, 3 bytes; also the sign-in password. Setting it counts as a change of the password.
    QByteArray GetEngineerPassword() const;
    void SetEngineerPassword(const QByteArray& block);
    // Block 25, 1 byte.
    uint8_t GetEventControlFlags() const;
    void SetEventControlFlags(uint8_t flags);

    // Block 17 byte 0 and byte 1.
    uint8_t GetAlarmOverflowCount() const;
    void SetAlarmOverflowCount(uint8_t value);
    uint8_t GetDelaySendingNoPower() const; // minutes
    void SetDelaySendingNoPower(uint8_t minutes);
    // Block 19 bytes 0 and 1: signed degrees; bytes below -126 read back as -126.
    uint8_t GetTemperature1() const;
    void SetTemperature1(uint8_t value);
    uint8_t GetTemperature2() const;
    void SetTemperature2(uint8_t value);
    // Block 21.
    uint8_t GetSmsLimit() const;
    void SetSmsLimit(uint8_t value);

    // Shows the four keypad-only central flags; off hides, disables and clears them.
    void SetSatelMode(bool on);

    void SaveToProject(IniFile& ini, const QString& section) const;
    void LoadFromProject(const IniFile& ini, const QString& section);

    // The engineer password was changed since the edit was last left.
    bool PasswordModified() const { return PasswordChanged; }
    // The check of the reported password refused it: it is checked again on the next leave.
    void MarkPasswordRejected() { PasswordRejected = true; }

signals:
    // The engineer password edit was left after a change (already padded to 4 digits).
    void OnPasswordChanged(QLineEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* AddEdit(const QString& name, const QString& caption, int maxLength, QLabel** label = nullptr);
    QSpinBox* AddSpin(const QString& name, const QString& caption, int minimum, int maximum,
                      const QString& unit = QString());
    static void ReplaceText(QLineEdit* edit, const QString& text, int caret);
    void ApplyCharFilter(QLineEdit* edit, const QString& allowed);
    void edPasswordChange();
    void edPasswordExit();
    void LeaveEdit(QObject* edit);
    // The text an edit holds once left: padded while the user is still typing in it.
    static QString LeftText(const QLineEdit* edit, int width);
    // Leading zeros complete a password; no password at all stays none.
    static QString PadPassword(const QString& text);
    QString PasswordText() const;               // as sent and saved
    static int SpinValue(const QSpinBox* spin); // the shown text; empty or not a number gives the minimum

    QGridLayout* Grid;
    int GridRow = 0;

    QLineEdit* edPassword;
    QLineEdit* edPhoneNumber;
    QLineEdit* edBalanceRequest;
    QLineEdit* edMinimalBalance;
    QLabel* lblParadoxKeyboardSerial;
    QLineEdit* edParadoxKeyboardSerial;
    QSpinBox* seEnter1;
    QSpinBox* seExit1;
    QSpinBox* seEnter2;
    QSpinBox* seExit2;
    QSpinBox* seSirene;
    QSpinBox* seDelaySendingNoPower;
    QSpinBox* seAlarmOverflowCount;
    QSpinBox* seTemperature1;
    QSpinBox* seTemperature2;
    QSpinBox* seSmsLimit;
    TBitmaskEditorFrame* CentralFlagsEditor;
    TBitmaskEditorFrame* EventControlFlagsEditor;

    bool PasswordChanged = false;
    bool PasswordRejected = false;
};
