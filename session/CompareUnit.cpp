#include "session/CompareUnit.h"

#include "common/IniFile.h"
#include "editors/AccessUserRecordUnit.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AllAccessPointsEditorUnit.h"
#include "editors/AllKeychainsEditorUnit.h"
#include "editors/AllRelaysEditorUnit.h"
#include "editors/AllTechnicalZoneNamesEditorUnit.h"
#include "editors/AllZonesEditorUnit.h"
#include "editors/GprsSettingsUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "editors/UserEditorUnit.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

namespace {

const char* const Context = "TBlockComparer";
const QString Dash = QStringLiteral(" \u2014 ");
constexpr int RawBytesShown = 16;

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
        {"VoiceEvents", "Передаваемые события VOICE"},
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
        return {Tab(" Точки "), Join({QString::number(n), T("TAccessPointEditorFrame", "Точки прохода")})};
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

QList<TDifference> CompareProjects(const IniFile& project, const IniFile& controller)
{
    QList<TDifference> out;
    const QString absent; // a key the other side does not have
    auto compareSection = [&](const QString& section) {
        QStringList keys = project.ReadSectionKeys(section);
        QSet<QString> seen;
        for (const QString& k : keys)
            seen.insert(k.toLower());
        for (const QString& k : controller.ReadSectionKeys(section))
            if (!seen.contains(k.toLower()))
                keys << k;
        for (const QString& key : keys) {
            const QString p = project.ReadString(section, key, absent);
            const QString c = controller.ReadString(section, key, absent);
            if (p != c)
                out.append({section, key, p, c});
        }
    };
    QStringList sections = project.ReadSections();
    QSet<QString> seen;
    for (const QString& s : sections)
        seen.insert(s.toLower());
    for (const QString& s : controller.ReadSections())
        if (!seen.contains(s.toLower()))
            sections << s;
    for (const QString& s : sections)
        compareSection(s);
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
    TBlockSet projectAgain, controllerAgain;
    IniFile projectSections{QString()}, controllerSections{QString()};
    Decode(project, projectSections, projectAgain);
    Decode(controller, controllerSections, controllerAgain);
    QList<TDifference> out = CompareProjects(projectSections, controllerSections);
    // Where the editors see the same values but the bytes differ, the upload still writes them.
    for (int i = 1; i <= BlockCount; ++i) {
        if (project[i] == controller[i] || projectAgain[i] != controllerAgain[i])
            continue;
        const QByteArray& p = project[i];
        const QByteArray& c = controller[i];
        qsizetype first = 0;
        while (first < p.size() && first < c.size() && p[first] == c[first])
            ++first;
        qsizetype last = qMax(p.size(), c.size()) - 1;
        while (last > first && last < p.size() && last < c.size() && p[last] == c[last])
            --last;
        const qsizetype count = last - first + 1;
        out.append({QLatin1String(RawBlockSectionPrefix) + QString::number(i),
                    QStringLiteral("0x") + QString::number(first, 16).toUpper().rightJustified(4, u'0'),
                    HexBytes(p, first, count), HexBytes(c, first, count)});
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
