#include "link/ComPortControlUnit.h"
#include "link/NetworkPortUnit.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr char Iac = char(255);
constexpr char Sb = char(250);
constexpr char Se = char(240);
constexpr char Will = char(251);
constexpr char Wont = char(252);
constexpr char Do = char(253);
constexpr char Dont = char(254);

// A serial device server as small as a test needs: it takes the Telnet options, records the com
// port control's requests ("command value-in-hex") and answers each as Answer says, or not at all.
class TFakeDeviceServer : public QObject
{
public:
    // The value to answer a request with; nullopt: no answer.
    std::function<std::optional<QByteArray>(unsigned char command, const QByteArray& value)> Answer;
    bool ComPortRefused = false;
    QStringList Requests;
    QByteArray Data; // the serial line's bytes that came

    TFakeDeviceServer()
    {
        Server.listen(QHostAddress::LocalHost);
        connect(&Server, &QTcpServer::newConnection, this, [this] {
            Peer.reset(Server.nextPendingConnection());
            connect(Peer.get(), &QTcpSocket::readyRead, this, [this] { Take(Peer->readAll()); });
        });
    }
    QString Url() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(Server.serverPort()); }
    void Send(const QByteArray& bytes) { Peer->write(bytes); }

private:
    void Take(const QByteArray& bytes)
    {
        In += bytes;
        for (;;) {
            const qsizetype iac = In.indexOf(Iac);
            if (iac < 0) {
                Data += std::exchange(In, QByteArray());
                return;
            }
            Data += In.left(iac);
            In.remove(0, iac);
            if (In.size() < 2)
                return;
            const char verb = In[1];
            if (verb == Iac) {
                Data += Iac;
                In.remove(0, 2);
            } else if (verb == Will || verb == Wont || verb == Do || verb == Dont) {
                if (In.size() < 3)
                    return;
                Negotiate(verb, uchar(In[2]));
                In.remove(0, 3);
            } else if (verb == Sb) {
                const qsizetype end = In.indexOf(QByteArray() + Iac + Se);
                if (end < 0)
                    return;
                QByteArray sub = In.mid(2, end - 2);
                sub.replace(QByteArray(2, Iac), QByteArray(1, Iac));
                In.remove(0, end + 2);
                if (sub.size() >= 2 && uchar(sub[0]) == TelnetComPortOption)
                    Request(uchar(sub[1]), sub.mid(2));
            } else {
                In.remove(0, 2);
            }
        }
    }
    void Negotiate(char verb, unsigned char option)
    {
        const bool comPort = option == TelnetComPortOption;
        if (verb == Will) // the client will: the server asks it to
            Peer->write(QByteArray() + Iac + (comPort && ComPortRefused ? Dont : Do) + char(option));
        else if (verb == Do && !comPort) // the client asks the server to
            Peer->write(QByteArray() + Iac + Will + char(option));
    }
    void Request(unsigned char command, const QByteArray& value)
    {
        Requests << QStringLiteral("%1 %2").arg(command).arg(QString::fromLatin1(value.toHex()));
        if (ComPortRefused)
            return;
        const std::optional<QByteArray> answer = Answer ? Answer(command, value) : std::optional(value);
        if (!answer)
            return;
        QByteArray sub = char(ComPortServerOffset + command) + *answer;
        sub.replace(QByteArray(1, Iac), QByteArray(2, Iac));
        Peer->write(QByteArray() + Iac + Sb + char(TelnetComPortOption) + sub + Iac + Se);
    }

    QTcpServer Server;
    std::unique_ptr<QTcpSocket> Peer;
    QByteArray In;
};

QByteArray Baud(quint32 rate)
{
    QByteArray b(4, '\0');
    qToBigEndian(rate, b.data());
    return b;
}

} // namespace

// rfc2217:// against a fake device server that answers the line settings as a test says: what the
// link asks for, which settings the server is taken to hold, and the traffic log's note of the ones
// it did not confirm.
class TestRfc2217 : public QObject
{
    Q_OBJECT
private slots:
    void lineSettings_data()
    {
        using TAnswer = std::function<std::optional<QByteArray>(unsigned char, const QByteArray&)>;
        QTest::addColumn<int>("flow");
        QTest::addColumn<TAnswer>("answer");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QStringList>("requests");
        // As the note lists them, or another list the note may give instead; empty: no note.
        QTest::addColumn<QStringList>("notTaken");
        const auto echo = [](unsigned char, const QByteArray& v) { return std::optional(v); };
        // A cable's line: 38400 8N1, no flow control, DTR and RTS off.
        const QStringList plain = {"1 00009600", "2 08", "3 01", "4 01", "5 01", "5 09", "5 0c"};
        QTest::newRow("everything taken")
            << int(ComPortFlowNone) << TAnswer(echo) << false << plain << QStringList();
        QTest::newRow("another speed")
            << int(ComPortFlowNone) << TAnswer([](unsigned char c, const QByteArray& v) {
                   return std::optional(c == ComPortSetBaudRate ? Baud(9600) : v);
               })
            << false << plain << QStringList{"скорость 38400"};
        QTest::newRow("another parity")
            << int(ComPortFlowNone) << TAnswer([](unsigned char c, const QByteArray& v) {
                   return std::optional(c == ComPortSetParity ? QByteArray(1, char(ComPortParityEven)) : v);
               })
            << false << plain << QStringList{"без чётности"};
        // ser2net on a line without modem control.
        QTest::newRow("the modem lines ignored")
            << int(ComPortFlowNone)
            << TAnswer([](unsigned char c, const QByteArray& v) -> std::optional<QByteArray> {
                   if (c == ComPortSetControl && (v[0] == char(ComPortDtrOff) || v[0] == char(ComPortRtsOff)))
                       return std::nullopt;
                   return v;
               })
            << false << plain << QStringList{"DTR выключен, RTS выключен"};
        QTest::newRow("DTR ignored, RTS taken")
            << int(ComPortFlowNone)
            << TAnswer([](unsigned char c, const QByteArray& v) -> std::optional<QByteArray> {
                   if (c == ComPortSetControl && v[0] == char(ComPortDtrOff))
                       return std::nullopt;
                   return v;
               })
            << false << plain << QStringList{"DTR выключен"};
        QTest::newRow("DTR taken, RTS left on")
            << int(ComPortFlowNone) << TAnswer([](unsigned char c, const QByteArray& v) {
                   return std::optional(
                       c == ComPortSetControl && v[0] == char(ComPortRtsOff) ? QByteArray("\x0B") : v);
               })
            << false << plain << QStringList{"RTS выключен"};
        QTest::newRow("flow control answered as DTR's state")
            << int(ComPortFlowNone) << TAnswer([](unsigned char c, const QByteArray& v) {
                   return std::optional(
                       c == ComPortSetControl && v[0] == char(ComPortFlowNone) ? QByteArray("\x09") : v);
               })
            << false << plain << QStringList{"без управления потоком"};
        // The handshake drives RTS: it is not asked for.
        QTest::newRow("hardware flow control")
            << int(ComPortFlowHardware) << TAnswer(echo) << false
            << QStringList{"1 00009600", "2 08", "3 01", "4 01", "5 03", "5 09"} << QStringList();
        // Refused or never answered, the settings are not the server's to confirm: the note says so,
        // or lists every one of them.
        QTest::newRow("com port control refused")
            << int(ComPortFlowNone) << TAnswer(echo) << true << plain
            << QStringList{"управление портом (RFC 2217)",
                           "скорость 38400, бит данных 8, без чётности, стоповых "
                           "бит 1, без управления потоком, DTR выключен, RTS выключен"};
    }
    void lineSettings()
    {
        using TAnswer = std::function<std::optional<QByteArray>(unsigned char, const QByteArray&)>;
        QFETCH(int, flow);
        QFETCH(TAnswer, answer);
        QFETCH(bool, refused);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, notTaken);
        TFakeDeviceServer server;
        server.Answer = answer;
        server.ComPortRefused = refused;
        TNetworkPort port;
        QStringList notes;
        port.Note = [&](const QString& text) { notes << text; };
        TComPortLine line;
        line.Flow = uchar(flow);
        QVERIFY2(port.Open(server.Url(), line, [] { return false; }), qPrintable(port.ErrorText()));
        // Requests sent before the server refused the option may be there; none after.
        if (!refused)
            QCOMPARE(server.Requests, requests);
        if (notTaken.isEmpty()) {
            QCOMPARE(notes, QStringList());
        } else {
            QCOMPARE(notes.size(), 1);
            static const QRegularExpression form(QStringLiteral(
                "^Сервер портов (\\S+) не подтвердил настройки: (.*); связь идёт с его настройками\\.$"));
            const QRegularExpressionMatch m = form.match(notes[0]);
            QVERIFY2(m.hasMatch(), qPrintable(notes[0]));
            QCOMPARE(m.captured(1), server.Url());
            QVERIFY2(notTaken.contains(m.captured(2)), qPrintable(m.captured(2)));
        }
        // The serial line's bytes both ways, IAC among them.
        QVERIFY(port.Write(QByteArray("\xCE\xFF\x01", 3)));
        QTRY_COMPARE(server.Data, QByteArray("\xCE\xFF\x01", 3));
        server.Send(QByteArray("\xCB\xFF\xFF\x02", 4));
        QByteArray got;
        QTRY_VERIFY((got += port.ReadAll()).size() >= 3);
        QCOMPARE(got, QByteArray("\xCB\xFF\x02", 3));
    }
};

QTEST_MAIN(TestRfc2217)
#include "tst_rfc2217.moc"
