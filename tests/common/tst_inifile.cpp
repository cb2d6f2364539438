#include "common/IniFile.h"
#include "common/UserError.h"
#include "common/Win1251.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The check macros leave a function with a bare return, so this helper has to be void, and a
// failure here ends the helper but not the calling test. The file is opened without the Text flag,
// so CR and LF reach the disk exactly as given. Leaving the function closes the file, which
// flushes it before an IniFile opens the same path.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    // QVERIFY cannot be used in a function that returns a value. The marker matches no expected
    // content in these tests, so an unreadable file shows up as a failed comparison in the caller.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row.
    void init();

    void missingFileReadsEmptyAndIsCreated();
    void nothingWrittenWritesNothing();
    void foreignLinesStayByteForByte();
    void replacementKeepsKeySpellingAndPlace();
    void newKeyGoesAfterLastKeyOfItsSection();
    void newKeyInSectionWithoutKeys();
    void newSectionGoesToTheEnd();
    void lookupsIgnoreCase();
    // A slot ending in _data supplies the rows for the slot of the same name without the suffix,
    // which then runs once per row.
    void values_data();
    void values();
    void duplicatesFirstWins();
    void writtenValuesReadBackExactly_data();
    void writtenValuesReadBackExactly();
    void lineEndsBecomeCrLf_data();
    void lineEndsBecomeCrLf();
    void textIsWindows1251OnDisk();
    void integers_data();
    void integers();
    void booleans_data();
    void booleans();
    void writtenNumbersAndBooleans();
    void sectionsAndKeysAreListedOnce();
    void deleteKeyKeepsIndexRight();
    void oddNamesDoNotCorrupt();
    void noBreakSpaceIsPartOfName();
    void failedSaveLeavesTargetAlone();
    void saveIntoReadOnlyDirectory();
    void largeFileIsFast();

private:
    // One directory serves the whole test object and is removed with it, so files from earlier
    // tests are still there while later ones run.
    QTemporaryDir Dir;
    QString Path;
};

void TestIniFile::init()
{
    QVERIFY(Dir.isValid());
    Path = Dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentTestFunction()));
    // The name comes from the test function and not from the data row, so all rows of one test
    // share a path. Without this removal, a row that expects a missing file would read what the
    // row before it left behind.
    QFile::remove(Path);
}

void TestIniFile::missingFileReadsEmptyAndIsCreated()
{
    IniFile ini(Path);
    QVERIFY(!ini.Exists());
    QCOMPARE(ini.ReadString("General", "Project", "none"), QStringLiteral("none"));
    QVERIFY(ini.ReadSections().isEmpty());
    ini.WriteString("General", "Project", "a.nlt");
    QVERIFY(ini.Modified());
    ini.UpdateFile();
    QVERIFY(!ini.Modified());
    QVERIFY(ini.Exists());
    QCOMPARE(ReadBytes(Path), QByteArray("[General]\r\nProject=a.nlt\r\n"));
}

void TestIniFile::nothingWrittenWritesNothing()
{
    WriteBytes(Path, "[A]\nx=1\n");
    IniFile ini(Path);
    // Names match without regard to case, so this finds x in [A] and sees an equal value. Had it
    // counted as a change, the save would have turned the LF line ends below into CR LF.
    ini.WriteString("a", "X", "1"); // the same value: no change
    QVERIFY(!ini.Modified());
    ini.UpdateFile();
    QCOMPARE(ReadBytes(Path), QByteArray("[A]\nx=1\n"));

    IniFile missing(Dir.filePath("never.ini"));
    missing.UpdateFile();
    QVERIFY(!missing.Exists());
}

void TestIniFile::foreignLinesStayByteForByte()
{
    // The sample mixes lines that are not key lines with one oddly spaced key. A save has to carry
    // all of them through unchanged, including the tabs and trailing blanks around Key, because
    // only the line whose value changed may be rebuilt.
    const QByteArray before = "; made by hand\r\n"
                              "loose=line before any section\r\n"
                              "\r\n"
                              "[Sec]   ; trailing text\r\n"
                              "  ; indented comment = with equals\r\n"
                              "no equals sign here\r\n"
                              "\tKey\t=\t\"quoted\"  \r\n"
                              "[broken header\r\n"
                              "\r\n"
                              "[Other]\r\n"
                              "a=1\r\n";
    WriteBytes(Path, before);
    IniFile ini(Path);
    QCOMPARE(ini.ReadString("Sec", "Key", ""), QStringLiteral("quoted"));
    ini.WriteString("Other", "a", "2");
    ini.UpdateFile();
    QByteArray after = before;
    after.replace("a=1", "a=2");
    QCOMPARE(ReadBytes(Path), after);
}

void TestIniFile::replacementKeepsKeySpellingAndPlace()
{
    WriteBytes(Path, "[Zone]\r\n  ZoneName = old value\r\nNext=1\r\n");
    IniFile ini(Path);
    // Only the text after the equals sign and its blank is replaced. The indent, the spelling
    // ZoneName and the spacing around the sign come from the file, not from the names passed here.
    ini.WriteString("ZONE", "zonename", "new");
    ini.UpdateFile();
    QCOMPARE(ReadBytes(Path), QByteArray("[Zone]\r\n  ZoneName = new\r\nNext=1\r\n"));
}

void TestIniFile::newKeyGoesAfterLastKeyOfItsSection()
{
    WriteBytes(Path, "[A]\r\nx=1\r\n; about B\r\n\r\n\r\n[B]\r\ny=2\r\n\r\n");
    IniFile ini(Path);
    // A new key goes directly below the last key of its section, not below the comments and blank
    // lines that follow, since those often belong to the next section. So z lands under x, and w
    // then lands under z.
    ini.WriteString("A", "z", "3");
    ini.WriteString("A", "w", "4");
    // The two lines inserted into [A] have pushed [B] down by two, so this write succeeds only if
    // the stored positions of later sections moved as well.
    ini.WriteString("B", "v", "5");
    ini.WriteString("A", "x", "9"); // the index still points at the right line
    ini.UpdateFile();
    QCOMPARE(ReadBytes(Path),
             QByteArray("[A]\r\nx=9\r\nz=3\r\nw=4\r\n; about B\r\n\r\n\r\n[B]\r\ny=2\r\nv=5\r\n\r\n"));
}

void TestIniFile::newKeyInSectionWithoutKeys()
{
    WriteBytes(Path, "[A]\r\n; nothing yet\r\n[B]\r\n");
    IniFile ini(Path);
    // With no key to follow, the new line goes right under the header, ahead of the comment.
    ini.WriteString("A", "k", "1");
    ini.WriteString("B", "k", "2");
    ini.UpdateFile();
    QCOMPARE(ReadBytes(Path), QByteArray("[A]\r\nk=1\r\n; nothing yet\r\n[B]\r\nk=2\r\n"));
}

void TestIniFile::newSectionGoesToTheEnd()
{
    WriteBytes(Path, "[A]\r\nx=1"); // no line end at the end
    IniFile ini(Path);
    ini.WriteString("New", "k", "v");
    // This inserts a line above [New], which was appended a moment ago. The next write must still
    // find that section, now one line lower, and must match it as "new" instead of adding a second
    // one. The unfinished last line x=1 also has to gain a line end first, or y=2 would be glued
    // to it.
    ini.WriteString("A", "y", "2");
    ini.WriteString("new", "k2", "v2");
    ini.UpdateFile();
    QCOMPARE(ReadBytes(Path), QByteArray("[A]\r\nx=1\r\ny=2\r\n[New]\r\nk=v\r\nk2=v2\r\n"));
}

void TestIniFile::lookupsIgnoreCase()
{
    // [Раздел] Ключ=значение in Windows-1251
    WriteBytes(Path, "[\xD0\xE0\xE7\xE4\xE5\xEB]\r\n\xCA\xEB\xFE\xF7=\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n"
                     "[ComPort]\r\nBaudRate=38400\r\n");
    IniFile ini(Path);
    QCOMPARE(ini.ReadString("comport", "BAUDRATE", ""), QStringLiteral("38400"));
    // Blanks around the requested names are dropped, just as they are around names in the file.
    QCOMPARE(ini.ReadString(" ComPort ", " baudrate ", ""), QStringLiteral("38400"));
    QVERIFY(ini.SectionExists("COMPORT"));
    QVERIFY(ini.ValueExists("ComPort", "baudRate"));
    QVERIFY(!ini.ValueExists("ComPort", "Baud"));
    // Windows-1251 names, compared without case as Windows compares them.
    QCOMPARE(ini.ReadString("РАЗДЕЛ", "ключ", ""), QStringLiteral("значение"));
}

void TestIniFile::values_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QByteArray("k=v") << QStringLiteral("v");
    QTest::newRow("blanks around") << QByteArray("  k \t=  v w \t") << QStringLiteral("v w");
    // The key is present with nothing after the sign, so the result is an empty string and not the
    // default that values() passes.
    QTest::newRow("empty") << QByteArray("k=") << QString();
    QTest::newRow("double quotes") << QByteArray("k=\" v \"") << QStringLiteral(" v ");
    QTest::newRow("single quotes") << QByteArray("k='v'") << QStringLiteral("v");
    // One pair of quotes is taken off and no more: ""v"" becomes "v" with its inner quotes kept.
    QTest::newRow("only one pair") << QByteArray("k=\"\"v\"\"") << QStringLiteral("\"v\"");
    QTest::newRow("quotes inside") << QByteArray("k=\"a\" b \"c\"") << QStringLiteral("a\" b \"c");
    // Quotes come off only when the first and last characters are the same quote sign. The next
    // row adds that a single character cannot serve as both ends.
    QTest::newRow("unmatched quotes") << QByteArray("k=\"v'") << QStringLiteral("\"v'");
    QTest::newRow("lone quote") << QByteArray("k=\"") << QStringLiteral("\"");
    QTest::newRow("empty quotes") << QByteArray("k=''") << QString();
    QTest::newRow("second equals sign") << QByteArray("k=a=b") << QStringLiteral("a=b");
    QTest::newRow("semicolon in value") << QByteArray("k=a ; b") << QStringLiteral("a ; b");
}

void TestIniFile::values()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, value);
    WriteBytes(Path, "[S]\r\n" + line + "\r\n");
    IniFile ini(Path);
    QCOMPARE(ini.ReadString("S", "k", "default"), value);
}

void TestIniFile::duplicatesFirstWins()
{
    WriteBytes(Path, "[S]\r\nk=first\r\nK=second\r\n[s]\r\nk=third\r\nonly=here\r\n");
    IniFile ini(Path);
    QCOMPARE(ini.ReadString("S", "k", ""), QStringLiteral("first"));
    QVERIFY(!ini.ValueExists("S", "only")); // the second [s] is hidden
    ini.WriteString("S", "k", "new");
    // The key exists in the second [s], but that section is out of reach, so a new line is added
    // to the first. It goes below K=second: a hidden duplicate still counts as the last key when
    // the place is chosen.
    ini.WriteString("S", "only", "x");
    ini.UpdateFile();
    QCOMPARE(ReadBytes(Path),
             QByteArray("[S]\r\nk=new\r\nK=second\r\nonly=x\r\n[s]\r\nk=third\r\nonly=here\r\n"));
}

void TestIniFile::lineEndsBecomeCrLf_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("LF") << QByteArray("[A]\nx=1\n\n;c\n[B]\ny=2\n");
    QTest::newRow("CR") << QByteArray("[A]\rx=1\r\r;c\r[B]\ry=2\r");
    // LF followed by CR is two line ends, not one, which gives the blank line before ;c. The three
    // inputs therefore describe the same lines and must save to the same bytes.
    QTest::newRow("mixed") << QByteArray("[A]\r\nx=1\n\r;c\r\n[B]\ny=2");
}

void TestIniFile::lineEndsBecomeCrLf()
{
    QFETCH(QByteArray, input);
    WriteBytes(Path, input);
    IniFile ini(Path);
    QCOMPARE(ini.ReadString("A", "x", ""), QStringLiteral("1"));
    QCOMPARE(ini.ReadString("B", "y", ""), QStringLiteral("2"));
    // A change is needed here, because an unmodified file is not written and would keep its old
    // line ends.
    ini.WriteString("B", "z", "3");
    ini.UpdateFile();
    QCOMPARE(ReadBytes(Path), QByteArray("[A]\r\nx=1\r\n\r\n;c\r\n[B]\r\ny=2\r\nz=3\r\n"));
}

void TestIniFile::textIsWindows1251OnDisk()
{
    {
        IniFile ini(Path);
        ini.WriteString("Зона", "Имя", "Склад №1");
        // A line break inside a value would start a new line in the file, and [three] would then
        // be read as a header. Each CR and each LF is stored as one blank, so CR LF turns into
        // two.
        ini.WriteString("S", "multi", "one\r\ntwo\n[three]");
        ini.UpdateFile();
    }
    // The literal is split before the 1 because a hex escape takes in every hex digit that
    // follows, and \xB91 would no longer be one byte.
    QCOMPARE(ReadBytes(Path), QByteArray("[\xC7\xEE\xED\xE0]\r\n\xC8\xEC\xFF=\xD1\xEA\xEB\xE0\xE4 \xB9"
                                         "1\r\n[S]\r\nmulti=one  two [three]\r\n"));
    IniFile again(Path);
    QCOMPARE(again.ReadString("зона", "имя", ""), QStringLiteral("Склад №1"));
}

void TestIniFile::integers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    // Must equal the default passed to ReadInteger in integers(), since rows that expect def are
    // checked against that call.
    const int def = -77;
    // A null string tells integers() to write no file at all, which differs from a key with an
    // empty value.
    QTest::newRow("missing") << QString() << def;
    QTest::newRow("decimal") << QStringLiteral("38400") << 38400;
    QTest::newRow("negative") << QStringLiteral("-12") << -12;
    QTest::newRow("plus sign") << QStringLiteral("+7") << 7;
    QTest::newRow("leading zeros") << QStringLiteral("007") << 7;
    QTest::newRow("trimmed") << QStringLiteral("  42 ") << 42;
    QTest::newRow("quoted") << QStringLiteral("'5'") << 5;
    QTest::newRow("dollar hex") << QStringLiteral("$1F") << 31;
    QTest::newRow("dollar hex lower") << QStringLiteral("$ff") << 255;
    QTest::newRow("0x hex") << QStringLiteral("0x1f") << 31;
    QTest::newRow("0X hex") << QStringLiteral("0X10") << 16;
    QTest::newRow("negative hex") << QStringLiteral("-$10") << -16;
    // Hex is read as a 32-bit pattern, so $FFFFFFFF is -1 although 4294967295 does not fit in an
    // int. $100000000 needs a 33rd bit and gives the default. Decimal text has no such allowance:
    // 2147483648 is already out of range.
    QTest::newRow("hex takes 32 bits") << QStringLiteral("$FFFFFFFF") << -1;
    QTest::newRow("max") << QStringLiteral("2147483647") << 2147483647;
    // Written as a subtraction because 2147483648 does not fit in an int literal, and the minus
    // sign is applied only after the literal has its type.
    QTest::newRow("min") << QStringLiteral("-2147483648") << int(-2147483647 - 1);
    QTest::newRow("decimal overflow") << QStringLiteral("2147483648") << def;
    QTest::newRow("negative overflow") << QStringLiteral("-2147483649") << def;
    QTest::newRow("hex overflow") << QStringLiteral("$100000000") << def;
    QTest::newRow("long decimal") << QStringLiteral("99999999999999999999999") << def;
    QTest::newRow("trailing junk") << QStringLiteral("12abc") << def;
    QTest::newRow("inner blank") << QStringLiteral("1 2") << def;
    QTest::newRow("fraction") << QStringLiteral("1.5") << def;
    QTest::newRow("dollar alone") << QStringLiteral("$") << def;
    QTest::newRow("0x alone") << QStringLiteral("0x") << def;
    QTest::newRow("sign alone") << QStringLiteral("-") << def;
    QTest::newRow("hex digit without prefix") << QStringLiteral("1F") << def;
    QTest::newRow("word") << QStringLiteral("true") << def;
    // U+0663 is a digit to Unicode, and QChar::isDigit accepts it, but it must not be read as 3.
    QTest::newRow("arabic digit") << QString(QChar(0x0663)) << def;
}

void TestIniFile::integers()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    // The text as it stands in the file, blanks and quotes included.
    if (!text.isNull())
        WriteBytes(Path, "[S]\r\nn=" + ToWin1251(text) + "\r\n");
    const IniFile ini(Path);
    QCOMPARE(ini.ReadInteger("S", "n", -77), value);
}

void TestIniFile::booleans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("value");
    QTest::newRow("one") << QStringLiteral("1") << false << true;
    QTest::newRow("zero") << QStringLiteral("0") << true << false;
    QTest::newRow("any non-zero") << QStringLiteral("-2") << false << true;
    QTest::newRow("hex non-zero") << QStringLiteral("$10") << false << true;
    QTest::newRow("missing, default true") << QString() << true << true;
    QTest::newRow("missing, default false") << QString() << false << false;
    // Words are not understood as booleans. The text goes through the integer rules, and whatever
    // is no number gives the default, so "True" can come out false and "no" can come out true.
    QTest::newRow("word gives default") << QStringLiteral("True") << false << false;
    QTest::newRow("word gives default true") << QStringLiteral("no") << true << true;
}

void TestIniFile::booleans()
{
    QFETCH(QString, text);
    QFETCH(bool, defaultValue);
    QFETCH(bool, value);
    IniFile ini(Path);
    if (!text.isNull())
        ini.WriteString("S", "b", text);
    // There is no UpdateFile before this, so the value is read from memory.
    QCOMPARE(ini.ReadBool("S", "b", defaultValue), value);
}

void TestIniFile::writtenNumbersAndBooleans()
{
    IniFile ini(Path);
    ini.WriteInteger("S", "n", -2147483647 - 1);
    ini.WriteBool("S", "t", true);
    ini.WriteBool("S", "f", false);
    ini.UpdateFile();
    QCOMPARE(ReadBytes(Path), QByteArray("[S]\r\nn=-2147483648\r\nt=1\r\nf=0\r\n"));
}

void TestIniFile::sectionsAndKeysAreListedOnce()
{
    WriteBytes(Path,
               "[User1]\r\nPhone=1\r\n;x=y\r\nname=a\r\nPHONE=2\r\n[Keychain1]\r\n[user1]\r\nCard=0\r\n");
    IniFile ini(Path);
    ini.WriteString("Relays", "TroubleFlags", "0");
    // [User1] and [user1] count as one section, listed under the first spelling. Relays has not
    // been saved yet but is listed too, in its place at the end.
    QCOMPARE(ini.ReadSections(), (QStringList{"User1", "Keychain1", "Relays"}));
    // PHONE repeats Phone, ;x=y is a comment, and Card sits in the hidden second [user1], so two
    // keys remain, in file order.
    QCOMPARE(ini.ReadSectionKeys("USER1"), (QStringList{"Phone", "name"}));
    QVERIFY(ini.ReadSectionKeys("none").isEmpty());
}

void TestIniFile::deleteKeyKeepsIndexRight()
{
    WriteBytes(Path, "[S]\r\na=1\r\nb=2\r\nA=3\r\nc=4\r\n\r\n[T]\r\nx=1\r\n");
    IniFile ini(Path);
    // Removes just the first of the two matching lines. A=3 then becomes the one that lookups
    // find, and all lines below move up by one, which the following reads and writes of c depend
    // on.
    ini.DeleteKey("s", "a");
    QCOMPARE(ini.ReadString("S", "a", ""), QStringLiteral("3")); // the duplicate comes forward
    QCOMPARE(ini.ReadString("S", "c", ""), QStringLiteral("4"));
    ini.WriteString("S", "c", "5");
    ini.WriteString("S", "d", "6");
    // Deleting a key or a section that is not there does nothing and does not throw.
    ini.DeleteKey("S", "missing");
    ini.DeleteKey("missing", "a");
    ini.UpdateFile();
    QCOMPARE(ReadBytes(Path), QByteArray("[S]\r\nb=2\r\nA=3\r\nc=5\r\nd=6\r\n\r\n[T]\r\nx=1\r\n"));
}

void TestIniFile::oddNamesDoNotCorrupt()
{
    WriteBytes(Path, "[S]\r\n=empty key\r\n[]\r\nk=in empty section\r\n");
    IniFile ini(Path);
    QCOMPARE(ini.ReadString("S", "", ""), QStringLiteral("empty key"));
    QCOMPARE(ini.ReadString("", "k", ""), QStringLiteral("in empty section"));
    // Reading with a name that no line could hold gives the default, while writing with such a
    // name throws, as the loop below checks.
    QCOMPARE(ini.ReadString("S", "a=b", "def"), QStringLiteral("def"));
    QCOMPARE(ini.ReadString("S", "[S]", "def"), QStringLiteral("def"));
    ini.WriteString("S", "", "new");

    // Each of these would come back from disk as something else: a=b as key a with the value b=v,
    // ;comment as a comment, [T] as a header, and the last two as two lines. They are refused
    // before anything changes, so the final comparison shows only the accepted =new.
    const QStringList badKeys{"a=b", ";comment", "[T]", "a\nb", "a\rb"};
    for (const QString& key : badKeys) {
        try {
            ini.WriteString("S", key, "v");
            QFAIL(qPrintable("accepted the key " + key));
        } catch (const TUserError& e) {
            // The message names the file, so a user can tell which one the error is about.
            QVERIFY(e.message().contains(Path));
        }
    }
    QVERIFY_THROWS_EXCEPTION(TUserError, ini.WriteString("a\r\n[b", "k", "v"));
    ini.UpdateFile();
    QCOMPARE(ReadBytes(Path), QByteArray("[S]\r\n=new\r\n[]\r\nk=in empty section\r\n"));
}

// Reading trims only the ASCII blanks around a name, so lookups must trim no more: a no-break space
// (0xA0) in front of a name once made the listed key impossible to read.
void TestIniFile::noBreakSpaceIsPartOfName()
{
    WriteBytes(Path, "[\xA0Zone]\r\n\xA0Name=1\r\nName=2\r\n");
    IniFile ini(Path);
    // QString::trimmed() treats U+00A0 as a blank and would strip it, so it cannot be used on
    // names here.
    const QString nbsp(QChar(0xA0));
    QCOMPARE(ini.ReadSections(), QStringList(nbsp + "Zone"));
    QCOMPARE(ini.ReadSectionKeys(nbsp + "Zone"), QStringList({nbsp + "Name", "Name"}));
    QCOMPARE(ini.ReadString(nbsp + "Zone", nbsp + "Name", ""), QStringLiteral("1"));
    QCOMPARE(ini.ReadString(nbsp + "Zone", "Name", ""), QStringLiteral("2"));
    QVERIFY(!ini.SectionExists("Zone"));

    ini.WriteString(nbsp + "Zone", nbsp + "Name", "3");
    // Zone without the no-break space is a different name, so this adds a second section instead
    // of writing into the first.
    ini.WriteString("Zone", nbsp + "New", "4");
    ini.UpdateFile();
    QCOMPARE(ReadBytes(Path), QByteArray("[\xA0Zone]\r\n\xA0Name=3\r\nName=2\r\n[Zone]\r\n\xA0New=4\r\n"));
    const IniFile again(Path);
    QCOMPARE(again.ReadString("Zone", nbsp + "New", ""), QStringLiteral("4"));
}

void TestIniFile::failedSaveLeavesTargetAlone()
{
    // The target is a directory.
    const QString dirTarget = Dir.filePath("folder.ini");
    QVERIFY(QDir().mkpath(dirTarget));
    WriteBytes(dirTarget + "/inside.txt", "keep");
    {
        IniFile ini(dirTarget);
        QVERIFY(!ini.Exists());
        ini.WriteString("S", "k", "v");
        try {
            ini.UpdateFile();
            QFAIL("saved over a directory");
        } catch (const TUserError& e) {
            QCOMPARE(e.message(), "Не удалось записать файл " + dirTarget);
        }
        QVERIFY(ini.Modified());
    }
    QVERIFY(QFileInfo(dirTarget).isDir());
    QCOMPARE(ReadBytes(dirTarget + "/inside.txt"), QByteArray("keep"));

#ifdef Q_OS_UNIX
    // A pipe is no file to read or replace, and reading it must not block.
    const QString pipe = Dir.filePath("pipe.ini");
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    {
        IniFile ini(pipe);
        QVERIFY(!ini.Exists());
        ini.WriteString("S", "k", "v");
        QVERIFY_THROWS_EXCEPTION(TUserError, ini.UpdateFile());
    }
    QVERIFY(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
#endif

    // The directory does not exist.
    const QString noDir = Dir.filePath("missing/sub/project.nlt");
    IniFile ini(noDir);
    ini.WriteString("S", "k", "v");
    QVERIFY_THROWS_EXCEPTION(TUserError, ini.UpdateFile());
    QVERIFY(!QFileInfo::exists(noDir));
}

void TestIniFile::saveIntoReadOnlyDirectory()
{
#ifndef Q_OS_UNIX
    QSKIP("a folder's permissions are Unix ones");
#else
    if (geteuid() == 0)
        QSKIP("root writes into read-only directories");
    const QString sub = Dir.filePath("ro");
    QVERIFY(QDir().mkpath(sub));
    const QString target = sub + "/project.nlt";
    const QByteArray before = "[S]\r\nk=old\r\n";
    WriteBytes(target, before);
    QVERIFY(QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner));
    IniFile ini(target);
    ini.WriteString("S", "k", "new");
    QString message;
    try {
        ini.UpdateFile();
    } catch (const TUserError& e) {
        message = e.message();
    }
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(message, "Не удалось записать файл " + target);
    QCOMPARE(ReadBytes(target), before);
    QCOMPARE(QDir(sub).entryList(QDir::Files | QDir::Hidden), QStringList{"project.nlt"});
#endif
}

// A project with 2048 access users has about 40000 lines.
void TestIniFile::largeFileIsFast()
{
    constexpr int Sections = 2048;
    constexpr int KeysPerSection = 20;
    QElapsedTimer timer;
    timer.start();
    {
        IniFile ini(Path);
        // Fills the file with 2048 * 20 = 40960 keys, each a new line in memory. A search through
        // all lines on each call would make the time grow with the square of the file size, which
        // the limit at the end is there to catch.
        for (int s = 0; s < Sections; ++s)
            for (int k = 0; k < KeysPerSection; ++k)
                ini.WriteString(QStringLiteral("AccessUser%1").arg(s + 1), QStringLiteral("Key%1").arg(k),
                                QString::number(s * k));
        ini.UpdateFile();
    }
    IniFile ini(Path);
    for (int s = 0; s < Sections; ++s)
        for (int k = 0; k < KeysPerSection; ++k)
            QCOMPARE(ini.ReadInteger(QStringLiteral("accessuser%1").arg(s + 1),
                                     QStringLiteral("KEY%1").arg(k), -1),
                     s * k);
    // Rewriting every key of the loaded file in place.
    for (int s = 0; s < Sections; ++s)
        for (int k = 0; k < KeysPerSection; ++k)
            ini.WriteInteger(QStringLiteral("AccessUser%1").arg(s + 1), QStringLiteral("Key%1").arg(k), k);
    ini.UpdateFile();
    const qint64 elapsed = timer.elapsed();
    qInfo("40960 writes, reads and rewrites: %lld ms", elapsed);
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    // The first pass stored 2047 * 19 = 38893 under this key and the rewrite stored 19, so reading
    // 19 from a fresh object shows that the second save reached the disk.
    QCOMPARE(IniFile(Path).ReadInteger("AccessUser2048", "Key19", -1), 19);
}

// Starts the tests without creating an application object. The moc output is included after the
// class because Q_OBJECT is used in a source file, and its code needs the full class definition.
QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"

void TestIniFile::writtenValuesReadBackExactly_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << QStringLiteral("pass word") << QByteArray("Key=pass word");
    // Bare blanks at either end would be trimmed on reading, so the writer wraps such a value in
    // double quotes. An inner blank, as in the row above, needs none.
    QTest::newRow("leading blank") << QStringLiteral(" pass") << QByteArray("Key=\" pass\"");
    QTest::newRow("trailing blank") << QStringLiteral("pass ") << QByteArray("Key=\"pass \"");
    // Reading removes one matching pair, so a value that has its own pair gets another around it:
    // 'pass' is stored as "'pass'" and loses just the outer quotes. A single quote sign at one end
    // has no partner and is stored as it is.
    QTest::newRow("single quotes") << QStringLiteral("'pass'") << QByteArray("Key=\"'pass'\"");
    QTest::newRow("double quotes") << QStringLiteral("\"pass\"") << QByteArray("Key=\"\"pass\"\"");
    QTest::newRow("one quote") << QStringLiteral("\"pass") << QByteArray("Key=\"pass");
    QTest::newRow("empty") << QString() << QByteArray("Key=");
}

void TestIniFile::writtenValuesReadBackExactly()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, line);
    {
        IniFile ini(Path);
        ini.WriteString(QStringLiteral("S"), QStringLiteral("Key"), value);
        ini.UpdateFile();
    }
    // The line ends on both sides make this match a whole line, so extra quotes or blanks would
    // fail it.
    QVERIFY(ReadBytes(Path).contains("\r\n" + line + "\r\n"));
    // A fresh object reads from disk, and the default "?" keeps an empty value apart from a
    // missing key.
    QCOMPARE(IniFile(Path).ReadString(QStringLiteral("S"), QStringLiteral("Key"), QStringLiteral("?")),
             value);
}
