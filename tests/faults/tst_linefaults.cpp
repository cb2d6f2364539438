#include "OperationTestSupport.h"

#include "link/Checksums.h"
#include "link/Nolt.h"
#include "simulator/SimulatorEventsUnit.h"

#include <QScopeGuard>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>
#include <sys/resource.h>

// Whole operations through a real pseudo-terminal while the simulator plays a bad line: every one
// must still complete, and what it wrote must be what the controller holds.
namespace {

constexpr int AttemptMs = 200;
constexpr int AccessUsers = 40;
constexpr int LogRecords = 300;
const QByteArray DiagText = "GSM: signal 17, reg OK";

struct TLine
{
    QByteArray Foreign;
    int Noise = 0;
    int Fragment = 0;
    int DropEvery = 0;
    QByteArray Text;
    int SlowEvery = 0;
};

} // namespace

Q_DECLARE_METATYPE(TLine)

namespace {

// A packet start with a valid header claiming 3 bytes: it swallows the start of the real answer.
QByteArray FalseHeader()
{
    QByteArray h = QByteArray::fromHex("CB03");
    h += char(Crc8(reinterpret_cast<const uint8_t*>(h.constData()), 2));
    return h;
}

// The controller holds these blocks, as if uploaded.
void StoreBlocks(TSimulatorMemory& memory, const std::array<QByteArray, BlockCount + 1>& blocks)
{
    for (int i = 1; i <= BlockCount; ++i)
        memory.Store(BlockAddress[i], blocks[i]);
}

// Every flash write lies in a checksum request that comes after it.
QStringList UnverifiedWrites(const QList<TJournalEntry>& journal)
{
    QStringList unverified;
    for (qsizetype i = 0; i < journal.size(); ++i) {
        const TJournalEntry& w = journal[i];
        if (w.Command != CmdWriteMemory || IsEeprom(uint32_t(w.Address)))
            continue;
        bool covered = false;
        for (qsizetype j = i + 1; j < journal.size() && !covered; ++j) {
            const TJournalEntry& c = journal[j];
            covered = c.Command == CmdRangeCrc && c.Answer == AnsRangeCrc && c.Address <= w.Address &&
                      c.Address + c.Length >= w.Address + w.Length;
        }
        if (!covered)
            unverified << Hex(w.Address, 6);
    }
    return unverified;
}

} // namespace

class TestLineFaults : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir Dir;
    std::unique_ptr<TControllerSimulator> Sim;
    std::unique_ptr<TNolt> Link;
    TRecordingHost Host;

    TOperationInput Input(int logRecords = 0) const
    {
        TOperationInput in;
        in.EngineerPassword = PasswordFromDigits(PasswordDigits);
        in.LogRecords = logRecords;
        return in;
    }
    QString LogPath() const { return Dir.filePath(QStringLiteral("ConfigQXR5148.log")); }

private slots:
    void init()
    {
        QFile::remove(LogPath());
        ForgetEventArchive();
        Sim = std::make_unique<TControllerSimulator>();
        Sim->SetEngineerPassword(PasswordDigits);
        Link = std::make_unique<TNolt>(nullptr, AttemptMs, DefaultAttempts);
        Link->Port->setPortName(Sim->SlavePath());
        Link->LogFileName = LogPath();
        Host = TRecordingHost();
    }
    void cleanup()
    {
        Link.reset();
        Sim.reset();
    }

    void operationsCompleteOnABadLine_data()
    {
        QTest::addColumn<TLine>("line");
        QTest::newRow("noise before answers") << TLine{{}, 24, 0, 0, {}};
        QTest::newRow("false packet header before answers") << TLine{FalseHeader(), 0, 0, 0, {}};
        QTest::newRow("answers in fragments") << TLine{{}, 0, 4, 0, {}};
        QTest::newRow("text lines between packets") << TLine{{}, 0, 0, 0, DiagText};
        QTest::newRow("dropped answers") << TLine{{}, 0, 0, 61, {}};
        QTest::newRow("every 7th answer lost") << TLine{{}, 0, 0, 7, {}};
        // Late by more than an attempt: the repeat is answered too, after the first answer.
        QTest::newRow("late answers") << TLine{{}, 0, 0, 0, {}, 53};
        QTest::newRow("all at once") << TLine{FalseHeader(), 9, 13, 67, DiagText, 71};
    }
    void operationsCompleteOnABadLine()
    {
        QFETCH(TLine, line);
        TSimulatorFaults& f = Sim->Faults();
        f.ForeignBytes = line.Foreign;
        f.NoiseLength = line.Noise;
        f.FragmentSize = line.Fragment;
        f.FragmentPauseMs = 1;
        f.DropEvery = line.DropEvery;
        f.TextLine = line.Text;
        f.SlowEvery = line.SlowEvery;
        f.SlowMs = AttemptMs * 3 / 2;
        Sim->Memory().SetLogPosition(100);
        Sim->Memory().FillEventLog(LogRecords, QDateTime::currentDateTime());

        const auto blocks = UploadBlocks(7, AccessUsers);
        TDeviceOperations upload(*Link, Host);
        QCOMPARE(Outcome(upload, TOperationKind::Upload, WithBlocks(Input(), blocks)),
                 QStringLiteral("completed"));
        QCOMPARE(UnverifiedWrites(Sim->Journal()), QStringList());
        QCOMPARE(Sim->CountRequests(CmdRestart), 1);

        TDeviceOperations download(*Link, Host);
        QCOMPARE(Outcome(download, TOperationKind::Download, Input()), QStringLiteral("completed"));
        for (int i = 1; i <= BlockCount; ++i)
            QVERIFY2(download.Blocks()[i] == blocks[i], qPrintable(QStringLiteral("block %1").arg(i)));

        TDeviceOperations log(*Link, Host);
        QCOMPARE(Outcome(log, TOperationKind::ReadEventLog, Input(LogRecords)), QStringLiteral("completed"));
        QCOMPARE(log.Blocks()[1] + log.Blocks()[2],
                 Sim->Memory().Read(log.StartAddresses()[1], int(log.Blocks()[1].size())) +
                     Sim->Memory().Read(log.StartAddresses()[2], int(log.Blocks()[2].size())));
        QCOMPARE(log.Blocks()[1].size() + log.Blocks()[2].size(), LogRecords * EventRecordSize);
        QVERIFY(Host.Messages.isEmpty());
        // Answers that are lost, not late, cost no wait for copies of them: what a copy could pass
        // for is asked for so that it cannot, or asked for again.
        if (line.SlowEvery == 0)
            QCOMPARE(Link->WaitsForStale(), quint64(0));
        if (line.DropEvery > 0)
            QVERIFY(std::any_of(Sim->Journal().begin(), Sim->Journal().end(),
                                [](const TJournalEntry& e) { return e.Dropped; }));

        // The controller's lines reach the traffic log one by one, each with its time; its own
        // carriage return stays in the line.
        if (line.Text.isEmpty() || line.Noise > 0)
            return;
        QFile file(LogPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        qsizetype answered = 0;
        for (const TJournalEntry& e : Sim->Journal())
            answered += e.Dropped ? 0 : 1;
        // The line after the last answer comes when the port has been closed.
        QVERIFY2(lines.size() - 1 == answered || lines.size() - 1 == answered - 1,
                 qPrintable(QStringLiteral("%1 lines, %2 answers").arg(lines.size() - 1).arg(answered)));
        const QRegularExpression stamped(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}%1\r\r$")
                .arg(QString::fromLatin1(line.Text)));
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            QByteArray text = lines[i];
            if (!line.Foreign.isEmpty() && text.size() > 23) // swallowed header bytes lead the line
                text.remove(23, line.Foreign.size());
            QVERIFY2(stamped.match(QString::fromLatin1(text)).hasMatch(), lines[i].constData());
        }
    }

    // A read that comes back with a wrong byte is caught by the controller's checksum: once, the
    // piece is read again and the data is right; always, the operation fails with -5.
    void readChecksumMismatch_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("always");
        QTest::newRow("download, once") << true << false;
        QTest::newRow("download, always") << true << true;
        QTest::newRow("log reading, once") << false << false;
        QTest::newRow("log reading, always") << false << true;
    }
    void readChecksumMismatch()
    {
        QFETCH(bool, download);
        QFETCH(bool, always);
        constexpr int Records = 100;
        const auto blocks = UploadBlocks(12, 40);
        StoreBlocks(Sim->Memory(), blocks);
        Sim->Memory().SetLogPosition(500);
        Sim->Memory().FillEventLog(Records, QDateTime::currentDateTime());
        const uint32_t bad = download ? BlockAddress[AccessUserRecordsBlock] + 4100 : 0x0C1900 + 700;
        Sim->Faults().CorruptReads = true;
        Sim->Faults().CorruptReadAddress = bad;
        Sim->Faults().CorruptReadsLeft = always ? -1 : 1;

        TDeviceOperations ops(*Link, Host);
        TOperationInput input = Input(download ? 0 : Records);
        // Every piece read, though an earlier row left an image of the controller.
        input.FullUpload = true;
        const QString outcome =
            Outcome(ops, download ? TOperationKind::Download : TOperationKind::ReadEventLog, input);
        const auto readsOfBad =
            std::count_if(Sim->Journal().begin(), Sim->Journal().end(), [&](const TJournalEntry& e) {
                return e.Command == CmdReadMemory && TouchesRange(e, bad, 1);
            });
        QCOMPARE(readsOfBad, 2);
        if (!always) {
            QCOMPARE(outcome, QStringLiteral("completed"));
            if (download) {
                for (int i = 1; i <= BlockCount; ++i)
                    QVERIFY2(ops.Blocks()[i] == blocks[i], qPrintable(QStringLiteral("block %1").arg(i)));
            } else {
                QCOMPARE(ops.Blocks()[1], Sim->Memory().Read(0x0C1900, Records * EventRecordSize));
            }
            return;
        }
        QCOMPARE(ops.OperationResult, -5);
        const QRegularExpression text(
            QStringLiteral("^Не совпадает CRC блока EEPROM длиной (\\d+) по адресу 0x([0-9A-F]{6}): \r\n"
                           "Ожидается 0x([0-9A-F]{4}), получено 0x[0-9A-F]{4}$"));
        const QRegularExpressionMatch m = text.match(outcome);
        QVERIFY2(m.hasMatch(), qPrintable(outcome));
        const uint32_t start = m.captured(2).toUInt(nullptr, 16);
        const int length = m.captured(1).toInt();
        QVERIFY(start <= bad && bad < start + uint32_t(length));
        QCOMPARE(m.captured(3).toUInt(nullptr, 16), uint(Sim->Memory().RangeCrc(start, length)));
        QVERIFY(!Link->Port->isOpen());
    }

    // Events written while the whole ring is read change its oldest slots, which the reading has
    // already read: that piece is read again, also when another event comes during the second
    // reading, so the records are what the controller holds.
    void newEventsDuringLogReading()
    {
        Sim->Memory().SetLogPosition(100);
        Sim->Memory().FillEventLog(EventLogCapacity, QDateTime::currentDateTime());
        int reads = 0;
        connect(Sim.get(), &TControllerSimulator::RequestHandled, this, [&](int command) {
            if (command != CmdReadMemory || (++reads != 20 && reads != 90))
                return;
            const int position = Sim->Memory().LogPosition();
            Sim->Memory().Store(EventSlotAddress(position),
                                MakeEventRecord(7, QDateTime::currentDateTime(), uint32_t(90000 + reads)));
            Sim->Memory().SetLogPosition(uint16_t(position + 1));
        });
        TDeviceOperations log(*Link, Host);
        QCOMPARE(Outcome(log, TOperationKind::ReadEventLog, Input(EventLogCapacity)),
                 QStringLiteral("completed"));
        QCOMPARE(log.Blocks()[1].size() + log.Blocks()[2].size(), EventLogCapacity * EventRecordSize);
        QCOMPARE(log.Blocks()[1], Sim->Memory().Read(log.StartAddresses()[1], int(log.Blocks()[1].size())));
        QCOMPARE(log.Blocks()[2], Sim->Memory().Read(log.StartAddresses()[2], int(log.Blocks()[2].size())));
        QVERIFY(Sim->CountRequests(CmdReadLogBounds) >= 2);
    }

    // An upload of what the controller holds asks for little more on a line that loses answers
    // than on a clean one: a lost answer costs its repeat and a request or two more, however many
    // blank pieces share the checksum of a copy that may still come.
    void lostAnswersCostFewRequests()
    {
        const auto blocks = UploadBlocks(7, AccessUsers);
        struct TRun
        {
            QString Outcome;
            qsizetype Requests = 0;
            qsizetype Lost = 0;
        };
        const auto upload = [&](int dropEvery) {
            Sim->Faults().DropEvery = dropEvery;
            const qsizetype from = Sim->Journal().size();
            TDeviceOperations ops(*Link, Host);
            TRun run{Outcome(ops, TOperationKind::Upload, WithBlocks(Input(), blocks))};
            run.Requests = Sim->Journal().size() - from;
            for (qsizetype i = from; i < Sim->Journal().size(); ++i)
                run.Lost += Sim->Journal()[i].Dropped ? 1 : 0;
            return run;
        };
        QCOMPARE(upload(0).Outcome, QStringLiteral("completed")); // now the image knows them
        const TRun clean = upload(0);
        const TRun lossy = upload(5);
        QCOMPARE(lossy.Outcome, QStringLiteral("completed"));
        QVERIFY(lossy.Lost > 0);
        QVERIFY2(lossy.Requests <= clean.Requests + 3 * lossy.Lost,
                 qPrintable(QStringLiteral("%1 requests with %2 lost; %3 on a clean line")
                                .arg(lossy.Requests)
                                .arg(lossy.Lost)
                                .arg(clean.Requests)));
    }

    // A controller that restarts in the middle of an upload has forgotten the sign-in: the upload
    // stops with its refusal, and the next one writes everything.
    void controllerRestartsDuringUpload()
    {
        const auto blocks = UploadBlocks(9, AccessUsers);
        int writes = 0;
        connect(Sim.get(), &TControllerSimulator::RequestHandled, this, [&](int command) {
            if (command == CmdWriteMemory && ++writes == 20)
                Sim->SignOut();
        });
        TDeviceOperations first(*Link, Host);
        const QString error = Outcome(first, TOperationKind::Upload, WithBlocks(Input(), blocks));
        QVERIFY2(error.endsWith(QStringLiteral(": \r\nНеверный пароль инженера")), qPrintable(error));
        QCOMPARE(first.OperationResult, 27);
        QVERIFY(!Link->Port->isOpen());

        TDeviceOperations second(*Link, Host);
        QCOMPARE(Outcome(second, TOperationKind::Upload, WithBlocks(Input(), blocks)),
                 QStringLiteral("completed"));
        TDeviceOperations check(*Link, Host);
        QCOMPARE(Outcome(check, TOperationKind::Download, Input()), QStringLiteral("completed"));
        for (int i = 1; i <= BlockCount; ++i)
            QVERIFY2(check.Blocks()[i] == blocks[i], qPrintable(QStringLiteral("block %1").arg(i)));
    }

    // A line that hands over its bytes one at a time, as the paced simulator does, wakes the
    // configurator a few times per answer, not once per byte, and delays no answer.
    void tricklingLineWakesRarely()
    {
        constexpr int Baud = 38400;
        constexpr int Reads = 30;
        QThread simThread;
        QObject context;
        context.moveToThread(&simThread);
        simThread.start();
        TControllerSimulator* paced = nullptr;
        QMetaObject::invokeMethod(
            &context,
            [&] {
                paced = new TControllerSimulator;
                paced->SetEngineerPassword(PasswordDigits);
                paced->Faults().BaudRate = Baud;
            },
            Qt::BlockingQueuedConnection);
        const auto stop = qScopeGuard([&] {
            QMetaObject::invokeMethod(
                &context, [&] { delete paced; }, Qt::BlockingQueuedConnection);
            simThread.quit();
            simThread.wait();
        });
        TNolt link;
        link.Port->setPortName(paced->SlavePath());
        QVERIFY(link.Open());
        int32_t code = 0;
        QVERIFY(link.RequestAck(CmdSignIn, AnsAck, PasswordFromDigits(PasswordDigits), code));

        const auto sleeps = [] {
            rusage u{};
            getrusage(RUSAGE_THREAD, &u);
            return u.ru_nvcsw;
        };
        const double wireMs = (PayloadReadMemory(0, 64).size() + 5 + 64 + 5) * 10 * 1000.0 / Baud;
        const long before = sleeps();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < Reads; ++i) {
            QByteArray answer;
            QVERIFY(link.Request(CmdReadMemory, AnsReadMemory, PayloadReadMemory(uint32_t(64 * i), 64),
                                 answer, 64, code));
            QCOMPARE(answer.size(), 64);
        }
        const double msPerRead = t.nsecsElapsed() / 1e6 / Reads;
        const double perRead = double(sleeps() - before) / Reads;
        QVERIFY2(perRead < 12, qPrintable(QStringLiteral("%1 sleeps a read").arg(perRead)));
        // No answer waits for a time-out or a long rest: how close a read comes to its wire time is
        // bench_operations' to measure, on a machine that is not loaded by other builds.
        const double slackMs = qEnvironmentVariableIsSet("QXR_SANITIZED") ? 60 : 30;
        QVERIFY2(msPerRead < 2 * wireMs + slackMs,
                 qPrintable(QStringLiteral("%1 ms a read for %2 ms on the wire").arg(msPerRead).arg(wireMs)));
        link.Close();
    }

    // Memory that stores a wrong byte and still acknowledges is caught by the range checksum.
    void wrongByteStoredIsCaught()
    {
        const auto blocks = UploadBlocks(8, AccessUsers);
        const uint32_t bad = BlockAddress[5] + 77;
        QVERIFY(!IsEeprom(bad));
        Sim->Faults().CorruptWrites = true;
        Sim->Faults().CorruptWriteAddress = bad;
        TDeviceOperations ops(*Link, Host);
        const QString error = Outcome(ops, TOperationKind::Upload, WithBlocks(Input(), blocks));
        QCOMPARE(ops.OperationResult, -5);
        const QRegularExpression text(
            QStringLiteral("^Не совпадает CRC блока EEPROM длиной (\\d+) по адресу 0x([0-9A-F]{6}): \r\n"
                           "Ожидается 0x[0-9A-F]{4}, получено 0x[0-9A-F]{4}$"));
        const QRegularExpressionMatch m = text.match(error);
        QVERIFY2(m.hasMatch(), qPrintable(error));
        const uint32_t start = m.captured(2).toUInt(nullptr, 16);
        QVERIFY(start <= bad && bad < start + m.captured(1).toUInt());
        QCOMPARE(Sim->CountRequests(CmdRestart), 0);
        QVERIFY(!Link->Port->isOpen());
    }
};

QTEST_GUILESS_MAIN(TestLineFaults)
#include "tst_linefaults.moc"
