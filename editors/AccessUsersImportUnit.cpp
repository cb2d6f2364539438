#include "editors/AccessUsersImportUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "common/Utils.h"
#include "common/Win1251.h"
#include "editors/AccessUsersExportUnit.h"
#include "office/SheetFileReaderUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <array>
#include <cmath>

namespace {
constexpr int MaskDigits = 8;
constexpr int PhoneMaxDigits = 2 * Phone8Octets;
constexpr int ByteMax = 255;
constexpr int HourMax = 23;
constexpr int MinuteMax = 59;
constexpr int MaxShownLength = 40;
constexpr int MinRunAsRange = 3;

QString Tr(const char* text)
{
    return QCoreApplication::translate("AccessUsersImport", text);
}

// Drops every blank, inner ones too, and folds case, so " Phone 1" and "PHONE1" both give
// "phone1". Both sides of a comparison must go through it.
QString TitleKey(const QString& title)
{
    QString key;
    for (const QChar ch : title)
        if (!ch.isSpace())
            key += ch.toCaseFolded();
    return key;
}

// The Russian titles and those of the English translation, in the order of TUserColumn.
const std::array<const char*, UserColumnCount> RussianTitles = {"Имя пользователя",
                                                                "Подразделение",
                                                                "Телефон1",
                                                                "Телефон2",
                                                                "Интервал1",
                                                                "Интервал2",
                                                                "Двери",
                                                                "Дни",
                                                                "Код карты",
                                                                "Отчеты на тел. 1",
                                                                "Отчеты на тел. 2",
                                                                "Отчеты на охранные тел.",
                                                                "Включить сирену",
                                                                "Доступ звонком с тел. 1",
                                                                "Озвучивать статус"};
const std::array<const char*, UserColumnCount> EnglishTitles = {"User name",
                                                                "Department",
                                                                "Phone1",
                                                                "Phone2",
                                                                "Interval1",
                                                                "Interval2",
                                                                "Doors",
                                                                "Days",
                                                                "Card code",
                                                                "Reports to phone 1",
                                                                "Reports to phone 2",
                                                                "Reports to security phones",
                                                                "Switch the siren on",
                                                                "Access by a call from phone 1",
                                                                "Announce the status"};
constexpr int FirstFlagColumn = int(TUserColumn::ReportPhone1);

// The title in the language of the interface, as the export writes it.
QString ColumnTitle(TUserColumn column)
{
    const QStringList titles = UsersTitles();
    return titles.size() == UserColumnCount ? titles[int(column)]
                                            : QString::fromUtf8(RussianTitles[size_t(column)]);
}

bool IsNumberKind(TCellKind kind)
{
    return kind != TCellKind::Text && kind != TCellKind::DateTime;
}

// A row with a fault counts as filled even if its cells are blank; otherwise it would be skipped
// and the fault never reported.
bool IsEmptyRow(const TTextRow& row)
{
    if (!row.Faults.isEmpty())
        return false;
    for (const QString& cell : row.Cells)
        if (!cell.trimmed().isEmpty())
            return false;
    return true;
}

// True when the row holds anything (a value or a cell that could not be read) in the given columns.
bool HoldsAnyOf(const TTextRow& row, const std::array<int, UserColumnCount>& where)
{
    for (const int place : where)
        if (place >= 0 && (row.Faults.contains(place) ||
                           (place < row.Cells.size() && !row.Cells[place].trimmed().isEmpty())))
            return true;
    return false;
}

// "A" for column 0, "AA" for column 26, as a spreadsheet program names them.
QString ColumnLetters(int column)
{
    QString letters;
    // There is no zero digit in this numbering, hence the n - 1 in both places. Column 27 starts
    // with n = 28: 27 % 26 = 1 gives "B", then n = 27 / 26 = 1 gives "A" in front, so the result
    // is "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

// The name the editor's "Добавить пользователя" gives the user at position number (from 1).
QString DefaultName(int number)
{
    // The prefix is cut to leave room for the digits, so a long number shortens the word and never
    // loses its own end.
    const QString digits = QString::number(number);
    return QCoreApplication::translate("TAccessUsersEditorFrame", "Пользователь ")
               .left(NameCapacity - int(digits.size())) +
           digits;
}

// What number cells give, in a context of its own.
QString TrCells(const char* text)
{
    return QCoreApplication::translate("AccessUsersNumberCells", text);
}

// Starts in lower case and has no full stop because it is joined on after a colon in Card and
// after "или" in the messages about number cells.
QString TextFormatAdvice()
{
    return TrCells("задайте столбцу текстовый формат и введите значения заново");
}

class TRowReader
{
public:
    TRowReader(const TTextRow& row, QStringList& errors, QStringList& warnings)
        : Row(row), Errors(errors), Warnings(warnings)
    {
    }

    void Error(const QString& reason) { Errors << Prefixed(reason); }
    void Warning(const QString& reason) { Warnings << Prefixed(reason); }

    QString Name(const QString& text, const QString& what)
    {
        QString value = text;
        if (value.size() > NameCapacity) {
            value = value.left(NameCapacity);
            Warning(FormatText(Tr("%s «%s» длиннее %d символов, сокращено до «%s»"),
                               {what, ShownValue(text), int64_t(NameCapacity), value}));
        }
        if (FromWin1251(ToWin1251(value)) != value)
            Warning(FormatText(Tr("%s «%s»: знаки, которых нет в кодировке Windows-1251, сохранены как «?»"),
                               {what, value}));
        return value;
    }

    // "да" or "нет" as the export writes them, in either language; a spreadsheet's TRUE and FALSE,
    // 1 and 0 too. Empty is "нет".
    std::optional<bool> Flag(const QString& text, const QString& what)
    {
        static const QStringList yes = {QStringLiteral("да"),   QStringLiteral("yes"),    QStringLiteral("1"),
                                        QStringLiteral("true"), QStringLiteral("истина"), QStringLiteral("+"),
                                        QStringLiteral("x")};
        static const QStringList no = {QStringLiteral("нет"),
                                       QStringLiteral("no"),
                                       QStringLiteral("0"),
                                       QStringLiteral("false"),
                                       QStringLiteral("ложь"),
                                       QStringLiteral("-"),
                                       QString()};
        const QString value = text.trimmed().toCaseFolded();
        const QString translatedYes = FlagText(true).toCaseFolded();
        const QString translatedNo = FlagText(false).toCaseFolded();
        if (yes.contains(value) || value == translatedYes)
            return true;
        if (no.contains(value) || value == translatedNo)
            return false;
        Error(FormatText(Tr("%s «%s»: ожидается «%s» или «%s»"),
                         {what, ShownValue(text), FlagText(true), FlagText(false)}));
        return std::nullopt;
    }

    std::optional<QString> Phone(const QString& text, const QString& what)
    {
        static const QRegularExpression form(QStringLiteral("^\\+?[0-9 ()\\-]*$"));
        const QString value = text.trimmed();
        if (!form.match(value).hasMatch()) {
            Error(FormatText(Tr("%s «%s»: допустимы только цифры и «+» в начале"), {what, ShownValue(text)}));
            return std::nullopt;
        }
        const QString number = NormalizeNumber(value, Phone8Octets + 1);
        if (number.size() - (number.startsWith(u'+') ? 1 : 0) > PhoneMaxDigits) {
            Error(
                FormatText(Tr("%s «%s»: больше %d цифр"), {what, ShownValue(text), int64_t(PhoneMaxDigits)}));
            return std::nullopt;
        }
        return number;
    }

    // Hours and minutes of start and end, as the export writes them ("08:00-17:30").
    std::optional<std::array<uint8_t, 4>> Interval(const QString& text, const QString& what)
    {
        static const QRegularExpression form(
            QStringLiteral("^\\s*(\\d{1,3}):(\\d{1,3})\\s*-\\s*(\\d{1,3}):(\\d{1,3})\\s*$"));
        std::array<uint8_t, 4> bytes{};
        if (text.trimmed().isEmpty())
            return bytes;
        const QRegularExpressionMatch match = form.match(text);
        bool fits = match.hasMatch();
        bool outsideDay = false;
        for (int i = 0; fits && i < 4; ++i) {
            const int value = match.captured(i + 1).toInt();
            fits = value <= ByteMax;
            outsideDay = outsideDay || value > (i % 2 == 0 ? HourMax : MinuteMax);
            bytes[size_t(i)] = uint8_t(value);
        }
        if (!fits) {
            Error(FormatText(Tr("%s «%s»: ожидается время начала и конца в виде ЧЧ:ММ-ЧЧ:ММ"),
                             {what, ShownValue(text)}));
            return std::nullopt;
        }
        if (outsideDay)
            Warning(FormatText(Tr("%s «%s»: время вне суток, сохранено как есть"), {what, text}));
        return bytes;
    }

    // BitDigits: the digit k or "x" at place k.
    std::optional<uint8_t> Mask(const QString& text, const QString& what)
    {
        const QString value = text.trimmed();
        if (value.isEmpty())
            return uint8_t(0);
        uint8_t mask = 0;
        bool fits = value.size() == MaskDigits;
        for (int k = 0; fits && k < MaskDigits; ++k) {
            const QChar ch = value[k];
            if (ch == QChar(u'1' + k))
                mask |= uint8_t(1u << k);
            else
                fits = ch == u'x' || ch == u'X' || ch == u'-';
        }
        if (!fits) {
            Error(
                FormatText(Tr("%s «%s»: ожидается 8 знаков, на месте k цифра k или «x» (например 1x3xxxxx)"),
                           {what, ShownValue(text)}));
            return std::nullopt;
        }
        return mask;
    }

    // The editor's ten digits; a shorter code gets its leading zeros as in the editor. A number cell
    // gives a code only when it shows the digits that were typed. fromNumber is set when the code may
    // have been a number on the way (its leading zeros, or an exponent "E05", lost): a number cell,
    // or a field of delimited text that is not the ten digits the export writes.
    std::optional<QByteArray> Card(const QString& text, TCellKind kind, const QString& what, bool& fromNumber)
    {
        static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{0,%1}$").arg(CardDisplayDigits));
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        // "1.00E+05" as a spreadsheet saved a typed "0000001E05"; "1E05" itself is a code.
        static const QRegularExpression exponent(
            QStringLiteral("^[+-]?[0-9]+([.,][0-9]+[Ee][+-]?|[Ee][+-])[0-9]+$"));
        const QString value = text.trimmed();
        const bool numberCell = IsNumberKind(kind) && kind != TCellKind::UnquotedValue;
        QString reason;
        bool ok = false;
        const double number = value.toDouble(&ok);
        const bool wholeNumber = ok && number >= 0 && std::floor(number) == number;
        if (kind == TCellKind::ExponentNumber ||
            (!numberCell && kind != TCellKind::DateTime && exponent.match(value).hasMatch()))
            reason = TrCells("%s «%s» — число в экспоненциальной форме, набранный код карты потерян");
        else if (numberCell && wholeNumber && !digits.match(value).hasMatch())
            reason = TrCells("%s «%s» — число длиннее %d цифр, а не код карты"); // 1.2345678e+16
        else if (kind == TCellKind::FractionNumber || (numberCell && !digits.match(value).hasMatch()))
            reason = TrCells("%s «%s» — дробное или отрицательное число, а не код карты");
        else if (numberCell && value.size() > CardDisplayDigits)
            reason = TrCells("%s «%s» — число длиннее %d цифр, а не код карты");
        else if (kind == TCellKind::NumberOfUnknownFormat)
            reason = TrCells("%s «%s» — число, формат ячейки которого не удалось узнать");
        if (!reason.isEmpty()) {
            // As the spreadsheet shows it, so that the installer finds the cell.
            const QString shown =
                kind == TCellKind::ExponentNumber ? QString::number(value.toDouble(), 'E', 2) : value;
            Error(FormatText(reason, {what, ShownValue(shown), int64_t(CardDisplayDigits)}) +
                  QStringLiteral(": ") + TextFormatAdvice());
            return std::nullopt;
        }
        if (!form.match(value).hasMatch()) {
            Error(FormatText(Tr("%s «%s»: ожидается не больше %d шестнадцатеричных цифр (0-9, A-F)"),
                             {what, ShownValue(text), int64_t(CardDisplayDigits)}));
            return std::nullopt;
        }
        fromNumber = !value.isEmpty() &&
                     (numberCell || (kind == TCellKind::UnquotedValue && value.size() < CardDisplayDigits));
        return DisplayTextToCode(PadZeros(value.toUpper(), CardDisplayDigits));
    }

private:
    QString Prefixed(const QString& reason) const
    {
        return FormatText(Tr("строка %d: %s"), {int64_t(Row.Number), reason});
    }

    const TTextRow& Row;
    QStringList& Errors;
    QStringList& Warnings;
};
} // namespace

std::optional<TUserColumn> UserColumnOfTitle(const QString& title)
{
    const QString key = TitleKey(title);
    // A blank title cell is no column, so gaps in the title row are harmless.
    if (key.isEmpty())
        return std::nullopt;
    // Both fixed lists are tried whatever the interface language, so a table exported under one
    // language can be imported under the other. The index in the lists is the TUserColumn value,
    // so their order must follow the enum.
    for (int c = 0; c < UserColumnCount; ++c)
        if (key == TitleKey(QString::fromUtf8(RussianTitles[size_t(c)])) ||
            key == TitleKey(QString::fromUtf8(EnglishTitles[size_t(c)])))
            return TUserColumn(c);
    return std::nullopt;
}

TUsersImport ImportUsersTable(const TTextTable& table, const TAccessUserRecordDynArray& existing, bool append)
{
    TUsersImport result;
    if (append)
        result.Records = existing;
    result.FirstImported = int(result.Records.size());

    size_t first = 0;
    while (first < table.size() && IsEmptyRow(table[first]))
        ++first;
    if (first == table.size()) {
        result.Errors << Tr("в файле нет строки заголовков столбцов");
        result.Records.clear();
        return result;
    }

    // Where each column is, or -1; the titles are in the first filled row that holds any, so that a
    // caption above them does no harm.
    std::array<int, UserColumnCount> where;
    auto findTitles = [&](const TTextRow& row) {
        where.fill(-1);
        for (int c = 0; c < row.Cells.size(); ++c)
            if (const std::optional<TUserColumn> column = UserColumnOfTitle(row.Cells[c]);
                column && where[size_t(*column)] < 0)
                where[size_t(*column)] = c;
        return std::any_of(where.begin(), where.end(), [](int place) { return place >= 0; });
    };
    size_t titlesAt = first;
    bool found = false;
    for (int looked = 0; !found && titlesAt < table.size() && looked < TitleRowsLooked; ++titlesAt) {
        if (IsEmptyRow(table[titlesAt]))
            continue;
        found = findTitles(table[titlesAt]);
        if (found)
            break;
        ++looked;
    }
    if (!found) {
        QStringList names;
        for (int c = 0; c < UserColumnCount; ++c)
            names << ColumnTitle(TUserColumn(c));
        TRowReader reader(table[first], result.Errors, result.Warnings);
        reader.Error(FormatText(Tr("нет ни одного известного заголовка столбца (%s); заголовки должны "
                                   "быть в одной из первых %d заполненных строк"),
                                {names.join(QStringLiteral(", ")), int64_t(TitleRowsLooked)}));
        result.Records.clear();
        return result;
    }
    const TTextRow& titles = table[titlesAt];
    {
        TRowReader reader(titles, result.Errors, result.Warnings);
        std::array<bool, UserColumnCount> seen{};
        for (int c = 0; c < titles.Cells.size(); ++c) {
            const std::optional<TUserColumn> column = UserColumnOfTitle(titles.Cells[c]);
            if (!column)
                continue;
            if (seen[size_t(*column)])
                reader.Error(
                    FormatText(Tr("столбец «%s» встречается дважды"), {ShownValue(titles.Cells[c].trimmed())}));
            seen[size_t(*column)] = true;
        }
    }
    if (result.Refused()) {
        result.Records.clear();
        return result;
    }

    QList<int> phoneNumberRows; // rows whose phone came from a number cell
    QList<int> cardNumberRows;  // and whose card code did
    QList<int> nameNumberRows;  // whose name or department came from a number or a date cell
    QList<int> skippedRows;     // rows with nothing in the list's columns
    for (size_t r = titlesAt + 1; r < table.size(); ++r) {
        const TTextRow& row = table[r];
        if (IsEmptyRow(row))
            continue;
        // A note or a sum in another column is no user.
        if (!HoldsAnyOf(row, where)) {
            skippedRows << row.Number;
            continue;
        }
        TRowReader reader(row, result.Errors, result.Warnings);
        auto cell = [&](TUserColumn column) -> std::optional<QString> {
            const int place = where[size_t(column)];
            if (place < 0)
                return std::nullopt;
            return place < row.Cells.size() ? row.Cells[place] : QString();
        };
        auto kind = [&](TUserColumn column) { return row.Kind(where[size_t(column)]); };
        auto what = [](TUserColumn column) { return ColumnTitle(column); };
        auto note = [&](QList<int>& rows) {
            if (rows.isEmpty() || rows.constLast() != row.Number)
                rows << row.Number;
        };
        // A cell whose value cannot be taken whole refuses the file: an empty or cut value would pass
        // for the installer's own.
        bool unreadable = false;
        for (int c = 0; c < UserColumnCount; ++c) {
            const int place = where[size_t(c)];
            if (place < 0)
                continue;
            QString why = row.Faults.value(place);
            if (why.isEmpty() && place < row.Cells.size() && row.Cells[place].contains(QChar(0)))
                why = Tr("в тексте знак с кодом 0");
            if (!why.isEmpty()) {
                reader.Error(FormatText(Tr("столбец %s («%s»): %s"),
                                        {ColumnLetters(place), what(TUserColumn(c)), why}));
                unreadable = true;
            }
        }
        if (unreadable) {
            result.Records.push_back(TAccessUserRecord());
            continue;
        }

        TAccessUserRecord record;
        const int number = int(result.Records.size()) + 1;
        const std::optional<QString> name = cell(TUserColumn::Name);
        SetRecordName(record, name ? reader.Name(*name, what(TUserColumn::Name)) : DefaultName(number));
        if (const std::optional<QString> department = cell(TUserColumn::Department))
            SetRecordDepartment(record, reader.Name(*department, what(TUserColumn::Department)));
        for (const TUserColumn column : {TUserColumn::Name, TUserColumn::Department})
            if (const std::optional<QString> text = cell(column);
                text && !text->trimmed().isEmpty() && kind(column) != TCellKind::Text)
                note(nameNumberRows);
        const std::pair<TUserColumn, int> phones[] = {{TUserColumn::Phone1, RecPhone1},
                                                      {TUserColumn::Phone2, RecPhone2}};
        for (const auto& [column, offset] : phones)
            if (const std::optional<QString> text = cell(column)) {
                if (IsNumberKind(kind(column)) && !text->trimmed().isEmpty())
                    note(phoneNumberRows);
                if (const std::optional<QString> phone = reader.Phone(*text, what(column)))
                    SetRecordPhone(record, offset, *phone);
            }
        const std::pair<TUserColumn, int> intervals[] = {{TUserColumn::Interval1, RecIntervals},
                                                         {TUserColumn::Interval2, RecIntervals + 4}};
        for (const auto& [column, offset] : intervals)
            if (const std::optional<QString> text = cell(column))
                if (const auto bytes = reader.Interval(*text, what(column)))
                    std::copy(bytes->begin(), bytes->end(), record.Bytes.begin() + offset);
        const std::pair<TUserColumn, int> masks[] = {{TUserColumn::Doors, RecDoors},
                                                     {TUserColumn::Days, RecDaysOfWeek}};
        for (const auto& [column, offset] : masks)
            if (const std::optional<QString> text = cell(column))
                if (const std::optional<uint8_t> mask = reader.Mask(*text, what(column)))
                    record.Bytes[size_t(offset)] = *mask;
        if (const std::optional<QString> text = cell(TUserColumn::Card)) {
            bool fromNumber = false;
            if (const std::optional<QByteArray> code =
                    reader.Card(*text, kind(TUserColumn::Card), what(TUserColumn::Card), fromNumber)) {
                SetRecordCard(record, *code);
                if (fromNumber)
                    note(cardNumberRows);
            }
        }
        for (size_t f = 0; f < UsersSheetFlags.size(); ++f) {
            const TUserColumn column = TUserColumn(FirstFlagColumn + int(f));
            if (const std::optional<QString> text = cell(column))
                if (const std::optional<bool> set = reader.Flag(*text, what(column)); set && *set)
                    record.Bytes[RecFlags] |= UsersSheetFlags[f];
        }
        result.Records.push_back(record);
    }

    if (!skippedRows.isEmpty())
        result.Warnings << FormatText(
            Tr("строки %s пропущены: в столбцах списка пользователей в них ничего нет"),
            {RowList(skippedRows)});
    if (!nameNumberRows.isEmpty())
        result.Warnings << FormatText(
            TrCells("имена или подразделения в строках %s взяты из ячеек с числом или датой: ведущие нули "
                    "или вид, в котором их набрали, могли потеряться, проверьте их или %s"),
            {RowList(nameNumberRows), TextFormatAdvice()});
    if (!phoneNumberRows.isEmpty())
        result.Warnings << FormatText(
            TrCells("телефоны в строках %s взяты из числовых ячеек: «+» в начале или "
                    "ведущий ноль могли потеряться, проверьте их или %s"),
            {RowList(phoneNumberRows), TextFormatAdvice()});
    // The digits are the number's; a spreadsheet that showed a typed code otherwise (a code such
    // as 0000001E05 that a program took for 1E+05 and keeps in the general format) is not seen
    // here, so a wrong card is possible: the installer decides, and a script must say --yes.
    if (!cardNumberRows.isEmpty()) {
        // The same words as a warning line, as a sentence of its own here.
        QString cards =
            FormatText(TrCells("коды карт в строках %s взяты из числовых ячеек и дополнены нулями "
                               "до %d цифр, где их меньше: проверьте их или %s"),
                       {RowList(cardNumberRows), int64_t(CardDisplayDigits), TextFormatAdvice()});
        cards[0] = cards[0].toUpper();
        result.Question = cards + QStringLiteral(".\n\n") + TrCells("Взять эти коды карт?");
    }

    const int imported = result.ImportedCount();
    // Titles alone would leave the list empty, which no installer means by an import.
    if (imported == 0 && !result.Refused())
        result.Errors << Tr("в файле нет ни одного пользователя");
    if (int(result.Records.size()) > MaxAccessUsers)
        result.Errors << (append
                              ? FormatText(Tr("в файле %d пользователей, вместе с имеющимися %d это больше "
                                              "%d"),
                                           {int64_t(imported), int64_t(result.FirstImported),
                                            int64_t(MaxAccessUsers)})
                              : FormatText(Tr("в файле %d пользователей, это больше %d"),
                                           {int64_t(imported), int64_t(MaxAccessUsers)}));
    if (result.Refused())
        result.Records.clear();
    return result;
}

TTextTable ReadUsersFile(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw TUserError(FormatText(Tr("Не удалось открыть файл %s: %s"), {file, in.errorString()}));
    // Checked before reading so that a huge file is not loaded into memory at all.
    if (in.size() > UsersImportMaxFileSize)
        throw TUserError(FormatText(Tr("Файл %s слишком велик для списка пользователей (больше %d байт)."),
                                    {file, int64_t(UsersImportMaxFileSize)}));
    // Asks for one byte more than allowed: if it arrives, the file grew after the size test or
    // reported its size too low, and the second test refuses it instead of parsing a cut table.
    const QByteArray bytes = in.read(UsersImportMaxFileSize + 1);
    if (in.error() != QFileDevice::NoError)
        throw TUserError(FormatText(Tr("Не удалось прочитать файл %s: %s"), {file, in.errorString()}));
    if (bytes.size() > UsersImportMaxFileSize)
        throw TUserError(FormatText(Tr("Файл %s слишком велик для списка пользователей (больше %d байт)."),
                                    {file, int64_t(UsersImportMaxFileSize)}));
    return ReadSheetBytes(bytes, file);
}

TUsersImport ImportUsersFile(const QString& file, const TAccessUserRecordDynArray& existing, bool append)
{
    return ImportUsersTable(ReadUsersFile(file), existing, append);
}

QString RowList(const QList<int>& numbers, int maxItems)
{
    QStringList items;
    int rowsLeft = 0;
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype end = i + 1;
        while (end < numbers.size() && numbers[end] == numbers[end - 1] + 1)
            ++end;
        const qsizetype run = end - i;
        const qsizetype take = run >= MinRunAsRange ? 1 : run;
        for (qsizetype k = 0; k < take; ++k) {
            if (items.size() >= maxItems) {
                rowsLeft += int(run >= MinRunAsRange ? run : 1);
                continue;
            }
            items << (run >= MinRunAsRange ? QStringLiteral("%1–%2").arg(numbers[i]).arg(numbers[end - 1])
                                           : QString::number(numbers[i + k]));
        }
        i = end;
    }
    QString text = items.join(QStringLiteral(", "));
    if (rowsLeft > 0)
        text += FormatText(Tr(" и ещё %d"), {int64_t(rowsLeft)});
    return text;
}

QString ShownValue(const QString& value)
{
    if (value.size() <= MaxShownLength)
        return value;
    return FormatText(Tr("%s… (всего знаков: %d)"), {value.left(MaxShownLength), int64_t(value.size())});
}

// With 35 lines and a maxLines of 30 it gives the first 30 and then "… и ещё 5"; a list that just
// fits gets no extra line.
QString ListedLines(const QStringList& lines, int maxLines)
{
    QString text = lines.mid(0, maxLines).join(u'\n');
    if (lines.size() > maxLines)
        text += u'\n' + FormatText(Tr("… и ещё %d"), {int64_t(lines.size() - maxLines)});
    return text;
}

TImportReport ImportReport(const QString& file, const TUsersImport& import, int maxLines)
{
    if (import.Refused()) {
        // The status is the first line of the full refusal text, so both stay in step when the
        // wording changes. This relies on that text having its line break straight after the
        // heading.
        const QString refused = ImportRefusedText(file, import, maxLines);
        // The status line has no room for the list that the colon announces.
        QString status = refused.section(u'\n', 0, 0);
        if (status.endsWith(u':'))
            status.back() = u'.';
        return {status, refused};
    }
    const QString done = FormatText(
        Tr("Импортировано пользователей: %d из файла %s"),
        {int64_t(import.ImportedCount()), QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())});
    // An empty Message tells the caller to show no box.
    if (import.Warnings.isEmpty())
        return {done, QString()};
    return {done, done + QStringLiteral("\n\n") + Tr("Предупреждения:") + u'\n' +
                      ListedLines(import.Warnings, maxLines)};
}

QString ReplaceUsersQuestion(const QString& file, int listed, int imported)
{
    return FormatText(Tr("Пользователей в списке: %d. Заменить их пользователями из файла %s (%d)?\n\n"
                         "Чтобы добавить пользователей после имеющихся, отметьте «Добавить к имеющимся»."),
                      {int64_t(listed), QFileInfo(file).fileName(), int64_t(imported)});
}

QString ImportCancelledText()
{
    return Tr("Импорт отменён, список пользователей не изменён.");
}

// Quotes only Errors; warnings of a refused file are left out, as its values are not used.
QString ImportRefusedText(const QString& file, const TUsersImport& import, int maxLines)
{
    return FormatText(Tr("Пользователи из файла %s не импортированы, список пользователей не изменён:"),
                      {QFileInfo(file).fileName()}) +
           u'\n' + ListedLines(import.Errors, maxLines);
}
