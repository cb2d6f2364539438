#include "OperationTestSupport.h"

#include "link/Nolt.h"

#include <QTest>
#include <memory>

// Answer times that jump, as over a radio link or a device server across a busy network: most
// answers come at once, some later than an attempt, overtaken by the answers to the repeats. Every
// job completes and leaves exactly what it should. Times in attempts of 20 ms.
namespace {

constexpr int AttemptMs = 20;
constexpr int AccessUsers = 8;
constexpr int LogRecords = 100;

} // namespace

class TestJitteryLine : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TControllerSimulator> Sim;
    std::unique_ptr<TNolt> Link;
    TRecordingHost Host;

    static TOperationInput Input(int logRecords = 0, bool full = false)
    {
        TOperationInput in;
        in.EngineerPassword = PasswordFromDigits(PasswordDigits);
        in.LogRecords = logRecords;
        in.FullUpload = full;
        return in;
    }
    QString Run(TOperationKind kind, std::array<QByteArray, BlockCount + 1>* blocks,
                const TOperationInput& in = Input())
    {
        TDeviceOperations ops(*Link, Host);
        const QString outcome = Outcome(ops, kind, blocks ? WithBlocks(in, *blocks) : in);
        if (blocks)
            *blocks = ops.Blocks();
        return outcome;
    }
    // What the controller holds where an upload of these blocks writes.
    QString Differences(const std::array<QByteArray, BlockCount + 1>& blocks) const
    {
        QStringList out;
        for (int i = 1; i <= BlockCount; ++i)
            if (i != AccessUserRecordsBlock && Sim->Memory().Read(BlockAddress[i], BlockSize[i]) != blocks[i])
                out << QStringLiteral("block %1").arg(i);
        QByteArray area = blocks[AccessUserRecordsBlock];
        area.resize(EventLogStart - AccessUserAreaStart, char(0xFF));
        const QByteArray held = Sim->Memory().Read(AccessUserAreaStart, int(area.size()));
        for (qsizetype s = 0; s < area.size(); s += 4096)
            if (held.mid(s, 4096) != area.mid(s, 4096))
                out << QStringLiteral("sector %1").arg(Hex(AccessUserAreaStart + s, 6));
        return out.join(u',');
    }
    // One byte changed behind the configurator's back in every block and every sector of users.
    void ChangeForeignBytes(quint32 seed)
    {
        QRandomGenerator g(seed);
        for (int i = 1; i <= BlockCount; ++i) {
            if (i == AccessUserRecordsBlock || i == AccessUserCountBlock || i == 18 || BlockSize[i] == 0)
                continue;
            const uint32_t a = BlockAddress[i] + g.bounded(uint32_t(BlockSize[i]));
            Sim->Memory().Store(a, QByteArray(1, char(Sim->Memory().Read(a, 1)[0] ^ (1 << g.bounded(8)))));
        }
        for (uint32_t s = 0; s < AccessUsers * AccessUserRecordSize; s += 4096) {
            const uint32_t a = AccessUserAreaStart + s + g.bounded(4096u) % (AccessUsers * 128 - s);
            Sim->Memory().Store(a, QByteArray(1, char(Sim->Memory().Read(a, 1)[0] ^ 0x10)));
        }
    }

private slots:
    void init()
    {
        ForgetEventArchive();
        Sim = std::make_unique<TControllerSimulator>();
        Sim->SetEngineerPassword(PasswordDigits);
        Link = std::make_unique<TNolt>(nullptr, AttemptMs, DefaultAttempts);
        Link->Port->setPortName(Sim->SlavePath());
        Host = TRecordingHost();
    }
    void cleanup()
    {
        Link.reset();
        Sim.reset();
    }

    void jobsCompleteExactly_data()
    {
        QTest::addColumn<uint>("seed");
        QTest::addColumn<int>("latePercent");
        QTest::newRow("30 % late, seed 5") << 5u << 30;
        QTest::newRow("60 % late, seed 9") << 9u << 60;
    }
    void jobsCompleteExactly()
    {
        QFETCH(uint, seed);
        QFETCH(int, latePercent);
        auto blocks = UploadBlocks(seed, AccessUsers);
        auto sent = blocks;
        QCOMPARE(Run(TOperationKind::Upload, &sent), QStringLiteral("completed"));

        // From 0.1 to 2.5 attempts.
        TSimulatorFaults& f = Sim->Faults();
        f.JitterLowMs = AttemptMs / 10;
        f.JitterHighMs = AttemptMs * 5 / 2;
        f.JitterLatePercent = latePercent;
        f.JitterSeed = seed;

        // The upload with the image finds every foreign change, whatever answer it saw late.
        ChangeForeignBytes(seed);
        sent = blocks;
        QCOMPARE(Run(TOperationKind::Upload, &sent), QStringLiteral("completed"));
        QCOMPARE(Differences(blocks), QString());

        // The compare reads what changed, and takes the rest from the image.
        ChangeForeignBytes(seed + 1);
        std::array<QByteArray, BlockCount + 1> compared{};
        QCOMPARE(Run(TOperationKind::Compare, &compared), QStringLiteral("completed"));
        for (int i = 1; i <= BlockCount; ++i)
            QVERIFY2(compared[i] == Sim->Memory().Read(BlockAddress[i], int(compared[i].size())),
                     qPrintable(QStringLiteral("block %1").arg(i)));

        // Full jobs.
        sent = blocks;
        QCOMPARE(Run(TOperationKind::Upload, &sent, Input(0, true)), QStringLiteral("completed"));
        QCOMPARE(Differences(blocks), QString());
        std::array<QByteArray, BlockCount + 1> read{};
        QCOMPARE(Run(TOperationKind::Download, &read), QStringLiteral("completed"));
        for (int i = 1; i <= BlockCount; ++i)
            QVERIFY2(read[i] == blocks[i], qPrintable(QStringLiteral("block %1").arg(i)));

        Sim->Memory().SetLogPosition(50);
        Sim->Memory().FillEventLog(LogRecords, QDateTime::currentDateTime());
        TDeviceOperations log(*Link, Host);
        QCOMPARE(Outcome(log, TOperationKind::ReadEventLog, Input(LogRecords)), QStringLiteral("completed"));
        QCOMPARE(log.Blocks()[1] + log.Blocks()[2],
                 Sim->Memory().Read(log.StartAddresses()[1], int(log.Blocks()[1].size())) +
                     Sim->Memory().Read(log.StartAddresses()[2], int(log.Blocks()[2].size())));
        QCOMPARE(log.Blocks()[1].size() + log.Blocks()[2].size(), LogRecords * EventRecordSize);
        QVERIFY(Host.Messages.isEmpty());
        // The line did jump: requests were repeated.
        int repeats = 0;
        const auto& journal = Sim->Journal();
        for (qsizetype i = 1; i < journal.size(); ++i)
            repeats += journal[i].Command == journal[i - 1].Command && journal[i].Data == journal[i - 1].Data;
        QVERIFY(repeats > 0);
    }
};

QTEST_GUILESS_MAIN(TestJitteryLine)
#include "tst_jitteryline.moc"
