#include "office/NumberFormatUnit.h"

#include <QDate>
#include <QLocale>
#include <QMap>
#include <cmath>
#include <vector>

namespace {
constexpr double LastSerial = 2958466; // 1 January 10000
constexpr qint64 SecondsPerDay = 24 * 3600;
constexpr int MaxFractionDigits = 3;
constexpr int RussianLocaleId = 0x419;

enum class TPart {
    Literal,
    Year2,
    Year4,
    Month,
    Month2,
    MonthShort,
    MonthLong,
    MonthLetter,
    Day,
    Day2,
    WeekdayShort,
    WeekdayLong,
    Hour,
    Hour2,
    Minute,
    Minute2,
    Second,
    Second2,
    Fraction,
    AmPm,
    ElapsedHours,
    ElapsedMinutes,
    ElapsedSeconds
};

struct TToken
{
    TPart Part = TPart::Literal;
    QString Text;   // a literal's text; for AmPm the form written ("AM/PM", "a/p")
    int Digits = 0; // of a fraction or an elapsed count
};

struct TParsedFormat
{
    std::vector<TToken> Tokens;
    bool Russian = false;
    bool Twelve = false; // an AM/PM token
    int FractionDigits = 0;
};

bool IsHour(TPart part)
{
    return part == TPart::Hour || part == TPart::Hour2 || part == TPart::ElapsedHours;
}

bool IsSecond(TPart part)
{
    return part == TPart::Second || part == TPart::Second2 || part == TPart::ElapsedSeconds;
}

// The first section of the code as tokens: a spreadsheet shows a value of 0 or more with it.
TParsedFormat Parse(const QString& code)
{
    TParsedFormat format;
    auto literal = [&](const QString& text) {
        if (!format.Tokens.empty() && format.Tokens.back().Part == TPart::Literal)
            format.Tokens.back().Text += text;
        else
            format.Tokens.push_back({TPart::Literal, text, 0});
    };
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = code[i];
        const QChar lower = ch.toLower();
        if (ch == u';')
            break;
        if (ch == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            literal(code.mid(i + 1, (end < 0 ? n : end) - i - 1));
            i = end < 0 ? n : end;
        } else if (ch == u'\\') {
            if (i + 1 < n)
                literal(QString(code[++i]));
        } else if (ch == u'_') {
            ++i;
            literal(QStringLiteral(" "));
        } else if (ch == u'*') {
            ++i;
        } else if (ch == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            const QString inside = code.mid(i + 1, (end < 0 ? n : end) - i - 1);
            i = end < 0 ? n : end;
            const QString unit = inside.toLower();
            if (!unit.isEmpty() && unit.count(unit[0]) == unit.size() &&
                (unit[0] == u'h' || unit[0] == u'm' || unit[0] == u's')) {
                const TPart part = unit[0] == u'h'   ? TPart::ElapsedHours
                                   : unit[0] == u'm' ? TPart::ElapsedMinutes
                                                     : TPart::ElapsedSeconds;
                format.Tokens.push_back({part, QString(), int(unit.size())});
            } else if (inside.startsWith(u'$')) {
                // [$symbol-locale]: the symbol is shown, the locale names the language of names.
                const qsizetype dash = inside.indexOf(u'-');
                literal(inside.mid(1, (dash < 0 ? inside.size() : dash) - 1));
                bool ok = false;
                const uint locale = dash < 0 ? 0 : inside.mid(dash + 1).toUInt(&ok, 16);
                format.Russian = ok && (locale & 0xFFFF) == RussianLocaleId;
            } // a colour or a condition shows nothing
        } else if (code.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            format.Tokens.push_back({TPart::AmPm, code.mid(i, 5), 0});
            format.Twelve = true;
            i += 4;
        } else if (code.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            format.Tokens.push_back({TPart::AmPm, code.mid(i, 3), 0});
            format.Twelve = true;
            i += 2;
        } else if (lower == u'y' || lower == u'm' || lower == u'd' || lower == u'h' || lower == u's' ||
                   lower == u'e') {
            qsizetype run = 1;
            while (i + run < n && code[i + run].toLower() == lower)
                ++run;
            i += run - 1;
            TPart part = TPart::Literal;
            switch (lower.unicode()) {
            case u'y':
                part = run <= 2 ? TPart::Year2 : TPart::Year4;
                break;
            case u'e': // the era's year, the calendar year in the locales read here
                part = TPart::Year4;
                break;
            case u'm':
                part = run == 1   ? TPart::Month
                       : run == 2 ? TPart::Month2
                       : run == 3 ? TPart::MonthShort
                       : run == 4 ? TPart::MonthLong
                                  : TPart::MonthLetter;
                break;
            case u'd':
                part = run == 1   ? TPart::Day
                       : run == 2 ? TPart::Day2
                       : run == 3 ? TPart::WeekdayShort
                                  : TPart::WeekdayLong;
                break;
            case u'h':
                part = run == 1 ? TPart::Hour : TPart::Hour2;
                break;
            default:
                part = run == 1 ? TPart::Second : TPart::Second2;
                break;
            }
            format.Tokens.push_back({part, QString(), 0});
        } else if (ch == u'.' && i + 1 < n && code[i + 1] == u'0' && !format.Tokens.empty() &&
                   IsSecond(format.Tokens.back().Part)) {
            int digits = 0;
            while (i + 1 < n && code[i + 1] == u'0') {
                ++digits;
                ++i;
            }
            format.Tokens.push_back({TPart::Fraction, QString(), digits});
            format.FractionDigits = std::max(format.FractionDigits, std::min(digits, MaxFractionDigits));
        } else if (lower == u'g' || lower == u'b') {
            // era names and calendar switches: nothing of these is shown here
        } else {
            literal(QString(ch));
        }
    }
    // "m" and "mm" are minutes after hours or before seconds.
    for (size_t t = 0; t < format.Tokens.size(); ++t) {
        TToken& token = format.Tokens[t];
        if (token.Part != TPart::Month && token.Part != TPart::Month2)
            continue;
        bool minute = false;
        for (size_t b = t; b-- > 0;)
            if (format.Tokens[b].Part != TPart::Literal) {
                minute = IsHour(format.Tokens[b].Part);
                break;
            }
        for (size_t a = t + 1; !minute && a < format.Tokens.size(); ++a)
            if (format.Tokens[a].Part != TPart::Literal) {
                minute = IsSecond(format.Tokens[a].Part);
                break;
            }
        if (minute)
            token.Part = token.Part == TPart::Month ? TPart::Minute : TPart::Minute2;
    }
    return format;
}

QString Padded(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString ShortName(QString name)
{
    if (name.endsWith(u'.'))
        name.chop(1);
    return name;
}
} // namespace

TCellKind NumberFormatKind(const QString& formatCode)
{
    bool exponent = false;
    bool slash = false;
    bool quoted = false;
    const qsizetype n = formatCode.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = formatCode[i];
        if (quoted) {
            quoted = ch != u'"';
            continue;
        }
        switch (ch.unicode()) {
        case u'"':
            quoted = true;
            break;
        case u'[': {
            // [h], [mm], [ss] count time; a colour, a condition or a locale shows no number.
            const qsizetype end = formatCode.indexOf(u']', i + 1);
            const QString unit = formatCode.mid(i + 1, (end < 0 ? n : end) - i - 1).toLower();
            if (!unit.isEmpty() && unit.count(unit[0]) == unit.size() &&
                (unit[0] == u'h' || unit[0] == u'm' || unit[0] == u's'))
                return TCellKind::DateTime;
            i = end < 0 ? n : end;
            break;
        }
        case u'\\':
        case u'_':
        case u'*':
            ++i; // the next character is shown or filled with, not a format
            break;
        case u';':
            i = n; // only the first section counts: the one for positive numbers, which these cells hold
            break;
        case u'E':
        case u'e':
            if (i + 1 < n && (formatCode[i + 1] == u'+' || formatCode[i + 1] == u'-'))
                exponent = true;
            break;
        case u'/':
            slash = true;
            break;
        default: {
            const QChar lower = ch.toLower();
            if (lower == u'y' || lower == u'm' || lower == u'd' || lower == u'h' || lower == u's')
                return TCellKind::DateTime;
            break;
        }
        }
    }
    if (exponent)
        return TCellKind::ExponentNumber;
    return slash ? TCellKind::FractionNumber : TCellKind::Number;
}

QString BuiltInNumberFormat(int id)
{
    static const QMap<int, QString> codes = {
        {0, QStringLiteral("General")},
        {1, QStringLiteral("0")},
        {2, QStringLiteral("0.00")},
        {3, QStringLiteral("#,##0")},
        {4, QStringLiteral("#,##0.00")},
        {9, QStringLiteral("0%")},
        {10, QStringLiteral("0.00%")},
        {11, QStringLiteral("0.00E+00")},
        {12, QStringLiteral("# ?/?")},
        {13, QStringLiteral("# ?\?/?\?")},
        {14, QStringLiteral("dd.mm.yyyy")},
        {15, QStringLiteral("d-mmm-yy")},
        {16, QStringLiteral("d-mmm")},
        {17, QStringLiteral("mmm-yy")},
        {18, QStringLiteral("h:mm AM/PM")},
        {19, QStringLiteral("h:mm:ss AM/PM")},
        {20, QStringLiteral("h:mm")},
        {21, QStringLiteral("h:mm:ss")},
        {22, QStringLiteral("dd.mm.yyyy h:mm")},
        {37, QStringLiteral("#,##0 ;(#,##0)")},
        {38, QStringLiteral("#,##0 ;[Red](#,##0)")},
        {39, QStringLiteral("#,##0.00;(#,##0.00)")},
        {40, QStringLiteral("#,##0.00;[Red](#,##0.00)")},
        {45, QStringLiteral("mm:ss")},
        {46, QStringLiteral("[h]:mm:ss")},
        {47, QStringLiteral("mm:ss.0")},
        {48, QStringLiteral("##0.0E+0")},
        {49, QStringLiteral("@")},
    };
    return codes.value(id);
}

std::optional<QString> DateTimeText(double serial, const QString& formatCode, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial >= LastSerial)
        return std::nullopt;
    const TParsedFormat format = Parse(formatCode);
    // Rounded to what the format shows of a second, as a spreadsheet does: 0.333333333333333 is 08:00.
    qint64 scale = 1;
    for (int i = 0; i < format.FractionDigits; ++i)
        scale *= 10;
    const qint64 units = std::llround(serial * double(SecondsPerDay * scale));
    const qint64 days = units / (SecondsPerDay * scale);
    const qint64 inDay = units % (SecondsPerDay * scale);
    const qint64 seconds = inDay / scale;
    const qint64 fraction = inDay % scale;
    QDate date;
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else // the serials before March 1900 count a 29 February that was not
        date = days < 61 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
    const qint64 hour = seconds / 3600;
    const qint64 minute = seconds / 60 % 60;
    const qint64 second = seconds % 60;
    const QLocale locale(format.Russian ? QLocale::Russian : QLocale::English);

    QString text;
    for (const TToken& token : format.Tokens) {
        switch (token.Part) {
        case TPart::Literal:
            text += token.Text;
            break;
        case TPart::Year2:
            text += Padded(date.year() % 100, 2);
            break;
        case TPart::Year4:
            text += Padded(date.year(), 4);
            break;
        case TPart::Month:
            text += QString::number(date.month());
            break;
        case TPart::Month2:
            text += Padded(date.month(), 2);
            break;
        case TPart::MonthShort:
            text += ShortName(locale.standaloneMonthName(date.month(), QLocale::ShortFormat));
            break;
        case TPart::MonthLong:
            text += locale.standaloneMonthName(date.month(), QLocale::LongFormat);
            break;
        case TPart::MonthLetter:
            text += locale.standaloneMonthName(date.month(), QLocale::LongFormat).left(1).toUpper();
            break;
        case TPart::Day:
            text += QString::number(date.day());
            break;
        case TPart::Day2:
            text += Padded(date.day(), 2);
            break;
        case TPart::WeekdayShort:
            text += ShortName(locale.standaloneDayName(date.dayOfWeek(), QLocale::ShortFormat));
            break;
        case TPart::WeekdayLong:
            text += locale.standaloneDayName(date.dayOfWeek(), QLocale::LongFormat);
            break;
        case TPart::Hour:
        case TPart::Hour2: {
            qint64 shown = hour;
            if (format.Twelve)
                shown = hour % 12 == 0 ? 12 : hour % 12;
            text += token.Part == TPart::Hour ? QString::number(shown) : Padded(shown, 2);
            break;
        }
        case TPart::Minute:
            text += QString::number(minute);
            break;
        case TPart::Minute2:
            text += Padded(minute, 2);
            break;
        case TPart::Second:
            text += QString::number(second);
            break;
        case TPart::Second2:
            text += Padded(second, 2);
            break;
        case TPart::Fraction: {
            const QString digits = Padded(fraction, format.FractionDigits);
            text += u'.' + digits.left(token.Digits).leftJustified(token.Digits, u'0');
            break;
        }
        case TPart::AmPm: {
            const bool pm = hour >= 12;
            const QString& form = token.Text;
            if (form.size() == 5) // AM/PM, in the case it is written
                text += pm ? form.mid(3, 2) : form.left(2);
            else
                text += pm ? form.mid(2, 1) : form.left(1);
            break;
        }
        case TPart::ElapsedHours:
            text += Padded(days * 24 + hour, token.Digits);
            break;
        case TPart::ElapsedMinutes:
            text += Padded((days * 24 + hour) * 60 + minute, token.Digits);
            break;
        case TPart::ElapsedSeconds:
            text += Padded(days * SecondsPerDay + seconds, token.Digits);
            break;
        }
    }
    return text;
}
