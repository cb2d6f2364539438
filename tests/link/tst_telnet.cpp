#include "link/TelnetUnit.h"

#include <QTest>

// The Telnet layer under rfc2217://: what a serial device server may send, cut anywhere.
namespace {

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Events as short text: "data:ff01", "do:0", "sb44:6500".
QString Text(const QList<TTelnetEvent>& events)
{
    QStringList parts;
    for (const TTelnetEvent& e : events) {
        switch (e.Kind) {
        case TTelnetEvent::TKind::Data:
            parts << QStringLiteral("data:") + QString::fromLatin1(e.Bytes.toHex());
            break;
        case TTelnetEvent::TKind::Will:
            parts << QStringLiteral("will:%1").arg(e.Option);
            break;
        case TTelnetEvent::TKind::Wont:
            parts << QStringLiteral("wont:%1").arg(e.Option);
            break;
        case TTelnetEvent::TKind::Do:
            parts << QStringLiteral("do:%1").arg(e.Option);
            break;
        case TTelnetEvent::TKind::Dont:
            parts << QStringLiteral("dont:%1").arg(e.Option);
            break;
        case TTelnetEvent::TKind::Subnegotiation:
            parts << QStringLiteral("sb%1:%2").arg(e.Option).arg(QString::fromLatin1(e.Bytes.toHex()));
            break;
        }
    }
    return parts.join(u' ');
}

// As the com port client sets it up: binary and suppress-go-ahead both ways, option 44 here only.
void SetUp(TTelnet& t)
{
    for (const unsigned char option : {0, 3}) {
        t.AcceptLocal(option);
        t.AcceptRemote(option);
    }
    t.AcceptLocal(44);
}

} // namespace

class TestTelnet : public QObject
{
    Q_OBJECT
private slots:
    // chunks: what arrives, cut as given ('|' between pieces, hex); asked: binary asked for both
    // ways first. events: all pieces' events, joined; sent: what this side answered.
    void receive_data()
    {
        QTest::addColumn<QString>("chunks");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QByteArray>("sent");

        QTest::newRow("plain data") << "0102fe" << false << "data:0102fe" << QByteArray();
        QTest::newRow("IAC IAC is one data byte") << "01ffff02" << false << "data:01ff02" << QByteArray();
        QTest::newRow("IAC IAC cut between the two")
            << "01ff|ff02" << false << "data:01 data:ff02" << QByteArray();
        QTest::newRow("IAC IAC IAC IAC") << "ffffffff" << false << "data:ffff" << QByteArray();
        QTest::newRow("go-ahead and NOP are dropped")
            << "01fff902fff103" << false << "data:010203" << QByteArray();
        QTest::newRow("SE outside a subnegotiation is dropped")
            << "fff001" << false << "data:01" << QByteArray();
        QTest::newRow("WILL cut after IAC") << "ff|fb00" << false << "will:0" << Hex("fffd00");
        QTest::newRow("WILL cut before its option")
            << "fffb|00|41" << false << "will:0 data:41" << Hex("fffd00");
        QTest::newRow("DO of an accepted option not asked for")
            << "fffd03" << false << "do:3" << Hex("fffb03");
        QTest::newRow("answers to what was asked are not answered again")
            << "fffd00fffb00" << true << "do:0 will:0" << QByteArray();
        QTest::newRow("a repeated answer is no event") << "fffd00fffd00" << true << "do:0" << QByteArray();
        QTest::newRow("refusals of what was asked")
            << "fffc00fffe00" << true << "wont:0 dont:0" << QByteArray();
        QTest::newRow("a refusal of what nobody asked is not answered")
            << "fffc05fffe05" << false << "" << QByteArray();
        QTest::newRow("unknown options are refused") << "fffb18fffd18" << false << "" << Hex("fffe18fffc18");
        QTest::newRow("the server's com port control is refused") << "fffb2c" << false << "" << Hex("fffe2c");
        QTest::newRow("on, then off") << "fffb03fffc03" << false << "will:3 wont:3" << Hex("fffd03fffe03");
        QTest::newRow("subnegotiation")
            << "fffa2c6500009600fff0" << false << "sb44:6500009600" << QByteArray();
        QTest::newRow("subnegotiation cut after IAC SB")
            << "01fffa|2c65fff0" << false << "data:01 sb44:65" << QByteArray();
        QTest::newRow("subnegotiation cut between IAC and SE")
            << "fffa2c6501ff|f002" << false << "sb44:6501 data:02" << QByteArray();
        QTest::newRow("subnegotiation cut after IAC")
            << "ff|fa|2c|66|01|ff|f0" << false << "sb44:6601" << QByteArray();
        QTest::newRow("IAC IAC inside a subnegotiation")
            << "fffa2c65ff|ff00fff0" << false << "sb44:65ff00" << QByteArray();
        QTest::newRow("a command inside a subnegotiation ends it unfinished")
            << "fffa2c6501fffb0041" << false << "will:0 data:41" << Hex("fffd00");
        QTest::newRow("an empty subnegotiation") << "fffa2cfff0" << false << "sb44:" << QByteArray();
        QTest::newRow("data around a subnegotiation")
            << "41fffa2c6a01fff042" << false << "data:41 sb44:6a01 data:42" << QByteArray();
    }
    void receive()
    {
        QFETCH(QString, chunks);
        QFETCH(bool, asked);
        QFETCH(QString, events);
        QFETCH(QByteArray, sent);
        TTelnet t;
        SetUp(t);
        if (asked) {
            t.EnableLocal(0);
            t.EnableRemote(0);
            QCOMPARE(t.TakeOutgoing(), Hex("fffb00fffd00"));
        }
        QList<TTelnetEvent> all;
        for (const QString& chunk : chunks.split(u'|'))
            all += t.Receive(QByteArray::fromHex(chunk.toLatin1()));
        QCOMPARE(Text(all), events);
        QCOMPARE(t.TakeOutgoing().toHex(), sent.toHex());
    }

    // Cut in two anywhere, a stream gives what it gives whole (data cut in two comes in two pieces).
    void everyCutGivesTheSame()
    {
        const QByteArray stream = Hex("41ffff42fffb00fffa2c65ffff00fff0fffd0343fff144");
        TTelnet whole;
        SetUp(whole);
        const QString expected = Text(whole.Receive(stream));
        const QByteArray expectedSent = whole.TakeOutgoing();
        QCOMPARE(expected, QStringLiteral("data:41ff42 will:0 sb44:65ff00 do:3 data:4344"));
        QCOMPARE(expectedSent.toHex(), Hex("fffd00fffb03").toHex());
        for (qsizetype cut = 1; cut < stream.size(); ++cut) {
            TTelnet t;
            SetUp(t);
            QList<TTelnetEvent> got = t.Receive(stream.left(cut));
            got += t.Receive(stream.mid(cut));
            QList<TTelnetEvent> joined;
            for (const TTelnetEvent& e : got) {
                if (!joined.isEmpty() && e.Kind == TTelnetEvent::TKind::Data &&
                    joined.constLast().Kind == TTelnetEvent::TKind::Data)
                    joined.last().Bytes += e.Bytes;
                else
                    joined << e;
            }
            QCOMPARE(Text(joined), expected);
            QCOMPARE(t.TakeOutgoing().toHex(), expectedSent.toHex());
        }
    }

    void overlongSubnegotiationIsDropped()
    {
        TTelnet t;
        SetUp(t);
        QByteArray sb = Hex("fffa2c");
        sb += QByteArray(TTelnet::MaxSubnegotiation + 1, 'x');
        sb += Hex("fff041");
        QCOMPARE(Text(t.Receive(sb)), QStringLiteral("data:41"));
        // What follows is read as before.
        QCOMPARE(Text(t.Receive(Hex("fffa2c01fff0"))), QStringLiteral("sb44:01"));
    }

    void sendEscapesIac()
    {
        TTelnet t;
        t.Send(Hex("01ff02ffff"));
        t.Subnegotiate(44, Hex("01ff00"));
        QCOMPARE(t.TakeOutgoing().toHex(), Hex("01ffff02ffffffff"
                                               "fffa2c01ffff00fff0")
                                               .toHex());
        QVERIFY(t.TakeOutgoing().isEmpty());
    }

    void askingTwiceSendsOnce()
    {
        TTelnet t;
        SetUp(t);
        t.EnableLocal(0);
        t.EnableLocal(0);
        t.EnableRemote(0);
        t.Receive(Hex("fffd00fffb00"));
        QVERIFY(t.LocalEnabled(0));
        QVERIFY(t.RemoteEnabled(0));
        t.EnableLocal(0);
        t.EnableRemote(0);
        QCOMPARE(t.TakeOutgoing().toHex(), Hex("fffb00fffd00").toHex());
    }
};

QTEST_GUILESS_MAIN(TestTelnet)
#include "tst_telnet.moc"
