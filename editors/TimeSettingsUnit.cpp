#include "editors/TimeSettingsUnit.h"

#include "editors/BitmaskEditorUnit.h"
#include "common/IniFile.h"
#include "common/Utils.h"
#include "common/Win1251.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int DelaysSize = 5;
constexpr int ParadoxSerialSize = 4;
constexpr int MinimalBalanceSize = 6;

constexpr int PasswordMaxLength = 6;
constexpr int PasswordPadWidth = 4;
constexpr int SmsCentreMaxLength = 2 * SmsCentreOctets + 1; // "+" and 20 digits
constexpr int UssdMaxLength = UssdSize - 1;
constexpr int MinimalBalanceDigits = MinimalBalanceSize;
// Two hexadecimal digits make one byte, so 4 bytes need 8 digits.
constexpr int ParadoxSerialDigits = 2 * ParadoxSerialSize;

constexpr int ByteMax = 255;
constexpr int TemperatureMin = -126; // the controller does not take -127 and -128
constexpr int TemperatureMax = 127;

// Central flags whose boxes only a Satel keypad has.
constexpr uint16_t SatelOnlyFlags = 0x000F;

constexpr int EditWidth = 160;
constexpr int SpinWidth = 70;
constexpr int FlagColumnSpacing = 24;

// Keys of the project section, in the order they are written.
const QString KeyEngineerPassword = QStringLiteral("EngineerPassword");
const QString KeySmsCenterPhone = QStringLiteral("SmsCenterPhone");
// The spelling with a double "l" is part of the project format: with another key, the request in
// existing projects would read as empty.
const QString KeyBallanceUssdRequest = QStringLiteral("BallanceUssdRequest");
const QString KeyMinimalBalance = QStringLiteral("MinimalBalance");
const QString KeyParadoxKeyboardSerial = QStringLiteral("ParadoxKeyboardSerial");
const QString KeyEnter1 = QStringLiteral("Enter1");
const QString KeyEnter2 = QStringLiteral("Enter2");
const QString KeyExit1 = QStringLiteral("Exit1");
const QString KeyExit2 = QStringLiteral("Exit2");
const QString KeySirene = QStringLiteral("Sirene");
const QString KeyCentralFlags = QStringLiteral("CentralFlags");
const QString KeyEventControlFlags = QStringLiteral("EventControlFlags");
const QString KeyDelaySendingNoPower = QStringLiteral("DelaySendingNoPower");
const QString KeyAlarmOverflowCount = QStringLiteral("AlarmOverflowCount");
// Not in older projects: loading such a project keeps the values shown.
const QString KeyTemperature1 = QStringLiteral("Temperature1");
const QString KeyTemperature2 = QStringLiteral("Temperature2");
const QString KeySmsLimit = QStringLiteral("SmsLimit");

// A negative temperature becomes its two's complement byte here: -5 gives 251 (0xFB), which int8_t
// turns back into -5 in the setters.
uint8_t LowByte(int value)
{
    return uint8_t(value & 0xFF);
}

// A window switch or a context menu takes the focus without the user leaving the edit.
bool IsLeaving(const QEvent* event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    // The cast is valid because the type test above has let nothing but a FocusOut event through.
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}
} // namespace

// In the block, exit comes before enter for each group, while the form shows enter first.
// DecodeDelays must keep the same order, or a download would swap the two times.
QByteArray EncodeDelays(const TDelays& delays)
{
    QByteArray block(DelaysSize, '\0');
    block[0] = char(delays.Exit1);
    block[1] = char(delays.Enter1);
    block[2] = char(delays.Exit2);
    block[3] = char(delays.Enter2);
    block[4] = char(delays.Sirene);
    return block;
}

TDelays DecodeDelays(const QByteArray& block)
{
    // Padding first makes the five index reads below valid for a short block too; an empty block
    // gives 255 for each delay.
    const QByteArray bytes = BlankPadded(block, DelaysSize);
    TDelays delays;
    delays.Exit1 = uint8_t(bytes[0]);
    delays.Enter1 = uint8_t(bytes[1]);
    delays.Exit2 = uint8_t(bytes[2]);
    delays.Enter2 = uint8_t(bytes[3]);
    delays.Sirene = uint8_t(bytes[4]);
    return delays;
}

// Zeros are added before the conversion, so "1A2B" is taken as "00001A2B" and the missing digits
// count as leading ones.
QByteArray EncodeParadoxSerial(const QString& text)
{
    return HexToBytes(PadZeros(text, ParadoxSerialDigits), ParadoxSerialSize);
}

// A missing byte appears as "FF", so an empty block gives "FFFFFFFF".
QString DecodeParadoxSerial(const QByteArray& block)
{
    return BytesToHex(BlankPadded(block, ParadoxSerialSize));
}

QByteArray EncodeMinimalBalance(const QString& text)
{
    // PadZeros completes a short text, "250" becoming "000250", and left() cuts a longer one, so
    // the block has six bytes either way.
    return BlankPadded(ToWin1251(PadZeros(text, MinimalBalanceDigits).left(MinimalBalanceDigits)),
                       MinimalBalanceSize);
}

// Bytes that are not digits come through as characters; an erased 0xFF byte is "я" in this code
// page. The digit filter of the edit removes them later.
QString DecodeMinimalBalance(const QByteArray& block)
{
    return FromWin1251(BlankPadded(block, MinimalBalanceSize));
}

// The order of the AddEdit and AddSpin calls is the order of the rows, since each call takes the
// next grid row. The flag editors must have their bits before SetSatelMode runs at the end,
// because that call starts from their full mask.
TTimeSettingsFrame::TTimeSettingsFrame(QWidget* parent) : QWidget(parent), Grid(new QGridLayout)
{
    auto* layout = new QVBoxLayout(this);
    // The empty third column takes the spare width, which keeps the captions and their controls
    // together on the left.
    Grid->setColumnStretch(2, 1);
    layout->addLayout(Grid);

    edPassword = AddEdit(QStringLiteral("edPassword"), tr("Пароль инженера"), PasswordMaxLength);
    edPhoneNumber = AddEdit(QStringLiteral("edPhoneNumber"), tr("Номер SMS-центра"), SmsCentreMaxLength);
    edBalanceRequest = AddEdit(QStringLiteral("edBalanceRequest"), tr("USSD-запрос баланса"), UssdMaxLength);
    edMinimalBalance =
        AddEdit(QStringLiteral("edMinimalBalance"), tr("Минимальный баланс"), MinimalBalanceDigits);
    edParadoxKeyboardSerial =
        AddEdit(QStringLiteral("edParadoxKeyboardSerial"), tr("Серийный номер клавиатуры Paradox"),
                ParadoxSerialDigits, &lblParadoxKeyboardSerial);
    // Carried between the project and block 9 only; nothing shows it.
    lblParadoxKeyboardSerial->hide();
    edParadoxKeyboardSerial->hide();

    const QString seconds = tr("сек");
    // The range 0 to 255 is that of one byte, so LowByte cuts nothing from these values when a
    // block is built.
    seEnter1 = AddSpin(QStringLiteral("seEnter1"), tr("Время входа для группы 1"), 0, ByteMax, seconds);
    seExit1 = AddSpin(QStringLiteral("seExit1"), tr("Время выхода для группы 1"), 0, ByteMax, seconds);
    seEnter2 = AddSpin(QStringLiteral("seEnter2"), tr("Время входа для группы 2"), 0, ByteMax, seconds);
    seExit2 = AddSpin(QStringLiteral("seExit2"), tr("Время выхода для группы 2"), 0, ByteMax, seconds);
    seSirene = AddSpin(QStringLiteral("seSirene"), tr("Время сирены"), 0, ByteMax, seconds);
    seDelaySendingNoPower = AddSpin(QStringLiteral("seDelaySendingNoPower"),
                                    tr("Задержка передачи \"отсутствие 220В\""), 0, ByteMax, tr("мин"));
    seAlarmOverflowCount =
        AddSpin(QStringLiteral("seAlarmOverflowCount"), tr("Счетчик переполнения тревог"), 0, ByteMax);
    seTemperature1 = AddSpin(QStringLiteral("seTemperature1"), tr("Порог температуры 1"), TemperatureMin,
                             TemperatureMax, tr("°C"));
    seTemperature2 = AddSpin(QStringLiteral("seTemperature2"), tr("Порог температуры 2"), TemperatureMin,
                             TemperatureMax, tr("°C"));
    seSmsLimit = AddSpin(QStringLiteral("seSmsLimit"), tr("Суточный лимит СМС"), 0, ByteMax);

    // A caption's position in the InitBits list is its bit number, and the two empty strings hold
    // places 9 and 10. Inserting a caption in the middle would shift the meaning of the bits after
    // it. The first four captions are the ones SatelOnlyFlags covers.
    CentralFlagsEditor = new TBitmaskEditorFrame(this);
    CentralFlagsEditor->setObjectName(QStringLiteral("CentralFlagsEditor"));
    // Bits 9 and 10 (GPRS) have no box: the GPRS tab sets them.
    CentralFlagsEditor->InitBits(
        {tr("Быстрый выход"), tr("Звуковой сигнал при задержке на выход"),
         tr("Звуковой сигнал при задержке на вход"), tr("Звуковой сигнал при неисправности"),
         tr("Сигнал сирены при снятии с охраны после тревоги"), tr("Запрет взятия под охрану без питания"),
         tr("Подтверждение взятия под охрану сиреной"), tr("СМС при неудачной постановке"),
         tr("Принимать звонки с неизвестных номеров"), QString(), QString(),
         tr("Использовать пароль инженера"), tr("Состояние тех.зон только при взятой под охрану системе")});
    EventControlFlagsEditor = new TBitmaskEditorFrame(this);
    EventControlFlagsEditor->setObjectName(QStringLiteral("EventControlFlagsEditor"));
    // Here too the position is the bit number, giving bits 0 to 2, which fit the single byte
    // GetEventControlFlags returns.
    EventControlFlagsEditor->InitBits({tr("Использовать датчик прохода"),
                                       tr("Событие \"Доступ предоставлен\""), tr("Событие \"Не входили\"")});

    auto* flags = new QHBoxLayout;
    flags->setSpacing(FlagColumnSpacing);
    flags->addWidget(CentralFlagsEditor, 0, Qt::AlignTop);
    flags->addWidget(EventControlFlagsEditor, 0, Qt::AlignTop);
    flags->addStretch(1);
    layout->addSpacing(FlagColumnSpacing / 2);
    layout->addLayout(flags);
    layout->addStretch(1);

    // textChanged, unlike textEdited, is also emitted for setText, so downloaded and loaded values
    // pass the same filters as typed ones. The setters and LoadFromProject depend on this.
    connect(edPassword, &QLineEdit::textChanged, this, &TTimeSettingsFrame::edPasswordChange);
    connect(edPhoneNumber, &QLineEdit::textChanged, this, [this] {
        const TFilterResult result =
            FilterNumber(edPhoneNumber->text(), edPhoneNumber->cursorPosition(), SmsCentreOctets);
        ReplaceText(edPhoneNumber, result.Text, result.Caret);
    });
    connect(edBalanceRequest, &QLineEdit::textChanged, this,
            [this] { ApplyCharFilter(edBalanceRequest, UssdRequestChars); });
    connect(edMinimalBalance, &QLineEdit::textChanged, this,
            [this] { ApplyCharFilter(edMinimalBalance, DigitChars); });
    connect(edParadoxKeyboardSerial, &QLineEdit::textChanged, this,
            [this] { ApplyCharFilter(edParadoxKeyboardSerial, HexDigitChars); });

    SetSatelMode(false);
}

// Adds one captioned row and returns its edit. The label pointer is for a caller that has to reach
// the caption afterwards, as the constructor does to hide the Paradox row; others leave it null.
QLineEdit* TTimeSettingsFrame::AddEdit(const QString& name, const QString& caption, int maxLength,
                                       QLabel** label)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    edit->setFixedWidth(EditWidth);
    // LeaveEdit is reached through this filter; without it the edit would be neither completed
    // with zeros nor, for the password, checked.
    edit->installEventFilter(this);
    auto* captionLabel = new QLabel(caption, this);
    captionLabel->setBuddy(edit);
    Grid->addWidget(captionLabel, GridRow, 0);
    Grid->addWidget(edit, GridRow, 1, Qt::AlignLeft);
    ++GridRow;
    if (label)
        *label = captionLabel;
    return edit;
}

QSpinBox* TTimeSettingsFrame::AddSpin(const QString& name, const QString& caption, int minimum, int maximum,
                                      const QString& unit)
{
    auto* spin = new QSpinBox(this);
    spin->setObjectName(name);
    spin->setRange(minimum, maximum);
    spin->setValue(0);
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    spin->setFixedWidth(SpinWidth);
    spin->installEventFilter(this);
    auto* captionLabel = new QLabel(caption, this);
    captionLabel->setBuddy(spin);
    Grid->addWidget(captionLabel, GridRow, 0);
    // The unit stands right after its spin edit, not in a column of its own.
    auto* value = new QHBoxLayout;
    value->addWidget(spin);
    if (!unit.isEmpty())
        value->addWidget(new QLabel(unit, this));
    value->addStretch(1);
    Grid->addLayout(value, GridRow, 1);
    ++GridRow;
    return spin;
}

// Puts filtered text back without disturbing the typing. setText emits textChanged, so the filter
// runs again inside this call; the comparison at the top then finds equal texts and ends the
// recursion.
void TTimeSettingsFrame::ReplaceText(QLineEdit* edit, const QString& text, int caret)
{
    if (text == edit->text())
        return;
    // Filtering a keystroke leaves the edit as typed by the user (setText would clear the mark).
    const bool typed = edit->isModified();
    edit->setText(text);
    // setText leaves the caret at the end of the text, so the position worked out by the filter
    // has to be set after it. Otherwise a rejected character in the middle would throw the caret
    // to the end.
    edit->setCursorPosition(caret);
    edit->setModified(typed);
}

void TTimeSettingsFrame::ApplyCharFilter(QLineEdit* edit, const QString& allowed)
{
    const TFilterResult result = FilterChars(edit->text(), edit->cursorPosition(), allowed);
    ReplaceText(edit, result.Text, result.Caret);
}

// Runs for changes made by code as well as by the user, so whoever sets the text without wanting a
// check must clear PasswordChanged afterwards, as LoadFromProject does.
void TTimeSettingsFrame::edPasswordChange()
{
    ApplyCharFilter(edPassword, DigitChars);
    PasswordChanged = true;
}

// Completes the password and reports it if it changed since the last accepted check. Typed "12"
// becomes "0012" and is reported; if the receiver accepts it, the next leave is silent, and if it
// calls MarkPasswordRejected, the next leave reports it again.
void TTimeSettingsFrame::edPasswordExit()
{
    edPassword->setText(PadPassword(edPassword->text()));
    if (!PasswordChanged)
        return;
    // Cleared before the signal because the receiver sets it while emit is still running. This
    // needs a direct connection: a queued receiver would answer after the flag has been read
    // below.
    PasswordRejected = false;
    emit OnPasswordChanged(edPassword);
    // A rejected password must be checked again on the next leave, wherever the error box left the focus.
    PasswordChanged = PasswordRejected;
}

// Does the work of leaving one control. The SMS centre number and the balance request have no
// branch because their text needs no completion; for them just the typed mark is cleared.
void TTimeSettingsFrame::LeaveEdit(QObject* watched)
{
    if (auto* edit = qobject_cast<QLineEdit*>(watched))
        edit->setModified(false); // left: nothing typed is pending any more
    if (watched == edPassword) {
        edPasswordExit();
    } else if (watched == edMinimalBalance) {
        // A short amount gets leading zeros, "50" becoming "000050", and an emptied edit becomes
        // "000000".
        edMinimalBalance->setText(PadZeros(edMinimalBalance->text(), MinimalBalanceDigits));
    } else if (watched == edParadoxKeyboardSerial) {
        edParadoxKeyboardSerial->setText(PadZeros(edParadoxKeyboardSerial->text(), ParadoxSerialDigits));
    } else if (auto* spin = qobject_cast<QSpinBox*>(watched)) {
        // Before the spin box's own handling, which would bring back the old value of an empty text.
        spin->setValue(SpinValue(spin));
    }
}

// An event filter sees the event before the control does, so the text is completed before the
// control handles the loss of focus. The base class result is returned, not true, because the
// control must still receive the event.
bool TTimeSettingsFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (IsLeaving(event))
        LeaveEdit(watched);
    return QWidget::eventFilter(watched, event);
}

// Both conditions are needed: focus alone would also pad a downloaded text the user merely clicked
// into. The typed mark survives filtering because ReplaceText restores it. Typed "50" gives
// "000050" here while the edit itself still shows "50".
QString TTimeSettingsFrame::LeftText(const QLineEdit* edit, int width)
{
    // Typed and not yet left (an upload started without taking the focus): what leaving will make of it.
    // Text set by a download or a project load is kept as it is, so the sign-in matches the controller.
    return edit->hasFocus() && edit->isModified() ? PadZeros(edit->text(), width) : edit->text();
}

// The width is a minimum, not a fixed length: "7" becomes "0007", while "12345" stays as it is, up
// to the six digits the edit accepts.
QString TTimeSettingsFrame::PadPassword(const QString& text)
{
    // An empty password is the blank controller's FF FF FF; padded, it would lock the installer out.
    return text.isEmpty() ? text : PadZeros(text, PasswordPadWidth);
}

// Follows the same rule as LeftText but completes through PadPassword, so an edit the user has
// emptied gives no password instead of "0000". Upload and project both take the password from here
// and so agree.
QString TTimeSettingsFrame::PasswordText() const
{
    return edPassword->hasFocus() && edPassword->isModified() ? PadPassword(edPassword->text())
                                                              : edPassword->text();
}

// Reads the text instead of value(), because a spin box whose text was deleted still reports its
// previous number. An emptied delay therefore counts as 0, and an emptied temperature threshold as
// -126, the lower end of its range.
int TTimeSettingsFrame::SpinValue(const QSpinBox* spin)
{
    bool ok = false;
    // The box's own locale is used, since that is how it formats the number it shows.
    const int value = spin->locale().toInt(spin->cleanText(), &ok);
    return ok ? std::clamp(value, spin->minimum(), spin->maximum()) : spin->minimum();
}

QByteArray TTimeSettingsFrame::GetSmsCentre() const
{
    return EncodeSmsCentre(edPhoneNumber->text());
}

void TTimeSettingsFrame::SetSmsCentre(const QByteArray& block)
{
    edPhoneNumber->setText(DecodeSmsCentre(block));
}

QByteArray TTimeSettingsFrame::GetUssdRequest() const
{
    return EncodeUssd(edBalanceRequest->text());
}

void TTimeSettingsFrame::SetUssdRequest(const QByteArray& block)
{
    edBalanceRequest->setText(DecodeUssd(block));
}

QByteArray TTimeSettingsFrame::GetDelays() const
{
    TDelays delays;
    delays.Exit1 = LowByte(SpinValue(seExit1));
    delays.Enter1 = LowByte(SpinValue(seEnter1));
    delays.Exit2 = LowByte(SpinValue(seExit2));
    delays.Enter2 = LowByte(SpinValue(seEnter2));
    delays.Sirene = LowByte(SpinValue(seSirene));
    return EncodeDelays(delays);
}

// An erased block fills the five boxes with 255, the top of their range, so the boxes change
// nothing and GetDelays gives the same bytes back.
void TTimeSettingsFrame::SetDelays(const QByteArray& block)
{
    const TDelays delays = DecodeDelays(block);
    seExit1->setValue(delays.Exit1);
    seEnter1->setValue(delays.Enter1);
    seExit2->setValue(delays.Exit2);
    seEnter2->setValue(delays.Enter2);
    seSirene->setValue(delays.Sirene);
}

// The edit's text can be passed on unpadded even while the user is typing, because
// EncodeParadoxSerial adds the zeros itself. GetMinimalBalance relies on its encoder in the same
// way.
QByteArray TTimeSettingsFrame::GetParadoxSerial() const
{
    return EncodeParadoxSerial(edParadoxKeyboardSerial->text());
}

void TTimeSettingsFrame::SetParadoxSerial(const QByteArray& block)
{
    edParadoxKeyboardSerial->setText(DecodeParadoxSerial(block));
}

uint16_t TTimeSettingsFrame::GetCentralFlags() const
{
    return CentralFlagsEditor->GetMask();
}

void TTimeSettingsFrame::SetCentralFlags(uint16_t flags)
{
    CentralFlagsEditor->SetMask(flags);
}

QByteArray TTimeSettingsFrame::GetMinimalBalance() const
{
    return EncodeMinimalBalance(edMinimalBalance->text());
}

void TTimeSettingsFrame::SetMinimalBalance(const QByteArray& block)
{
    // This first call lets the digit filter work on the decoded characters. Padding must wait for
    // its result: six erased bytes already fill the width, so padding them would add nothing and
    // the filter would then leave the edit empty.
    edMinimalBalance->setText(DecodeMinimalBalance(block));
    // Shown as it is sent: a blank controller reads as "000000".
    edMinimalBalance->setText(PadZeros(edMinimalBalance->text(), MinimalBalanceDigits));
}

QByteArray TTimeSettingsFrame::GetEngineerPassword() const
{
    // While the user is still in the edit, send what leaving it will make of the text.
    return EncodePin(PasswordText());
}

// A block shorter than PinSize is completed with blank bytes before decoding. The next time the
// edit is left, the downloaded password is reported for checking like a typed one.
void TTimeSettingsFrame::SetEngineerPassword(const QByteArray& block)
{
    edPassword->setText(DecodePin(BlankPadded(block, PinSize)));
    // Qt emits no textChanged when the new text equals the old, so the handler cannot be relied on
    // to set this.
    PasswordChanged = true; // also when the text stays the same
}

uint8_t TTimeSettingsFrame::GetEventControlFlags() const
{
    return LowByte(EventControlFlagsEditor->GetMask());
}

void TTimeSettingsFrame::SetEventControlFlags(uint8_t flags)
{
    EventControlFlagsEditor->SetMask(flags);
}

uint8_t TTimeSettingsFrame::GetAlarmOverflowCount() const
{
    return LowByte(SpinValue(seAlarmOverflowCount));
}

void TTimeSettingsFrame::SetAlarmOverflowCount(uint8_t value)
{
    seAlarmOverflowCount->setValue(value);
}

uint8_t TTimeSettingsFrame::GetDelaySendingNoPower() const
{
    return LowByte(SpinValue(seDelaySendingNoPower));
}

void TTimeSettingsFrame::SetDelaySendingNoPower(uint8_t minutes)
{
    seDelaySendingNoPower->setValue(minutes);
}

// The threshold travels as a signed byte: -10 is returned as 246 (0xF6).
uint8_t TTimeSettingsFrame::GetTemperature1() const
{
    return LowByte(SpinValue(seTemperature1));
}

// Without the int8_t cast, 246 would be taken as a large positive number and clamped to 127
// instead of showing -10. An erased byte, 0xFF, shows as -1.
void TTimeSettingsFrame::SetTemperature1(uint8_t value)
{
    seTemperature1->setValue(int8_t(value)); // sign-extended; the range clamps -127 and -128
}

uint8_t TTimeSettingsFrame::GetTemperature2() const
{
    return LowByte(SpinValue(seTemperature2));
}

void TTimeSettingsFrame::SetTemperature2(uint8_t value)
{
    seTemperature2->setValue(int8_t(value));
}

uint8_t TTimeSettingsFrame::GetSmsLimit() const
{
    return LowByte(SpinValue(seSmsLimit));
}

void TTimeSettingsFrame::SetSmsLimit(uint8_t value)
{
    seSmsLimit->setValue(value);
}

// Switches the boxes of bits 0 to 3 and leaves the others shown in both modes. The complement is
// computed as int, hence the cast back to 16 bits.
void TTimeSettingsFrame::SetSatelMode(bool on)
{
    const uint16_t full = CentralFlagsEditor->FullMask();
    CentralFlagsEditor->SetVisibleMask(on ? full : uint16_t(full & ~SatelOnlyFlags));
}

// Texts are stored as leaving the edits would complete them, so saving in the middle of typing
// gives the same file as saving after it. An absent password is written as an empty value, and
// LoadFromProject tells that apart from a missing key.
void TTimeSettingsFrame::SaveToProject(IniFile& ini, const QString& section) const
{
    ini.WriteString(section, KeyEngineerPassword, PasswordText());
    ini.WriteString(section, KeySmsCenterPhone, edPhoneNumber->text());
    ini.WriteString(section, KeyBallanceUssdRequest, edBalanceRequest->text());
    ini.WriteString(section, KeyMinimalBalance, LeftText(edMinimalBalance, MinimalBalanceDigits));
    ini.WriteString(section, KeyParadoxKeyboardSerial,
                    LeftText(edParadoxKeyboardSerial, ParadoxSerialDigits));
    ini.WriteInteger(section, KeyEnter1, SpinValue(seEnter1));
    ini.WriteInteger(section, KeyEnter2, SpinValue(seEnter2));
    ini.WriteInteger(section, KeyExit1, SpinValue(seExit1));
    ini.WriteInteger(section, KeyExit2, SpinValue(seExit2));
    ini.WriteInteger(section, KeySirene, SpinValue(seSirene));
    ini.WriteInteger(section, KeyCentralFlags, CentralFlagsEditor->GetMask());
    ini.WriteInteger(section, KeyEventControlFlags, EventControlFlagsEditor->GetMask());
    ini.WriteInteger(section, KeyDelaySendingNoPower, SpinValue(seDelaySendingNoPower));
    ini.WriteInteger(section, KeyAlarmOverflowCount, SpinValue(seAlarmOverflowCount));
    ini.WriteInteger(section, KeyTemperature1, SpinValue(seTemperature1));
    ini.WriteInteger(section, KeyTemperature2, SpinValue(seTemperature2));
    ini.WriteInteger(section, KeySmsLimit, SpinValue(seSmsLimit));
}

void TTimeSettingsFrame::LoadFromProject(const IniFile& ini, const QString& section)
{
    // A saved empty password is none (a blank controller's); a file without the key keeps the
    // zeros it always gave.
    const QString password = ini.ReadString(section, KeyEngineerPassword, QString());
    // Three cases: a stored "12" becomes "0012", a stored empty value stays empty, and a missing
    // key gives "0000".
    edPassword->setText(ini.ValueExists(section, KeyEngineerPassword) ? PadPassword(password)
                                                                      : PadZeros(password, PasswordPadWidth));
    // Must come after setText, whose textChanged handler has just set the flag.
    PasswordChanged = false; // a loaded password is not an edit to check
    edPhoneNumber->setText(ini.ReadString(section, KeySmsCenterPhone, QString()));
    edBalanceRequest->setText(ini.ReadString(section, KeyBallanceUssdRequest, QString()));
    // Set first and padded second, so the zeros are counted on filtered text: a stored "1 250" is
    // reduced to "1250" and then becomes "001250". A missing key ends as "000000".
    edMinimalBalance->setText(ini.ReadString(section, KeyMinimalBalance, QString()));
    edMinimalBalance->setText(PadZeros(edMinimalBalance->text(), MinimalBalanceDigits));
    edParadoxKeyboardSerial->setText(ini.ReadString(section, KeyParadoxKeyboardSerial, QString()));
    edParadoxKeyboardSerial->setText(PadZeros(edParadoxKeyboardSerial->text(), ParadoxSerialDigits));
    // The boxes clamp to their ranges; a value they had to change was refused.
    const auto loadSpin = [&](QSpinBox* spin, const QString& key, int defaultValue) {
        // The raw number is compared with the range before the box receives it, because setValue
        // clamps without a sign. A stored 300 for a delay is noted as refused and shown as 255.
        const int value = ini.ReadInteger(section, key, defaultValue);
        if (value < spin->minimum() || value > spin->maximum())
            ini.NoteRefused(section, key);
        spin->setValue(value);
    };
    loadSpin(seEnter1, KeyEnter1, 0);
    loadSpin(seEnter2, KeyEnter2, 0);
    loadSpin(seExit1, KeyExit1, 0);
    loadSpin(seExit2, KeyExit2, 0);
    loadSpin(seSirene, KeySirene, 0);
    // Masks have no range to check; the cast keeps the low 16 bits, and a missing key clears the
    // flags.
    CentralFlagsEditor->SetMask(uint16_t(ini.ReadInteger(section, KeyCentralFlags, 0)));
    EventControlFlagsEditor->SetMask(uint16_t(ini.ReadInteger(section, KeyEventControlFlags, 0)));
    loadSpin(seDelaySendingNoPower, KeyDelaySendingNoPower, 0);
    loadSpin(seAlarmOverflowCount, KeyAlarmOverflowCount, 0);
    // For these last three values the default is what the box shows now. SpinValue keeps it within
    // the range, so a missing key is not noted as refused.
    loadSpin(seTemperature1, KeyTemperature1, SpinValue(seTemperature1));
    loadSpin(seTemperature2, KeyTemperature2, SpinValue(seTemperature2));
    loadSpin(seSmsLimit, KeySmsLimit, SpinValue(seSmsLimit));
}
