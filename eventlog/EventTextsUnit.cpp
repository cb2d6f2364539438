#include "eventlog/EventTextsUnit.h"

#include "common/TextFormat.h"

#include <QCoreApplication>

namespace {

// One state byte feeds both GroupStateText and GroupSourceText. 0x12, for example, has neither
// state bit set, has the zone flag, and holds 2 in the low four bits, so it reads as armed by zone
// 3.
constexpr uint8_t StateDisarmed = 0x20;
constexpr uint8_t StateStayHome = 0x40;
constexpr uint8_t SourceIsZone = 0x10;
constexpr uint8_t SourceNumberMask = 0x0F;

// Byte positions inside a stamp, seconds first, which is the reverse of the order in which the
// time and the date are shown.
constexpr int StampSecond = 0;
constexpr int StampMinute = 1;
constexpr int StampHour = 2;
constexpr int StampDay = 3;
constexpr int StampMonth = 4;
constexpr int StampYear = 5;

// A stamp shorter than the index asks for yields 0 instead of an access past its end. The cast
// through uint8_t keeps bytes of 0x80 and above positive where char is signed. A negative index is
// not caught; the callers pass the constants above.
int64_t StampByte(const QByteArray& stamp, int index)
{
    return index < stamp.size() ? int64_t(uint8_t(stamp[index])) : 0;
}

// The text stays an untranslated pointer so that the whole table can be constexpr; no translator
// can be asked at that stage.
struct TEventTableEntry
{
    // Counted from 1 and used as an index without a check in EventDescriptions, so it must lie in
    // 1..EventCodeCount. It is stored explicitly because the table jumps from 60 to 129.
    int Code;
    const char* Text;
    // A bit set here makes DescribeEvent decode the matching bytes of the record. 0 leaves the row
    // with just its time and event name.
    TEventFields Fields;
};

// Codes 61 to 128 have no description.
constexpr TEventTableEntry EventTable[] = {
    {1, QT_TRANSLATE_NOOP("EventTexts", "Тревога в зоне"),
     FieldBit(efZone) | FieldBit(efLoopState) | FieldBit(efZoneExtra)},
    {2, QT_TRANSLATE_NOOP("EventTexts", "Восстановление зоны"), FieldBit(efZone) | FieldBit(efLoopState)},
    {3, QT_TRANSLATE_NOOP("EventTexts", "Тревога в 24Н зоне"), FieldBit(efZone) | FieldBit(efLoopState)},
    {4, QT_TRANSLATE_NOOP("EventTexts", "Восстановление в 24Н зоне"),
     FieldBit(efZone) | FieldBit(efLoopState)},
    {5, QT_TRANSLATE_NOOP("EventTexts", "Тревога в пожарной зоне"), FieldBit(efZone) | FieldBit(efLoopState)},
    {6, QT_TRANSLATE_NOOP("EventTexts", "Восстановление в пожарной зоне"),
     FieldBit(efZone) | FieldBit(efLoopState)},
    {7, QT_TRANSLATE_NOOP("EventTexts", "Нет сети 220в"), 0},
    {8, QT_TRANSLATE_NOOP("EventTexts", "Восстановление сети 220в"), 0},
    {9, QT_TRANSLATE_NOOP("EventTexts", "Аккумулятор разряжен"), 0},
    {10, QT_TRANSLATE_NOOP("EventTexts", "Аккумулятор в норме"), 0},
    {11, QT_TRANSLATE_NOOP("EventTexts", "12в понижено"), 0},
    {12, QT_TRANSLATE_NOOP("EventTexts", "12в в норме"), 0},
    {13, QT_TRANSLATE_NOOP("EventTexts", "Модем не отвечает"), 0},
    {14, QT_TRANSLATE_NOOP("EventTexts", "Модем в норме"), 0},
    {15, QT_TRANSLATE_NOOP("EventTexts", "Постановка"), FieldBit(efUser)},
    {16, QT_TRANSLATE_NOOP("EventTexts", "Снятие"), FieldBit(efUser)},
    {17, QT_TRANSLATE_NOOP("EventTexts", "Начало прослушивания"), FieldBit(efUser)},
    {18, QT_TRANSLATE_NOOP("EventTexts", "Конец прослушивания"), FieldBit(efUser)},
    {19, QT_TRANSLATE_NOOP("EventTexts", "Отмена тревоги"), FieldBit(efUser)},
    {20, QT_TRANSLATE_NOOP("EventTexts", "Техническая зона"),
     FieldBit(efTechZone) | FieldBit(efTechZoneState)},
    {21, QT_TRANSLATE_NOOP("EventTexts", "Перезапуск централи"), FieldBit(efVersion)},
    {22, QT_TRANSLATE_NOOP("EventTexts", "Баланс"), FieldBit(efBalance)},
    {23, QT_TRANSLATE_NOOP("EventTexts", "Пароль изменен"), FieldBit(efUser)},
    {24, QT_TRANSLATE_NOOP("EventTexts", "Код карты изменен"), FieldBit(efUser)},
    {25, QT_TRANSLATE_NOOP("EventTexts", "Введена USSD команда"), FieldBit(efUser) | FieldBit(efUssd)},
    {26, QT_TRANSLATE_NOOP("EventTexts", "Ошибка CMS модема"), FieldBit(efErrorNumber)},
    {27, QT_TRANSLATE_NOOP("EventTexts", "Ошибка CMЕ модема"), FieldBit(efErrorNumber)},
    {28, QT_TRANSLATE_NOOP("EventTexts", "Замена СИМ-карты"), 0},
    {29, QT_TRANSLATE_NOOP("EventTexts", "Вскрыт тампер клавиатуры"), 0},
    {30, QT_TRANSLATE_NOOP("EventTexts", "Норма тампера клавиатуры"), 0},
    {31, QT_TRANSLATE_NOOP("EventTexts", "Клавиатура неисправна"), 0},
    {32, QT_TRANSLATE_NOOP("EventTexts", "Клавиатура исправна"), 0},
    {33, QT_TRANSLATE_NOOP("EventTexts", "Подключен конфигуратор"), 0},
    {34, QT_TRANSLATE_NOOP("EventTexts", "Постановка \"остаюсь дома\""), FieldBit(efUser)},
    {35, QT_TRANSLATE_NOOP("EventTexts", "Ошибка GPRS"), FieldBit(efErrorNumber)},
    {36, QT_TRANSLATE_NOOP("EventTexts", "Неудачная постановка, открыты зоны"), FieldBit(efUser)},
    {37, QT_TRANSLATE_NOOP("EventTexts", "Начало программирования, пользователь"), FieldBit(efUser)},
    {38, QT_TRANSLATE_NOOP("EventTexts", "Начало программирования, инженер"), 0},
    {39, QT_TRANSLATE_NOOP("EventTexts", "Температура"), FieldBit(efTemperature)},
    {40, QT_TRANSLATE_NOOP("EventTexts", "Отключены зоны"), 0},
    {41, QT_TRANSLATE_NOOP("EventTexts", "Код инженера введен на клавиатуре"), 0},
    {42, QT_TRANSLATE_NOOP("EventTexts", "Пароль введен с номера"),
     FieldBit(efPhone) | FieldBit(efPhoneSlot)},
    {43, QT_TRANSLATE_NOOP("EventTexts", "Достигнут лимит СМС"), 0},
    {44, QT_TRANSLATE_NOOP("EventTexts", "Разрешен"), FieldBit(efCardHolder) | FieldBit(efAccessPoint)},
    {45, QT_TRANSLATE_NOOP("EventTexts", "Запрещен, дата не установлена"),
     FieldBit(efCardHolder) | FieldBit(efAccessPoint)},
    {46, QT_TRANSLATE_NOOP("EventTexts", "Запрещен, точка прохода"),
     FieldBit(efCardHolder) | FieldBit(efAccessPoint)},
    {47, QT_TRANSLATE_NOOP("EventTexts", "Запрещен, под охраной"),
     FieldBit(efCardHolder) | FieldBit(efAccessPoint)},
    {48, QT_TRANSLATE_NOOP("EventTexts", "Запрещен, день недели"),
     FieldBit(efCardHolder) | FieldBit(efAccessPoint)},
    {49, QT_TRANSLATE_NOOP("EventTexts", "Запрещен, время"),
     FieldBit(efCardHolder) | FieldBit(efAccessPoint)},
    {50, QT_TRANSLATE_NOOP("EventTexts", "Неизвестная карточка"), FieldBit(efCode) | FieldBit(efAccessPoint)},
    {51, QT_TRANSLATE_NOOP("EventTexts", "Неизвестный номер телефона"), FieldBit(efCode)},
    {52, QT_TRANSLATE_NOOP("EventTexts", "Предоставлен"), FieldBit(efCardHolder) | FieldBit(efAccessPoint)},
    {53, QT_TRANSLATE_NOOP("EventTexts", "Не входили"), FieldBit(efCardHolder) | FieldBit(efAccessPoint)},
    {54, QT_TRANSLATE_NOOP("EventTexts", "Кнопка запроса прохода"), FieldBit(efAccessPoint)},
    {55, QT_TRANSLATE_NOOP("EventTexts", "Взлом двери"), FieldBit(efAccessPoint)},
    {56, QT_TRANSLATE_NOOP("EventTexts", "Свободный проход"), FieldBit(efAccessPoint)},
    {57, QT_TRANSLATE_NOOP("EventTexts", "Режим Норма"), FieldBit(efAccessPoint)},
    {58, QT_TRANSLATE_NOOP("EventTexts", "Координаты"), FieldBit(efCoordinates)},
    {59, QT_TRANSLATE_NOOP("EventTexts", "Добавлен в список"), FieldBit(efCardHolder) | FieldBit(efChannel)},
    {60, QT_TRANSLATE_NOOP("EventTexts", "Удален из списка"), FieldBit(efCardHolder) | FieldBit(efChannel)},
    {129, QT_TRANSLATE_NOOP("EventTexts", "Баланс, средства"), FieldBit(efAccessPoint) | FieldBit(efAmount)},
    {130, QT_TRANSLATE_NOOP("EventTexts", "Баланс, проходы"), FieldBit(efAccessPoint) | FieldBit(efAmount)},
    {131, QT_TRANSLATE_NOOP("EventTexts", "Зачисление средств"),
     FieldBit(efAccessPoint) | FieldBit(efAmount)},
    {132, QT_TRANSLATE_NOOP("EventTexts", "Зачисление проходов"),
     FieldBit(efAccessPoint) | FieldBit(efAmount)},
    {133, QT_TRANSLATE_NOOP("EventTexts", "Списание средств"), FieldBit(efAccessPoint) | FieldBit(efAmount)},
    {134, QT_TRANSLATE_NOOP("EventTexts", "Списание проходов"), FieldBit(efAccessPoint) | FieldBit(efAmount)},
    {135, QT_TRANSLATE_NOOP("EventTexts", "Возврат средств"), FieldBit(efAccessPoint) | FieldBit(efAmount)},
    {136, QT_TRANSLATE_NOOP("EventTexts", "Возврат проходов"), FieldBit(efAccessPoint) | FieldBit(efAmount)},
    {137, QT_TRANSLATE_NOOP("EventTexts", "Недостаточно средств"),
     FieldBit(efAccessPoint) | FieldBit(efAmount)},
    {138, QT_TRANSLATE_NOOP("EventTexts", "Недостаточно проходов"),
     FieldBit(efAccessPoint) | FieldBit(efAmount)},
    {139, QT_TRANSLATE_NOOP("EventTexts", "Выдан ключ"), FieldBit(efAccessPoint) | FieldBit(efKeyNumber)},
    {140, QT_TRANSLATE_NOOP("EventTexts", "Сдан ключ"), FieldBit(efAccessPoint) | FieldBit(efKeyNumber)},
};

// Channel indexes below this one are numbered users, so this value is also the count of USER
// channels.
constexpr int ChannelServer = 7;

// The context has to equal the one in the table's QT_TRANSLATE_NOOP marks. With another context
// the lookup finds nothing and Qt returns the source text.
QString EventText(const char* text)
{
    return QCoreApplication::translate("EventTexts", text);
}

} // namespace

// The disarmed bit takes precedence over the stay-home bit, so 0x60 reads as disarmed. With
// neither bit set the group counts as armed, whatever the other bits hold.
QString GroupStateText(uint8_t stateByte)
{
    if (stateByte & StateDisarmed)
        return QCoreApplication::translate("EventTexts", "Снята с охраны");
    if (stateByte & StateStayHome)
        return QCoreApplication::translate("EventTexts", "Поставлена, \"остаюсь дома\"");
    return QCoreApplication::translate("EventTexts", "Поставлена");
}

// The low four bits count from zero while the shown number counts from one: 0x00 gives user 1 and
// 0x1F gives zone 16.
QString GroupSourceText(uint8_t stateByte)
{
    const QString prefix = (stateByte & SourceIsZone)
                               ? QCoreApplication::translate("EventTexts", "Зона №")
                               : QCoreApplication::translate("EventTexts", "Пользователь №");
    return prefix + QString::number((stateByte & SourceNumberMask) + 1);
}

// The bytes 42, 5, 18, 21, 10, 25 become "21.10.25 18:05:42". Nothing here checks that the values
// form a real date; a stamp of zeros is shown as zeros.
QString StatusTimeText(const QByteArray& sixBytes)
{
    return FormatText(QStringLiteral("%.2d.%.2d.%.2d %.2d:%.2d:%.2d"),
                      {StampByte(sixBytes, StampDay), StampByte(sixBytes, StampMonth),
                       StampByte(sixBytes, StampYear), StampByte(sixBytes, StampHour),
                       StampByte(sixBytes, StampMinute), StampByte(sixBytes, StampSecond)});
}

// The list is built on the first call and then lives until the program ends, so a translator has
// to be installed before that call. A later change of language does not reach these texts.
const QList<TEventDescription>& EventDescriptions()
{
    static const QList<TEventDescription> descriptions = [] {
        // All entries start with an empty text and no fields. Codes that the table leaves out keep
        // that state, which DescribeEvent recognizes by the empty text.
        QList<TEventDescription> list(EventCodeCount);
        // Code 1 goes to index 0 and code 129 to index 128. Two table rows with the same code
        // would leave the later one in force.
        for (const TEventTableEntry& entry : EventTable)
            list[entry.Code - 1] = {EventText(entry.Text), entry.Fields};
        return list;
    }();
    return descriptions;
}

QString LoopStateText(int s)
{
    // Just the two low bits count, so 5 reads like 1 and 7 like 3. This lets a caller pass the
    // stored byte without masking it first.
    switch (s & 3) {
    case 1:
        return QCoreApplication::translate("EventTexts", "Замыкание");
    case 3:
        return QCoreApplication::translate("EventTexts", "Обрыв");
    default:
        return QCoreApplication::translate("EventTexts", "Норма");
    }
}

QString ChannelText(int k)
{
    if (k >= 0 && k < ChannelServer)
        return QCoreApplication::translate("EventTexts", "Пользователь %1").arg(k + 1);
    if (k == ChannelServer)
        return QCoreApplication::translate("EventTexts", "Сервер");
    return QLatin1Char('#') + QString::number(k);
}

TEventRowTexts DescribeEvent(const QByteArray& record, const IEventNames& names)
{
    TEventRowTexts texts;
    // The time is filled in before the code is examined, so that a row with an unknown event still
    // tells when it happened.
    texts.Time = EventTimeText(DecodeEventStamp(record.mid(EventStampOffset, EventStampSize)));

    const int code = EventCode(record);
    // Code 0 must be caught as well as the large ones, because the lookup below would turn it into
    // index -1.
    if (code < 1 || code > EventCodeCount) {
        texts.Event = FormatText(QCoreApplication::translate("EventTexts", "Событие %d"), {int64_t(code)});
        return texts;
    }
    const TEventDescription& description = EventDescriptions()[code - 1];
    const TEventFields fields = description.Fields;
    // A code without a text of its own is named by its number, as one outside the table is.
    texts.Event = description.Text.isEmpty()
                      ? FormatText(QCoreApplication::translate("EventTexts", "Событие %d"), {int64_t(code)})
                      : description.Text;
    const int state = LoopState(record);

    // The zone text is gathered in a local variable first because the extra number is appended to
    // the name rather than replacing it. With the name "Hall" and an extra of 5 the column shows
    // "Hall (5)".
    QString zone;
    if (HasField(fields, efZone))
        zone = names.ZoneName(ZoneIndex(record));
    if (HasField(fields, efTechZone))
        zone = names.ZoneCaption(ZoneIndex(record));
    if (HasField(fields, efZoneExtra))
        zone += QStringLiteral(" (") + QString::number(ZoneExtra(record)) + QLatin1Char(')');
    if (!zone.isEmpty())
        texts.Zone = zone;

    if (HasField(fields, efUser))
        texts.User = names.UserName(UserIndex(record));
    // The slot goes to the user column and the phone itself to the note, so an event with both
    // bits, such as code 42, shows the two side by side.
    if (HasField(fields, efPhoneSlot))
        texts.User = QLatin1Char('#') + QString::number(PhoneSlot(record));
    // The amount and key events (129..140) name a card holder too, although their table rows do
    // not carry efCardHolder. Their own bits therefore lead here as well.
    if (HasField(fields, efCardHolder) || HasField(fields, efAmount) || HasField(fields, efKeyNumber)) {
        // The same holder bytes contain either phone digits or a card code, and this test decides
        // which list of names is searched. The number also goes to the note, so an unknown holder,
        // whose name comes back empty, can still be identified.
        if (CardHolderIsPhone(record)) {
            texts.User = names.FindNameByPhone(CardHolderBytes(record));
            texts.Note = QCoreApplication::translate("EventTexts", "т.") + CodeText(record);
        } else {
            texts.User = names.FindNameByCard(CardHolderBytes(record));
            texts.Note = CodeText(record);
        }
    }
    // Access points and channels share the zone column with real zones. No table row combines them
    // with efZone or efTechZone, so no zone name is overwritten; a new row that did would lose it.
    if (HasField(fields, efAccessPoint))
        texts.Zone = names.AccessPointName(AccessPointIndex(record));
    // Channels are read from the same index as access points but named by another method, which is
    // why a row must not carry both bits.
    if (HasField(fields, efChannel))
        texts.Zone = names.ChannelName(AccessPointIndex(record));

    // From here on each test assigns the note instead of adding to it, so the last matching one
    // wins. The present table gives a row at most one of these bits; a row with two would show
    // just the later one.
    if (HasField(fields, efLoopState))
        texts.Note = LoopStateText(state);
    if (HasField(fields, efTechZoneState))
        texts.Note = names.TechZoneStateName(ZoneIndex(record), state);
    if (HasField(fields, efUssd))
        texts.Note = UssdText(record);
    if (HasField(fields, efPhone))
        texts.Note = PhoneText(record);
    if (HasField(fields, efErrorNumber))
        texts.Note = ErrorNumberText(record);
    if (HasField(fields, efTemperature))
        texts.Note = TemperatureText(record);
    if (HasField(fields, efBalance))
        texts.Note = BalanceText(record);
    if (HasField(fields, efVersion))
        texts.Note = VersionText(record);
    if (HasField(fields, efCode))
        texts.Note = CodeText(record);
    if (HasField(fields, efCoordinates))
        texts.Note = CoordinatesText(record);
    // This must come after the card holder branch, whose code text it replaces. A row of code 133
    // thus shows the holder in the user column and the sum in the note, without the card code.
    if (HasField(fields, efAmount))
        texts.Note = QString::number(AmountValue(record));
    if (HasField(fields, efKeyNumber))
        texts.Note = QLatin1Char('#') + QString::number(KeyNumber(record));
    return texts;
}

// Callers of the list know the columns by position alone, so this order has to stay as it is.
QStringList DescribeEventTexts(const QByteArray& record16, const IEventNames& names)
{
    const TEventRowTexts texts = DescribeEvent(record16, names);
    return {texts.Time, texts.Event, texts.User, texts.Zone, texts.Note};
}
