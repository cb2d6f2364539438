#include "editors/GprsSettingsUnit.h"

#include "common/IniFile.h"
#include "link/MemoryMap.h"
#include "common/Utils.h"
#include "common/Win1251.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
constexpr int EventServerOffset = 0;
constexpr int LoginOffset = 32;
constexpr int PasswordOffset = 64;
constexpr int ApnOffset = 160;
static_assert(GprsBlockSize == BlockSize[15], "block 15 is the GPRS block");
static_assert(ApnOffset + GprsStringSize <= GprsBlockSize);

constexpr int EditWidth = 240;

// Keys of the project section, in the order they are written.
const QString KeyGprsEnabled = QStringLiteral("GprsEnabled");
const QString KeyEventServer = QStringLiteral("EventServer");
const QString KeyLogin = QStringLiteral("Login");
const QString KeyPassword = QStringLiteral("Password");
const QString KeyGprsApn = QStringLiteral("GprsApn");
const QString KeyEventServerEnabled = QStringLiteral("EventServerEnabled");

// Overwrites one field in place. QByteArray::replace resizes the block when the new bytes differ
// in number from those replaced, so the encoded text must be exactly GprsStringSize bytes or the
// fields behind it would shift.
void PutString(QByteArray& block, int offset, const QString& text)
{
    block.replace(offset, GprsStringSize, EncodeByteString(text, GprsStringSize));
}

// mid returns fewer bytes, or none, when the block ends inside or before the field, so a short
// block needs no check here.
QString GetString(const QByteArray& block, int offset)
{
    return DecodeByteString(block.mid(offset, GprsStringSize), GprsStringSize);
}

// Every character the controller's code page holds; anything else would reach the controller as "?".
const QString& CodePageChars()
{
    static const QString chars = [] {
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        return FromWin1251(all);
    }();
    return chars;
}

} // namespace

// The block starts as zeros and only the four fields are written over it, so whatever a block read
// earlier held in the gaps is not carried over by decoding and encoding again.
QByteArray EncodeGprsBlock(const TGprsSettings& settings)
{
    QByteArray block(GprsBlockSize, '\0');
    PutString(block, EventServerOffset, settings.EventServer);
    PutString(block, LoginOffset, settings.Login);
    PutString(block, PasswordOffset, settings.Password);
    PutString(block, ApnOffset, settings.Apn);
    return block;
}

TGprsSettings DecodeGprsBlock(const QByteArray& block)
{
    TGprsSettings settings;
    settings.EventServer = GetString(block, EventServerOffset);
    settings.Login = GetString(block, LoginOffset);
    settings.Password = GetString(block, PasswordOffset);
    settings.Apn = GetString(block, ApnOffset);
    return settings;
}

uint16_t EncodeGprsFlags(const TGprsFlags& flags)
{
    return uint16_t((flags.GprsEnabled ? GprsEnabledFlag : 0) |
                    (flags.EventServerEnabled ? EventServerEnabledFlag : 0));
}

// With 0x0A01, the mask 0x0200 finds bit 9 set and GPRS is on, while the mask 0x0400 gives 0 and
// the event server is off.
TGprsFlags DecodeGprsFlags(uint16_t centralFlags)
{
    TGprsFlags flags;
    flags.GprsEnabled = (centralFlags & GprsEnabledFlag) != 0;
    flags.EventServerEnabled = (centralFlags & EventServerEnabledFlag) != 0;
    return flags;
}

// The controls are created in display order, since AddEdit and AddCheckBox take the next free row
// from GridRow. The handlers use the pointers set here, so they are connected and called only once
// all the controls exist.
TGprsSettingsFrame::TGprsSettingsFrame(QWidget* parent) : QWidget(parent), Grid(new QGridLayout)
{
    auto* layout = new QVBoxLayout(this);
    Grid->setColumnStretch(3, 1);
    layout->addLayout(Grid);
    layout->addStretch(1);

    cbGPRSEnabled = AddCheckBox(QStringLiteral("cbGPRSEnabled"), tr("Включить GPRS"));
    edGprsApn =
        AddEdit(QStringLiteral("edGprsApn"), QStringLiteral("lblGprsApn"), tr("GPRS APN"), &lblGprsApn);
    edLogin = AddEdit(QStringLiteral("edLogin"), QStringLiteral("lblLogin"), tr("Логин"), &lblLogin);
    edPassword =
        AddEdit(QStringLiteral("edPassword"), QStringLiteral("lblPassword"), tr("Пароль"), &lblPassword);
    // Shown only while the installer asks to check it: the work is done on the customer's premises.
    edPassword->setEchoMode(QLineEdit::Password);
    cbShowPassword = new QCheckBox(tr("Показать"), this);
    cbShowPassword->setObjectName(QStringLiteral("cbShowPassword"));
    // AddEdit has already moved GridRow on: rows 0 to 3 are taken, GridRow is 4, and the box
    // belongs beside the password in row 3.
    Grid->addWidget(cbShowPassword, GridRow - 1, 2);
    cbEventServerEnabled =
        AddCheckBox(QStringLiteral("cbEventServerEnabled"), tr("Включить отправку событий на сервер"));
    edEventServer = AddEdit(QStringLiteral("edEventServer"), QStringLiteral("lblEventServer"),
                            tr("Сервер событий"), &lblEventServer);

    connect(cbGPRSEnabled, &QCheckBox::toggled, this, &TGprsSettingsFrame::cbGPRSEnabledClick);
    connect(cbEventServerEnabled, &QCheckBox::toggled, this, &TGprsSettingsFrame::cbEventServerEnabledClick);
    connect(cbShowPassword, &QCheckBox::toggled, this, &TGprsSettingsFrame::cbShowPasswordClick);

    // The boxes start unchecked, so no toggled has fired yet; these two calls disable the
    // dependent controls to match.
    cbGPRSEnabledClick();
    cbEventServerEnabledClick();
}

QLineEdit* TGprsSettingsFrame::AddEdit(const QString& name, const QString& labelName, const QString& caption,
                                       QLabel** label)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    // In a one-byte code page 31 characters fill the 31 bytes behind the count. The limit also
    // cuts text given by setText.
    edit->setMaxLength(GprsStringLength);
    edit->setMinimumWidth(EditWidth);
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { KeepCodePageChars(edit); });
    auto* captionLabel = new QLabel(caption, this);
    captionLabel->setObjectName(labelName);
    captionLabel->setBuddy(edit);
    Grid->addWidget(captionLabel, GridRow, 0);
    Grid->addWidget(edit, GridRow, 1);
    ++GridRow;
    *label = captionLabel;
    return edit;
}

QCheckBox* TGprsSettingsFrame::AddCheckBox(const QString& name, const QString& caption)
{
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(name);
    Grid->addWidget(box, GridRow, 0, 1, 3);
    ++GridRow;
    return box;
}

// setText emits textChanged, so this method runs again inside itself. That pass finds the text
// already filtered and returns at the comparison, which is what ends the recursion.
void TGprsSettingsFrame::KeepCodePageChars(QLineEdit* edit)
{
    const TFilterResult result = FilterChars(edit->text(), edit->cursorPosition(), CodePageChars());
    if (result.Text == edit->text())
        return;
    edit->setText(result.Text);
    // setText leaves the cursor at the end; without this line a rejected character in the middle
    // of a word would throw the caret there.
    edit->setCursorPosition(result.Caret);
}

void TGprsSettingsFrame::cbGPRSEnabledClick()
{
    const bool on = cbGPRSEnabled->isChecked();
    const QList<QWidget*> controls = {lblGprsApn,  edGprsApn,  lblLogin,      edLogin,
                                      lblPassword, edPassword, cbShowPassword};
    for (QWidget* w : controls)
        w->setEnabled(on);
    // Once disabled, the box could not be unchecked by the user. Unchecking it here runs
    // cbShowPasswordClick through toggled, so the password is masked and stays so when GPRS is
    // switched on again.
    if (!on)
        cbShowPassword->setChecked(false);
}

void TGprsSettingsFrame::cbEventServerEnabledClick()
{
    const bool on = cbEventServerEnabled->isChecked();
    lblEventServer->setEnabled(on);
    edEventServer->setEnabled(on);
}

void TGprsSettingsFrame::cbShowPasswordClick()
{
    edPassword->setEchoMode(cbShowPassword->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void TGprsSettingsFrame::hideEvent(QHideEvent* event)
{
    cbShowPassword->setChecked(false);
    QWidget::hideEvent(event);
}

uint16_t TGprsSettingsFrame::GetGprsBits() const
{
    TGprsFlags flags;
    flags.GprsEnabled = cbGPRSEnabled->isChecked();
    flags.EventServerEnabled = cbEventServerEnabled->isChecked();
    return EncodeGprsFlags(flags);
}

void TGprsSettingsFrame::SetGprsBits(uint16_t centralFlags)
{
    const TGprsFlags flags = DecodeGprsFlags(centralFlags);
    cbGPRSEnabled->setChecked(flags.GprsEnabled);
    cbEventServerEnabled->setChecked(flags.EventServerEnabled);
}

QByteArray TGprsSettingsFrame::GetGprsBlock() const
{
    // The texts of disabled edits are sent too: unchecking a box only switches the function off.
    TGprsSettings settings;
    settings.EventServer = edEventServer->text();
    settings.Login = edLogin->text();
    settings.Password = edPassword->text();
    settings.Apn = edGprsApn->text();
    return EncodeGprsBlock(settings);
}

// The edits accept setText while disabled, so this may run before or after SetGprsBits.
void TGprsSettingsFrame::SetGprsBlock(const QByteArray& block)
{
    const TGprsSettings settings = DecodeGprsBlock(block);
    edEventServer->setText(settings.EventServer);
    edLogin->setText(settings.Login);
    edPassword->setText(settings.Password);
    edGprsApn->setText(settings.Apn);
}

void TGprsSettingsFrame::SaveToProject(IniFile& ini, const QString& section) const
{
    ini.WriteBool(section, KeyGprsEnabled, cbGPRSEnabled->isChecked());
    ini.WriteString(section, KeyEventServer, edEventServer->text());
    ini.WriteString(section, KeyLogin, edLogin->text());
    ini.WriteString(section, KeyPassword, edPassword->text());
    ini.WriteString(section, KeyGprsApn, edGprsApn->text());
    ini.WriteBool(section, KeyEventServerEnabled, cbEventServerEnabled->isChecked());
}

// A missing key reads as unchecked or empty, so a section without these keys clears the tab and
// does not leave the values shown before.
void TGprsSettingsFrame::LoadFromProject(const IniFile& ini, const QString& section)
{
    cbGPRSEnabled->setChecked(ini.ReadBool(section, KeyGprsEnabled, false));
    edEventServer->setText(ini.ReadString(section, KeyEventServer, QString()));
    edLogin->setText(ini.ReadString(section, KeyLogin, QString()));
    edPassword->setText(ini.ReadString(section, KeyPassword, QString()));
    edGprsApn->setText(ini.ReadString(section, KeyGprsApn, QString()));
    cbEventServerEnabled->setChecked(ini.ReadBool(section, KeyEventServerEnabled, false));
}
