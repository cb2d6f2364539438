// The users' list through the program's export, an office program that saves it again, and the
// import: every field comes back, or a question, a warning or a refusal names the row.
#include "ChildProcess.h"
#include "common/IniFile.h"
#include "common/Utils.h"
#include "editors/AccessUsersExportUnit.h"
#include "editors/AccessUsersImportUnit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {
QString Fixture(const QString& name)
{
    return QStringLiteral(QXR_FIXTURES "/office/roundtrip/") + name;
}

// The list the fixtures were made of: names with ";", ",", quotes and blanks at either end, texts that
// look like numbers and dates, flags, cards with letters and leading zeros.
TAccessUserRecordDynArray FixtureUsers()
{
    const IniFile ini(Fixture(QStringLiteral("users.nlt")));
    return LoadAccessUsers(ini, QStringLiteral("General"), {}).Records;
}

// Every field an export holds and an import sets.
QStringList Fields(const TAccessUserRecord& record)
{
    return UsersExportFields(record) << BytesToHex(RecordField(record, RecIntervals, RecIntervalBytes))
                                     << QString::number(record.Bytes[RecFlags]);
}

// The rows a message names: "строка 3: ...", "в строках 2–4, 7 ...".
QSet<int> RowsNamed(const QStringList& lines)
{
    static const QRegularExpression list(QStringLiteral("строк[а-я]*\\s+((?:\\d+(?:–\\d+)?(?:, )?)+)"));
    static const QRegularExpression item(QStringLiteral("(\\d+)(?:–(\\d+))?"));
    QSet<int> rows;
    for (const QString& line : lines)
        for (const QRegularExpressionMatch& m : list.globalMatch(line))
            for (const QRegularExpressionMatch& i : item.globalMatch(m.captured(1))) {
                const int from = i.captured(1).toInt();
                const int to = i.captured(2).isEmpty() ? from : i.captured(2).toInt();
                for (int r = from; r <= to; ++r)
                    rows << r;
            }
    return rows;
}

// What changed is named: the fields of every user that came back otherwise stand in a line that
// names its row. changed gets the rows that changed.
void CheckChangesNamed(const TAccessUserRecordDynArray& want, const TUsersImport& import, QSet<int>& changed,
                       const QList<int>& leftOut = {})
{
    const QSet<int> named = RowsNamed(QStringList(import.Warnings) << import.Question);
    for (size_t i = 0; i < want.size(); ++i) {
        QStringList got = Fields(import.Records.at(i));
        QStringList expected = Fields(want[i]);
        for (const int column : leftOut)
            got[column] = expected[column] = QString();
        if (got == expected)
            continue;
        const int row = int(i) + 2;
        changed << row;
        if (!named.contains(row))
            qWarning("row %d: %s\n   instead of %s", row, qPrintable(got.join(u'|')),
                     qPrintable(expected.join(u'|')));
        QVERIFY2(named.contains(row), qPrintable(import.Warnings.join('\n') + u'\n' + import.Question));
    }
}

TUsersImport Import(const QString& file)
{
    const TUsersImport import = ImportUsersFile(file, {}, false);
    return import;
}

// The program's own export of the list imported again, in both formats: the same users, quietly.
void CheckExportedAgain(const TAccessUserRecordDynArray& records)
{
    QTemporaryDir dir;
    for (const char* suffix : {"xlsx", "csv"}) {
        const QString file = dir.filePath(QStringLiteral("again.") + suffix);
        const std::optional<TSheet> sheet = BuildUsersSheet(records);
        QVERIFY(suffix[0] == 'c' ? WriteCsv(file, *sheet) : WriteXlsx(file, *sheet));
        const TUsersImport again = Import(file);
        QVERIFY2(!again.Refused(), qPrintable(again.Errors.join('\n')));
        QCOMPARE(again.Warnings, QStringList());
        QCOMPARE(again.Question, QString());
        QCOMPARE(again.Records.size(), records.size());
        for (size_t i = 0; i < records.size(); ++i)
            QCOMPARE(Fields(again.Records[i]), Fields(records[i]));
    }
}
} // namespace

class TestUsersRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void officeFiles_data();
    void officeFiles();
    void throughLibreOfficeNow_data();
    void throughLibreOfficeNow();

private:
    TAccessUserRecordDynArray Users;
};

void TestUsersRoundTrip::initTestCase()
{
    Users = FixtureUsers();
    QCOMPARE(int(Users.size()), 10);
    QCOMPARE(RecordName(Users[4]), QStringLiteral(" Анна"));
    QCOMPARE(RecordName(Users[5]), QStringLiteral("Анна "));
    QCOMPARE(Users[0].Bytes[RecFlags], uint8_t(0xFC));
}

void TestUsersRoundTrip::officeFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("exact");         // every field back, not a word said
    QTest::addColumn<QList<int>>("refused"); // the rows a refusal names; empty: taken
    const QList<int> taken;
    // The program's own files, and its .xlsx saved again by an office program, which keeps text cells.
    for (const char* file : {"export.xlsx", "export.csv", "libreoffice-xlsx.xlsx", "libreoffice-xlsx.ods",
                             "libreoffice-xlsx.xls", "libreoffice-xlsx.csv", "gnumeric-xlsx.xlsx",
                             "gnumeric-xlsx.ods", "gnumeric-xlsx.xls"})
        QTest::newRow(file) << file << true << taken;
    // Gnumeric writes a .csv without quotes: "12.03" and "101" could have been numbers.
    QTest::newRow("gnumeric-xlsx.csv") << "gnumeric-xlsx.csv" << false << taken;
    // The .csv opened with LibreOffice's number detection: the card codes of rows 3 to 5 became
    // 1.00E+05, 1.20E+04 and 0.00E+00, "007" became 7, the phones numbers, a date 03/01/24.
    for (const char* file : {"libreoffice-csv-ru.xlsx", "libreoffice-csv-ru.ods", "libreoffice-csv-ru.xls",
                             "libreoffice-csv-ru.csv", "libreoffice-csv-en.csv"})
        QTest::newRow(file) << file << false << QList<int>{3, 4, 5};
}

void TestUsersRoundTrip::officeFiles()
{
    QFETCH(QString, file);
    QFETCH(bool, exact);
    QFETCH(QList<int>, refused);
    const TUsersImport import = Import(Fixture(file));
    if (!refused.isEmpty()) {
        QVERIFY(import.Refused());
        QVERIFY(import.Records.empty());
        const QList<int> named = RowsNamed(import.Errors).values();
        QCOMPARE(QSet<int>(named.begin(), named.end()), QSet<int>(refused.begin(), refused.end()));
        // Without the lost codes the rest is taken, and each change is named.
        TTextTable table = ReadUsersFile(Fixture(file));
        const qsizetype card = table[0].Cells.indexOf(UsersCardTitle());
        QVERIFY(card >= 0);
        for (TTextRow& row : table)
            if (card < row.Cells.size())
                row.Cells[card].clear();
        const TUsersImport rest = ImportUsersTable(table, {}, false);
        QVERIFY2(!rest.Refused(), qPrintable(rest.Errors.join('\n')));
        QCOMPARE(rest.Records.size(), Users.size());
        QSet<int> changed;
        CheckChangesNamed(Users, rest, changed, {UsersSheetCardColumn});
        QVERIFY(!changed.isEmpty());
        return;
    }
    QVERIFY2(!import.Refused(), qPrintable(import.Errors.join('\n')));
    QCOMPARE(import.Records.size(), Users.size());
    QSet<int> changed;
    CheckChangesNamed(Users, import, changed);
    if (exact) {
        QCOMPARE(changed, QSet<int>());
        QCOMPARE(import.Warnings, QStringList());
        QCOMPARE(import.Question, QString());
    }
    // And back: what was taken, exported again, is taken again the same.
    CheckExportedAgain(import.Records);
}

void TestUsersRoundTrip::throughLibreOfficeNow_data()
{
    QTest::addColumn<QString>("format");
    for (const char* format : {"ods", "xls", "xlsx", "csv"})
        QTest::newRow(format) << format;
}

// The same through the LibreOffice of this machine, where there is one: the fixtures hold the checks,
// this one sees a newer LibreOffice.
void TestUsersRoundTrip::throughLibreOfficeNow()
{
    QFETCH(QString, format);
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("no LibreOffice here");
    QTemporaryDir dir;
    const QString exported = dir.filePath(QStringLiteral("users.xlsx"));
    QVERIFY(WriteXlsx(exported, *BuildUsersSheet(Users)));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString filter = format == QLatin1String("csv")
                               ? QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1")
                               : format;
    TChildProcess office;
    // A profile of its own, so that no other LibreOffice of the machine is in the way.
    office.start(soffice,
                 {QStringLiteral("-env:UserInstallation=") +
                      QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
                  QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                  filter, QStringLiteral("--outdir"), out, exported});
    QVERIFY(office.waitForFinished(150000));
    const QString saved = out + QStringLiteral("/users.") + format;
    QVERIFY2(QFile::exists(saved), office.readAllStandardError().constData());
    const TUsersImport import = Import(saved);
    QVERIFY2(!import.Refused(), qPrintable(import.Errors.join('\n')));
    QCOMPARE(import.Records.size(), Users.size());
    QSet<int> changed;
    CheckChangesNamed(Users, import, changed);
    QCOMPARE(changed, QSet<int>());
    QCOMPARE(import.Warnings, QStringList());
    QCOMPARE(import.Question, QString());
}

QTEST_GUILESS_MAIN(TestUsersRoundTrip)
#include "tst_usersroundtrip.moc"
