#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <cstdint>

class IniFile;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;

// Block 15: the four length-prefixed strings of the packet data connection.
constexpr int GprsBlockSize = 320;
constexpr int GprsStringSize = 32;                   // each string field: count and 31 characters
constexpr int GprsStringLength = GprsStringSize - 1; // characters a string field holds

// Block 14, the central flags word: the two bits the GPRS tab owns.
constexpr uint16_t GprsEnabledFlag = 0x0200;        // bit 9
constexpr uint16_t EventServerEnabledFlag = 0x0400; // bit 10
constexpr uint16_t GprsFlagsMask = GprsEnabledFlag | EventServerEnabledFlag;

struct TGprsSettings
{
    QString EventServer;
    QString Login;
    QString Password;
    QString Apn;
};
// 320 bytes: the strings at 0, 32, 64 and 160; bytes 96..159 and 192..319 are 0x00.
QByteArray EncodeGprsBlock(const TGprsSettings& settings);
// The four strings; the gaps are not read, missing bytes read as blank memory (0xFF).
TGprsSettings DecodeGprsBlock(const QByteArray& block);

struct TGprsFlags
{
    bool GprsEnabled = false;
    bool EventServerEnabled = false;
};
uint16_t EncodeGprsFlags(const TGprsFlags& flags); // only bits 9 and 10
TGprsFlags DecodeGprsFlags(uint16_t centralFlags); // the other bits of the word are ignored

// The " GPRS " tab: the access point with its login and password, and the event server.
class TGprsSettingsFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TGprsSettingsFrame(QWidget* parent = nullptr);

    // Bits 9 and 10 of block 14, to be ORed with the miscellaneous settings' central flags.
    uint16_t GetGprsBits() const;
    // Takes the whole central flags word and keeps only bits 9 and 10.
    void SetGprsBits(uint16_t centralFlags);

    // Block 15, 320 bytes.
    QByteArray GetGprsBlock() const;
    void SetGprsBlock(const QByteArray& block);

    void SaveToProject(IniFile& ini, const QString& section) const;
    void LoadFromProject(const IniFile& ini, const QString& section);

protected:
    // Leaving the tab hides the password again.
    void hideEvent(QHideEvent* event) override;

private:
    QLineEdit* AddEdit(const QString& name, const QString& labelName, const QString& caption, QLabel** label);
    QCheckBox* AddCheckBox(const QString& name, const QString& caption);
    void KeepCodePageChars(QLineEdit* edit);
    void cbGPRSEnabledClick();
    void cbEventServerEnabledClick();
    void cbShowPasswordClick();

    QGridLayout* Grid;
    int GridRow = 0;

    QCheckBox* cbGPRSEnabled;
    QLabel* lblGprsApn;
    QLineEdit* edGprsApn;
    QLabel* lblLogin;
    QLineEdit* edLogin;
    QLabel* lblPassword;
    QLineEdit* edPassword;
    QCheckBox* cbShowPassword;
    QCheckBox* cbEventServerEnabled;
    QLabel* lblEventServer;
    QLineEdit* edEventServer;
};
