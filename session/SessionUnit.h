#pragma once

#include "editors/AccessUserRecordUnit.h"
#include "editors/EnrollCardUnit.h"
#include "session/CardHoldersUnit.h"
#include "session/CompareUnit.h"
#include "session/DeviceOperationsUnit.h"
#include "session/EditorBlocksUnit.h"
#include "session/EditorEventNamesUnit.h"
#include "session/OperationHostUnit.h"
#include "session/ProjectControllerUnit.h"
#include "store/BackupStoreUnit.h"
#include "store/CompanyStoreUnit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class IniFile;
class TNolt;

struct TUploadOptions
{
    // Write everything, erasing the access user area first, instead of what the controller lacks.
    bool Full = false;
    // Keep what the controller holds as a backup before anything is written.
    bool Backup = true;
    // Compare first and let the host choose (ChooseAfterCompare) whether the upload goes on.
    bool ChangesFirst = false;
};

struct TDownloadOptions
{
    // Read everything, also what the controller's image says it holds.
    bool Full = false;
};

struct TLogReadOptions
{
    // How many of the newest records, 1..EventLogCapacity; with OnlyNew, when the log was never
    // read here.
    int Records = 1;
    // Only the records written since this controller's log was last read here.
    bool OnlyNew = false;
};

// What the window and the command line share: the link, the device operations, the stores and the
// project file routine, over one editor set (the window's, or one that nobody sees). The jobs are
// its methods; every question, message and progress report goes through the host, and every job
// tells the host when it begins and ends. It shows no widget and writes no settings file.
//
// The device jobs return true when they completed and false when they were abandoned (a question
// answered Cancel, Cancel, or a front end that took no job); a failure throws TUserError with the
// complete message, the host's status then holding it on one line.
class TSession
{
public:
    // settings: the settings file's copy, read once; the link takes its keys from it.
    TSession(const TEditorFrames& editors, IOperationHost& host, const IniFile* settings = nullptr);
    ~TSession();
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    TNolt& Link() { return *Nolt; }
    // The diagnostic log's folder: the working folder unless set (the settings file's, by the
    // front ends).
    void SetLogFolder(const QString& folder);
    TDeviceOperations& Operations() { return *Ops; }
    const TDeviceOperations& Operations() const { return *Ops; }
    const TEditorFrames& Editors() const { return Frames; }
    // Where the backups made before uploads are kept.
    TBackupStore Backups;
    // The company's server beside Backups and the operations' archive and image: [Store] Url of the
    // settings, or the command line's --store. StoreWarning says why a URL of the settings was not
    // taken (the user's folders only, then).
    TCompanyStore Company;
    QString StoreWarning;

    // The port and baud rate code of the next device jobs.
    void SetLine(const QString& port, int baudCode);
    // Signs in with this password (block 18 form) instead of the project's; none: the project's.
    void SetSignInPassword(const std::optional<QByteArray>& password3) { SignInPassword = password3; }
    QByteArray EngineerPassword() const;

    // --- The project ---
    const QString& ProjectName() const { return Name; }
    // A name that no load or save has confirmed yet: the settings do not keep it.
    bool ProjectNameProvisional() const { return Provisional; }
    // A new name is provisional until the project is loaded from or saved to it.
    void SetProjectName(const QString& name);
    // The controller the project names: read from it, or last written to it.
    const TProjectController& Controller() const { return ProjectController; }
    // Loads file into the editors. TProjectNotRead when it cannot be read or is no project: nothing
    // was taken and the project keeps its name. False when the load did not run or was cancelled
    // part way (it then took part of the file). What the file held that the editors refused is
    // said as a warning.
    bool LoadProject(const QString& file);
    // Saves the editors into file; a file that exists but cannot be read is refused (TProjectNotRead)
    // and not written. False when the save did not run or was cancelled part way.
    bool SaveProject(const QString& file);
    // A backup into the editors, as a download brings a controller's configuration.
    bool OpenBackup(const QString& file);
    // The backups of controller (every controller when it is empty), newest first: the company's
    // when a server is set and answers, this computer's otherwise; note says why not the server's.
    QList<TBackupEntry> ListBackups(const TProjectController& controller, QString& note);
    // A backup of list as a file here: a server's is copied on first use.
    QString BackupFile(const QList<TBackupEntry>& list, const QString& file);
    // The project as the text of its file, for the unsaved-changes check; reports no progress.
    QByteArray ProjectText();
    // Set by Cancel during a load or save; the access users' editor asks it between its records.
    bool ProjectCancelRequested() const { return ProjectCancel; }

    // --- The device jobs ---
    bool Upload(const TUploadOptions& options);
    bool Download(const TDownloadOptions& options);
    // Reads the controller and finds what an upload of the project would change (Differences).
    bool Compare();
    const QList<TDifference>& Differences() const { return LastDifferences; }
    // The newest or the new records of the event log, shown in the editor set's event log.
    bool ReadEventLog(const TLogReadOptions& options);
    // Identifies the controller and signs in: the device panel's texts.
    TDevicePanel Identify();
    // One read of the card at the controller's reader.
    TCardRead ReadCard();
    // What the controller held at the last compare or download into the editors, as a download
    // takes it; status is the host's status line then. keepSelection: the access users selected
    // stay selected. False when the host kept the editors' unsaved changes.
    bool TakeControllerValues(const QString& status, bool keepSelection);
    // The running job's cancel: a device operation stops at once, a load or save at its next record.
    void Cancel();
    bool OperationRunning() const;

    // --- The editors ---
    // The access users of file into the project, replacing the list or after it. askBeforeReplacing:
    // a list that is not empty is replaced only when the host agrees. False when the file was
    // refused or the installer kept the list, and it is as it was.
    bool ImportUsers(const QString& file, bool append, bool askBeforeReplacing = false);
    // Everyone who holds a card: the phone users, the keychains and these access users.
    TCardHolders CardHolders(const TAccessUserRecordDynArray& accessUsers) const;
    // The blocks an upload of the editors writes, sized for input (its left-out blocks); none when
    // the installer cancelled a question (unnamed zones, duplicate cards or passwords). Without askQuestions
    // none is asked.
    std::optional<TBlockSet> CollectBlocks(const TOperationInput& input, bool askQuestions = true);
    // The blocks just read into the editors, with the keypad layout the controller reported.
    void DistributeBlocks();

private:
    class TJob;
    TOperationInput Input() const;
    bool RunOperation(TOperationKind kind, const TOperationInput& input);
    // The backup just kept in file, to the company's server as well.
    void ShareBackup(const QString& file, const TDevicePanel& panel);
    // What the company's store has to say of the job (working offline), shown once it has ended.
    void AddStoreNote(const QString& note);
    void DeliverStoreNote();
    void FindDifferences(const TBlockSet& project);
    // TakeControllerValues once the host has agreed.
    void DeliverControllerValues(const QString& status, bool keepSelection);
    // After an upload: the project now names the controller it went into.
    void RecordController();
    bool RunProject(bool save);
    void SaveSections(IniFile& ini);
    // The notes on what the load refused; empty when it took everything.
    QString LoadSections(const IniFile& ini);

    TEditorFrames Frames;
    IOperationHost& Host;
    std::unique_ptr<TNolt> Nolt;
    std::unique_ptr<TDeviceOperations> Ops;
    TEditorEventNames EventNames;
    std::optional<QByteArray> SignInPassword;
    QString Name;
    bool Provisional = false;
    bool ProjectCancel = false;
    std::optional<TSessionJob> Running;
    TProjectController ProjectController;
    QList<TDifference> LastDifferences;
    QString StoreNote;
};
