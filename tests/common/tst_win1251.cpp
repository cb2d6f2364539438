/*
 * Checks the conversion between QString and single-byte windows-1251 text in both directions. One
 * table pins chosen characters to their byte values, another covers text the code page cannot
 * hold, and two sweeps over byte values test the mapping as a whole: one for being reversible, one
 * against Qt's own decoder. The sweeps need each other, since a round trip alone would also accept
 * a wrong table that is reversible.
 */
#include "common/Win1251.h"

#include <QStringDecoder>
#include <QTest>

class TestWin1251 : public QObject
{
    Q_OBJECT
private slots:
    void knownCharacters_data();
    void knownCharacters();
    void unmappableBecomesQuestionMark_data();
    void unmappableBecomesQuestionMark();
    void everyByteRoundTrips();
    void agreesWithTheSystemCodec();
};

void TestWin1251::knownCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The explicit length 6 keeps the embedded NUL and the '~' after it; without it both literals
    // would end after "A=1;".
    QTest::newRow("ascii and nul") << QString::fromLatin1("A=1;\0~", 6) << QByteArray("A=1;\0~", 6);
    QTest::newRow("capital A .. ya") << QStringLiteral("АЯ") << QByteArray("\xC0\xDF");
    QTest::newRow("small a .. ya") << QStringLiteral("ая") << QByteArray("\xE0\xFF");
    QTest::newRow("yo") << QStringLiteral("Ёё") << QByteArray("\xA8\xB8");
    QTest::newRow("numero, euro") << QStringLiteral("№€") << QByteArray("\xB9\x88");
    QTest::newRow("ukrainian") << QStringLiteral("ҐґЇїІіЄє")
                               << QByteArray("\xA5\xB4\xAF\xBF\xB2\xB3\xAA\xBA");
    QTest::newRow("serbian") << QStringLiteral("ЂђЉљЊњЋћЏџ")
                             << QByteArray("\x80\x90\x8A\x9A\x8C\x9C\x8E\x9E\x8F\x9F");
    QTest::newRow("punctuation") << QStringLiteral("«»–—…\u00A0") << QByteArray("\xAB\xBB\x96\x97\x85\xA0");
    QTest::newRow("word") << QStringLiteral("Склад 1") << QByteArray("\xD1\xEA\xEB\xE0\xE4 1");
}

void TestWin1251::knownCharacters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ToWin1251(text), bytes);
    QCOMPARE(FromWin1251(bytes), text);
}

void TestWin1251::unmappableBecomesQuestionMark_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("latin u umlaut") << QStringLiteral("aüb") << QByteArray("a?b");
    QTest::newRow("chinese") << QStringLiteral("中文") << QByteArray("??");
    // U+1F600 takes two UTF-16 units in a QString, yet the pair must give one '?', so four units
    // become three bytes.
    QTest::newRow("astral plane is one character") << QStringLiteral("x\U0001F600y") << QByteArray("x?y");
    QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) << QByteArray("?");
    // Only the unpaired unit is replaced; the 'z' after it must not be swallowed as the missing
    // half of a pair.
    QTest::newRow("lone low surrogate") << (QString(QChar(0xDC00)) + u'z') << QByteArray("?z");
    QTest::newRow("U+0400 is not in the code page") << QString(QChar(0x0400)) << QByteArray("?");
}

void TestWin1251::unmappableBecomesQuestionMark()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ToWin1251(text), bytes);
}

void TestWin1251::everyByteRoundTrips()
{
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString text = FromWin1251(all);
    // 256 units for 256 bytes means that none is dropped or widened, not even NUL or the
    // unassigned 0x98.
    QCOMPARE(text.size(), 256);
    QCOMPARE(ToWin1251(text), all);
}

// An independent table, where the Qt build has one.
void TestWin1251::agreesWithTheSystemCodec()
{
    QStringDecoder decoder("windows-1251");
    if (!decoder.isValid())
        QSKIP("no windows-1251 codec in this Qt build");
    // The lower half is plain ASCII, so the comparison starts at the first byte where the code
    // page has its own characters.
    for (int b = 0x80; b < 0x100; ++b) {
        if (b == 0x98) // unassigned in the code page
            continue;
        const QByteArray one(1, char(b));
        QCOMPARE(FromWin1251(one), QString(decoder(one)));
    }
}

QTEST_APPLESS_MAIN(TestWin1251)
#include "tst_win1251.moc"
