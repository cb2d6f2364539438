#include "editors/UserEditorUnit.h"

#include "editors/BitmaskEditorUnit.h"
#include "common/IniFile.h"
#include "common/Utils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Offsets in the block 1 record.
constexpr int PhoneOffset = 0;
// The offsets follow from the field sizes: 9 phone bytes end at 9, 3 PIN bytes at 12 and 6 card
// bytes at 18, where the single-byte fields begin.
constexpr int PinOffset = 9;
constexpr int CardOffset = 12;
constexpr int FlagsOffset = 18;
constexpr int SmsEventsOffset = 19;
constexpr int VoiceEventsOffset = 20;
constexpr int ControlOffset = 21;

// Bits of the flags byte.
constexpr uint8_t FlagGroup1 = 0x01;
// The encoder sets exactly one of the two group bits; the decoder looks at the first one only.
constexpr uint8_t FlagGroup2 = 0x02;
constexpr uint8_t FlagSendGroup1 = 0x04;
constexpr uint8_t FlagSendGroup2 = 0x08;
constexpr uint8_t FlagEnglishSms = 0x10;
// The reaction index fills the top three bits of the flags byte, so it can hold 0 to 7, one value
// more than the list of reactions has entries.
constexpr int ReactionShift = 5;
constexpr int ReactionBits = 0x07;

constexpr int EventBits = 0x3F;   // six event boxes
constexpr int ControlBits = 0x7F; // bit 7 has no box

constexpr int EnglishSms = 1;

constexpr int NameMaxLength = NameCapacity;
constexpr int PasswordMaxLength = 6;
// The padding width is smaller than the maximum length: "12" is completed to "0012", while five or
// six digits stay as typed.
constexpr int PasswordPadWidth = 4;
constexpr int CardMaxLength = 2 * CardSize;
// A card code is completed to its full length, two hexadecimal digits for each card byte.
constexpr int CardPadWidth = CardMaxLength;

constexpr int EditWidth = 160;
constexpr int EventEditorHeight = 113;
constexpr int ColumnSpacing = 24;
constexpr int MaskCaptionWidth = 300; // the longest captions of the control boxes wrap beyond it

// Keys of the project section, in the order they are written.
const QString KeyPhone = QStringLiteral("Phone");
const QString KeyName = QStringLiteral("Name");
const QString KeySoundFile = QStringLiteral("SoundFile");
const QString KeyPassword = QStringLiteral("Password");
const QString KeyCard = QStringLiteral("Card");
const QString KeyGroup1 = QStringLiteral("Group1");
const QString KeyGroup2 = QStringLiteral("Group2");
const QString KeySendGroup1 = QStringLiteral("SendGroup1");
const QString KeySendGroup2 = QStringLiteral("SendGroup2");
// Despite its name it holds 1 for English, the sense of the flags byte.
const QString KeyRussianSms = QStringLiteral("RussianSMS");
const QString KeyReactionOpenCall = QStringLiteral("ReactionOpenCall");
const QString KeySmsEvents = QStringLiteral("SmsEvents");
const QString KeyVoiceEvents = QStringLiteral("VoiceEvents");
const QString KeyControl = QStringLiteral("Control");
const QString KeyZones = QStringLiteral("Zones");

// Overwrites as many bytes as the field has, so the record keeps its length as long as the field
// ends inside it. A field reaching past the end would make the record longer than the controller's
// layout.
void Put(QByteArray& record, int offset, const QByteArray& field)
{
    record.replace(offset, field.size(), field);
}

// A window switch or a context menu takes the focus without the user leaving the edit.
bool IsLeaving(const QEvent* event)
{
    // The type has to be tested first: the filter sees events of every kind, and the cast below is
    // valid only for a focus event.
    if (event->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

QLabel* Heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The font is copied, changed and set back, so the label keeps the family and size it already
    // had and only the weight differs.
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}
} // namespace

// Builds the record from zeros and overlays the fields, so whatever is not written stays 0. Values
// out of range are reduced here rather than refused, which lets a record from any source be
// encoded without a check beforehand.
QByteArray EncodeUserRecord(const TUserRecord& user)
{
    QByteArray record(UserRecordSize, '\0');
    Put(record, PhoneOffset, EncodePhone9(user.Phone));
    Put(record, PinOffset, EncodePin(user.Password));
    Put(record, CardOffset, HexToCard(user.Card));
    // An index without an entry becomes 0 before the shift. Otherwise 9 would shift to 0x120, lose
    // its ninth bit in the byte and come out as 0x20, which is reaction 1.
    const int reaction = user.Reaction >= 0 && user.Reaction < UserReactionCount ? user.Reaction : 0;
    // Example: reaction 3 gives 0x60; with group 2 (0x02), sending for group 1 (0x04) and English
    // (0x10) the byte becomes 0x76.
    uint8_t flags = uint8_t(reaction << ReactionShift);
    flags |= user.UserGroup == 0 ? FlagGroup1 : FlagGroup2;
    if (user.SendGroup1)
        flags |= FlagSendGroup1;
    if (user.SendGroup2)
        flags |= FlagSendGroup2;
    // NoSmsLanguage leaves the bit clear as Russian does, so a user without a chosen language is
    // read back as Russian.
    if (user.SmsLanguage == EnglishSms)
        flags |= FlagEnglishSms;
    record[FlagsOffset] = char(flags);
    // Masks decoded from blank memory are 0xFF; the cut sends them back as 0x3F, with only the
    // bits that have a box.
    record[SmsEventsOffset] = char(user.SmsEvents & EventBits);
    record[VoiceEventsOffset] = char(user.VoiceEvents & EventBits);
    record[ControlOffset] = char(user.Control & ControlBits);
    // Bytes 22 and 23, the zone mask, stay 0: no zone can be chosen.
    return record;
}

// Reverses the encoding, but not always exactly: values with no counterpart on the form are
// replaced by defaults, so decoding and encoding a record again can change its bytes.
TUserRecord DecodeUserRecord(const QByteArray& block)
{
    // Padding a short block first lets the fixed offsets below be read without checking the length
    // each time.
    const QByteArray record = BlankPadded(block, UserRecordSize);
    TUserRecord user;
    user.Phone = DecodePhone9(record.mid(PhoneOffset, Phone9Size));
    user.Password = DecodePin(record.mid(PinOffset, PinSize));
    user.Card = CardToHex(record.mid(CardOffset, CardSize));
    // In a blank record this byte is 0xFF. The reaction is then 7, which has no entry and becomes
    // 0, while the set bits give group 1, both send flags and English.
    const uint8_t flags = uint8_t(record[FlagsOffset]);
    const int reaction = (flags >> ReactionShift) & ReactionBits;
    user.Reaction = reaction < UserReactionCount ? reaction : 0;
    user.UserGroup = flags & FlagGroup1 ? 0 : 1;
    user.SendGroup1 = flags & FlagSendGroup1;
    user.SendGroup2 = flags & FlagSendGroup2;
    user.SmsLanguage = flags & FlagEnglishSms ? EnglishSms : 0;
    // The masks are not reduced here; the bitmask editors and the encoder drop the bits that have
    // no box.
    user.SmsEvents = uint8_t(record[SmsEventsOffset]);
    user.VoiceEvents = uint8_t(record[VoiceEventsOffset]);
    user.Control = uint8_t(record[ControlOffset]);
    return user;
}

QByteArray EncodeUserName(const QString& name)
{
    return EncodeName(name, NameCapacity);
}

QString DecodeUserName(const QByteArray& record)
{
    return DecodeName(record, NameCapacity);
}

// Builds the form in two columns, edits and user flags on the left and bitmasks on the right. The
// signals of the edits and buttons are connected last, so the initial selections made while
// building are not reported as changes.
TUserEditorFrame::TUserEditorFrame(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* grid = new QGridLayout;
    layout->addLayout(top);

    edPhoneNumber = AddEdit(grid, QStringLiteral("edPhoneNumber"), tr("Номер телефона"));
    edUserName = AddEdit(grid, QStringLiteral("edUserName"), tr("Имя пользователя"));
    edPassword = AddEdit(grid, QStringLiteral("edPassword"), tr("Пароль"));
    edCard = AddEdit(grid, QStringLiteral("edCard"), tr("Код карты/брелока"));
    // Taken before the sound file row is added, while the card row is still the last one. The
    // enrol button is placed beside the card edit with it.
    const int cardRow = grid->rowCount() - 1;
    edSoundFile = AddEdit(grid, QStringLiteral("edSoundFile"), tr("Звуковой файл"), &lblSoundFile);
    // The filters cut the cleaned text, so pasted text with separators keeps its digits.
    edUserName->setMaxLength(NameMaxLength);
    // Carried in the project only; the controller has no use for it.
    lblSoundFile->hide();
    // Hidden, the edit still holds its text, which is how the value survives loading and saving a
    // project.
    edSoundFile->hide();

    btnEnrollCard = new QToolButton(this);
    btnEnrollCard->setObjectName(QStringLiteral("btnEnrollCard"));
    btnEnrollCard->setToolTip(EnrolButtonToolTip());
    btnEnrollCard->setText(QStringLiteral("..."));
    grid->addWidget(btnEnrollCard, cardRow, 2, Qt::AlignLeft);

    auto* rows = new QVBoxLayout;
    rows->addLayout(grid);

    rows->addWidget(Heading(tr("Флаги пользователя"), this));
    rgUserGroup = new QGroupBox(tr("Группа пользователя"), this);
    rgUserGroup->setObjectName(QStringLiteral("rgUserGroup"));
    UserGroupButtons = new QButtonGroup(this);
    auto* groupLayout = new QVBoxLayout(rgUserGroup);
    const QStringList groups = {tr("Группа 1"), tr("Группа 2")};
    for (int i = 0; i < groups.size(); ++i) {
        auto* button = new QRadioButton(groups[i], rgUserGroup);
        // The button's id is its position in the list, so checkedId() directly gives the group
        // index used in TUserRecord.
        UserGroupButtons->addButton(button, i);
        groupLayout->addWidget(button);
    }
    // One button is checked from the start, and an exclusive group never goes back to none, so a
    // group is always chosen.
    UserGroupButtons->button(0)->setChecked(true);
    rows->addWidget(rgUserGroup);

    rgSmsLanguage = new QGroupBox(tr("Язык исходящих SMS"), this);
    rgSmsLanguage->setObjectName(QStringLiteral("rgSmsLanguage"));
    SmsLanguageButtons = new QButtonGroup(this);
    auto* languageLayout = new QVBoxLayout(rgSmsLanguage);
    const QStringList languages = {tr("Русский"), tr("Английский")};
    // No language button is checked here. Until one is, checkedId() returns -1 and SmsLanguage()
    // reports NoSmsLanguage.
    for (int i = 0; i < languages.size(); ++i) {
        auto* button = new QRadioButton(languages[i], rgSmsLanguage);
        SmsLanguageButtons->addButton(button, i);
        languageLayout->addWidget(button);
    }
    rows->addWidget(rgSmsLanguage);

    cbSendGroup1 = new QCheckBox(tr("Передавать информацию о Группе 1"), this);
    cbSendGroup1->setObjectName(QStringLiteral("cbSendGroup1"));
    cbSendGroup2 = new QCheckBox(tr("Передавать информацию о Группе 2"), this);
    cbSendGroup2->setObjectName(QStringLiteral("cbSendGroup2"));
    rows->addWidget(cbSendGroup1);
    rows->addWidget(cbSendGroup2);

    auto* reactionLabel = new QLabel(tr("Реакция на звонок без пароля"), this);
    cbReactionOpenCall = new QComboBox(this);
    cbReactionOpenCall->setObjectName(QStringLiteral("cbReactionOpenCall"));
    // The position of an entry is the value stored in the flags byte and in the project. The order
    // is therefore part of both formats, and the number of entries must equal UserReactionCount.
    cbReactionOpenCall->addItems({tr("не используется"), tr("постановка"), tr("снятие"),
                                  tr("постановка/снятие"), tr("активация выхода"),
                                  tr("прослушивание помещения"), tr("запрос статуса системы")});
    cbReactionOpenCall->setCurrentIndex(0);
    reactionLabel->setBuddy(cbReactionOpenCall);
    rows->addWidget(reactionLabel);
    rows->addWidget(cbReactionOpenCall, 0, Qt::AlignLeft);
    rows->addStretch(1);
    top->addLayout(rows);

    const QStringList events = {tr("Тревоги"),       tr("Восстановления"),    tr("Постановки / снятия"),
                                tr("Неисправности"), tr("Системные события"), tr("Доступ")};
    auto* masks = new QVBoxLayout;
    masks->addWidget(Heading(tr("Передаваемые события SMS"), this));
    // Both event editors take the same captions, so a bit has the same meaning in the SMS mask and
    // in the voice mask.
    SmsEventEditor = AddMaskEditor(QStringLiteral("SmsEventEditor"), events);
    masks->addWidget(SmsEventEditor);
    masks->addWidget(Heading(tr("Передаваемые события VOICE"), this));
    VoiceEventEditor = AddMaskEditor(QStringLiteral("VoiceEventEditor"), events);
    masks->addWidget(VoiceEventEditor);
    SmsEventEditor->setFixedHeight(EventEditorHeight);
    VoiceEventEditor->setFixedHeight(EventEditorHeight);

    // The two control editors share the control byte; each shows its own bits.
    masks->addWidget(Heading(tr("Управление централью по СМС"), this));
    SmsControlEditor =
        AddMaskEditor(QStringLiteral("SmsControlEditor"),
                      {tr("Управление по СМС"), tr("Разрешено: Информационные запросы (баланс, статус)"),
                       tr("Разрешено: Управляющие запросы  (управл. Выходами, пополн. Балан.)"),
                       tr("Разрешено: Админ (Замена телефонных номеров других пользователей)")});
    // The numbers belong to the captions in order. All four boxes ticked give 0x71, which leaves
    // bits 1 to 3 to the call editor.
    SmsControlEditor->SetBitNumbers({0, 4, 5, 6});
    // Two lines rather than a page wider than a small screen.
    SmsControlEditor->SetCaptionWidth(MaskCaptionWidth);
    masks->addWidget(SmsControlEditor);
    masks->addWidget(Heading(tr("Управление централью звонком"), this));
    CallControlEditor = AddMaskEditor(
        QStringLiteral("CallControlEditor"),
        {tr("Управление входящим звонком"), tr("Разрешено: Постановки"), tr("Разрешено: Снятия")});
    // These three boxes give 0x0E. The numbers must not overlap those of the SMS editor, because
    // Record() joins the two masks with OR; together they make up 0x7F, the same as ControlBits.
    CallControlEditor->SetBitNumbers({1, 2, 3});
    masks->addWidget(CallControlEditor);
    masks->addStretch(1);
    top->addSpacing(ColumnSpacing);
    top->addLayout(masks);
    top->addStretch(1);
    layout->addStretch(1);

    connect(edPhoneNumber, &QLineEdit::textChanged, this, &TUserEditorFrame::edPhoneNumberChange);
    // The code boxes are only filtered on a change. Their OnChange comes from LeaveCodeBox() or
    // the enrol button, so a half-typed code is not checked against other users.
    connect(edPassword, &QLineEdit::textChanged, this,
            [this] { edCodeChange(edPassword, DigitChars, PasswordMaxLength); });
    connect(edCard, &QLineEdit::textChanged, this,
            [this] { edCodeChange(edCard, HexDigitChars, CardMaxLength); });
    connect(edUserName, &QLineEdit::textChanged, this, [this] { emit OnChange(edUserName); });
    connect(edSoundFile, &QLineEdit::textChanged, this, [this] { emit OnChange(edSoundFile); });
    // Switching the choice toggles two buttons, one off and one on. Only the one that becomes
    // checked is reported, which gives one OnChange per switch.
    connect(UserGroupButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit OnChange(rgUserGroup);
    });
    connect(SmsLanguageButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit OnChange(rgSmsLanguage);
    });
    connect(cbSendGroup1, &QCheckBox::toggled, this, [this] { emit OnChange(cbSendGroup1); });
    connect(cbSendGroup2, &QCheckBox::toggled, this, [this] { emit OnChange(cbSendGroup2); });
    connect(btnEnrollCard, &QToolButton::clicked, this, &TUserEditorFrame::btnEnrollCardClick);
}

// Appends a captioned edit as the next row of the grid and returns it. The caption label is handed
// out only if the caller asks for it, as for the sound file, whose caption has to be hidden too.
QLineEdit* TUserEditorFrame::AddEdit(QGridLayout* grid, const QString& name, const QString& caption,
                                     QLabel** label)
{
    // An empty QGridLayout already counts one row, so the row count alone would leave row 0
    // unused. The first edit goes to row 0, the next to row 1 and so on.
    const int row = grid->rowCount() == 1 && !grid->itemAtPosition(0, 0) ? 0 : grid->rowCount();
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setFixedWidth(EditWidth);
    // Every edit gets the filter, but eventFilter() acts only on the password and card boxes.
    edit->installEventFilter(this);
    auto* captionLabel = new QLabel(caption, this);
    captionLabel->setBuddy(edit);
    grid->addWidget(captionLabel, row, 0);
    grid->addWidget(edit, row, 1, Qt::AlignLeft);
    if (label)
        *label = captionLabel;
    return edit;
}

// Makes a bitmask editor whose changes are passed on as OnChange with the editor itself as the
// control. The boxes are set up before the signal is connected.
TBitmaskEditorFrame* TUserEditorFrame::AddMaskEditor(const QString& name, const QStringList& captions)
{
    auto* editor = new TBitmaskEditorFrame(this);
    editor->setObjectName(name);
    editor->InitBits(captions);
    connect(editor, &TBitmaskEditorFrame::OnChange, this, [this, editor] { emit OnChange(editor); });
    return editor;
}

// Puts filtered text back into an edit without starting the filter again. Text that is already
// right is left alone, so the caret and the undo history are not disturbed.
void TUserEditorFrame::ReplaceText(QLineEdit* edit, const QString& text, int caret)
{
    if (text == edit->text())
        return;
    // Filtering a keystroke leaves the edit as typed by the user (setText would clear the mark).
    const bool typed = edit->isModified();
    // setText emits textChanged before it returns, so the flag has to be up first; the change
    // handlers see it and leave early.
    Filtering = true;
    edit->setText(text);
    // setText moves the caret to the end. Without this step, typing in the middle of a number
    // would jump to the end whenever a character was filtered out.
    edit->setCursorPosition(caret);
    edit->setModified(typed);
    Filtering = false;
}

// Cleans the number after each change and reports it once, also when the filter has just removed
// the character typed.
void TUserEditorFrame::edPhoneNumberChange()
{
    if (Filtering)
        return; // the filter's own text: reported once, below
    // The caret goes through the filter with the text, so the result says where it belongs once
    // characters before it are dropped.
    const TFilterResult result =
        FilterNumber(edPhoneNumber->text(), edPhoneNumber->cursorPosition(), Phone9Octets);
    ReplaceText(edPhoneNumber, result.Text, result.Caret);
    emit OnChange(edPhoneNumber);
}

// Filters a code box and notes that a code has changed, without reporting it. It runs for typing,
// loading and enrolling alike, so a loaded code is also reported when a code box is next left.
void TUserEditorFrame::edCodeChange(QLineEdit* edit, const QString& allowed, int maxLength)
{
    // Zeros added by PadCodeBox() do not count as a change. Without the test, merely passing
    // through a box with a short code would start a check.
    if (!Padding)
        CodesChanged = true;
    if (Filtering)
        return;
    const TFilterResult result = FilterChars(edit->text(), edit->cursorPosition(), allowed, maxLength);
    ReplaceText(edit, result.Text, result.Caret);
}

// Completes the code in the box. The filter still runs on the padded text, but CodesChanged keeps
// the value it had, whatever it was.
void TUserEditorFrame::PadCodeBox(QLineEdit* edit, int width)
{
    // Leading zeros only complete what is there: an untouched empty box stays unchanged for the check.
    Padding = true;
    edit->setText(PadZeros(edit->text(), width));
    Padding = false;
}

// Finishes a code box when the user leaves it: pads the text, then reports the box if either code
// has changed since the last accepted report. The box reported is the one being left, even if the
// change was made in the other.
void TUserEditorFrame::LeaveCodeBox(QLineEdit* edit, int width)
{
    // The handler may move the focus back while this box is being reported, which makes the other
    // box "leave" without the user having been in it.
    if (Notifying)
        return;
    edit->setModified(false); // left: nothing typed is pending any more
    PadCodeBox(edit, width);
    if (!CodesChanged)
        return;
    Notifying = true;
    // Cleared just before the report, so only this handler's answer counts. The handler has to
    // call MarkRejected() before the signal returns, since the flag is read right after it.
    Rejected = false;
    emit OnChange(edit);
    Notifying = false;
    // A rejected value must be checked again on the next leave, wherever the error box left the focus.
    CodesChanged = Rejected;
}

bool TUserEditorFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: the base class returns false, so the edit still gets its focus
    // change.
    if (IsLeaving(event)) {
        if (watched == edPassword)
            LeaveCodeBox(edPassword, PasswordPadWidth);
        else if (watched == edCard)
            LeaveCodeBox(edCard, CardPadWidth);
    }
    return QWidget::eventFilter(watched, event);
}

// Asks the enroller for a card and writes its code into the card box. The box is reported at once
// rather than on leaving, because the user may never have been in it.
void TUserEditorFrame::btnEnrollCardClick()
{
    if (!CardEnroller)
        return;
    // Anything but a full card code is ignored, so a result of the wrong length changes the form
    // no more than a cancelled one.
    const std::optional<QByteArray> code = CardEnroller();
    if (!code || code->size() != CardSize)
        return; // cancelled: the card box keeps its text
    edCard->setText(CardToHex(*code));
    // The mark set by the new code stays until a leave of either box has seen it accepted.
    emit OnChange(edCard);
}

// Gives the text a code box would have after leaving, without touching the box. With "12" typed
// and the focus still in the password box it returns "0012" while the box goes on showing "12".
QString TUserEditorFrame::LeftText(const QLineEdit* edit, int width)
{
    // Typed and not yet left (an upload started without taking the focus): what leaving will make of it.
    return edit->hasFocus() && edit->isModified() ? PadZeros(edit->text(), width) : edit->text();
}

// Collects the boxes into the structure used for both encoding and saving, so the controller and
// the project get the same values. The name and the sound file are not part of it and are read
// separately.
TUserRecord TUserEditorFrame::Record() const
{
    TUserRecord user;
    user.Phone = edPhoneNumber->text();
    user.Password = LeftText(edPassword, PasswordPadWidth);
    user.Card = LeftText(edCard, CardPadWidth);
    user.UserGroup = UserGroup();
    user.SmsLanguage = SmsLanguage();
    user.SendGroup1 = cbSendGroup1->isChecked();
    user.SendGroup2 = cbSendGroup2->isChecked();
    user.Reaction = cbReactionOpenCall->currentIndex();
    user.SmsEvents = uint8_t(SmsEventEditor->GetMask());
    user.VoiceEvents = uint8_t(VoiceEventEditor->GetMask());
    // The two masks have no bit in common, so OR joins them without loss: 0x11 from the SMS editor
    // and 0x06 from the call editor give 0x17.
    user.Control = uint8_t(SmsControlEditor->GetMask() | CallControlEditor->GetMask());
    return user;
}

// Fills the boxes from a decoded record. The name box keeps its text, as the name comes in its own
// record through DecodeUserName(), and so does the sound file.
void TUserEditorFrame::ApplyRecord(const TUserRecord& user)
{
    edPhoneNumber->setText(user.Phone);
    // Setting the codes marks them as changed but reports nothing by itself; the next leave of a
    // code box does that.
    edPassword->setText(user.Password);
    edCard->setText(user.Card);
    SetReaction(user.Reaction);
    SetUserGroup(user.UserGroup);
    cbSendGroup1->setChecked(user.SendGroup1);
    cbSendGroup2->setChecked(user.SendGroup2);
    SetSmsLanguage(user.SmsLanguage);
    SmsEventEditor->SetMask(user.SmsEvents);
    VoiceEventEditor->SetMask(user.VoiceEvents);
    // Each control editor keeps the bits it has boxes for.
    SmsControlEditor->SetMask(user.Control);
    // Both editors get the whole byte: 0x17 ticks bits 0 and 4 in the first and bits 1 and 2 here.
    CallControlEditor->SetMask(user.Control);
}

QByteArray TUserEditorFrame::EncodeUserRecord() const
{
    // The member hides the free function of the same name, so the global scope has to be named.
    // The same holds for the three methods that follow.
    return ::EncodeUserRecord(Record());
}

void TUserEditorFrame::DecodeUserRecord(const QByteArray& record)
{
    ApplyRecord(::DecodeUserRecord(record));
}

QByteArray TUserEditorFrame::EncodeUserName() const
{
    return ::EncodeUserName(edUserName->text());
}

void TUserEditorFrame::DecodeUserName(const QByteArray& record)
{
    edUserName->setText(::DecodeUserName(record));
}

QString TUserEditorFrame::UserName() const
{
    return edUserName->text();
}

// Returns 1 only for the second button and 0 otherwise, so the result is always a valid index.
int TUserEditorFrame::UserGroup() const
{
    return UserGroupButtons->checkedId() == 1 ? 1 : 0;
}

int TUserEditorFrame::SmsLanguage() const
{
    // checkedId() returns -1 while no button is checked.
    const int id = SmsLanguageButtons->checkedId();
    return id < 0 ? NoSmsLanguage : id;
}

// Any index other than 1 selects the first group, so button() is never asked for an id that does
// not exist.
void TUserEditorFrame::SetUserGroup(int index)
{
    UserGroupButtons->button(index == 1 ? 1 : 0)->setChecked(true);
}

void TUserEditorFrame::SetSmsLanguage(int index)
{
    // Neither the controller nor the project can say "no language": both read it as Russian.
    SmsLanguageButtons->button(index == EnglishSms ? EnglishSms : 0)->setChecked(true);
}

// An index outside the list selects entry 0 instead of clearing the box; currentIndex() therefore
// stays a value that can be encoded.
void TUserEditorFrame::SetReaction(int index)
{
    cbReactionOpenCall->setCurrentIndex(index >= 0 && index < UserReactionCount ? index : 0);
}

// Writes the user to its section. The codes come from Record(), so one still being typed is saved
// with its leading zeros.
void TUserEditorFrame::SaveToProject(IniFile& ini, const QString& section) const
{
    const TUserRecord user = Record();
    ini.WriteString(section, KeyPhone, user.Phone);
    ini.WriteString(section, KeyName, edUserName->text());
    ini.WriteString(section, KeySoundFile, edSoundFile->text());
    ini.WriteString(section, KeyPassword, user.Password);
    ini.WriteString(section, KeyCard, user.Card);
    ini.WriteBool(section, KeyGroup1, user.UserGroup == 0);
    // The group is written as two opposite values, but loading reads only the first key.
    ini.WriteBool(section, KeyGroup2, user.UserGroup == 1);
    ini.WriteBool(section, KeySendGroup1, user.SendGroup1);
    ini.WriteBool(section, KeySendGroup2, user.SendGroup2);
    ini.WriteBool(section, KeyRussianSms, user.SmsLanguage == EnglishSms);
    ini.WriteInteger(section, KeyReactionOpenCall, user.Reaction);
    ini.WriteInteger(section, KeySmsEvents, user.SmsEvents);
    ini.WriteInteger(section, KeyVoiceEvents, user.VoiceEvents);
    ini.WriteInteger(section, KeyControl, user.Control);
    // Always 0, like the zone bytes of the controller record; loading does not read it.
    ini.WriteInteger(section, KeyZones, 0);
}

// Fills the form from its section, with defaults for missing keys. The boxes go through their
// usual change handlers, so the texts are filtered and OnChange is emitted while loading.
void TUserEditorFrame::LoadFromProject(const IniFile& ini, const QString& section)
{
    edPhoneNumber->setText(ini.ReadString(section, KeyPhone, QString()));
    edUserName->setText(ini.ReadString(section, KeyName, QString()));
    edSoundFile->setText(ini.ReadString(section, KeySoundFile, QString()));
    edPassword->setText(ini.ReadString(section, KeyPassword, QString()));
    // Padding comes after the text is set, so it works on what the filter has left: "1-2" becomes
    // "12" and then "0012".
    PadCodeBox(edPassword, PasswordPadWidth);
    edCard->setText(ini.ReadString(section, KeyCard, QString()));
    PadCodeBox(edCard, CardPadWidth);
    // Only a true first key gives group 1; a section without it loads as group 2.
    SetUserGroup(ini.ReadBool(section, KeyGroup1, false) ? 0 : 1);
    cbSendGroup1->setChecked(ini.ReadBool(section, KeySendGroup1, false));
    cbSendGroup2->setChecked(ini.ReadBool(section, KeySendGroup2, false));
    SetSmsLanguage(ini.ReadBool(section, KeyRussianSms, false) ? EnglishSms : 0);
    const int reaction = ini.ReadInteger(section, KeyReactionOpenCall, 0);
    // A bad value is noted under its key, and loading goes on: SetReaction() then turns 9, for
    // example, into entry 0.
    if (reaction < 0 || reaction >= UserReactionCount)
        ini.NoteRefused(section, KeyReactionOpenCall);
    SetReaction(reaction);
    // Only the low byte counts; bits without a box are dropped by the editors.
    SmsEventEditor->SetMask(uint8_t(ini.ReadInteger(section, KeySmsEvents, 0)));
    VoiceEventEditor->SetMask(uint8_t(ini.ReadInteger(section, KeyVoiceEvents, 0)));
    // Read once and given to both editors. A saved 113 is 0x71, which ticks the four SMS control
    // boxes and none of the call boxes.
    const uint8_t control = uint8_t(ini.ReadInteger(section, KeyControl, 0));
    SmsControlEditor->SetMask(control);
    CallControlEditor->SetMask(control);
}
