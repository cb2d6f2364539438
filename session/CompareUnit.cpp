#include "session/CompareUnit.h"

#include "common/IniFile.h"
#include "editors/AccessUserRecordUnit.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AllAccessPointsEditorUnit.h"
#include "editors/AllKeychainsEditorUnit.h"
#include "editors/AllRelaysEditorUnit.h"
#include "editors/AllTechnicalZoneNamesEditorUnit.h"
#include "editors/AllZonesEditorUnit.h"
#include "editors/BitmaskEditorUnit.h"
#include "editors/GprsSettingsUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "editors/UserEditorUnit.h"
#include "editors/ZoneEditorUnit.h"
#include "session/FieldBytesUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <functional>

namespace {

const char* const Context = "TBlockComparer";
const QString Dash = QStringLiteral(" \u2014 ");
constexpr int RawBytesShown = 16;
constexpr uint8_t ErasedByte = 0xFF;
// Bytes no field shows that lie this close together make one row.
constexpr qsizetype RawStretchGap = 4;

const char* const TextZoneName = QT_TRANSLATE_NOOP("TBlockComparer", "Имя");
const char* const TextHours = QT_TRANSLATE_NOOP("TBlockComparer", "часы");
const char* const TextMinutes = QT_TRANSLATE_NOOP("TBlockComparer", "минуты");
const char* const TextCentralFlags = QT_TRANSLATE_NOOP("TBlockComparer", "Флаги централи");
const char* const TextEventControlFlags = QT_TRANSLATE_NOOP("TBlockComparer", "Флаги событий доступа");
const char* const TextReservedBytes = QT_TRANSLATE_NOOP("TBlockComparer", "Байты записи 96–127");
const char* const TextLeftoverRecords =
    QT_TRANSLATE_NOOP("TBlockComparer", "Записи %1–%2 после последнего пользователя");
const char* const TextBlank = QT_TRANSLATE_NOOP("TBlockComparer", "пусто");
const char* const TextData = QT_TRANSLATE_NOOP("TBlockComparer", "данные");
const char* const TextNotSet = QT_TRANSLATE_NOOP("TBlockComparer", "не задано");
const char* const TextYes = QT_TRANSLATE_NOOP("TBlockComparer", "да");
const char* const TextNo = QT_TRANSLATE_NOOP("TBlockComparer", "нет");
const char* const TextRawBlock =
    QT_TRANSLATE_NOOP("TBlockComparer", "Блок %1: байты, которых не показывает ни одно поле");

QString T(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

QString Own(const char* text)
{
    return T(Context, text);
}

// The main window's tab captions, without their blanks.
QString Tab(const char* caption)
{
    return T("TfrmMain", caption).trimmed();
}

QString Join(const QStringList& parts)
{
    return parts.join(Dash);
}

// "Z3" + 3 from "Z3"; false when the section is not the prefix and a number.
bool Numbered(const QString& section, const QString& prefix, int& number)
{
    if (!section.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    bool ok = false;
    number = section.mid(prefix.size()).toInt(&ok);
    return ok;
}

QString AccessUserField(const QString& key)
{
    const char* c = "TAccessUsersEditorFrame";
    static const QRegularExpression interval(QStringLiteral("^Interval(Start|End)(Hour|Min)([12])$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = interval.match(key); m.hasMatch()) {
        const bool start = m.captured(1).compare(QLatin1String("Start"), Qt::CaseInsensitive) == 0;
        const bool second = m.captured(3) == QLatin1String("2");
        const QString time = start ? T(c, second ? "2. Начало" : "1. Начало")
                                   : QStringLiteral("%1. %2").arg(second ? 2 : 1).arg(T(c, "конец"));
        const bool hours = m.captured(2).compare(QLatin1String("Hour"), Qt::CaseInsensitive) == 0;
        return Join(
            {T(c, "Расписание"), QStringLiteral("%1 (%2)").arg(time, Own(hours ? TextHours : TextMinutes))});
    }
    const QString k = key.toLower();
    if (k == QLatin1String("name"))
        return T(c, "Имя пользователя");
    if (k == QLatin1String("department"))
        return T(c, "Подразделение");
    if (k == QLatin1String("flags"))
        return T(c, "Точки прохода");
    if (k == QLatin1String("flags2"))
        return T(c, "Отчеты") + QStringLiteral(", ") + T(c, "Действия");
    if (k == QLatin1String("card"))
        return T(c, "Код карты/брелока");
    if (k == QLatin1String("daysofweek"))
        return T(c, "Дни недели");
    if (k == QLatin1String("phonenumber1"))
        return Join({T(c, "Телефоны"), T(c, "1")});
    if (k == QLatin1String("phonenumber2"))
        return Join({T(c, "Телефоны"), T(c, "2")});
    if (key.compare(QLatin1String(ReservedBytesKey), Qt::CaseInsensitive) == 0)
        return Own(TextReservedBytes);
    return key;
}

QString PhoneUserField(const QString& key)
{
    const char* c = "TUserEditorFrame";
    struct TKey
    {
        const char* Key;
        const char* Caption;
    };
    static const TKey keys[] = {
        {"Phone", "Номер телефона"},
        {"Name", "Имя пользователя"},
        {"Password", "Пароль"},
        {"Card", "Код карты/брелока"},
        {"SoundFile", "Звуковой файл"},
        {"SendGroup1", "Передавать информацию о Группе 1"},
        {"SendGroup2", "Передавать информацию о Группе 2"},
        {"RussianSMS", "Язык исходящих SMS"},
        {"ReactionOpenCall", "Реакция на звонок без пароля"},
        {"SmsEvents", "Передаваемые события SMS"},
        {"VoiceEvents", "Передаваемые события голосом"},
    };
    for (const TKey& k : keys)
        if (key.compare(QLatin1String(k.Key), Qt::CaseInsensitive) == 0)
            return T(c, k.Caption);
    if (key.compare(QLatin1String("Group1"), Qt::CaseInsensitive) == 0)
        return Join({T(c, "Группа пользователя"), T(c, "Группа 1")});
    if (key.compare(QLatin1String("Group2"), Qt::CaseInsensitive) == 0)
        return Join({T(c, "Группа пользователя"), T(c, "Группа 2")});
    if (key.compare(QLatin1String("Control"), Qt::CaseInsensitive) == 0)
        return T(c, "Управление централью по СМС") + QStringLiteral(", ") +
               T(c, "Управление централью звонком");
    return key;
}

QString MiscField(const QString& key)
{
    const char* c = "TTimeSettingsFrame";
    struct TKey
    {
        const char* Key;
        const char* Caption;
    };
    static const TKey keys[] = {
        {"EngineerPassword", "Пароль инженера"},
        {"SmsCenterPhone", "Номер SMS-центра"},
        {"BallanceUssdRequest", "USSD-запрос баланса"},
        {"MinimalBalance", "Минимальный баланс"},
        {"ParadoxKeyboardSerial", "Серийный номер клавиатуры Paradox"},
        {"Enter1", "Время входа для группы 1"},
        {"Exit1", "Время выхода для группы 1"},
        {"Enter2", "Время входа для группы 2"},
        {"Exit2", "Время выхода для группы 2"},
        {"Sirene", "Время сирены"},
        {"DelaySendingNoPower", "Задержка передачи \"отсутствие 220В\""},
        {"AlarmOverflowCount", "Счетчик переполнения тревог"},
        {"Temperature1", "Порог температуры 1"},
        {"Temperature2", "Порог температуры 2"},
        {"SmsLimit", "Суточный лимит СМС"},
    };
    for (const TKey& k : keys)
        if (key.compare(QLatin1String(k.Key), Qt::CaseInsensitive) == 0)
            return T(c, k.Caption);
    if (key.compare(QLatin1String("CentralFlags"), Qt::CaseInsensitive) == 0)
        return Own(TextCentralFlags);
    if (key.compare(QLatin1String("EventControlFlags"), Qt::CaseInsensitive) == 0)
        return Own(TextEventControlFlags);
    return key;
}

QString GprsField(const QString& key)
{
    const char* c = "TGprsSettingsFrame";
    struct TKey
    {
        const char* Key;
        const char* Caption;
    };
    static const TKey keys[] = {
        {"GprsEnabled", "Включить GPRS"},
        {"EventServer", "Сервер событий"},
        {"Login", "Логин"},
        {"Password", "Пароль"},
        {"GprsApn", "GPRS APN"},
        {"EventServerEnabled", "Включить отправку событий на сервер"},
    };
    for (const TKey& k : keys)
        if (key.compare(QLatin1String(k.Key), Qt::CaseInsensitive) == 0)
            return T(c, k.Caption);
    return key;
}

QString RelayField(const QString& key)
{
    const char* c = "TRelayEditorFrame";
    if (key.compare(QLatin1String("Group1"), Qt::CaseInsensitive) == 0)
        return T(c, "Группа 1");
    if (key.compare(QLatin1String("Group2"), Qt::CaseInsensitive) == 0)
        return T(c, "Группа 2");
    if (key.compare(QLatin1String("Inversion"), Qt::CaseInsensitive) == 0)
        return T(c, "Инверсия выхода");
    if (key.compare(QLatin1String("RelayType"), Qt::CaseInsensitive) == 0)
        return T(c, "Тип");
    return key;
}

QString HexBytes(const QByteArray& bytes, qsizetype from, qsizetype count)
{
    QString text =
        QString::fromLatin1(bytes.mid(from, qMin<qsizetype>(count, RawBytesShown)).toHex(' ').toUpper());
    if (count > RawBytesShown)
        text += QStringLiteral(" \u2026");
    return text;
}

} // namespace

TFieldCaption FieldCaption(const QString& section, const QString& key)
{
    int n = 0;
    const QString k = key.toLower();
    if (Numbered(section, QStringLiteral("AccessPoint"), n))
        return {Tab(" Точки "),
                Join({QString::number(n + 1), T("TAccessPointEditorFrame", "Точки прохода")})};
    if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
        const char* c = "TAccessUsersEditorFrame";
        if (k == QLatin1String("accessusercount"))
            return {Tab(" Доступ"), T(c, "Количество пользователей")};
        if (k == QLatin1String("accessopentime"))
            return {Tab(" Доступ"), T(c, "Время открытия")};
    }
    if (section.compare(QLatin1String(AccessUserAreaSection), Qt::CaseInsensitive) == 0) {
        const QStringList range = key.split(u'-');
        if (range.size() == 2)
            return {Tab(" Доступ"), Own(TextLeftoverRecords).arg(range[0], range[1])};
    }
    if (Numbered(section, QStringLiteral("AccessUser"), n))
        return {Tab(" Доступ"), Join({QString::number(n), AccessUserField(key)})};
    if (Numbered(section, QStringLiteral("User"), n))
        return {Tab(" Пользователи"), Join({QString::number(n), PhoneUserField(key)})};
    if (Numbered(section, QStringLiteral("Keychain"), n)) {
        const char* c = "TKeyChainEditorFrame";
        const QString field = k == QLatin1String("user")   ? T(c, "Пользователь")
                              : k == QLatin1String("card") ? T(c, "Код карты/брелока")
                                                           : key;
        return {Tab(" Брелоки "), Join({QString::number(n), field})};
    }
    if (Numbered(section, QStringLiteral("Z"), n) && n >= 1 && n <= ZoneCount) {
        const QString zone = ZoneCaption(n - 1);
        static const QRegularExpression techName(QStringLiteral("^name([123])$"));
        if (const QRegularExpressionMatch m = techName.match(k); m.hasMatch()) {
            const char* states[] = {"Обрыв", "Норма", "Замыкание"};
            return {Tab(" Техзоны "),
                    Join({zone, T("TTechnicalZoneNameFrame", states[m.captured(1).toInt() - 1])})};
        }
        const QString field = k == QLatin1String("name")       ? Own(TextZoneName)
                              : k == QLatin1String("zonetype") ? T("TRelayEditorFrame", "Тип")
                              : k == QLatin1String("group1")   ? T("TZoneEditorFrame", "Группа 1")
                              : k == QLatin1String("group2")   ? T("TZoneEditorFrame", "Группа 2")
                                                               : key;
        return {Tab(" Зоны "), Join({zone, field})};
    }
    if (section.compare(QLatin1String("Relay1"), Qt::CaseInsensitive) == 0)
        return {Tab(" Реле "), Join({T("TAllRelaysEditorFrame", "Реле (OUT)"), RelayField(key)})};
    if (section.compare(QLatin1String("Relay2"), Qt::CaseInsensitive) == 0)
        return {Tab(" Реле "), Join({T("TAllRelaysEditorFrame", "BELL"), RelayField(key)})};
    if (section.compare(QLatin1String("Relays"), Qt::CaseInsensitive) == 0)
        return {Tab(" Реле "), T("TAllRelaysEditorFrame", "Неисправности в системе")};
    if (section.compare(QLatin1String("Miscelaneous"), Qt::CaseInsensitive) == 0)
        return {Tab(" Разное "), MiscField(key)};
    if (section.compare(QLatin1String("GPRS"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("GPRS"), GprsField(key)};
    if (Numbered(section, QLatin1String(RawBlockSectionPrefix), n))
        return {QString(), Own(TextRawBlock).arg(n)};
    return {QString(), QStringLiteral("[%1] %2").arg(section, key)};
}

QString FieldCaptionText(const QString& section, const QString& key)
{
    const TFieldCaption c = FieldCaption(section, key);
    return c.Tab.isEmpty() ? c.Field : Join({c.Tab, c.Field});
}

namespace {

// Every key of both texts in the project file's order, the controller's own keys after the
// project's, with both values; a key the other side does not have is empty there.
void ForEachKey(
    const IniFile& project, const IniFile& controller,
    const std::function<void(const QString&, const QString&, const QString&, const QString&)>& visit)
{
    const QString absent;
    QStringList sections = project.ReadSections();
    QSet<QString> seen;
    for (const QString& s : sections)
        seen.insert(s.toLower());
    for (const QString& s : controller.ReadSections())
        if (!seen.contains(s.toLower()))
            sections << s;
    for (const QString& section : sections) {
        QStringList keys = project.ReadSectionKeys(section);
        QSet<QString> known;
        for (const QString& k : keys)
            known.insert(k.toLower());
        for (const QString& k : controller.ReadSectionKeys(section))
            if (!known.contains(k.toLower()))
                keys << k;
        for (const QString& key : keys)
            visit(section, key, project.ReadString(section, key, absent),
                  controller.ReadString(section, key, absent));
    }
}

QString KeyId(const QString& section, const QString& key)
{
    return section.toLower() + u'\n' + key.toLower();
}

} // namespace

QList<TDifference> CompareProjects(const IniFile& project, const IniFile& controller)
{
    QList<TDifference> out;
    ForEachKey(project, controller,
               [&](const QString& section, const QString& key, const QString& p, const QString& c) {
                   if (p != c)
                       out.append({section, key, p, c});
               });
    return out;
}

TBlockComparer::TBlockComparer() : Holder(std::make_unique<QWidget>())
{
    // Never shown: the frames are there for their encoders, decoders and project sections.
    Frames = CreateHiddenEditorFrames(Holder.get());
}

TBlockComparer::~TBlockComparer() = default;

void TBlockComparer::Decode(const TBlockSet& blocks, IniFile& sections, TBlockSet& encoded)
{
    // The keypad layout shows every value, so that no bit is dropped on either side.
    DecodeBlocks(Frames, blocks, true);
    SaveProjectSections(Frames, sections);
    for (int i = 1; i <= BlockCount; ++i)
        encoded[i] = QByteArray(BlockSize[i], '\0');
    EncodeBlocks(Frames, encoded);
}

QList<TDifference> TBlockComparer::Compare(const TBlockSet& project, const TBlockSet& controller,
                                           const QList<QPair<qsizetype, qsizetype>>& leftovers)
{
    TBlockSet again;
    IniFile projectSections{QString()}, controllerSections{QString()}, blankSections{QString()};
    Decode(project, projectSections, again);
    Decode(controller, controllerSections, again);
    // What the fields of a controller whose memory is erased read as.
    TBlockSet blank;
    for (int i = 1; i <= BlockCount; ++i)
        blank[i] = i == AccessUserRecordsBlock ? QByteArray() : QByteArray(BlockSize[i], char(ErasedByte));
    Decode(blank, blankSections, again);

    // The bytes the upload would change, by the keys that show them.
    TFieldBytes& fields = TFieldBytes::Instance();
    QList<int> differing;
    for (int i = 1; i <= BlockCount; ++i)
        if (project[i] != controller[i])
            differing << i;
    fields.Prepare(differing);
    using TByte = QPair<int, qsizetype>; // block, offset
    QHash<QString, QList<TByte>> changed;
    QList<TByte> shownByNone;
    for (int i = 1; i <= BlockCount; ++i) {
        if (i == AccessUserRecordsBlock)
            continue;
        const QByteArray& p = project[i];
        const QByteArray& c = controller[i];
        for (qsizetype at = 0; at < qMax(p.size(), c.size()); ++at) {
            if (at < p.size() && at < c.size() && p[at] == c[at])
                continue;
            QStringList keys;
            if (i == AccessUserCountBlock)
                keys << KeyId(QStringLiteral("General"), QStringLiteral("AccessUserCount"));
            else if (i == DoorOpenTimeBlock)
                keys << KeyId(QStringLiteral("General"), QStringLiteral("AccessOpenTime"));
            else
                for (const int k : fields.KeysAt(i, at))
                    keys << KeyId(fields.Keys()[k].Section, fields.Keys()[k].Key);
            if (keys.isEmpty())
                shownByNone << TByte{i, at};
            for (const QString& k : keys)
                changed[k] << TByte{i, at};
        }
    }
    const auto erased = [&](const TByte& b) {
        const QByteArray& c = controller[b.first];
        return b.second >= c.size() || uint8_t(c[b.second]) == ErasedByte;
    };

    QList<TDifference> out;
    QSet<TByte> shown;    // bytes of the fields that have a row
    QSet<TByte> notSet;   // of them, the bytes of fields the controller holds erased
    QList<TByte> unshown; // bytes of fields whose values the change leaves as they are
    ForEachKey(projectSections, controllerSections,
               [&](const QString& section, const QString& key, const QString& p, const QString& c) {
                   const QList<TByte> bytes = changed.value(KeyId(section, key));
                   const bool isNotSet = !bytes.isEmpty() &&
                                         std::all_of(bytes.cbegin(), bytes.cend(), erased) &&
                                         c == blankSections.ReadString(section, key, QString());
                   if (p == c && !isNotSet) {
                       unshown << bytes;
                       return;
                   }
                   for (const TByte& b : bytes) {
                       shown.insert(b);
                       if (isNotSet)
                           notSet.insert(b);
                   }
                   out.append({section, key, p, isNotSet ? Own(TextNotSet) : c, isNotSet});
               });
    // The rest as bytes, a row per stretch of them (a few bytes apart still one).
    for (const TByte& b : unshown)
        if (!shown.contains(b))
            shownByNone << b;
    std::sort(shownByNone.begin(), shownByNone.end());
    shownByNone.erase(std::unique(shownByNone.begin(), shownByNone.end()), shownByNone.end());
    // An erased byte that no field reads (a name's leading byte, the room after a text) belongs to
    // the field it is part of: the one not set that the stretch of changed bytes it lies in reaches.
    const auto differs = [&](int block, qsizetype at) {
        const QByteArray& p = project[block];
        const QByteArray& c = controller[block];
        return at >= 0 && at < qMax(p.size(), c.size()) &&
               (at >= p.size() || at >= c.size() || p[at] != c[at]);
    };
    const auto partOfNotSet = [&](const TByte& b) {
        if (!erased(b))
            return false;
        for (const int step : {1, -1})
            for (qsizetype at = b.second + step; differs(b.first, at); at += step)
                if (notSet.contains({b.first, at}))
                    return true;
        return false;
    };
    shownByNone.removeIf(partOfNotSet);
    for (qsizetype n = 0; n < shownByNone.size();) {
        const int block = shownByNone[n].first;
        const qsizetype first = shownByNone[n].second;
        qsizetype last = first;
        while (++n < shownByNone.size() && shownByNone[n].first == block &&
               shownByNone[n].second - last <= RawStretchGap)
            last = shownByNone[n].second;
        const qsizetype count = last - first + 1;
        out.append({QLatin1String(RawBlockSectionPrefix) + QString::number(block),
                    QStringLiteral("0x") + QString::number(first, 16).toUpper().rightJustified(4, u'0'),
                    HexBytes(project[block], first, count), HexBytes(controller[block], first, count)});
    }
    // The editors keep these bytes as they came: an upload writes the project's.
    const QByteArray& p = project[AccessUserRecordsBlock];
    const QByteArray& c = controller[AccessUserRecordsBlock];
    for (qsizetype at = RecReserved; at + RecReservedSize <= qMin(p.size(), c.size());
         at += AccessUserRecordSize) {
        const QByteArray mine = p.mid(at, RecReservedSize);
        const QByteArray theirs = c.mid(at, RecReservedSize);
        if (mine != theirs)
            out.append({QStringLiteral("AccessUser%1").arg(at / AccessUserRecordSize + 1),
                        QLatin1String(ReservedBytesKey), QString::fromLatin1(mine.toHex(' ').toUpper()),
                        QString::fromLatin1(theirs.toHex(' ').toUpper())});
    }
    for (const auto& [from, to] : leftovers)
        out.append({QLatin1String(AccessUserAreaSection),
                    QStringLiteral("%1-%2")
                        .arg(from / AccessUserRecordSize + 1)
                        .arg((to + AccessUserRecordSize - 1) / AccessUserRecordSize),
                    Own(TextBlank), Own(TextData)});
    return out;
}

namespace {

QString BoxCaption(const QAbstractButton* box)
{
    return box->text().remove(u'&').replace(u'\n', u' ');
}

// The captions of the checked boxes of the editors, "нет" for none.
QString MaskText(const QList<const TBitmaskEditorFrame*>& editors, uint32_t mask)
{
    QStringList checked;
    for (const TBitmaskEditorFrame* editor : editors)
        for (int slot = 0; editor && slot < editor->SlotCount(); ++slot)
            if (const QCheckBox* box = editor->SlotBox(slot);
                box && mask & (1u << editor->SlotBitNumber(slot)) && !checked.contains(BoxCaption(box)))
                checked << BoxCaption(box);
    return checked.isEmpty() ? Own(TextNo) : checked.join(QStringLiteral(", "));
}

QString ComboText(const QComboBox* box, int index)
{
    return box && index >= 0 && index < box->count() ? box->itemText(index) : QString();
}

} // namespace

TCompareValueTexts::TCompareValueTexts() : Holder(std::make_unique<QWidget>())
{
    Frames = CreateHiddenEditorFrames(Holder.get());
    // Every check box of the misc settings shown, a Satel keypad's among them.
    SetSatelLayout(Frames, true);
}

TCompareValueTexts::~TCompareValueTexts() = default;

QString TCompareValueTexts::Text(const QString& section, const QString& key, const QString& value) const
{
    bool number = false;
    const int n = value.toInt(&number);
    if (!number && key.compare(QLatin1String("Card"), Qt::CaseInsensitive) != 0)
        return value;
    const auto is = [&](const char* name) {
        return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    const auto mask = [&](std::initializer_list<const char*> names, const QWidget* in) {
        QList<const TBitmaskEditorFrame*> editors;
        for (const char* name : names)
            editors << in->findChild<const TBitmaskEditorFrame*>(QLatin1String(name));
        return MaskText(editors, uint32_t(n));
    };
    const QString yesNo = n ? Own(TextYes) : Own(TextNo);
    int index = 0;
    if (Numbered(section, QStringLiteral("AccessUser"), index)) {
        if (is("Flags")) {
            QStringList doors;
            for (int door = 0; door < AccessPointCount; ++door)
                if (n & (1 << door))
                    doors << QString::number(door + 1);
            return doors.isEmpty() ? Own(TextNo) : doors.join(QStringLiteral(", "));
        }
        if (is("Card"))
            return value.right(CardDisplayDigits);
        if (is("DaysOfWeek"))
            return mask({"WeekEditor"}, Frames.AccessUsers);
        if (is("Flags2")) {
            const std::pair<const char*, uint8_t> boxes[] = {
                {"cbReportPhone1", FlagReportPhone1},
                {"cbReportPhone2", FlagReportPhone2},
                {"cbReportPhoneSecurity", FlagReportPhoneSecurity},
                {"cbActionSirene", FlagActionSirene},
                {"cbActionAccessPhone1", FlagActionAccessPhone1},
                {"cbActionNotifyStatus", FlagActionNotifyStatus}};
            QStringList checked;
            for (const auto& [name, bit] : boxes)
                if (const auto* box = Frames.AccessUsers->findChild<const QCheckBox*>(QLatin1String(name));
                    box && n & bit)
                    checked << BoxCaption(box);
            return checked.isEmpty() ? Own(TextNo) : checked.join(QStringLiteral(", "));
        }
        return value;
    }
    if (Numbered(section, QStringLiteral("User"), index)) {
        const TUserEditorFrame* user = Frames.Users.value(0);
        if (is("Group1") || is("Group2") || is("SendGroup1") || is("SendGroup2"))
            return yesNo;
        if (is("RussianSMS")) // set for English, as the project file has always kept it
            return T("TUserEditorFrame", n ? "Английский" : "Русский");
        if (is("ReactionOpenCall"))
            return ComboText(user->findChild<const QComboBox*>(QStringLiteral("cbReactionOpenCall")), n);
        if (is("SmsEvents"))
            return mask({"SmsEventEditor"}, user);
        if (is("VoiceEvents"))
            return mask({"VoiceEventEditor"}, user);
        if (is("Control"))
            return mask({"SmsControlEditor", "CallControlEditor"}, user);
        return value;
    }
    if (Numbered(section, QStringLiteral("Keychain"), index))
        return is("User") ? (n < 0 ? Own(TextNo) : QString::number(n + 1)) : value;
    if (Numbered(section, QStringLiteral("Z"), index)) {
        if (is("ZoneType"))
            return ZoneTypeText(n);
        if (is("Group1") || is("Group2"))
            return yesNo;
        return value;
    }
    if (section.compare(QLatin1String("Relay1"), Qt::CaseInsensitive) == 0 ||
        section.compare(QLatin1String("Relay2"), Qt::CaseInsensitive) == 0) {
        if (is("RelayType"))
            return ComboText(Frames.Relays->findChild<const QComboBox*>(QStringLiteral("cbType")), n);
        if (is("Inversion") || is("Group1") || is("Group2"))
            return yesNo;
        return value;
    }
    if (section.compare(QLatin1String("Relays"), Qt::CaseInsensitive) == 0 && is("TroubleFlags"))
        return mask({"TroubleFlagsEditor"}, Frames.Relays);
    if (section.compare(QLatin1String("Miscelaneous"), Qt::CaseInsensitive) == 0) {
        if (is("CentralFlags"))
            return mask({"CentralFlagsEditor"}, Frames.Misc);
        if (is("EventControlFlags"))
            return mask({"EventControlFlagsEditor"}, Frames.Misc);
        return value;
    }
    if (section.compare(QLatin1String("GPRS"), Qt::CaseInsensitive) == 0 &&
        (is("GprsEnabled") || is("EventServerEnabled")))
        return yesNo;
    return value;
}
