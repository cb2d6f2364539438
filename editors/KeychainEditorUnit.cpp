/*
 * Holds one row that pairs a card code with an owner, and converts it to and from a 7-byte record
 * and two project keys. Typed text is filtered at each change and padded when the box is left,
 * which is when OnCardChanged goes out; an enrolled card sends the same signal at once. Sending
 * and saving read the row through Keychain, and both ways of loading end in SetKeychain, which
 * emits no OnCardChanged.
 */
#include "editors/KeychainEditorUnit.h"

#include "common/IniFile.h"
#include "common/Utils.h"
#include "editors/UserEditorUnit.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int CardOffset = 0;
constexpr int OwnerOffset = CardSize;
static_assert(KeychainRecordSize == CardSize + 1);
// The same value as blank memory, so an erased record decodes to no owner.
constexpr uint8_t NoOwnerByte = 0xFF;

constexpr int CardDigits = 2 * CardSize;
constexpr int CardWidth = 140;
constexpr int UserWidth = 180;

const QString KeyUser = QStringLiteral("User");
const QString KeyCard = QStringLiteral("Card");

bool IsOwner(int owner)
{
    return owner >= 0 && owner < PhoneUserCount;
}

// A window switch or a context menu takes the focus without the user leaving the edit.
bool IsLeaving(const QEvent* event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}
} // namespace

// Owner 2 is stored as 0x02, while -1 or 8 is stored as 0xFF. The owner byte is appended, so it
// lands at offset 6 only because HexToCard gives six bytes.
QByteArray EncodeKeychain(const TKeychain& keychain)
{
    QByteArray record = HexToCard(keychain.Card);
    record.append(char(IsOwner(keychain.Owner) ? uint8_t(keychain.Owner) : NoOwnerByte));
    return record;
}

TKeychain DecodeKeychain(const QByteArray& block)
{
    // Padding first makes the owner's index valid even for a short or empty block.
    const QByteArray record = BlankPadded(block, KeychainRecordSize);
    TKeychain keychain;
    keychain.Card = CardToHex(record.mid(CardOffset, CardSize));
    const int owner = uint8_t(record[OwnerOffset]);
    keychain.Owner = IsOwner(owner) ? owner : NoKeychainOwner;
    return keychain;
}

// The name goes in last: a "%1" inside a name would otherwise be taken by the next arg as a place
// to fill.
QString KeychainOwnerText(int index, const QString& name)
{
    return QStringLiteral("%1. %2").arg(index + 1).arg(name);
}

TKeyChainEditorFrame::TKeyChainEditorFrame(QWidget* parent)
    : QWidget(parent), pnlHeader(new QWidget(this)), pnlData(new QWidget(this)),
      edCard(new QLineEdit(pnlData)), btEnrollCard(new QToolButton(pnlData)), cbUser(new QComboBox(pnlData)),
      btClearUser(new QToolButton(pnlData))
{
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlData->setObjectName(QStringLiteral("pnlData"));
    edCard->setObjectName(QStringLiteral("edCard"));
    btEnrollCard->setObjectName(QStringLiteral("btEnrollCard"));
    btEnrollCard->setToolTip(EnrolButtonToolTip());
    cbUser->setObjectName(QStringLiteral("cbUser"));
    btClearUser->setObjectName(QStringLiteral("btClearUser"));
    btClearUser->setText(QStringLiteral("\u00D7"));
    btClearUser->setToolTip(tr("Без владельца"));

    auto* cardHeading = new QLabel(tr("Код карты/брелока"), pnlHeader);
    auto* userHeading = new QLabel(tr("Пользователь"), pnlHeader);
    auto* header = new QHBoxLayout(pnlHeader);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(cardHeading);
    header->addWidget(userHeading);
    header->addStretch(1);

    // No length limit on the box: the filter cleans pasted text before it cuts it to 12 digits.
    edCard->setFixedWidth(CardWidth);
    edCard->installEventFilter(this);
    btEnrollCard->setText(QStringLiteral("..."));
    cbUser->setEditable(false);
    cbUser->setFixedWidth(UserWidth);
    for (int i = 0; i < PhoneUserCount; ++i)
        cbUser->addItem(QString::number(i + 1));
    // Adding the first item to an empty list selects it, so the selection has to be cleared after
    // the loop.
    cbUser->setCurrentIndex(NoKeychainOwner);
    // The button's text must be set before this, as sizeHint depends on it. The heading then
    // covers both the card box and the button, and the equal spacing below puts the second heading
    // over the owner list.
    cardHeading->setFixedWidth(CardWidth + btEnrollCard->sizeHint().width());

    auto* data = new QHBoxLayout(pnlData);
    data->setContentsMargins(0, 0, 0, 0);
    data->setSpacing(0);
    data->addWidget(edCard);
    data->addWidget(btEnrollCard);
    data->addSpacing(header->spacing());
    data->addWidget(cbUser);
    data->addWidget(btClearUser);
    data->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlHeader);
    layout->addWidget(pnlData);
    pnlHeader->hide();

    connect(edCard, &QLineEdit::textChanged, this, &TKeyChainEditorFrame::edCardChange);
    connect(btEnrollCard, &QToolButton::clicked, this, &TKeyChainEditorFrame::btEnrollCardClick);
    connect(btClearUser, &QToolButton::clicked, this, [this] { SetOwner(NoKeychainOwner); });
}

void TKeyChainEditorFrame::SetHeaderVisible(bool visible)
{
    pnlHeader->setVisible(visible);
}

void TKeyChainEditorFrame::edCardChange()
{
    if (Filtering)
        return;
    const TFilterResult result =
        FilterChars(edCard->text(), edCard->cursorPosition(), HexDigitChars, CardDigits);
    if (result.Text == edCard->text())
        return;
    // Filtering a keystroke leaves the box as typed by the user (setText would clear the mark).
    const bool typed = edCard->isModified();
    // setText emits textChanged again; the flag makes that nested call return at once.
    Filtering = true;
    edCard->setText(result.Text);
    edCard->setCursorPosition(result.Caret);
    edCard->setModified(typed);
    Filtering = false;
}

// The typed mark is read first because it is cleared before the signal is decided. A text that was
// only loaded is padded too, but not announced. The signal comes last, so a receiver that reads
// the row gets the padded code.
void TKeyChainEditorFrame::edCardExit()
{
    const bool typed = edCard->isModified();
    edCard->setModified(false); // left: nothing typed is pending any more
    edCard->setText(PadZeros(edCard->text(), CardDigits));
    if (typed)
        emit OnCardChanged();
}

// The event is only observed: the base class's answer is returned, so the edit still handles its
// own loss of focus.
bool TKeyChainEditorFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edCard && IsLeaving(event))
        edCardExit();
    return QWidget::eventFilter(watched, event);
}

void TKeyChainEditorFrame::btEnrollCardClick()
{
    if (!CardEnroller)
        return;
    const std::optional<QByteArray> code = CardEnroller();
    if (!code || code->size() != CardSize)
        return; // cancelled: the card box keeps its text
    // setText also clears the typed mark, so leaving the box later does not announce the same card
    // a second time.
    edCard->setText(CardToHex(*code));
    emit OnCardChanged();
}

QString TKeyChainEditorFrame::LeftCard() const
{
    // Typed and not yet left (an upload started without taking the focus): what leaving will make of it.
    return edCard->hasFocus() && edCard->isModified() ? PadZeros(edCard->text(), CardDigits) : edCard->text();
}

void TKeyChainEditorFrame::SetOwner(int owner)
{
    cbUser->setCurrentIndex(IsOwner(owner) ? owner : NoKeychainOwner);
}

TKeychain TKeyChainEditorFrame::Keychain() const
{
    TKeychain keychain;
    keychain.Card = LeftCard();
    // The items stand in user order and an empty selection is -1, the value of NoKeychainOwner, so
    // the index serves as the owner without conversion.
    keychain.Owner = cbUser->currentIndex();
    return keychain;
}

void TKeyChainEditorFrame::SetKeychain(const TKeychain& keychain)
{
    edCard->setText(keychain.Card);
    SetOwner(keychain.Owner);
}

QByteArray TKeyChainEditorFrame::EncodeKeychain() const
{
    // The :: is needed: inside the class the member of the same name hides the free function.
    return ::EncodeKeychain(Keychain());
}

void TKeyChainEditorFrame::DecodeKeychain(const QByteArray& record)
{
    SetKeychain(::DecodeKeychain(record));
}

void TKeyChainEditorFrame::SaveToProject(IniFile& ini, const QString& section) const
{
    const TKeychain keychain = Keychain();
    ini.WriteInteger(section, KeyUser, keychain.Owner);
    ini.WriteString(section, KeyCard, keychain.Card);
}

void TKeyChainEditorFrame::LoadFromProject(const IniFile& ini, const QString& section)
{
    TKeychain keychain;
    keychain.Owner = ini.ReadInteger(section, KeyUser, NoKeychainOwner);
    // -1 is how a row without an owner is saved, so it is not refused. A value such as 8 is noted
    // as refused, and SetOwner then turns it into no selection.
    if (keychain.Owner != NoKeychainOwner && !IsOwner(keychain.Owner))
        ini.NoteRefused(section, KeyUser);
    keychain.Card = ini.ReadString(section, KeyCard, QString());
    SetKeychain(keychain);
}

QString TKeyChainEditorFrame::OwnerText() const
{
    return IsOwner(cbUser->currentIndex()) ? cbUser->currentText() : QString();
}

void TKeyChainEditorFrame::SetUserName(int index, const QString& name)
{
    if (IsOwner(index))
        cbUser->setItemText(index, KeychainOwnerText(index, name));
}
