/*
 * Edits one zone as a row of name, type and two group boxes, and converts it to and from the
 * controller's 16-bit zone word, the name field and a project section. The type number doubles as
 * the index in the text table and in the combo box, so all three must keep the same order. A type
 * may also be missing, shown as an empty combo box; the project can store that state, but the zone
 * word cannot, so it becomes the unused type when the word is made.
 */
#include "editors/ZoneEditorUnit.h"

#include "common/IniFile.h"
#include "common/Utils.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>

namespace {
// Has to match the context in the marks below, since a translation is found by context and source
// text together.
const char* const TypeContext = "TZoneEditorFrame";

// Type 12 begins with the Latin "C", as the controller's own lists spell it.
const char* const TypeTexts[ZoneTypeCount] = {
    QT_TRANSLATE_NOOP("TZoneEditorFrame", "Не используется"),
    QT_TRANSLATE_NOOP("TZoneEditorFrame", "С задержкой на вход/выход"),
    QT_TRANSLATE_NOOP("TZoneEditorFrame", "Коридор. Зона нарушаемая после входа на обект"),
    QT_TRANSLATE_NOOP("TZoneEditorFrame", "Внутренняя. Не ставится под охрану в режиме \"остаюсь дома\""),
    QT_TRANSLATE_NOOP("TZoneEditorFrame",
                      "Внутренний коридор. Не ставится под охрану в режиме \"остаюсь дома\""),
    QT_TRANSLATE_NOOP("TZoneEditorFrame", "Мгновенная"),
    QT_TRANSLATE_NOOP("TZoneEditorFrame", "Пожарная"),
    QT_TRANSLATE_NOOP("TZoneEditorFrame", "24 часовая с сиреной"),
    QT_TRANSLATE_NOOP("TZoneEditorFrame", "24 часовая без сирены"),
    QT_TRANSLATE_NOOP("TZoneEditorFrame", "Техническая (3 состояния)"),
    QT_TRANSLATE_NOOP("TZoneEditorFrame", "Постановка/снятие кнопкой"),
    QT_TRANSLATE_NOOP("TZoneEditorFrame", "Постановка кнопкой"),
    QT_TRANSLATE_NOOP("TZoneEditorFrame", "Cнятие кнопкой"),
    QT_TRANSLATE_NOOP("TZoneEditorFrame", "Контроль сети 220 вольт"),
    QT_TRANSLATE_NOOP("TZoneEditorFrame", "Контроль аккумуляторной батареи"),
    QT_TRANSLATE_NOOP("TZoneEditorFrame", "Кнопка выхода"),
    QT_TRANSLATE_NOOP("TZoneEditorFrame", "Датчик прохода"),
};

// The type takes the low byte and the groups one bit each above it. The bits from 10 up are
// written as 0 and ignored when read.
constexpr uint16_t TypeMask = 0x00FF;
constexpr uint16_t Group1Bit = 0x0100;
constexpr uint16_t Group2Bit = 0x0200;

constexpr int NameWidth = 150;
constexpr int TypeWidth = 340;    // on a wide window
constexpr int TypeMinWidth = 220; // on a small screen, room for both group boxes
// Added to the widest text when the width of the list is set, as the column's size hint covers the
// text only.
constexpr int PopupMargin = 24;   // room for the scroll bar and frame of the drop-down list

const QString KeyName = QStringLiteral("Name");
const QString KeyGroup1 = QStringLiteral("Group1");
const QString KeyGroup2 = QStringLiteral("Group2");
const QString KeyZoneType = QStringLiteral("ZoneType");

// Guards both the text table and the combo index. ZoneTypeNone fails this test, so callers that
// accept a missing type have to ask for it separately.
bool IsZoneType(int type)
{
    return type >= 0 && type < ZoneTypeCount;
}
} // namespace

// Translates at the time of the call, because the table holds only marked source texts. A number
// outside the table gives an empty string.
QString ZoneTypeText(int type)
{
    return IsZoneType(type) ? QCoreApplication::translate(TypeContext, TypeTexts[type]) : QString();
}

// Example: type 5 in both groups gives 0x0005 | 0x0100 | 0x0200 = 0x0305. A missing or unknown
// type is written as ZoneTypeUnused, and the group bits are kept even then.
uint16_t EncodeZoneWord(const TZoneSettings& zone)
{
    uint16_t word = IsZoneType(zone.Type) ? uint16_t(zone.Type) : uint16_t(ZoneTypeUnused);
    if (zone.Group1)
        word |= Group1Bit;
    if (zone.Group2)
        word |= Group2Bit;
    return word;
}

// Takes the word apart again: 0x0305 gives type 5 and both groups. A type byte without an entry
// becomes ZoneTypeUnused, so the result always has a type that can be shown.
TZoneSettings DecodeZoneWord(uint16_t word)
{
    TZoneSettings zone;
    const int type = word & TypeMask;
    zone.Type = IsZoneType(type) ? type : ZoneTypeUnused;
    zone.Group1 = (word & Group1Bit) != 0;
    zone.Group2 = (word & Group2Bit) != 0;
    return zone;
}

TZoneEditorFrame::TZoneEditorFrame(QWidget* parent)
    : QWidget(parent), edName(new QLineEdit(this)), cbType(new QComboBox(this)),
      cbGroup1(new QCheckBox(tr("Группа 1"), this)), cbGroup2(new QCheckBox(tr("Группа 2"), this))
{
    edName->setObjectName(QStringLiteral("edName"));
    cbType->setObjectName(QStringLiteral("cbType"));
    cbGroup1->setObjectName(QStringLiteral("cbGroup1"));
    cbGroup2->setObjectName(QStringLiteral("cbGroup2"));

    // The limit is that of the name field, so the user cannot type more than is stored.
    edName->setMaxLength(NameCapacity);
    edName->setFixedWidth(NameWidth);

    for (int type = 0; type < ZoneTypeCount; ++type)
        cbType->addItem(ZoneTypeText(type));
    // A combo box selects its first entry when it is filled, so the empty state has to be restored
    // after the loop.
    cbType->setCurrentIndex(ZoneTypeNone);
    cbType->setMaxVisibleItems(ZoneTypeCount);
    cbType->setMinimumWidth(TypeMinWidth);
    cbType->setMaximumWidth(TypeWidth);
    cbType->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Keeps the longest type text from setting the width of the box, which would otherwise widen
    // the whole row.
    cbType->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The long type texts are shown whole in the drop-down list, however narrow the box.
    cbType->view()->setTextElideMode(Qt::ElideNone);
    // Measured after the entries are added, because the column's width comes from their texts.
    cbType->view()->setMinimumWidth(cbType->view()->sizeHintForColumn(0) + PopupMargin);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edName);
    layout->addWidget(cbType, 2); // the room a wider window gives, up to its maximum
    layout->addWidget(cbGroup1);
    layout->addWidget(cbGroup2);
    layout->addStretch(1);
}

// Returns the word for the controller. It can change the form, which is why it is not const: a
// zone without a type is first set to unused, so the box shows what the word says.
uint16_t TZoneEditorFrame::GetZoneWord()
{
    if (cbType->currentIndex() == ZoneTypeNone)
        cbType->setCurrentIndex(ZoneTypeUnused);
    TZoneSettings zone;
    zone.Type = cbType->currentIndex();
    zone.Group1 = cbGroup1->isChecked();
    zone.Group2 = cbGroup2->isChecked();
    return EncodeZoneWord(zone);
}

// Goes through the decoder, so after this call the combo box always has a type selected, even for
// a word with an unknown one.
void TZoneEditorFrame::SetZoneWord(uint16_t word)
{
    const TZoneSettings zone = DecodeZoneWord(word);
    cbType->setCurrentIndex(zone.Type);
    cbGroup1->setChecked(zone.Group1);
    cbGroup2->setChecked(zone.Group2);
}

QByteArray TZoneEditorFrame::GetNameField() const
{
    return EncodeName(edName->text(), NameCapacity);
}

// The text passes the edit's length limit like typed text does.
void TZoneEditorFrame::SetNameField(const QByteArray& field)
{
    edName->setText(DecodeName(field, NameCapacity));
}

// Returns ZoneTypeNone while no type is chosen, unlike the zone word, which has no such value.
int TZoneEditorFrame::ZoneType() const
{
    return cbType->currentIndex();
}

// An unknown number clears the box here, whereas decoding a zone word turns it into the unused
// type.
void TZoneEditorFrame::SetZoneType(int type)
{
    cbType->setCurrentIndex(IsZoneType(type) ? type : ZoneTypeNone);
}

bool TZoneEditorFrame::InGroup1() const
{
    return cbGroup1->isChecked();
}

bool TZoneEditorFrame::InGroup2() const
{
    return cbGroup2->isChecked();
}

void TZoneEditorFrame::SaveToProject(IniFile& ini, const QString& section) const
{
    ini.WriteString(section, KeyName, edName->text());
    ini.WriteBool(section, KeyGroup1, cbGroup1->isChecked());
    ini.WriteBool(section, KeyGroup2, cbGroup2->isChecked());
    // Saves the index as it is. An empty box is stored as -1 and stays empty, since saving does
    // not go through GetZoneWord().
    ini.WriteInteger(section, KeyZoneType, cbType->currentIndex());
}

void TZoneEditorFrame::LoadFromProject(const IniFile& ini, const QString& section)
{
    // The edit cuts a longer name to what the name field holds.
    edName->setText(ini.ReadString(section, KeyName, QString()));
    cbGroup1->setChecked(ini.ReadBool(section, KeyGroup1, false));
    cbGroup2->setChecked(ini.ReadBool(section, KeyGroup2, false));
    // A section without this key loads as unused; only a stored -1 loads as no type.
    const int type = ini.ReadInteger(section, KeyZoneType, ZoneTypeUnused);
    // -1 is how a zone without a type is saved; anything else outside the list is refused.
    if (type != ZoneTypeNone && !IsZoneType(type))
        ini.NoteRefused(section, KeyZoneType);
    // A refused number leaves the box without a type, so the row shows that nothing valid was
    // read.
    SetZoneType(type);
}
