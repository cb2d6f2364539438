#include "OperationTestSupport.h"

#include "link/Nolt.h"

#include <QTest>
#include <memory>

// Whole operations against a controller whose answers come later than an attempt: each request
// must get its own answer, whatever the answer time.
class TestAnswerTimes : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TControllerSimulator> Sim;
    TRecordingHost Host;

    TOperationInput Input(int logRecords = 0) const
    {
        TOperationInput in;
        in.EngineerPassword = PasswordFromDigits(PasswordDigits);
        in.LogRecords = logRecords;
        return in;
    }

private slots:
    void init()
    {
        ForgetEventArchive();
        Sim = std::make_unique<TControllerSimulator>();
        Sim->SetEngineerPassword(PasswordDigits);
        Host = TRecordingHost();
    }
    void cleanup() { Sim.reset(); }

    // Answers later than an attempt, from a controller busy with each request in turn or over an
    // adapter that delays them all: the download and the log reading give exactly what the
    // controller holds. Times in attempts of 30 ms.
    void slowAnswersNeverGiveWrongData_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("adapter");
        QTest::newRow("0.9 attempts, adapter") << 27 << true;
        QTest::newRow("1.005 attempts, adapter") << 31 << true;
        QTest::newRow("1.5 attempts, adapter") << 45 << true;
        QTest::newRow("2.5 attempts, adapter") << 75 << true;
        QTest::newRow("1.005 attempts, busy controller") << 31 << false;
        QTest::newRow("2.5 attempts, busy controller") << 75 << false;
    }
    void slowAnswersNeverGiveWrongData()
    {
        QFETCH(int, delayMs);
        QFETCH(bool, adapter);
        constexpr int Attempt = 30;
        constexpr int Records = 40;
        const auto blocks = UploadBlocks(11, 3);
        for (int i = 1; i <= BlockCount; ++i)
            Sim->Memory().Store(BlockAddress[i], blocks[i]);
        Sim->Memory().SetLogPosition(20); // the records wrap round the ring's end
        Sim->Memory().FillEventLog(Records, QDateTime::currentDateTime());
        if (adapter) {
            Sim->Faults().AnswerDelayMs = delayMs;
        } else {
            Sim->Faults().SlowEvery = 1;
            Sim->Faults().SlowMs = delayMs;
        }
        TNolt link(nullptr, Attempt, DefaultAttempts);
        link.Port->setPortName(Sim->SlavePath());

        TDeviceOperations download(link, Host);
        QCOMPARE(Outcome(download, TOperationKind::Download, Input()), QStringLiteral("completed"));
        for (int i = 1; i <= BlockCount; ++i)
            QVERIFY2(download.Blocks()[i] == blocks[i], qPrintable(QStringLiteral("block %1").arg(i)));

        TDeviceOperations log(link, Host);
        QCOMPARE(Outcome(log, TOperationKind::ReadEventLog, Input(Records)), QStringLiteral("completed"));
        QCOMPARE(log.Blocks()[1].size() + log.Blocks()[2].size(), Records * EventRecordSize);
        QCOMPARE(log.Blocks()[1] + log.Blocks()[2],
                 Sim->Memory().Read(log.StartAddresses()[1], int(log.Blocks()[1].size())) +
                     Sim->Memory().Read(log.StartAddresses()[2], int(log.Blocks()[2].size())));
        QVERIFY(Host.Messages.isEmpty());
    }

    // The first send's answer of an earlier request comes late, after its repeat's (an
    // acknowledgement, or a refusal of a wrong password): while that copy may still come, a
    // refusal of the next request may be it. It is waited out and the request asked again, which
    // then gets its own answer. Times in attempts of 200 ms; the copy comes five attempts late.
    void refusalWhileACopyMayCome_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("an acknowledgement may still come") << PasswordDigits;
        QTest::newRow("another request's refusal may still come") << QStringLiteral("9999");
    }
    void refusalWhileACopyMayCome()
    {
        QFETCH(QString, password);
        constexpr int Attempt = 200;
        TNolt link(nullptr, Attempt, DefaultAttempts);
        link.Port->setPortName(Sim->SlavePath());
        QVERIFY(link.Open());
        int32_t code = 0;
        QByteArray answer;
        for (int i = 0; i < 4; ++i) // the answer time, learnt: a repeat's answer is told from a copy
            QVERIFY(link.Request(CmdReadSerial, AnsReadSerial, QByteArray(), answer, 64, code));
        QVERIFY(link.AnswerTimeKnown());
        const QByteArray serial = answer;

        // Only the sign-in's first send is answered late; the request after it is refused once.
        TSimulatorFaults& f = Sim->Faults();
        f.JitterLowMs = 5 * Attempt;
        f.JitterHighMs = 5 * Attempt + 1;
        f.JitterLatePercent = 0;
        int handled = 0;
        const QMetaObject::Connection watch =
            connect(Sim.get(), &TControllerSimulator::RequestHandled, this, [&] {
                if (++handled == 1) {
                    f.JitterLowMs = 0;
                    f.JitterHighMs = 1;
                } else if (handled == 2) {
                    f.OnceStatusAfter = 0;
                    f.OnceStatusCode = uint8_t(ErrFlashWrite);
                }
            });
        link.RequestAck(CmdSignIn, AnsAck, PayloadSignIn(PasswordFromDigits(password)), code);
        QCOMPARE(handled, 2);
        QCOMPARE(code, password == PasswordDigits ? 0 : ErrWrongPassword);
        QVERIFY(link.StaleMayCome(0));
        const quint64 uncertain = link.UncertainAnswers();
        QVERIFY2(link.Request(CmdReadSerial, AnsReadSerial, QByteArray(), answer, 64, code),
                 qPrintable(QStringLiteral("result %1").arg(code)));
        disconnect(watch);
        QCOMPARE(answer, serial);
        QCOMPARE(link.LastSends(), 2);
        QVERIFY(link.UncertainAnswers() > uncertain);
    }

    // The time-out learnt from a controller slower than an attempt leaves room above its mean answer
    // time: answers a little slower than the mean are waited for, not asked for again.
    void learntTimeOutHasRoomAboveTheMean()
    {
        constexpr int Attempt = 100;
        Sim->Faults().AnswerDelayMs = 250;
        TNolt link(nullptr, Attempt, DefaultAttempts);
        link.Port->setPortName(Sim->SlavePath());
        QVERIFY(link.Open());
        const auto ask = [&link](int times) {
            for (int i = 0; i < times; ++i) {
                QByteArray answer;
                int32_t code = 0;
                if (!link.Request(CmdReadSerial, AnsReadSerial, QByteArray(), answer, 64, code))
                    return false;
            }
            return true;
        };
        QVERIFY(ask(8));
        QVERIFY(link.AnswerTimeKnown());
        const double mean = link.SmoothedAnswerMs();
        QVERIFY2(mean >= 250, qPrintable(QString::number(mean)));
        QVERIFY2(
            link.AttemptTimeoutNow() >= mean * 1.2,
            qPrintable(QStringLiteral("%1 ms for a mean of %2 ms").arg(link.AttemptTimeoutNow()).arg(mean)));

        Sim->Faults().AnswerDelayMs = int(mean * 1.08);
        const int before = Sim->CountRequests(CmdReadSerial);
        QVERIFY(ask(6));
        // A scheduler's hiccup on a loaded machine may cost one repeat, not one for each request.
        const int sends = Sim->CountRequests(CmdReadSerial) - before;
        QVERIFY2(sends <= 6 + 1, qPrintable(QStringLiteral("%1 sends for 6 requests").arg(sends)));
    }

    // The case as it was seen, with the product's one-second attempts: answers 1005 ms after
    // their requests.
    void productTimingAnswersJustLate()
    {
        constexpr int Records = 16;
        Sim->Memory().SetLogPosition(300);
        Sim->Memory().FillEventLog(Records, QDateTime::currentDateTime());
        Sim->Faults().AnswerDelayMs = 1005;
        TNolt link;
        link.Port->setPortName(Sim->SlavePath());
        TDeviceOperations log(link, Host);
        QCOMPARE(Outcome(log, TOperationKind::ReadEventLog, Input(Records)), QStringLiteral("completed"));
        QCOMPARE(log.Blocks()[1], Sim->Memory().Read(log.StartAddresses()[1], Records * EventRecordSize));
        // At most the first request was repeated: then the time-out had grown above the answer time.
        // Identification (twice, unless a loaded machine woke the wait only once the answer was
        // there), serial, two checksums, sign-in, status; log position, four reads, their checksum.
        const int identifications = Sim->CountRequests(CmdIdentify);
        QVERIFY2(identifications == 1 || identifications == 2, qPrintable(QString::number(identifications)));
        QCOMPARE(Sim->Journal().size(), identifications + 5 + 1 + 4 + 1);
    }
};

QTEST_GUILESS_MAIN(TestAnswerTimes)
#include "tst_answertimes.moc"
