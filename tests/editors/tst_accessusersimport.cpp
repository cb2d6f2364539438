#include "common/Utils.h"
#include "common/Win1251.h"
#include "editors/AccessUsersExportUnit.h"
#include "editors/AccessUsersFindUnit.h"
#include "editors/AccessUsersImportUnit.h"
#include "office/SpreadsheetUnit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Each row carries its number from 1, which is the number the import's messages name: rows[1] is
// reported as строка 2. The last two members start empty; unreadableCells fills Faults, keyed by
// the zero-based column.
TTextTable Table(const QList<QStringList>& rows)
{
    TTextTable table;
    for (int i = 0; i < rows.size(); ++i)
        table.push_back({i + 1, rows[i], {}, {}});
    return table;
}

const QStringList Titles = {"Имя пользователя", "Подразделение", "Телефон1", "Телефон2", "Интервал1",
                            "Интервал2",        "Двери",         "Дни",      "Код карты"};

// Every exported field differs from user to user, odd interval bytes and bit 7 of the days included.
TAccessUserRecord BenchlikeUser(int i)
{
    TAccessUserRecord record;
    SetRecordName(record, QStringLiteral("Пользователь%1").arg(i, 4, 10, QLatin1Char('0')).left(i % 16));
    SetRecordDepartment(record,
                        i % 5 == 0 ? QStringLiteral("Цех;%1 \"А\"").arg(i) : QStringLiteral("%1").arg(i * 7));
    SetRecordPhone(record, RecPhone1,
                   i % 3 == 0 ? QString() : QStringLiteral("+7916%1").arg(i, 7, 10, QLatin1Char('0')));
    SetRecordPhone(record, RecPhone2, i % 4 == 0 ? QString() : QStringLiteral("0%1").arg(i));
    for (int k = 0; k < RecIntervalBytes; ++k)
        record.Bytes[size_t(RecIntervals + k)] = uint8_t((i * 37 + k * 11) % 256);
    record.Bytes[RecDoors] = uint8_t(i * 13);
    record.Bytes[RecDaysOfWeek] = uint8_t(i * 29);
    SetRecordCard(record,
                  DisplayTextToCode(QStringLiteral("%1")
                                        .arg(uint64_t(i) * 0x10203u + 0xA000000000u, 10, 16, QLatin1Char('0'))
                                        .toUpper()));
    // The flags the editor stores: bits 2 to 7.
    record.Bytes[RecFlags] = uint8_t((i * 43) & 0xFC);
    if (i % 7 == 1)
        SetRecordName(record, QStringLiteral(" \"%1\", x").arg(i));
    return record;
}

// The fields an export holds: what a round trip must give back.
QStringList Exported(const TAccessUserRecord& record)
{
    QStringList fields = UsersExportFields(record);
    fields << BytesToHex(RecordField(record, RecIntervals, RecIntervalBytes))
           << QString::number(record.Bytes[RecFlags]);
    return fields;
}

TTextTable Table(const QList<QStringList>& rows, const QList<QList<TCellKind>>& kinds)
{
    TTextTable table = Table(rows);
    for (int i = 0; i < kinds.size() && i < rows.size(); ++i)
        table[size_t(i)].Kinds = kinds[i];
    return table;
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString file = dir.filePath(name);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file));
    return file;
}
} // namespace

class TestAccessUsersImport : public QObject
{
    Q_OBJECT
private slots:
    void titles_data();
    void titles();
    void columnsInAnyOrderAndMissing();
    void refusedValues_data();
    void refusedValues();
    void unreadableCells();
    void warnings();
    void warnedOnlyBeyondTheLimits_data();
    void warnedOnlyBeyondTheLimits();
    void appendAndLimit_data();
    void appendAndLimit();
    void csvVariants_data();
    void csvVariants();
    void roundTrip_data();
    void roundTrip();
    void titlesBelowACaption_data();
    void titlesBelowACaption();
    void rowsWithoutUserData();
    void flags_data();
    void flags();
    void csvResavedByAnOfficeProgram_data();
    void csvResavedByAnOfficeProgram();
    void rowListsStayShort();
    void longValuesCutInMessages();
    void findByEveryField_data();
    void findByEveryField();
};

void TestAccessUsersImport::titles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("column");
    QTest::newRow("Russian") << "Имя пользователя" << int(TUserColumn::Name);
    QTest::newRow("English") << "User name" << int(TUserColumn::Name);
    // Case and blanks do not count, not even a blank inside the title: this one stands for
    // Телефон1.
    QTest::newRow("case and blanks") << " телефон 1 " << int(TUserColumn::Phone1);
    QTest::newRow("card, English") << "CARD CODE" << int(TUserColumn::Card);
    QTest::newRow("days") << "Days" << int(TUserColumn::Days);
    QTest::newRow("unknown") << "Примечание" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestAccessUsersImport::titles()
{
    QFETCH(QString, title);
    QFETCH(int, column);
    const std::optional<TUserColumn> found = UserColumnOfTitle(title);
    QCOMPARE(found ? int(*found) : -1, column);
}

void TestAccessUsersImport::columnsInAnyOrderAndMissing()
{
    // A blank line before the titles, an unknown column, the card and days first, no name column.
    const TUsersImport import =
        ImportUsersTable(Table({{},
                                {"Days", "Примечание", "Код карты", "Телефон2", "Interval1"},
                                {"12345xxx", "что угодно", "abc", "+7 (916) 123-45-67", "8:00 - 17:30"},
                                {"", "", "", "", ""},
                                {"", "", "", "", ""},
                                {"xxxxxxx8", "", "", "", ""}}),
                         {}, false);
    QVERIFY2(!import.Refused(), qPrintable(import.Errors.join('\n')));
    // The blank rows are passed over, so the two records come from rows 3 and 6 of the table.
    QCOMPARE(int(import.Records.size()), 2);
    // Values are brought to one form on the way: abc is filled up with zeros to ten digits, the
    // phone loses its blanks, brackets and hyphens, and 8:00 may lack its leading zero.
    const TAccessUserRecord& first = import.Records[0];
    QCOMPARE(first.Bytes[RecDaysOfWeek], uint8_t(0x1F));
    QCOMPARE(CodeToDisplayText(RecordCard(first)), QStringLiteral("0000000ABC"));
    QCOMPARE(RecordPhone(first, RecPhone2), QStringLiteral("+79161234567"));
    QCOMPARE(IntervalText(first, RecIntervals), QStringLiteral("08:00-17:30"));
    // Missing columns: what "Добавить пользователя" gives a first user.
    QCOMPARE(RecordName(first), QStringLiteral("Пользователь 1"));
    // The default name follows the place among the records, not the row: this user stands in row 6
    // and is number 2.
    QCOMPARE(RecordName(import.Records[1]), QStringLiteral("Пользователь 2"));
    QCOMPARE(RecordField(first, RecPhone1, Phone8Size), QByteArray(Phone8Size, '\0'));
    QCOMPARE(first.Bytes[RecDoors], uint8_t(0));
    QCOMPARE(first.Bytes[RecFlags], uint8_t(0));
    QCOMPARE(import.Records[1].Bytes[RecDaysOfWeek], uint8_t(0x80));
    QCOMPARE(RecordCard(import.Records[1]), QByteArray(Card5Size, '\0'));
}

void TestAccessUsersImport::refusedValues_data()
{
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QStringList>("errors");
    const QStringList good = {"Иванов",      "Склад",    "",         "",          "08:00-17:30",
                              "00:00-00:00", "1x3xxxxx", "12345xxx", "00000000AB"};
    auto with = [&](int column, const QString& value) {
        QStringList row = good;
        row[column] = value;
        return row;
    };
    QTest::newRow("doors") << QList<QStringList>{Titles, good, with(6, "12a4xxxx")}
                           << QStringList{"строка 3: Двери «12a4xxxx»"};
    QTest::newRow("digit in the wrong place")
        << QList<QStringList>{Titles, with(7, "21xxxxxx")} << QStringList{"строка 2: Дни «21xxxxxx»"};
    QTest::newRow("card letter beyond F") << QList<QStringList>{Titles, with(8, "00000000AG")}
                                          << QStringList{"строка 2: Код карты «00000000AG»"};
    QTest::newRow("card of 11 digits") << QList<QStringList>{Titles, with(8, "12345678901")}
                                       << QStringList{"строка 2: Код карты «12345678901»"};
    QTest::newRow("phone with letters")
        << QList<QStringList>{Titles, with(2, "8 916 ABC")} << QStringList{"строка 2: Телефон1 «8 916 ABC»"};
    QTest::newRow("phone of 13 digits") << QList<QStringList>{Titles, with(3, "+7916123456789")}
                                        << QStringList{"строка 2: Телефон2 «+7916123456789»: больше 12 цифр"};
    QTest::newRow("interval") << QList<QStringList>{Titles, with(4, "8-17"), good, with(5, "08:00-256:00")}
                              << QStringList{"строка 2: Интервал1 «8-17»",
                                             "строка 4: Интервал2 «08:00-256:00»"};
    QTest::newRow("no titles") << QList<QStringList>{{"a", "b"}, good}
                               << QStringList{"строка 1: нет ни одного известного заголовка"};
    QList<QStringList> captions(TitleRowsLooked, QStringList{"Список"});
    QTest::newRow("titles below ten filled rows")
        << (captions << Titles << good) << QStringList{"строка 1: нет ни одного известного заголовка"};
    QTest::newRow("flag that is neither yes nor no")
        << QList<QStringList>{{"Имя пользователя", "Включить сирену"},
                              {"Анна", "да"},
                              {"Борис", "может быть"}}
        << QStringList{"строка 3: Включить сирену «может быть»: ожидается «да» или «нет»"};
    QTest::newRow("title twice") << QList<QStringList>{{"Дни", "Days"}, {"1xxxxxxx", "1xxxxxxx"}}
                                 << QStringList{"строка 1: столбец «Days» встречается дважды"};
    QTest::newRow("empty file") << QList<QStringList>{} << QStringList{"в файле нет строки заголовков"};
    QTest::newRow("titles only") << QList<QStringList>{Titles}
                                 << QStringList{"в файле нет ни одного пользователя"};
    QTest::newRow("titles and empty rows")
        << QList<QStringList>{Titles, {}, {"", " "}} << QStringList{"в файле нет ни одного пользователя"};
    QTest::newRow("NUL in a name")
        << QList<QStringList>{Titles, good, with(0, QStringLiteral("Ива") + QChar(0) + QStringLiteral("нов"))}
        << QStringList{"строка 3: столбец A («Имя пользователя»): в тексте знак с кодом 0"};
    QTest::newRow("NUL in the card, column I")
        << QList<QStringList>{Titles, with(8, QStringLiteral("AB") + QChar(0))}
        << QStringList{"строка 2: столбец I («Код карты»): в тексте знак с кодом 0"};
}

// Every row is checked and every reason given; a refused table yields no users at all.
void TestAccessUsersImport::refusedValues()
{
    QFETCH(QList<QStringList>, rows);
    QFETCH(QStringList, errors);
    // A user is present and append is true, so the empty result below proves that a refusal does
    // not hand back the earlier users either.
    const TUsersImport import = ImportUsersTable(Table(rows), {BenchlikeUser(1)}, true);
    QVERIFY(import.Refused());
    QVERIFY(import.Records.empty());
    QCOMPARE(import.Errors.size(), errors.size());
    for (int i = 0; i < errors.size(); ++i)
        QVERIFY2(import.Errors[i].startsWith(errors[i]), qPrintable(import.Errors[i]));
    QVERIFY(ImportRefusedText("users.csv", import).contains(import.Errors.constFirst()));
}

// The cells a reader could not take refuse the file where the import reads them, naming the row
// and the column; elsewhere (a column the import does not know) they do no harm.
void TestAccessUsersImport::unreadableCells()
{
    TTextTable table = Table({{"Примечание", "Имя пользователя"}, {"", ""}, {"x", "Анна"}, {"", ""}});
    // Column 1 is the name column, so the fault counts even though the row has no text and would
    // otherwise be passed over.
    table[1].Faults.insert(1, QStringLiteral("формула без вычисленного значения"));
    // Column 0 has an unknown title and column 27 lies beyond the titles, so neither fault may add
    // an error. The good user Анна is still dropped because of the fault in row 2.
    table[2].Faults.insert(0, QStringLiteral("ошибка в ячейке (#DIV/0!)"));
    table[3].Faults.insert(27, QStringLiteral("ошибка в ячейке (#N/A)"));
    TUsersImport import = ImportUsersTable(table, {}, false);
    QCOMPARE(import.Errors,
             QStringList{"строка 2: столбец B («Имя пользователя»): формула без вычисленного значения"});
    QVERIFY(import.Records.empty());

    // Far columns are named as a spreadsheet names them.
    table = Table({QStringList(27, QString()) << QStringLiteral("Имя пользователя"), {"x"}});
    // Index 27 is the 28th column: A to Z take 0 to 25, AA is 26 and AB is 27. The row itself has
    // one field, so the fault lies past its end and still has to be found.
    table[1].Faults.insert(27, QStringLiteral("формула без вычисленного значения"));
    import = ImportUsersTable(table, {}, false);
    QCOMPARE(import.Errors,
             QStringList{"строка 2: столбец AB («Имя пользователя»): формула без вычисленного значения"});
}

void TestAccessUsersImport::warnings()
{
    // Three values are taken with a warning each: a name of 19 letters, a character outside
    // Windows-1251, and an interval with the times 30:00 and 17:75. One warning covers the whole
    // interval, even with both ends wrong.
    const TUsersImport import = ImportUsersTable(Table({{"Имя пользователя", "Подразделение", "Интервал1"},
                                                        {"Константинопольский", "Отдел 😀", "30:00-17:75"}}),
                                                 {}, false);
    QVERIFY(!import.Refused());
    QCOMPARE(RecordName(import.Records[0]), QStringLiteral("Константинополь"));
    QCOMPARE(import.Warnings.size(), 3);
    QVERIFY(import.Warnings[0].startsWith("строка 2: Имя пользователя «Константинопольский» длиннее 15"));
    QVERIFY(import.Warnings[1].startsWith("строка 2: Подразделение «Отдел 😀»"));
    QVERIFY(import.Warnings[2].startsWith("строка 2: Интервал1 «30:00-17:75»: время вне суток"));
    // Kept as written: the export writes such bytes, the import gives them back.
    QCOMPARE(import.Records[0].Bytes[RecIntervals], uint8_t(30));
    QCOMPARE(import.Records[0].Bytes[RecIntervals + 3], uint8_t(75));
}

void TestAccessUsersImport::warnedOnlyBeyondTheLimits_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("warning"); // its start, or empty for none
    QTest::newRow("name of 15") << "Имя пользователя"
                                << "Константинополь"
                                << "";
    QTest::newRow("name of 16") << "Имя пользователя"
                                << "Константинополье"
                                << "строка 2: Имя пользователя «Константинополье» длиннее 15";
    QTest::newRow("department of 15") << "Подразделение"
                                      << "Бухгалтерия 123"
                                      << "";
    QTest::newRow("interval inside the day") << "Интервал1"
                                             << "08:30-23:59"
                                             << "";
    QTest::newRow("midnight to midnight") << "Интервал2"
                                          << "00:00-00:00"
                                          << "";
    // Hours end at 23 and minutes at 59, so 24:00 here and 17:60 below already get a warning.
    QTest::newRow("hour 24") << "Интервал1"
                             << "24:00-08:00"
                             << "строка 2: Интервал1 «24:00-08:00»: время вне суток";
    QTest::newRow("minutes as hours") << "Интервал1"
                                      << "30:10-08:30"
                                      << "строка 2: Интервал1 «30:10-08:30»: время вне суток";
    QTest::newRow("minute 60 at the end") << "Интервал2"
                                          << "08:00-17:60"
                                          << "строка 2: Интервал2 «08:00-17:60»: время вне суток";
    QTest::newRow("end hour 59") << "Интервал2"
                                 << "08:00-59:00"
                                 << "строка 2: Интервал2 «08:00-59:00»: время вне суток";
}

// A value just at its limit is taken silently; just beyond it is warned about.
void TestAccessUsersImport::warnedOnlyBeyondTheLimits()
{
    QFETCH(QString, title);
    QFETCH(QString, value);
    QFETCH(QString, warning);
    const TUsersImport import = ImportUsersTable(Table({{title}, {value}}), {}, false);
    QVERIFY2(!import.Refused(), qPrintable(import.Errors.join('\n')));
    QCOMPARE(int(import.Records.size()), 1);
    if (warning.isEmpty()) {
        QVERIFY2(import.Warnings.isEmpty(), qPrintable(import.Warnings.join('\n')));
    } else {
        QCOMPARE(import.Warnings.size(), 1);
        QVERIFY2(import.Warnings[0].startsWith(warning), qPrintable(import.Warnings[0]));
    }
    // The value is stored in spite of a warning: the name cut to NameCapacity, the interval with
    // its bytes unchanged, so 24:00-08:00 reads back the same.
    if (title == QLatin1String("Имя пользователя"))
        QCOMPARE(RecordName(import.Records[0]), value.left(NameCapacity));
    // The final 1 of the title picks the first four interval bytes; otherwise the second four are
    // read.
    if (title.startsWith(QStringLiteral("Интервал")))
        QCOMPARE(IntervalText(import.Records[0], title.endsWith(u'1') ? RecIntervals : RecIntervals + 4),
                 value);
}

void TestAccessUsersImport::appendAndLimit_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("append");
    QTest::addColumn<int>("count"); // -1: refused
    QTest::newRow("replace") << 5 << 3 << false << 3;
    QTest::newRow("append") << 5 << 3 << true << 8;
    // The limit counts the resulting list. When replacing, the 100 users present do not matter;
    // when appending, 2000 + 48 just fits and 2000 + 49 is refused.
    QTest::newRow("replace, 2048") << 100 << 2048 << false << 2048;
    QTest::newRow("replace, 2049") << 0 << 2049 << false << -1;
    QTest::newRow("append up to 2048") << 2000 << 48 << true << 2048;
    QTest::newRow("append beyond 2048") << 2000 << 49 << true << -1;
}

void TestAccessUsersImport::appendAndLimit()
{
    QFETCH(int, existing);
    QFETCH(int, rows);
    QFETCH(bool, append);
    QFETCH(int, count);
    TAccessUserRecordDynArray before;
    for (int i = 0; i < existing; ++i)
        before.push_back(BenchlikeUser(i));
    // A single known column is enough for a user. Names are left out on purpose, because the last
    // check looks at the default ones.
    QList<QStringList> table = {{"Дни"}};
    for (int i = 0; i < rows; ++i)
        table << QStringList{"1xxxxxxx"};
    const TUsersImport import = ImportUsersTable(Table(table), before, append);
    if (count < 0) {
        QCOMPARE(import.Errors.size(), 1);
        QVERIFY2(import.Errors[0].contains("2048"), qPrintable(import.Errors[0]));
        QVERIFY(import.Records.empty());
        return;
    }
    QVERIFY(!import.Refused());
    QCOMPARE(int(import.Records.size()), count);
    QCOMPARE(import.FirstImported, append ? existing : 0);
    QCOMPARE(import.ImportedCount(), rows);
    // std::equal reads as many records from the result as there were before, which the size check
    // above makes sure of. The name check after it meets two forms: 8 users end with Пользователь
    // 8, but 2048 end with Пользовател2048, where eleven letters and four digits fill the fifteen
    // places.
    if (append)
        QVERIFY(std::equal(before.begin(), before.end(), import.Records.begin()));
    // Default names count on from the users before them.
    QCOMPARE(RecordName(import.Records.back()), count >= 1000 ? QStringLiteral("Пользовател%1").arg(count)
                                                              : QStringLiteral("Пользователь %1").arg(count));
}

void TestAccessUsersImport::csvVariants_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Both texts describe the same user. In the comma text the semicolon inside the quoted
    // Анна;Мария must not be taken for the separator, and doubled quotes stand for one quote.
    const QString semicolons =
        QStringLiteral("Имя пользователя;Подразделение;Телефон1;Двери\r\n"
                       "\"Анна;Мария\";\"Цех \"\"Север\"\"\";+79161234567;1x3xxxxx\r\n");
    QString commas = QStringLiteral("Имя пользователя,Подразделение,Телефон1,Двери\n"
                                    "\"Анна;Мария\",\"Цех \"\"Север\"\"\",+79161234567,1x3xxxxx\n");
    QTest::newRow("UTF-8 with BOM, semicolons") << (QByteArray("\xEF\xBB\xBF") + semicolons.toUtf8());
    QTest::newRow("UTF-8, commas") << commas.toUtf8();
    // These bytes have no BOM and are not valid UTF-8, so the reader has to tell the encoding from
    // the content.
    QTest::newRow("Windows-1251, semicolons") << ToWin1251(semicolons);
}

void TestAccessUsersImport::csvVariants()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString file = dir.filePath("users.csv");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closed before the import, so that buffered bytes are on disk when the file is opened by its
    // name.
    out.close();
    const TUsersImport import = ImportUsersFile(file, {}, false);
    QVERIFY2(!import.Refused(), qPrintable(import.Errors.join('\n')));
    QCOMPARE(int(import.Records.size()), 1);
    QCOMPARE(RecordName(import.Records[0]), QStringLiteral("Анна;Мария"));
    QCOMPARE(RecordDepartment(import.Records[0]), QStringLiteral("Цех \"Север\""));
    QCOMPARE(RecordPhone(import.Records[0], RecPhone1), QStringLiteral("+79161234567"));
    QCOMPARE(import.Records[0].Bytes[RecDoors], uint8_t(0x05));
}

void TestAccessUsersImport::roundTrip_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("xlsx") << "xlsx";
    QTest::newRow("csv") << "csv";
}

// 2048 users through the program's own export and back: every exported field as it was.
void TestAccessUsersImport::roundTrip()
{
    QFETCH(QString, suffix);
    TAccessUserRecordDynArray records;
    for (int i = 0; i < MaxAccessUsers; ++i)
        records.push_back(BenchlikeUser(i));
    QTemporaryDir dir;
    const QString file = dir.filePath("users." + suffix);
    const std::optional<TSheet> sheet = BuildUsersSheet(records);
    QVERIFY(suffix == "csv" ? WriteCsv(file, *sheet) : WriteXlsx(file, *sheet));
    const TUsersImport import = ImportUsersFile(file, {}, false);
    // Warnings are expected here, as many intervals lie outside a day; only errors fail the test.
    // Five of them are enough for the message, since thousands are possible.
    QVERIFY2(!import.Refused(), qPrintable(import.Errors.mid(0, 5).join('\n')));
    QCOMPARE(int(import.Records.size()), MaxAccessUsers);
    for (int i = 0; i < MaxAccessUsers; ++i) {
        QCOMPARE(Exported(import.Records[size_t(i)]), Exported(records[size_t(i)]));
        // The bytes from the start up to RecFlags are compared as well, because equal texts need
        // not mean equal bytes. What lies from RecFlags on is left out.
        QCOMPARE(RecordField(import.Records[size_t(i)], 0, RecFlags),
                 RecordField(records[size_t(i)], 0, RecFlags)); // doors and card bytes
    }
}

void TestAccessUsersImport::findByEveryField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("row");
    QTest::newRow("name, any case") << "ИВАН" << 0 << false << 2;
    QTest::newRow("department") << "бухгал" << 0 << false << 1;
    QTest::newRow("card digits") << "beef" << 0 << false << 3;
    QTest::newRow("phone 1") << "4951234" << 0 << false << 1;
    // Blanks and brackets in the searched text are ignored for a phone: 81255 is found within
    // 88125551234.
    QTest::newRow("phone 2, written with separators") << "(812) 55" << 0 << false << 3;
    // The row the search starts from is tried last: from 2 the order is 3, 0, 1, 2.
    QTest::newRow("wraps around") << "ИВАН" << 2 << false << 2;
    // Backward from 0 the order is 3, 2, 1, 0. Row 3 has no а, so Иван in row 2 is found before
    // Анна in row 0.
    QTest::newRow("backward wraps") << "а" << 0 << true << 2;
    // With -1 no row is selected and a backward search begins at the last row, whose card
    // 00DEADBEEF contains a 0.
    QTest::newRow("nothing selected, backward") << "0" << -1 << true << 3;
    QTest::newRow("no match") << "нет" << 0 << false << -1;
    QTest::newRow("empty text") << "" << 0 << false << -1;
}

void TestAccessUsersImport::findByEveryField()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(bool, backward);
    QFETCH(int, row);
    TAccessUserRecordDynArray records(4);
    SetRecordName(records[0], "Анна");
    SetRecordName(records[1], "Пётр");
    SetRecordDepartment(records[1], "Бухгалтерия");
    SetRecordPhone(records[1], RecPhone1, "+74951234567");
    SetRecordName(records[2], "Иван");
    SetRecordCard(records[3], DisplayTextToCode("00DEADBEEF"));
    SetRecordPhone(records[3], RecPhone2, "88125551234");
    QCOMPARE(FindAccessUser(records, text, from, backward), row);
}

void TestAccessUsersImport::titlesBelowACaption_data()
{
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<int>("users");
    const QStringList user = {"Анна", "1x3xxxxx"};
    QTest::newRow("a caption and an empty row")
        << QList<QStringList>{{"Пользователи склада"}, {}, {"Имя пользователя", "Двери"}, user} << 1;
    QTest::newRow("two caption rows") << QList<QStringList>{{"Список", "на 01.03.2024"},
                                                            {"Отдел кадров"},
                                                            {"Имя пользователя", "Двери"},
                                                            user,
                                                            user}
                                      << 2;
}

// A caption above the titles, as office workers write them, does not hide the list.
void TestAccessUsersImport::titlesBelowACaption()
{
    QFETCH(QList<QStringList>, rows);
    QFETCH(int, users);
    const TUsersImport import = ImportUsersTable(Table(rows), {}, false);
    QVERIFY2(!import.Refused(), qPrintable(import.Errors.join('\n')));
    QCOMPARE(import.ImportedCount(), users);
    QCOMPARE(RecordName(import.Records[0]), QStringLiteral("Анна"));
    QCOMPARE(import.Records[0].Bytes[RecDoors], uint8_t(0x05));
    QVERIFY2(import.Warnings.isEmpty(), qPrintable(import.Warnings.join('\n')));
}

// A note or a sum in a column the list does not have is no user: the row is left out and named.
void TestAccessUsersImport::rowsWithoutUserData()
{
    const TUsersImport import = ImportUsersTable(Table({{"Имя пользователя", "Примечание", "Код карты"},
                                                        {"Анна", "", "00000000AB"},
                                                        {"", "всего: 1", ""},
                                                        {"", "", ""},
                                                        {" ", "проверено", " "}}),
                                                 {}, false);
    QVERIFY2(!import.Refused(), qPrintable(import.Errors.join('\n')));
    QCOMPARE(import.ImportedCount(), 1);
    QCOMPARE(import.Warnings.size(), 1);
    QVERIFY2(import.Warnings[0].startsWith("строки 3, 5 пропущены"), qPrintable(import.Warnings[0]));
}

void TestAccessUsersImport::flags_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("flags");
    const QStringList all = UsersTitles().mid(UsersSheetFlagsColumn);
    QTest::newRow("as the export writes them")
        << all << QStringList{"да", "нет", "да", "нет", "нет", "да"}
        << int(FlagReportPhone1 | FlagReportPhoneSecurity | FlagActionNotifyStatus);
    QTest::newRow("English, booleans, empty")
        << QStringList{"Reports to phone 2", "Switch the siren on", "Access by a call from phone 1",
                       "Announce the status"}
        << QStringList{"YES", "TRUE", "1", ""}
        << int(FlagReportPhone2 | FlagActionSirene | FlagActionAccessPhone1);
    QTest::newRow("none set") << all << QStringList{"нет", "no", "0", "FALSE", "ложь", ""} << 0;
    // An older list has no flag columns: the flags are what "Добавить пользователя" gives.
    QTest::newRow("no flag columns") << QStringList{"Дни"} << QStringList{"12345xxx"} << 0;
}

void TestAccessUsersImport::flags()
{
    QFETCH(QStringList, titles);
    QFETCH(QStringList, values);
    QFETCH(int, flags);
    const TUsersImport import = ImportUsersTable(
        Table({QStringList{"Имя пользователя"} + titles, QStringList{"Анна"} + values}), {}, false);
    QVERIFY2(!import.Refused(), qPrintable(import.Errors.join('\n')));
    QCOMPARE(int(import.Records[0].Bytes[RecFlags]), flags);
}

void TestAccessUsersImport::csvResavedByAnOfficeProgram_data()
{
    QTest::addColumn<QByteArray>("line");      // one user after the titles
    QTest::addColumn<QString>("question");     // its start, or empty for none
    QTest::addColumn<QStringList>("warnings"); // their starts
    QTest::addColumn<QString>("card");
    QTest::newRow("as the export writes it")
        << QByteArray("\"007\";\"+79161234567\";\"0000001E05\"") << "" << QStringList() << "0000001E05";
    // "0000001E05" became 100000 and "+7916..." a number.
    QTest::newRow("saved again as numbers")
        << QByteArray("7;79161234567;100000") << "Коды карт в строках 2"
        << QStringList{"имена или подразделения в строках 2", "телефоны в строках 2"} << "0000100000";
    QTest::newRow("ten digits are the code the export wrote")
        << QByteArray("Анна;\"+79161234567\";1234567890") << "" << QStringList() << "1234567890";
    QTest::newRow("00000000E0 as 0") << QByteArray("Анна;;0") << "Коды карт в строках 2" << QStringList()
                                     << "0000000000";
    QTest::newRow("texts a number would not show")
        << QByteArray("007;+79161234567;00000012E3") << "" << QStringList() << "00000012E3";
    QTest::newRow("a date as an office program wrote it")
        << QByteArray("03/01/24;;\"00000000AB\"") << "" << QStringList{"имена или подразделения в строках 2"}
        << "00000000AB";
}

// The .csv keeps no cell formats: a value outside quotes that a spreadsheet reads as a number or a
// date may have been one when an office program saved the file. A card code that is then shorter
// than the export's ten digits gets the question of a number cell, a phone the warning.
void TestAccessUsersImport::csvResavedByAnOfficeProgram()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, question);
    QFETCH(QStringList, warnings);
    QFETCH(QString, card);
    QTemporaryDir dir;
    const QString file = WriteFile(
        dir, "users.csv", "\xEF\xBB\xBF\"Имя пользователя\";\"Телефон1\";\"Код карты\"\r\n" + line + "\r\n");
    const TUsersImport import = ImportUsersFile(file, {}, false);
    QVERIFY2(!import.Refused(), qPrintable(import.Errors.join('\n')));
    QCOMPARE(CodeToDisplayText(RecordCard(import.Records[0])), card);
    if (question.isEmpty())
        QVERIFY2(import.Question.isEmpty(), qPrintable(import.Question));
    else
        QVERIFY2(import.Question.startsWith(question), qPrintable(import.Question));
    QCOMPARE(import.Warnings.size(), warnings.size());
    for (int i = 0; i < warnings.size(); ++i)
        QVERIFY2(import.Warnings[i].startsWith(warnings[i]), qPrintable(import.Warnings[i]));
}

// 290 rows of phones from number cells give one short line: the rows as a range.
void TestAccessUsersImport::rowListsStayShort()
{
    QList<QStringList> rows = {{"Телефон1", "Код карты"}};
    QList<QList<TCellKind>> kinds = {{}};
    for (int i = 0; i < 290; ++i) {
        rows << QStringList{"79161234567", "12345"};
        kinds << QList<TCellKind>{TCellKind::Number, TCellKind::Number};
    }
    const TUsersImport import = ImportUsersTable(Table(rows, kinds), {}, false);
    QVERIFY2(!import.Refused(), qPrintable(import.Errors.join('\n')));
    QCOMPARE(import.Warnings.size(), 1);
    QVERIFY2(import.Warnings[0].startsWith("телефоны в строках 2–291 взяты"), qPrintable(import.Warnings[0]));
    QVERIFY2(import.Question.startsWith("Коды карт в строках 2–291 взяты"), qPrintable(import.Question));
    QVERIFY2(import.Warnings[0].size() < 300, qPrintable(import.Warnings[0]));

    QCOMPARE(RowList({2, 3, 5, 6, 7, 9}), QStringLiteral("2, 3, 5–7, 9"));
    QList<int> scattered;
    for (int i = 0; i < 30; ++i)
        scattered << 2 + 2 * i;
    QCOMPARE(RowList(scattered), QStringLiteral("2, 4, 6, 8, 10, 12, 14, 16, 18, 20 и ещё 20"));
}

// A value of thousands of characters is cut in the message that quotes it.
void TestAccessUsersImport::longValuesCutInMessages()
{
    const QString spaces(32767, u' ');
    const TUsersImport import = ImportUsersTable(
        Table({{"Имя пользователя", "Двери"}, {"А" + spaces, ""}, {"Б", QString(5000, u'9')}}), {}, false);
    QCOMPARE(import.Errors.size(), 1);
    QVERIFY2(import.Errors[0].startsWith("строка 3: Двери «999"), qPrintable(import.Errors[0]));
    QVERIFY2(import.Errors[0].size() < 300, qPrintable(import.Errors[0].left(400)));
    QVERIFY2(import.Errors[0].contains("5000"), qPrintable(import.Errors[0].left(400)));
    QCOMPARE(import.Warnings.size(), 1);
    QVERIFY2(import.Warnings[0].startsWith("строка 2: Имя пользователя «А "), qPrintable(import.Warnings[0]));
    QVERIFY2(import.Warnings[0].size() < 300, qPrintable(import.Warnings[0].left(400)));
}

// No window is needed, so a QCoreApplication is enough. The .moc include is there because the
// Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestAccessUsersImport)
#include "tst_accessusersimport.moc"
