#include "ChildProcess.h"
#include "OperationTestSupport.h"
#include "Ser2netGuard.h"

#include "common/Win1251.h"
#include "editors/EnrollCardUnit.h"
#include "link/NetworkPortUnit.h"
#include "link/Nolt.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Controllers behind a serial device server: whole operations over socket:// and rfc2217://
// through Debian's ser2net in front of the simulator's pseudo-terminal.
namespace {

constexpr int AccessUsers = 40;
// Every request gives up after its attempts; losing the server may cost no more than that.
constexpr int RequestTimeoutMs = DefaultAttempts * DefaultAttemptMs;

// A listening port that never takes a connection: its queue is full, so a connect is not
// answered at all, as an address where no host answers.
class TSilentPort
{
public:
    TSilentPort()
    {
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        // The port in the address is still 0, so the system picks a free one and getsockname reads
        // it back. If a call fails, Port stays 0, which is how a test can tell.
        if (::bind(Fd, reinterpret_cast<sockaddr*>(&a), size) != 0 || ::listen(Fd, 0) != 0 ||
            ::getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        Port = ntohs(a.sin_port);
        // These connections take up the queue. A wait that runs out after 300 ms is expected here
        // and not checked, and the sockets are members because the queue must stay full for as
        // long as the port is in use.
        for (auto& f : Fillers) {
            f = std::make_unique<QTcpSocket>();
            f->connectToHost(QHostAddress::LocalHost, Port);
            f->waitForConnected(300);
        }
    }
    ~TSilentPort()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    quint16 Port = 0;

private:
    int Fd = -1;
    std::unique_ptr<QTcpSocket> Fillers[3];
};

// Carries the same engineer password that init() gives the simulator, so that operations can sign
// in.
TOperationInput Input()
{
    TOperationInput in;
    in.EngineerPassword = PasswordFromDigits(PasswordDigits);
    return in;
}

} // namespace

class TestNetworkPorts : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir Dir;
    std::unique_ptr<TControllerSimulator> Sim;
    std::unique_ptr<TSer2netGuard> Server;
    std::unique_ptr<TNolt> Link;
    TRecordingHost Host;

    QString LogPath() const { return Dir.filePath(QStringLiteral("ConfigQXR5148.log")); }
    // Data functions run before init(), when there is no server and no port number yet. Rows
    // therefore carry only the name of the form, and the address is made here, inside the test.
    // Any name but rfc2217 gives the raw port.
    QString Url(const QString& form) const
    {
        return form == QLatin1String("rfc2217") ? Server->TelnetUrl() : Server->RawUrl();
    }

private slots:
    void init()
    {
        if (!TSer2netGuard::Available())
            QSKIP("ser2net is not installed (./run installs it)");
        // The folder outlives a single test, so an old log has to go: ignoredSettingsAreNotedOnce
        // counts entries in it.
        QFile::remove(LogPath());
        // The simulator comes first because ser2net is configured with the path of its
        // pseudo-terminal.
        Sim = std::make_unique<TControllerSimulator>();
        Sim->SetEngineerPassword(PasswordDigits);
        Server = std::make_unique<TSer2netGuard>(Sim->SlavePath());
        QVERIFY2(Server->Running(), qPrintable(Server->Output()));
        Link = std::make_unique<TNolt>();
        Link->LogFileName = LogPath();
        Host = TRecordingHost();
    }
    void cleanup()
    {
        // Taken down against the order of setup: the link lets go of its connection, then the
        // server of the device, and the pseudo-terminal goes last.
        Link.reset();
        Server.reset();
        Sim.reset();
    }

    void addressForms_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url"); // empty: refused
        QTest::newRow("telnet") << "rfc2217://box.local:2001"
                                << "rfc2217://box.local:2001";
        QTest::newRow("raw, IPv4") << "socket://192.168.1.20:4001"
                                   << "socket://192.168.1.20:4001";
        // The scheme is brought to small letters, while the host keeps its spelling.
        QTest::newRow("scheme in capitals") << "RFC2217://Box:7"
                                            << "rfc2217://Box:7";
        QTest::newRow("IPv6") << "socket://[fe80::1]:23"
                              << "socket://[fe80::1]:23";
        QTest::newRow("highest port") << "socket://h:65535"
                                      << "socket://h:65535";
        QTest::newRow("no port") << "socket://box"
                                 << "";
        QTest::newRow("port 0") << "socket://box:0"
                                << "";
        QTest::newRow("port too high") << "rfc2217://box:65536"
                                       << "";
        QTest::newRow("no host") << "rfc2217://:2001"
                                 << "";
        QTest::newRow("path behind") << "socket://box:2001/x"
                                     << "";
        QTest::newRow("blank in the host") << "socket://my box:2001"
                                           << "";
        // Without brackets the colon before the port cannot be told from those within the address.
        QTest::newRow("IPv6 without brackets") << "socket://fe80::1:23"
                                               << "";
        QTest::newRow("not an address in brackets") << "socket://[box]:23"
                                                    << "";
    }
    void addressForms()
    {
        QFETCH(QString, name);
        QFETCH(QString, url);
        // Holds for the refused rows as well: a malformed address still counts as a network port,
        // so it gets a message about its form and is not taken for a serial device name.
        QVERIFY(IsNetworkPortName(name));
        const auto address = ParseNetworkPort(name);
        // A refusal becomes an empty string, to match the empty url column.
        QCOMPARE(address ? address->Url() : QString(), url);
    }

    // Every byte as it was, both ways; 0xFF (Telnet's IAC) among them, in runs, both ways: the
    // download reads blank memory, the upload writes runs of it.
    void uploadAndDownloadAreExact_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("rfc2217") << QStringLiteral("rfc2217");
        QTest::newRow("socket") << QStringLiteral("socket");
    }
    void uploadAndDownloadAreExact()
    {
        QFETCH(QString, form);
        Link->Port->setPortName(Url(form));
        TDeviceOperations blank(*Link, Host);
        QCOMPARE(Outcome(blank, TOperationKind::Download, Input()), QStringLiteral("completed"));
        for (int i = 1; i <= BlockCount; ++i)
            QVERIFY2(blank.Blocks()[i] == Sim->Memory().Read(BlockAddress[i], int(blank.Blocks()[i].size())),
                     qPrintable(QStringLiteral("block %1").arg(i)));
        QVERIFY(blank.Blocks()[5].count('\xFF') == blank.Blocks()[5].size());

        auto blocks = UploadBlocks(23, AccessUsers);
        for (int k = 0; k < blocks[24].size(); k += 5)
            blocks[24][k] = '\xFF';
        blocks[24].replace(0, 8, QByteArray(8, '\xFF'));
        TDeviceOperations upload(*Link, Host);
        QCOMPARE(Outcome(upload, TOperationKind::Upload, WithBlocks(Input(), blocks)),
                 QStringLiteral("completed"));
        for (int i = 1; i <= BlockCount; ++i)
            QVERIFY2(Sim->Memory().Read(BlockAddress[i], int(blocks[i].size())) == blocks[i],
                     qPrintable(QStringLiteral("block %1").arg(i)));

        TDeviceOperations download(*Link, Host);
        QCOMPARE(Outcome(download, TOperationKind::Download, Input()), QStringLiteral("completed"));
        for (int i = 1; i <= BlockCount; ++i)
            QVERIFY2(download.Blocks()[i] == blocks[i], qPrintable(QStringLiteral("block %1").arg(i)));
        QVERIFY(!Link->IsOpen());
    }

    // Card enrolment opens the port for every poll, 300 ms apart: each poll connects anew, over
    // both forms, and the card comes when it is held to the reader.
    void cardPollsReconnect_data() { uploadAndDownloadAreExact_data(); }
    void cardPollsReconnect()
    {
        QFETCH(QString, form);
        Link->Port->setPortName(Url(form));
        const QByteArray card = QByteArray::fromHex("0012AB34CD56");
        // With 3 the card is expected to stay away for three polls: the list below has three empty
        // codes and then the card twice.
        Sim->SetCard(card, 3);
        QList<QByteArray> codes;
        for (int poll = 0; poll < 5; ++poll) {
            // The function opens the port itself through this callback; a failed opening leaves as
            // an exception and fails the test.
            const TCardRead read = ReadCardCode(*Link, [&] {
                if (!Link->Open())
                    throw TUserError(Link->OpenFailure());
            });
            // A poll without a card is a success too: the result is 0 and only the code is absent.
            QCOMPARE(read.ResultCode, 0);
            codes << read.Code.value_or(QByteArray());
            QVERIFY(!Link->IsOpen());
            QTest::qWait(EnrollPollMs);
        }
        QCOMPARE(codes, QList<QByteArray>({{}, {}, {}, card, card}));
    }

    // The command line takes a network port for --port, and an address without a TCP port is an
    // argument error before anything starts.
    void commandLineOverTheNetwork()
    {
        TChildProcess program;
        program.setWorkingDirectory(Dir.path());
        // The folder of the built program comes from the environment, so QXR_BUILD_DIR must be set
        // for this test.
        program.start(qEnvironmentVariable("QXR_BUILD_DIR") + QStringLiteral("/app/qxr5148-config"),
                      {QStringLiteral("--port"), Server->RawUrl(), QStringLiteral("--password"),
                       PasswordDigits, QStringLiteral("identify")});
        // The simulator answers on this thread's event loop meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 30000);
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        QVERIFY2(program.exitCode() == 0, qPrintable(QString::fromUtf8(program.readAllStandardError())));
        QVERIFY2(out.contains(QStringLiteral("Серийный номер: 12345")), qPrintable(out));

        // The same process object is used again, which works only because the first run has been
        // waited for.
        program.start(
            qEnvironmentVariable("QXR_BUILD_DIR") + QStringLiteral("/app/qxr5148-config"),
            {QStringLiteral("--port"), QStringLiteral("socket://127.0.0.1"), QStringLiteral("identify")});
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 30000);
        // An argument error has an exit code of its own, 2, and the message has to repeat the
        // address as it was typed.
        QCOMPARE(program.exitCode(), 2);
        QVERIFY(
            QString::fromUtf8(program.readAllStandardError()).contains(QStringLiteral("socket://127.0.0.1")));
    }

    // ser2net takes the line settings but ignores the modem lines on a line without them: the
    // work goes on, and the traffic log says so once, however often the port is opened.
    void ignoredSettingsAreNotedOnce()
    {
        Link->Port->setPortName(Server->TelnetUrl());
        for (int i = 0; i < 3; ++i) {
            QVERIFY(Link->Open());
            int32_t code = 0;
            QByteArray answer;
            QVERIFY(Link->Request(CmdIdentify, AnsIdentify, QByteArray(), answer, 16, code));
            Link->Close();
        }
        QFile log(LogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        const QString url = Server->TelnetUrl();
        // Texts are converted before the search because the log is written in Windows-1251. Three
        // openings leave the address in it once, in the single note.
        QCOMPARE(text.count(ToWin1251(url)), 1);
        QVERIFY2(text.contains(ToWin1251(QStringLiteral("DTR выключен"))), text.constData());
        QVERIFY2(!text.contains(ToWin1251(QStringLiteral("скорость"))), text.constData());
    }

    // Failures name the address, in an installer's words, and come in time.
    void connectionFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("atLeastMs");
        // The port was free a moment ago, so a connection to it is refused at once instead of
        // running into the time limit.
        const quint16 free = TSer2netGuard::FreePort();
        QTest::newRow("nothing listens")
            << QStringLiteral("socket://127.0.0.1:%1").arg(free)
            << QStringLiteral("Не удалось подключиться к socket://127.0.0.1:%1: узел 127.0.0.1 не принимает "
                              "соединения на порту %1. Проверьте номер порта и что сервер портов запущен.")
                   .arg(free)
            << 0;
        QTest::newRow("no such host")
            << QStringLiteral("rfc2217://qxr5148-no-such-host.invalid:2001")
            << QStringLiteral(
                   "Не удалось подключиться к rfc2217://qxr5148-no-such-host.invalid:2001: узел "
                   "«qxr5148-no-such-host.invalid» не найден. Проверьте имя или адрес сервера портов.")
            << 0;
        QTest::newRow("malformed")
            << QStringLiteral("rfc2217://box")
            << QStringLiteral("Неверный адрес сетевого порта «rfc2217://box»: нужен вид socket://АДРЕС:ПОРТ "
                              "или rfc2217://АДРЕС:ПОРТ (порт от 1 до 65535).")
            << 0;
        // Only a marker: the port is not known until the silent listener exists, so the test fills
        // in address and message itself.
        QTest::newRow("no answer") << QStringLiteral("silent") << QString() << NetworkConnectMs;
    }
    void connectionFailures()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(int, atLeastMs);
        TSilentPort silent;
        if (name == QLatin1String("silent")) {
            QVERIFY(silent.Port != 0);
            name = QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.Port);
            message =
                QStringLiteral("Не удалось подключиться к %1: узел 127.0.0.1 не ответил за 5 с. Проверьте "
                               "адрес, сеть и сервер портов.")
                    .arg(name);
        }
        Link->Port->setPortName(name);
        TDeviceOperations ops(*Link, Host);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(Outcome(ops, TOperationKind::Download, Input()), message);
        // The lower bound shows that the full connection time was waited out where no host
        // answers; the other rows have 0 there. In either case the failure must come within 2 s of
        // that bound.
        QVERIFY2(clock.elapsed() >= atLeastMs && clock.elapsed() < atLeastMs + 2000,
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!Link->IsOpen());
    }

    // The server goes away under an upload: the job ends within the time of one request, the
    // message names the address, and the next job over the server started again works.
    void serverStoppedDuringUpload_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("rfc2217") << QStringLiteral("rfc2217");
        QTest::newRow("socket") << QStringLiteral("socket");
    }
    void serverStoppedDuringUpload()
    {
        QFETCH(QString, form);
        Link->Port->setPortName(Url(form));
        TDeviceOperations upload(*Link, Host);
        QElapsedTimer sinceStop;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!sinceStop.isValid() && Sim->CountRequests(CmdWriteMemory) > 20) {
                Server->Stop();
                sinceStop.start();
            }
        });
        watch.start(2);
        const QString outcome =
            Outcome(upload, TOperationKind::Upload, WithBlocks(Input(), UploadBlocks(5, AccessUsers)));
        watch.stop();
        QVERIFY2(sinceStop.isValid(), "the upload ended before the server was stopped");
        QVERIFY2(sinceStop.elapsed() < RequestTimeoutMs, qPrintable(QString::number(sinceStop.elapsed())));
        QCOMPARE(outcome,
                 QStringLiteral("Связь с устройством через сетевой порт %1 потеряна: соединение закрыто "
                                "сервером портов или сетью. Проверьте подключение и повторите операцию.")
                     .arg(Url(form)));
        QVERIFY(!Link->IsOpen());

        Server->Start();
        QVERIFY(Server->Running());
        TDeviceOperations again(*Link, Host);
        QCOMPARE(Outcome(again, TOperationKind::Upload, WithBlocks(Input(), UploadBlocks(5, AccessUsers))),
                 QStringLiteral("completed"));
        QCOMPARE(Sim->Memory().Read(BlockAddress[24], AccessUsers * AccessUserRecordSize),
                 again.Blocks()[24]);
    }

    // A cancel while the connection is awaited or while a job runs over it ends the job at once
    // as cancelled; the next job works.
    void cancelOverTheNetwork_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("while connecting") << QStringLiteral("connecting");
        QTest::newRow("during a download over rfc2217") << QStringLiteral("rfc2217");
        QTest::newRow("during a download over socket") << QStringLiteral("socket");
    }
    void cancelOverTheNetwork()
    {
        QFETCH(QString, when);
        TSilentPort silent;
        Link->Port->setPortName(when == QLatin1String("connecting")
                                    ? QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.Port)
                                    : Url(when));
        TDeviceOperations ops(*Link, Host);
        // A controller the program has never seen: every piece is read.
        QTemporaryDir noImages;
        ops.Image.Folder = noImages.path();
        QElapsedTimer sinceCancel;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            // While connecting there are no requests to count, so the first tick cancels; it comes
            // after 300 ms, when the attempt is under way. During a download the cancel waits for
            // more than 10 read requests.
            const bool due =
                when == QLatin1String("connecting") ? true : Sim->CountRequests(CmdReadMemory) > 10;
            if (!sinceCancel.isValid() && due) {
                ops.CancelOperation();
                sinceCancel.start();
            }
        });
        watch.start(when == QLatin1String("connecting") ? 300 : 2);
        const QString outcome = Outcome(ops, TOperationKind::Download, Input());
        watch.stop();
        QVERIFY(sinceCancel.isValid());
        // Half a second is far less than the 5 s after which an unanswered connection gives up, so
        // a cancel that merely waited for that limit would fail here.
        QVERIFY2(sinceCancel.elapsed() < 500, qPrintable(QString::number(sinceCancel.elapsed())));
        QCOMPARE(outcome, QStringLiteral("abandoned"));
        QCOMPARE(ops.OperationResult, ResCancelled);
        QVERIFY(!Link->IsOpen());

        // ser2net holds the device a moment after a connection has gone: the same address again.
        Link->Port->setPortName(when == QLatin1String("connecting") ? Server->TelnetUrl() : Url(when));
        // The same operations object is used on purpose: a cancel must not stick to it and end the
        // next job too.
        QCOMPARE(Outcome(ops, TOperationKind::Download, Input()), QStringLiteral("completed"));
    }
};

// Sockets, processes and timers need an application object, so this program has the full main and
// not the one without an application.
QTEST_MAIN(TestNetworkPorts)
#include "tst_networkports.moc"
