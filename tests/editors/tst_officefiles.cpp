#include "common/UserError.h"
#include "editors/AccessUsersExportUnit.h"
#include "editors/AccessUsersImportUnit.h"
#include "office/SheetFileReaderUnit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// QXR_FIXTURES must be a string literal, since the compiler joins it to "/office/" before
// QStringLiteral takes the whole.
QString Fixture(const QString& name)
{
    return QStringLiteral(QXR_FIXTURES "/office/") + name;
}

QByteArray FixtureBytes(const QString& name)
{
    QFile in(Fixture(name));
    // QVERIFY returns without a value and so cannot stand in a function returning bytes; qFatal
    // ends the whole run instead.
    if (!in.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(name));
    return in.readAll();
}

// What the list holds as the export writes it, card code included.
QList<QStringList> Fields(const TAccessUserRecordDynArray& records)
{
    // Two imports are compared through their exported text, so a difference in any exported field
    // fails the test, and the field lists can be compared directly.
    QList<QStringList> fields;
    for (const TAccessUserRecord& record : records)
        fields << UsersExportFields(record);
    return fields;
}

// Builds the table the importer would get from a file, with rows numbered from 1 as in a sheet. A
// row past the end of kinds gets an empty kind list, and a kind list may be shorter than its row;
// the header rows below are given none.
TTextTable Table(const QList<QStringList>& rows, const QList<QList<TCellKind>>& kinds)
{
    TTextTable table;
    for (int i = 0; i < rows.size(); ++i)
        table.push_back({i + 1, rows[i], {}, i < kinds.size() ? kinds[i] : QList<TCellKind>()});
    return table;
}

constexpr TCellKind T = TCellKind::Text;
constexpr TCellKind N = TCellKind::Number;
} // namespace

// A test column keeps its values in a QVariant, so the kind has to be a known metatype. The macro
// specializes a template and must stay outside any namespace and ahead of the first addColumn or
// QFETCH that uses the type.
Q_DECLARE_METATYPE(TCellKind)

class TestOfficeFiles : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row it made; the pair is matched by name alone.
    void typedLists_data();
    void typedLists();
    void numberDetection_data();
    void numberDetection();
    void generalNumberCard();
    void exponentCardRefused_data();
    void exponentCardRefused();
    void cardFromNumberCell_data();
    void cardFromNumberCell();
    void phonesFromNumberCells();
    void foundByContent();
    void otherFormatsRefused_data();
    void otherFormatsRefused();
};

void TestOfficeFiles::typedLists_data()
{
    // The column is a QString although the rows stream a const char*: Qt Test converts it, and
    // QFETCH must ask for QString.
    QTest::addColumn<QString>("file");
    // Typed into text cells, or the program's own export saved again by another program.
    for (const char* name : {"typed-text.xlsx", "typed-text.ods", "typed-text.xls", "export-libreoffice.xlsx",
                             "export-libreoffice.ods", "export-libreoffice.xls", "export-gnumeric.xlsx",
                             "export-gnumeric.ods", "export-gnumeric.xls"})
        QTest::newRow(name) << name;
}

// Each imports exactly as the typed .csv does, without a word.
void TestOfficeFiles::typedLists()
{
    QFETCH(QString, file);
    const TUsersImport typed = ImportUsersFile(Fixture("typed.csv"), {}, false);
    QVERIFY2(!typed.Refused(), qPrintable(typed.Errors.join('\n')));
    // The count is pinned first, so that two empty lists cannot pass as equal below.
    QCOMPARE(typed.ImportedCount(), 3);
    const TUsersImport import = ImportUsersFile(Fixture(file), {}, false);
    QVERIFY2(!import.Refused(), qPrintable(import.Errors.join('\n')));
    QCOMPARE(Fields(import.Records), Fields(typed.Records));
    QCOMPARE(import.Warnings, QStringList());
}

void TestOfficeFiles::numberDetection_data()
{
    QTest::addColumn<QString>("file");
    for (const char* name : {"typed-numbers.xlsx", "typed-numbers.ods", "typed-numbers.xls"})
        QTest::newRow(name) << name;
}

// The same list with the numbers the spreadsheet made of it: the card codes, doors and days come back
// as typed, the phones as the numbers they became, with a warning naming their rows.
void TestOfficeFiles::numberDetection()
{
    QFETCH(QString, file);
    const TUsersImport typed = ImportUsersFile(Fixture("typed.csv"), {}, false);
    const TUsersImport import = ImportUsersFile(Fixture(file), {}, false);
    QVERIFY2(!import.Refused(), qPrintable(import.Errors.join('\n')));
    QCOMPARE(import.ImportedCount(), 3);
    for (size_t i = 0; i < 3; ++i) {
        const QStringList got = UsersExportFields(import.Records[i]);
        const QStringList want = UsersExportFields(typed.Records[i]);
        for (const int column : {0, 4, 5, 6, 7, 8})
            QCOMPARE(got[column], want[column]);
    }
    QCOMPARE(RecordPhone(import.Records[0], RecPhone1), QStringLiteral("79161234567"));
    QCOMPARE(RecordPhone(import.Records[0], RecPhone2), QStringLiteral("441234503"));
    // The department "007" became the number 7; the phones are numbers in rows 2 to 4.
    QCOMPARE(import.Warnings.size(), 2);
    QVERIFY2(import.Warnings[0].startsWith("имена или подразделения в строках 4 взяты из ячеек с числом"),
             qPrintable(import.Warnings[0]));
    QVERIFY2(import.Warnings[1].startsWith("телефоны в строках 2–4"), qPrintable(import.Warnings[1]));
    QVERIFY2(import.Question.startsWith("Коды карт в строках 2, 4"), qPrintable(import.Question));
}

// Gnumeric keeps a typed "0000001E05" as the number 100000 in the general format and shows it so: the
// code is taken as shown only when the installer answers the question that names its row.
void TestOfficeFiles::generalNumberCard()
{
    const TUsersImport import = ImportUsersFile(Fixture("exponent-gnumeric.xls"), {}, false);
    QVERIFY2(!import.Refused(), qPrintable(import.Errors.join('\n')));
    // Records[1] is row 3. Read as a number, 1E05 is 100000, which is then padded to ten digits.
    QCOMPARE(CodeToDisplayText(RecordCard(import.Records[1])), QStringLiteral("0000100000"));
    QCOMPARE(import.Warnings.size(), 1);
    QVERIFY2(import.Question.startsWith("Коды карт в строках 2, 3"), qPrintable(import.Question));
}

void TestOfficeFiles::exponentCardRefused_data()
{
    QTest::addColumn<QString>("file");
    for (const char* name : {"exponent.xlsx", "exponent.ods", "exponent.xls", "exponent.csv"})
        QTest::newRow(name) << name;
}

// "0000001E05" became 1.00E+05: the file is refused with the row and what to do, never card 0000100000.
void TestOfficeFiles::exponentCardRefused()
{
    QFETCH(QString, file);
    QByteArray bytes = FixtureBytes(file);
    // Only the .csv needs the change, made on the bytes before they are written to a copy that
    // keeps the name and extension.
    if (file.endsWith(".csv")) // as a spreadsheet saves the number again
        bytes.replace("0000001E05", "1.00E+05");
    QTemporaryDir dir;
    const QString copy = dir.filePath(file);
    QFile out(copy);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closing flushes the buffered bytes; without it the import could read a short file.
    out.close();
    const TUsersImport import = ImportUsersFile(copy, {}, false);
    QVERIFY(import.Refused());
    // One bad card empties the whole result: the good rows are not handed over either.
    QVERIFY(import.Records.empty());
    QCOMPARE(import.Errors.size(), 1);
    QVERIFY2(import.Errors[0].startsWith("строка 3: Код карты «1.00E+05»"), qPrintable(import.Errors[0]));
    QVERIFY2(import.Errors[0].contains("задайте столбцу текстовый формат"), qPrintable(import.Errors[0]));
}

void TestOfficeFiles::cardFromNumberCell_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TCellKind>("kind");
    QTest::addColumn<QString>("card"); // empty: refused
    QTest::newRow("digits padded") << "12345" << N << "0000012345";
    QTest::newRow("ten digits") << "1234567890" << N << "1234567890";
    QTest::newRow("eleven digits") << "12345678901" << N << "";
    QTest::newRow("exponent format") << "100000" << TCellKind::ExponentNumber << "";
    QTest::newRow("fraction format") << "2" << TCellKind::FractionNumber << "";
    QTest::newRow("not whole") << "12.5" << N << "";
    QTest::newRow("negative") << "-12" << N << "";
    QTest::newRow("too large to show its digits") << "1e+20" << N << "";
    QTest::newRow("whole, longer than a code") << "1.2345678e+16" << N << "";
    QTest::newRow("format unknown") << "12345" << TCellKind::NumberOfUnknownFormat << "";
    QTest::newRow("text in exponent form") << "1.00E+05" << T << "";
    QTest::newRow("text, exponent with sign") << "1E+05" << T << "";
    QTest::newRow("text, hexadecimal code") << "1E05" << T << "0000001E05";
}

void TestOfficeFiles::cardFromNumberCell()
{
    QFETCH(QString, text);
    QFETCH(TCellKind, kind);
    QFETCH(QString, card);
    const TUsersImport import = ImportUsersTable(
        Table({{"Имя пользователя", "Код карты"}, {"Анна", text}}, {{}, {T, kind}}), {}, false);
    if (card.isEmpty()) {
        QVERIFY(import.Refused());
        QCOMPARE(import.Errors.size(), 1);
        QVERIFY2(import.Errors[0].startsWith("строка 2: Код карты"), qPrintable(import.Errors[0]));
        // A whole number is too long, not fractional.
        if (text.contains(u'e') && kind == N)
            QVERIFY2(import.Errors[0].contains("длиннее 10 цифр"), qPrintable(import.Errors[0]));
        QVERIFY2(import.Errors[0].contains("задайте столбцу текстовый формат"), qPrintable(import.Errors[0]));
        return;
    }
    QVERIFY2(!import.Refused(), qPrintable(import.Errors.join('\n')));
    QCOMPARE(CodeToDisplayText(RecordCard(import.Records[0])), card);
}

void TestOfficeFiles::phonesFromNumberCells()
{
    // Row 3 keeps its phones as text and is not warned about, though its doors are a number. Row 4
    // has only its second phone as a number, and row 5 has both yet is named once.
    const TUsersImport import = ImportUsersTable(Table({{"Телефон1", "Телефон2", "Двери"},
                                                        {"79161234567", "", "12345678"},
                                                        {"+79161234567", "0441234503", "12345678"},
                                                        {"", "441234503", ""},
                                                        {"89031234567", "89031234568", ""}},
                                                       {{}, {N, T, N}, {T, T, N}, {T, N}, {N, N}}),
                                                 {}, false);
    QVERIFY2(!import.Refused(), qPrintable(import.Errors.join('\n')));
    QCOMPARE(RecordPhone(import.Records[0], RecPhone1), QStringLiteral("79161234567"));
    // Doors typed as the digits 1 to 8 set all eight bits, number cell or not.
    QCOMPARE(import.Records[0].Bytes[RecDoors], uint8_t(0xFF));
    QCOMPARE(import.Warnings.size(), 1);
    QVERIFY2(import.Warnings[0].startsWith("телефоны в строках 2, 4, 5 взяты из числовых ячеек"),
             qPrintable(import.Warnings[0]));
    QVERIFY(import.Warnings[0].contains("задайте столбцу текстовый формат"));
}

// The content tells the format: a workbook under another name is read all the same.
void TestOfficeFiles::foundByContent()
{
    const TUsersImport typed = ImportUsersFile(Fixture("typed.csv"), {}, false);
    QTemporaryDir dir;
    // Each copy gets the extension of a format other than its own. The first pair is spelled out
    // so that the element type of the list can be deduced.
    for (const auto& [from, to] : {std::pair{"typed-text.xls", "list.xlsx"},
                                   {"typed-text.ods", "list.xls"},
                                   {"typed-text.xlsx", "list.csv"},
                                   {"typed.csv", "list.ods"}}) {
        const QString file = dir.filePath(to);
        // QFile::copy does not overwrite, so the target must be gone first; a failed remove of a
        // file that is not there does no harm.
        QFile::remove(file);
        QVERIFY(QFile::copy(Fixture(from), file));
        const TUsersImport import = ImportUsersFile(file, {}, false);
        QVERIFY2(!import.Refused(), qPrintable(import.Errors.join('\n')));
        QCOMPARE(Fields(import.Records), Fields(typed.Records));
    }
}

void TestOfficeFiles::otherFormatsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray noWorkbook = FixtureBytes("typed-text.xls");
    // The same compound document with its stream renamed as a text document's.
    const QByteArray workbook("W\0o\0r\0k\0b\0o\0o\0k\0", 16);
    // Makes sure the fixture holds the stream name, in two bytes per letter; otherwise the replace
    // would change nothing. The length 16 is given because a plain literal would end at its first
    // zero byte.
    QVERIFY(noWorkbook.contains(workbook));
    noWorkbook.replace(workbook, QByteArray("D\0o\0c\0u\0m\0e\0n\0t\0", 16));
    // Entry names stand uncompressed in a zip, so they can be replaced in place. Old and new names
    // have equal length, which keeps the offsets in the archive valid.
    QByteArray docx = FixtureBytes("typed-text.xlsx");
    docx.replace("xl/workbook.xml", "wd/document.xml");
    docx.replace("xl/worksheets/sheet1.xml", "xl/worksheets/letter.xml");
    // A fixed formula gives the same bytes on every run, so a failure can be repeated.
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    QTest::newRow("pdf") << QByteArray("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n");
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    QTest::newRow("another program's zip") << docx;
    QTest::newRow("compound document without a workbook") << noWorkbook;
    QTest::newRow("bytes of no format") << noise;
}

// Refused with the formats that are read; the list stays as it was.
void TestOfficeFiles::otherFormatsRefused()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    // Every row is saved as .xlsx, so a supported extension must not get the content accepted.
    const QString file = dir.filePath("list.xlsx");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    try {
        ImportUsersFile(file, {}, false);
        // Reached only when nothing was thrown: a returned result, even a refused one, counts as a
        // failure here.
        QFAIL("imported");
    } catch (const TUserError& e) {
        QVERIFY2(e.message().contains("формат не поддерживается"), qPrintable(e.message()));
        for (const char* format : {".xlsx", ".ods", ".xls", ".csv"})
            QVERIFY2(e.message().contains(format), qPrintable(e.message()));
        QVERIFY2(e.message().contains(file), qPrintable(e.message()));
    }
}

// Starts a QCoreApplication only, so the import code under test must work without widgets.
QTEST_GUILESS_MAIN(TestOfficeFiles)
#include "tst_officefiles.moc"
