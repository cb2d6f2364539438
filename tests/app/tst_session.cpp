#include "common/IniFile.h"
#include "common/UserError.h"
#include "common/Utils.h"
#include "editors/AccessUserRecordUnit.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "link/DeviceCommands.h"
#include "link/MemoryMap.h"
#include "link/Nolt.h"
#include "session/ProjectFileUnit.h"
#include "session/SessionUnit.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

namespace {

const QString Password = QStringLiteral("1234");

// What the session asked of its front end, in order where the order matters.
class TRecordingSessionHost : public IOperationHost
{
public:
    bool Confirm(const QString& text) override
    {
        Confirms << text;
        return ConfirmAnswer;
    }
    void Message(const QString& text) override { Messages << text; }
    void Warning(const QString& text) override { Warnings << text; }
    void Status(const QString& text) override { Statuses << text; }
    void Progress(qint64 position, qint64) override
    {
        if (OnProgress)
            OnProgress(position);
    }
    void PanelChanged(const TDevicePanel&) override {}
    bool JobStarted(TSessionJob job) override
    {
        Jobs << QStringLiteral("start %1").arg(int(job));
        return TakeJobs;
    }
    void JobEnded(TSessionJob job) override { Jobs << QStringLiteral("end %1").arg(int(job)); }
    TCompareChoice ChooseAfterCompare(const QList<TDifference>& differences, bool beforeUpload) override
    {
        Shown = differences;
        ShownBeforeUpload = beforeUpload;
        return Choice;
    }
    void ProjectUnchanged() override { ++Unchanged; }
    void ProjectChanged() override { ++Changed; }

    bool ConfirmAnswer = true;
    bool TakeJobs = true;
    TCompareChoice Choice = TCompareChoice::Close;
    std::function<void(qint64)> OnProgress;
    QStringList Confirms, Messages, Warnings, Statuses, Jobs;
    QList<TDifference> Shown;
    bool ShownBeforeUpload = false;
    int Unchanged = 0;
    int Changed = 0;
};

QString Job(const char* what, TSessionJob job)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(int(job));
}

QStringList JobRun(TSessionJob job)
{
    return {Job("start", job), Job("end", job)};
}

TAccessUserRecord AccessUserWithCard(uint8_t card, char initial)
{
    TAccessUserRecord r;
    r.Bytes[RecCard] = card;
    r.Bytes[RecName] = uint8_t(initial);
    return r;
}

bool Wrote(const QList<TJournalEntry>& journal)
{
    for (const TJournalEntry& e : journal)
        if (e.Command == CmdWriteMemory || e.Command == CmdEraseSector || e.Command == CmdEraseRegion)
            return true;
    return false;
}

} // namespace

// The jobs as the window and the command line reach them: through the session over editors that
// nobody sees, against the simulator, the host recording what came its way.
class TestSession : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir Dir;
    std::unique_ptr<TControllerSimulator> Sim;
    std::unique_ptr<QWidget> Holder;
    std::unique_ptr<TRecordingSessionHost> Host;
    std::unique_ptr<TSession> Session;

    std::unique_ptr<TSession> NewSession(QWidget& holder, TRecordingSessionHost& host)
    {
        auto session = std::make_unique<TSession>(CreateHiddenEditorFrames(&holder, true), host);
        session->Link().LogFileName = Dir.filePath(QStringLiteral("traffic.log"));
        session->Operations().Image.Folder = Dir.filePath(QStringLiteral("images"));
        session->Backups.Folder = Dir.filePath(QStringLiteral("backups"));
        session->SetLine(Sim->SlavePath(), BaudCodeDefault);
        session->SetSignInPassword(PasswordFromDigits(Password));
        return session;
    }
    TAccessUsersEditorFrame& AccessUsers() { return *Session->Editors().AccessUsers; }

private slots:
    void init()
    {
        Sim = std::make_unique<TControllerSimulator>();
        Sim->SetEngineerPassword(Password);
        Holder = std::make_unique<QWidget>();
        Host = std::make_unique<TRecordingSessionHost>();
        Session = NewSession(*Holder, *Host);
        QDir(Dir.filePath(QStringLiteral("backups"))).removeRecursively();
    }
    void cleanup()
    {
        Session.reset();
        Holder.reset();
        Host.reset();
        Sim.reset();
    }

    // An upload writes what the editors hold, as one job, keeps a backup first when asked and names
    // the controller it went into.
    void uploadWritesTheEditors_data()
    {
        QTest::addColumn<bool>("backup");
        QTest::addColumn<bool>("full");
        QTest::newRow("changes, with a backup") << true << false;
        QTest::newRow("full, without a backup") << false << true;
    }
    void uploadWritesTheEditors()
    {
        QFETCH(bool, backup);
        QFETCH(bool, full);
        AccessUsers().SetRecords({AccessUserWithCard(1, 'A'), AccessUserWithCard(2, 'B')});
        TUploadOptions options;
        options.Backup = backup;
        options.Full = full;
        QVERIFY(Session->Upload(options));

        QCOMPARE(Host->Jobs, JobRun(TSessionJob::Upload));
        QCOMPARE(Host->Statuses.constLast(), ResultText(ResSuccess));
        const std::optional<TBlockSet> written = Session->CollectBlocks(TOperationInput(), false);
        QVERIFY(written);
        for (int i = 1; i <= BlockCount; ++i)
            QVERIFY2(Sim->Memory().Read(BlockAddress[i], int((*written)[i].size())) == (*written)[i],
                     qPrintable(QStringLiteral("block %1").arg(i)));
        QCOMPARE(Session->Controller(),
                 (TProjectController{QStringLiteral("QXR5148-1"), QStringLiteral("12345")}));
        QCOMPARE(Host->Changed, 1);
        QCOMPARE(Session->Backups.List().size(), backup ? 1 : 0);
    }

    // A question of the upload answered Cancel: no job begins and nothing is sent.
    void cancelledQuestionSendsNothing()
    {
        AccessUsers().SetRecords({AccessUserWithCard(7, 'A'), AccessUserWithCard(7, 'B')});
        Host->ConfirmAnswer = false;
        Sim->ClearJournal();
        QVERIFY(!Session->Upload(TUploadOptions()));
        QCOMPARE(Host->Confirms.size(), 1);
        QVERIFY(Host->Jobs.isEmpty());
        QVERIFY(Sim->Journal().isEmpty());
    }

    // With the changes first, the compare's differences are the host's to choose from: the upload
    // goes on, or the controller's values are taken, or nothing more is done.
    void changesFirst_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("writes");
        QTest::addColumn<int>("taken");
        QTest::newRow("upload") << int(TCompareChoice::Upload) << true << 0;
        QTest::newRow("take the controller's") << int(TCompareChoice::TakeController) << false << 1;
        QTest::newRow("close") << int(TCompareChoice::Close) << false << 0;
    }
    void changesFirst()
    {
        QFETCH(int, choice);
        QFETCH(bool, writes);
        QFETCH(int, taken);
        AccessUsers().SetRecords({AccessUserWithCard(1, 'A')});
        Host->Choice = TCompareChoice(choice);
        Sim->ClearJournal();
        TUploadOptions options;
        options.Backup = false;
        options.ChangesFirst = true;
        QCOMPARE(Session->Upload(options), writes);

        QVERIFY(Host->ShownBeforeUpload);
        QVERIFY(!Host->Shown.isEmpty()); // the controller holds no access user
        QCOMPARE(Host->Shown, Session->Differences());
        QStringList jobs = JobRun(TSessionJob::Compare);
        if (writes)
            jobs << JobRun(TSessionJob::Upload);
        QCOMPARE(Host->Jobs, jobs);
        QCOMPARE(Wrote(Sim->Journal()), writes);
        QCOMPARE(Host->Unchanged, taken);
        QCOMPARE(AccessUsers().Records().size(), size_t(taken ? 0 : 1));
        if (taken)
            QCOMPARE(Session->ProjectName(),
                     ProvisionalProjectName(QDate::currentDate(), QStringLiteral("12345")));
    }

    // A front end that takes no job now: nothing is sent and nothing ends.
    void refusedJobDoesNothing()
    {
        Host->TakeJobs = false;
        Sim->ClearJournal();
        QVERIFY(!Session->Download(TDownloadOptions()));
        QCOMPARE(Host->Jobs, QStringList{Job("start", TSessionJob::Download)});
        QVERIFY(Sim->Journal().isEmpty());
        QVERIFY(Host->Statuses.isEmpty());
    }

    // A failure ends the job, says its message on the status line in one line and reaches the caller
    // whole; a cancel from the host abandons the job.
    void failureAndCancelEndTheJob()
    {
        Session->SetLine(Dir.filePath(QStringLiteral("no-such-port")), BaudCodeDefault);
        QString error;
        try {
            Session->Download(TDownloadOptions());
        } catch (const TUserError& e) {
            error = e.message();
        }
        QVERIFY2(error.contains(QStringLiteral("не найден")), qPrintable(error));
        QCOMPARE(Host->Jobs, JobRun(TSessionJob::Download));
        QCOMPARE(Host->Statuses.constLast(), error.simplified());

        Host->Jobs.clear();
        Session->SetLine(Sim->SlavePath(), BaudCodeDefault);
        Host->OnProgress = [this](qint64 position) {
            if (position > 0)
                Session->Cancel();
        };
        QVERIFY(!Session->Download(TDownloadOptions()));
        QCOMPARE(Session->Operations().OperationResult, ResCancelled);
        QCOMPARE(Host->Jobs, JobRun(TSessionJob::Download));
        QVERIFY(!Session->OperationRunning());
    }

    // A project loaded and uploaded, downloaded into other editors, saved and loaded into a third
    // set holds the same access users and names the same controller; a file that is no project is
    // refused and the project keeps its name and its editors.
    void loadUploadDownloadSaveLoad()
    {
        const QString given = Dir.filePath(QStringLiteral("given.nlt"));
        QFile f(given);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[General]\r\nAccessUserCount=2\r\n[AccessUser1]\r\nName=Anna\r\nPhoneNumber1=0123\r\n"
                "[AccessUser2]\r\nName=Boris\r\n");
        f.close();
        QVERIFY(Session->LoadProject(given));
        QCOMPARE(Host->Jobs, JobRun(TSessionJob::LoadProject));
        QCOMPARE(Host->Unchanged, 1);
        TUploadOptions options;
        options.Backup = false;
        QVERIFY(Session->Upload(options));

        QWidget downloadHolder;
        TRecordingSessionHost downloadHost;
        const std::unique_ptr<TSession> downloaded = NewSession(downloadHolder, downloadHost);
        // The controller keeps the project's engineer password now.
        downloaded->SetSignInPassword(Session->Editors().Misc->GetEngineerPassword());
        QVERIFY(downloaded->Download(TDownloadOptions()));
        QCOMPARE(downloaded->Editors().AccessUsers->Records(), AccessUsers().Records());
        QVERIFY(downloaded->ProjectNameProvisional());
        const QString file = Dir.filePath(QStringLiteral("site.nlt"));
        QVERIFY(downloaded->SaveProject(file));
        QVERIFY(!downloaded->ProjectNameProvisional());
        QCOMPARE(downloadHost.Unchanged, 2);

        QWidget holder;
        TRecordingSessionHost host;
        const std::unique_ptr<TSession> loaded = NewSession(holder, host);
        QVERIFY(loaded->LoadProject(file));
        QCOMPARE(loaded->Editors().AccessUsers->Records(), AccessUsers().Records());
        QCOMPARE(loaded->Controller(), Session->Controller());
        QVERIFY(host.Warnings.isEmpty());

        const QString notProject = Dir.filePath(QStringLiteral("notes.txt"));
        QFile notes(notProject);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("just some notes\n");
        notes.close();
        QVERIFY_THROWS_EXCEPTION(TProjectNotRead, loaded->LoadProject(notProject));
        QCOMPARE(loaded->ProjectName(), file);
        QVERIFY(!loaded->ProjectNameProvisional());
        QCOMPARE(loaded->Editors().AccessUsers->Records(), AccessUsers().Records());
    }
};

QTEST_MAIN(TestSession)
#include "tst_session.moc"
