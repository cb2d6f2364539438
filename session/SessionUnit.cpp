#include "session/SessionUnit.h"

#include "common/IniFile.h"
#include "common/TextFormat.h"
#include "common/UserError.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AccessUsersImportUnit.h"
#include "editors/AllKeychainsEditorUnit.h"
#include "editors/AllZonesEditorUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "eventlog/EventLogFrameUnit.h"
#include "link/DeviceCommands.h"
#include "link/Nolt.h"
#include "session/BackupUnit.h"
#include "session/PasswordHoldersUnit.h"
#include "session/ProjectFileUnit.h"
#include "store/StoreWorkerUnit.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <utility>

namespace {

const char* const TrafficLogName = "ConfigQXR5148.log";

// The texts the window has always shown for these jobs.
QString Tr(const char* text)
{
    return QCoreApplication::translate("TfrmMain", text);
}

TSessionJob JobOf(TOperationKind kind)
{
    switch (kind) {
    case TOperationKind::Upload:
        return TSessionJob::Upload;
    case TOperationKind::Download:
        return TSessionJob::Download;
    case TOperationKind::Compare:
        return TSessionJob::Compare;
    case TOperationKind::ReadEventLog:
        break;
    }
    return TSessionJob::ReadEventLog;
}

bool IsDeviceJob(TSessionJob job)
{
    return job == TSessionJob::Upload || job == TSessionJob::Download || job == TSessionJob::Compare ||
           job == TSessionJob::ReadEventLog;
}

} // namespace

// One job as the host sees it: begun when the host takes it, ended on every path.
class TSession::TJob
{
public:
    TJob(TSession& session, TSessionJob job) : Session(session), Job(job)
    {
        // Running first: the host may ask for the cancel while it takes the job.
        Session.Running = job;
        Started = Session.Host.JobStarted(job);
        if (!Started)
            Session.Running.reset();
    }
    ~TJob() { EndNow(); }
    TJob(const TJob&) = delete;
    TJob& operator=(const TJob&) = delete;

    bool IsStarted() const { return Started; }
    // Ends the job before the scope does, so that its results are delivered with the host idle.
    void EndNow()
    {
        if (!Started)
            return;
        Started = false;
        Session.Running.reset();
        Session.Host.JobEnded(Job);
    }

private:
    TSession& Session;
    TSessionJob Job;
    bool Started = false;
};

TSession::TSession(const TEditorFrames& editors, IOperationHost& host, const IniFile* settings)
    : Frames(editors), Host(host), Nolt(std::make_unique<TNolt>()),
      Ops(std::make_unique<TDeviceOperations>(*Nolt, host)), EventNames(editors)
{
    Ops->Company = &Company;
    Nolt->LogFileName = QDir::current().filePath(QLatin1String(TrafficLogName));
    if (settings) {
        Nolt->LoadSettings(*settings);
        StoreWarning = Company.TakeSettings(*settings);
    }
    if (Frames.EventLog)
        Frames.EventLog->Describe = [this](const QByteArray& record) {
            return DescribeEventTexts(record, EventNames);
        };
}

void TSession::SetLogFolder(const QString& folder)
{
    Nolt->LogFileName = QDir(folder).filePath(QLatin1String(TrafficLogName));
}

TSession::~TSession() = default;

void TSession::SetLine(const QString& port, int baudCode)
{
    Nolt->Port->setPortName(port);
    Nolt->SetBaudCode(baudCode);
}

QByteArray TSession::EngineerPassword() const
{
    return SignInPassword.value_or(Frames.Misc->GetEngineerPassword());
}

// --- The project ---

void TSession::SetProjectName(const QString& name)
{
    if (name == Name)
        return;
    Provisional = true;
    Name = name;
    Host.ProjectNameChanged();
}

bool TSession::LoadProject(const QString& file)
{
    const QString previousName = Name;
    const bool previousProvisional = Provisional;
    SetProjectName(file);
    try {
        return RunProject(false);
    } catch (const TProjectNotRead&) {
        // The editors still hold the open project: it keeps its name.
        SetProjectName(previousName);
        Provisional = previousProvisional;
        Host.ProjectNameChanged();
        throw;
    }
}

bool TSession::SaveProject(const QString& file)
{
    // A failed save keeps the name, provisional, as the save dialog offers it again.
    SetProjectName(file);
    return RunProject(true);
}

bool TSession::RunProject(bool save)
{
    ProjectCancel = false;
    QString notes;
    {
        TJob job(*this, save ? TSessionJob::SaveProject : TSessionJob::LoadProject);
        if (!job.IsStarted())
            return false;
        if (save) {
            IniFile ini(Name);
            RefuseUnreadProject(ini, true);
            SaveSections(ini);
            ini.UpdateFile();
        } else {
            const IniFile ini(Name);
            RefuseUnreadProject(ini, false);
            if (const QString refusal = NotAProjectText(ini); !refusal.isEmpty())
                throw TProjectNotRead(refusal);
            notes = LoadSections(ini);
        }
        Provisional = false;
        Host.ProjectNameChanged();
    }
    // A cancelled save wrote part of the project, a cancelled load took part of it: changes remain.
    const bool whole = !ProjectCancel;
    if (whole)
        Host.ProjectUnchanged();
    if (save && whole)
        Host.Status(FormatText(Tr("Проект сохранён: %s"), {QDir::toNativeSeparators(Name)}));
    // What the load refused is said once the job has ended.
    if (!notes.isEmpty())
        Host.Warning(notes);
    return whole;
}

QList<TBackupEntry> TSession::ListBackups(const TProjectController& controller, QString& note)
{
    std::optional<QList<TBackupEntry>> company;
    if (Company.Enabled())
        RunAside([&] { company = Company.Backups(controller.DeviceType, controller.Serial, note); });
    if (company)
        return *company;
    return controller.IsEmpty() ? Backups.List() : Backups.List(controller.DeviceType, controller.Serial);
}

QString TSession::BackupFile(const QList<TBackupEntry>& list, const QString& file)
{
    QString path = file;
    for (const TBackupEntry& entry : list)
        if (entry.Path == file && entry.ServerId)
            RunAside([&] { path = Company.FetchBackup(entry); });
    return path;
}

bool TSession::OpenBackup(const QString& file)
{
    const IniFile ini(file);
    RefuseUnreadProject(ini, false);
    if (const QString refusal = NotAProjectText(ini); !refusal.isEmpty())
        throw TUserError(refusal);
    ProjectCancel = false;
    QString notes;
    {
        TJob job(*this, TSessionJob::LoadProject);
        if (!job.IsStarted())
            return false;
        notes = LoadSections(ini);
    }
    // As after a download: the copy stays as it is; a save asks for the project's own file.
    SetProjectName(ProvisionalProjectName(QDate::currentDate(), ProjectController.Serial));
    Host.ProjectInNoFile();
    Host.Status(FormatText(Tr("Открыта резервная копия: %s"), {QDir::toNativeSeparators(file)}));
    if (!notes.isEmpty())
        Host.Warning(notes);
    return true;
}

QByteArray TSession::ProjectText()
{
    // Quietly: the save's own progress reports would repaint and process events.
    const auto progress = std::exchange(Frames.AccessUsers->OnProgress, {});
    auto restore = qScopeGuard([&] { Frames.AccessUsers->OnProgress = progress; });
    IniFile ini{QString()};
    SaveSections(ini);
    return ini.Text();
}

void TSession::SaveSections(IniFile& ini)
{
    SaveProjectSections(Frames, ini);
    WriteProjectController(ini, ProjectController);
}

QString TSession::LoadSections(const IniFile& ini)
{
    LoadProjectSections(Frames, ini);
    ProjectController = ReadProjectController(ini);
    QStringList notes;
    if (Frames.AccessUsers->LastLoadCountClamped())
        notes << FormatText(Tr("Число пользователей доступа в проекте вне пределов 0..%d; загружено %d."),
                            {int64_t(MaxAccessUsers), int64_t(Frames.AccessUsers->Records().size())});
    if (ini.RefusedCount() > 0) {
        QString list = ini.RefusedValues().join(QStringLiteral(", "));
        if (ini.RefusedCount() > ini.RefusedValues().size())
            list += QStringLiteral(", \u2026");
        notes << FormatText(Tr("Недопустимые значения в проекте (%d) заменены значениями по умолчанию или "
                               "ближайшими допустимыми: %s."),
                            {int64_t(ini.RefusedCount()), list});
    }
    return notes.join(QStringLiteral("\n\n"));
}

// --- The device jobs ---

TOperationInput TSession::Input() const
{
    TOperationInput input;
    input.EngineerPassword = EngineerPassword();
    input.ProjectDeviceType = ProjectController.DeviceType;
    input.ProjectSerial = ProjectController.Serial;
    return input;
}

bool TSession::RunOperation(TOperationKind kind, const TOperationInput& input)
{
    TJob job(*this, JobOf(kind));
    if (!job.IsStarted())
        return false;
    Ops->OperationResult = ResUnknown;
    bool completed = false;
    try {
        completed = Ops->Run(kind, input);
    } catch (const TUserError& e) {
        Nolt->Close();
        job.EndNow();
        // The status line holds one line: the box's words with its line breaks as blanks.
        Host.Status(e.message().simplified());
        DeliverStoreNote();
        throw;
    }
    Nolt->Close();
    Host.Status(ResultText(Ops->OperationResult));
    // The results reach the editors with the host idle, so that their own enabling stands.
    job.EndNow();
    DeliverStoreNote();
    return completed;
}

void TSession::ShareBackup(const QString& file, const TDevicePanel& panel)
{
    if (!Company.Enabled())
        return;
    for (const TBackupEntry& entry : Backups.List(panel.edDeviceType, panel.edDeviceSerial)) {
        if (entry.Path != file)
            continue;
        QFile backup(file);
        if (!backup.open(QIODevice::ReadOnly))
            return;
        const QByteArray text = backup.readAll();
        QString note;
        RunAside([&] { note = Company.KeepBackup(entry.DeviceType, entry.Serial, text, entry.Time); });
        AddStoreNote(note);
        return;
    }
}

void TSession::AddStoreNote(const QString& note)
{
    if (!note.isEmpty() && !StoreNote.contains(note))
        StoreNote += (StoreNote.isEmpty() ? QString() : QStringLiteral("\r\n\r\n")) + note;
}

void TSession::DeliverStoreNote()
{
    // After the job, never in the middle of it: a box would hold the line meanwhile.
    AddStoreNote(std::exchange(Ops->StoreNote, QString()));
    if (const QString note = std::exchange(StoreNote, QString()); !note.isEmpty())
        Host.Warning(note);
}

std::optional<TBlockSet> TSession::CollectBlocks(const TOperationInput& input, bool askQuestions)
{
    TBlockSet b;
    SizeBlocks(b, TOperationKind::Upload, input);
    EncodeBlocks(Frames, b);
    if (!askQuestions)
        return b;
    const QList<int> unnamed = UnnamedUsedZones(b[4], b[10], b[5]);
    if (!unnamed.isEmpty()) {
        Host.Reveal(Frames.Zones);
        Frames.Zones->FocusZoneName(unnamed.constFirst());
        if (!Host.Confirm(UnnamedZonesMessage(unnamed)))
            return std::nullopt;
    }
    const QString duplicates =
        DuplicateCardsQuestion(FindCardDuplicates(CardHolders(Frames.AccessUsers->Records())));
    if (!duplicates.isEmpty() && !Host.Confirm(duplicates))
        return std::nullopt;
    const QString passwords = DuplicatePasswordsQuestion(
        FindPasswordDuplicates(CollectPasswordHolders(Frames.Users, *Frames.Misc)));
    if (!passwords.isEmpty() && !Host.Confirm(passwords))
        return std::nullopt;
    return b;
}

void TSession::DistributeBlocks()
{
    DecodeBlocks(Frames, Ops->Blocks(), Ops->Panel.edKeyboardType == KeyboardTypeName(KeyboardSatel));
}

void TSession::FindDifferences(const TBlockSet& project)
{
    LastDifferences = TBlockComparer().Compare(project, Ops->Blocks(), Ops->AccessUserLeftovers);
    Host.Status(LastDifferences.isEmpty()
                    ? Tr("Устройство хранит проект")
                    : FormatText(Tr("Отличий от устройства: %d"), {int64_t(LastDifferences.size())}));
}

bool TSession::Upload(const TUploadOptions& options)
{
    TOperationInput input = Input();
    input.FullUpload = options.Full;
    if (options.Backup)
        input.KeepBackup = [this](const TBlockSet& held, const TDevicePanel& panel) {
            QStringList skipped;
            const QString file = TBackupProjects().Keep(Backups, held, panel, &skipped);
            if (!skipped.isEmpty())
                Host.Warning(skipped.join(QStringLiteral("\r\n")));
            ShareBackup(file, panel);
        };
    input.Blocks = CollectBlocks(input, true);
    if (!input.Blocks)
        return false;
    if (options.ChangesFirst) {
        if (!RunOperation(TOperationKind::Compare, input))
            return false;
        FindDifferences(*input.Blocks);
        switch (Host.ChooseAfterCompare(LastDifferences, true)) {
        case TCompareChoice::TakeController:
            TakeControllerValues(Tr("Значения устройства взяты в проект"), true);
            return false;
        case TCompareChoice::Upload:
            break;
        case TCompareChoice::Close:
            return false;
        }
    }
    if (!RunOperation(TOperationKind::Upload, input))
        return false;
    RecordController();
    return true;
}

void TSession::RecordController()
{
    ProjectController = {Ops->Panel.edDeviceType, Ops->Panel.edDeviceSerial};
    Host.ProjectChanged();
}

bool TSession::Download(const TDownloadOptions& options)
{
    // Asked before anything is read: the controller's values take the editors' place.
    if (!Host.MayReplaceProject())
        return false;
    TOperationInput input = Input();
    input.FullUpload = options.Full;
    if (!RunOperation(TOperationKind::Download, input))
        return false;
    DeliverControllerValues(ResultText(Ops->OperationResult), false);
    return true;
}

bool TSession::Compare()
{
    TOperationInput input = Input();
    // A compare writes nothing: the upload asks its questions when it comes.
    input.Blocks = CollectBlocks(input, false);
    if (!RunOperation(TOperationKind::Compare, input))
        return false;
    FindDifferences(*input.Blocks);
    return true;
}

bool TSession::TakeControllerValues(const QString& status, bool keepSelection)
{
    if (!Host.MayReplaceProject())
        return false;
    DeliverControllerValues(status, keepSelection);
    return true;
}

void TSession::DeliverControllerValues(const QString& status, bool keepSelection)
{
    const auto [top, bottom] = Frames.AccessUsers->SelectedRows();
    SetProjectName(ProvisionalProjectName(QDate::currentDate(), Ops->Panel.edDeviceSerial));
    DistributeBlocks();
    ProjectController = {Ops->Panel.edDeviceType, Ops->Panel.edDeviceSerial};
    // The controller's configuration is in no file yet.
    Host.ProjectInNoFile();
    const QString note = AccessUserCountNote(Ops->StoredAccessUserCount);
    Host.Status(note.isEmpty() ? status : status + QStringLiteral(". ") + note);
    // As a download, but the installer is still where he was in the list of users.
    if (keepSelection && top >= 0)
        Frames.AccessUsers->SelectRows(top, bottom);
}

bool TSession::ReadEventLog(const TLogReadOptions& options)
{
    TOperationInput input = Input();
    input.LogRecords = options.Records;
    input.OnlyNewEvents = options.OnlyNew;
    if (!RunOperation(TOperationKind::ReadEventLog, input))
        return false;
    // Older records first: block 1, then the newer ones of a wrapped ring in block 2.
    if (Frames.EventLog && !Frames.EventLog->ShowReading(Ops->Blocks()[1], Ops->Blocks()[2]))
        Host.Status(ResultText(Ops->OperationResult) + QStringLiteral(". ") + Tr("Новых событий нет"));
    return true;
}

TDevicePanel TSession::Identify()
{
    Ops->OperationResult = ResUnknown;
    Ops->OpenPort();
    auto close = qScopeGuard([this] { Nolt->Close(); });
    Ops->IdentifyDevice(EngineerPassword());
    return Ops->Panel;
}

TCardRead TSession::ReadCard()
{
    return ReadCardCode(*Nolt, [this] { Ops->OpenPort(); });
}

void TSession::Cancel()
{
    if (!Running)
        return;
    if (IsDeviceJob(*Running))
        Ops->CancelOperation();
    else if (*Running == TSessionJob::LoadProject || *Running == TSessionJob::SaveProject)
        ProjectCancel = true;
}

bool TSession::OperationRunning() const
{
    return Running && IsDeviceJob(*Running);
}

// --- The editors ---

bool TSession::ImportUsers(const QString& file, bool append, bool askBeforeReplacing)
{
    TJob job(*this, TSessionJob::ImportUsers);
    if (!job.IsStarted())
        return false;
    TAccessUsersEditorFrame& users = *Frames.AccessUsers;
    TUsersImport import = ::ImportUsersFile(file, users.Records(), append);
    const int listed = int(users.Records().size());
    const bool declined =
        !import.Refused() && ((askBeforeReplacing && !append && listed > 0 &&
                               !Host.Confirm(ReplaceUsersQuestion(file, listed, import.ImportedCount()))) ||
                              (!import.Question.isEmpty() && !Host.Confirm(import.Question)));
    if (declined) {
        job.EndNow();
        Host.Status(ImportCancelledText());
        return false;
    }
    if (!import.Refused()) {
        import.Warnings << ImportedCardDuplicates(CardHolders(import.Records), import.FirstImported);
        users.SetRecords(import.Records);
    }
    job.EndNow();
    const TImportReport report = ImportReport(file, import);
    Host.Status(report.Status);
    if (!report.Message.isEmpty())
        Host.Warning(report.Message);
    return !import.Refused();
}

TCardHolders TSession::CardHolders(const TAccessUserRecordDynArray& accessUsers) const
{
    return CollectCardHolders(Frames.Users, *Frames.Keychains, accessUsers);
}
