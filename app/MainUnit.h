#pragma once

#include "app/CardHoldersUnit.h"
#include "app/CompareDialogUnit.h"
#include "app/DeviceOperationsUnit.h"
#include "app/EditorBlocksUnit.h"
#include "app/PortListUnit.h"
#include "app/ProjectControllerUnit.h"
#include "app/TimeLeftUnit.h"
#include "app/WindowStateUnit.h"
#include "office/SpreadsheetUnit.h"
#include "store/BackupStoreUnit.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class IniFile;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class TNolt;
class IEventNames;
class TAccessUsersEditorFrame;
class TEventLogFrame;
class TEventArchiveView;
class TAllAccessPointsEditorFrame;
class TAllKeychainsEditorFrame;
class TAllRelaysEditorFrame;
class TUserEditorFrame;
class TAllTechnicalZoneNamesEditorFrame;
class TAllZonesEditorFrame;
class TGprsSettingsFrame;
class TTimeSettingsFrame;
class TProjectChanges;
class QUrl;

// The program's only main window: the editors on ten tabs, the project and
// device operation buttons, the port selection and the device panel.
class TFullUploadCheckBox;
class TBackupCheckBox;
class TfrmBackups;
class TfrmMain : public QMainWindow, private IOperationHost
{
    Q_OBJECT
public:
    // extraPorts: port paths offered besides the system's (the simulator's pty).
    explicit TfrmMain(const QStringList& extraPorts = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    void SetProjectName(const QString& name);
    const QString& ProjectName() const { return projectName; }
    bool ProjectNameProvisional() const { return projectNameProvisional; }

    void LoadAppSettings(const IniFile& ini); // the "General" keys of the settings file
    void SaveAppSettings();

    void FillPortCombos(const IniFile* settings = nullptr);
    void CheckPortSelection();

    void SetProgress(qint64 position);
    void SetStatus(const QString& text);
    void ReportProgress(qint64 position, qint64 total, bool& cancel);

    // The project routine of both project buttons; a running button means cancel.
    void btnLoadProjectClick(QPushButton* button);
    void LoadProject(QPushButton* button);
    void SaveProject(QPushButton* button);
    void ReopenLastProject();

    // The device operations of the upload, download and event log buttons; a running button means cancel.
    void btnUploadClick(QPushButton* sender);
    void StartOperation();
    void FinishOperation();
    // What the last compare found, in the project file's terms.
    const QList<TDifference>& Differences() const { return LastDifferences; }
    // Shows the differences and returns the choice; the dialog unless a test answers itself.
    std::function<TCompareChoice(const QList<TDifference>&, bool beforeUpload)> DifferencesViewer;
    // False when the user cancelled a question of the upload (unnamed zones, duplicate cards);
    // without askQuestions none is asked.
    bool CollectBlocks(bool askQuestions = true);
    void DistributeBlocks();
    void DeliverLogRecords();

    // The two spreadsheet exports ("To Excel..."): a second press cancels.
    void ExportEvents();
    void ExportUsers();
    // "Импорт..." of the access users tab, and the import of one file (replacing the list, or after
    // it); false when the file was refused or the installer kept the list, and it is as it was.
    // With askBeforeReplacing a list that is not empty is replaced only when the installer agrees.
    void ImportUsers();
    bool ImportUsersFile(const QString& file, bool append, bool askBeforeReplacing = false);
    // Tests and the command line choose the file themselves and open nothing.
    std::function<QString(const QString& proposedBase)> ExportFileChooser;
    std::function<QString()> ImportFileChooser;
    bool OpenExportedFiles = true;
    // Opens a file or folder in the user's program; QDesktopServices unless a test says otherwise.
    std::function<bool(const QUrl&)> OpenUrl;
    bool OperationRunning() const;
    // The one job the window runs, if any, and the controls it leaves enabled.
    const TWindowState& WindowState() const { return *State; }
    // The project has changes since it was last loaded, saved or downloaded.
    bool ProjectModified() const;
    // Asks whether to save unsaved changes (save, discard, cancel); true when the caller may go on.
    bool ResolveUnsavedChanges();
    TDeviceOperations& Operations() { return *Ops; }

    TNolt* Nolt() const { return Link; }

    // The controller the project names: read from it, or last written to it from the window.
    const TProjectController& Controller() const { return ProjectController; }
    // "Резервные копии...": the backups of the controller last connected (else the project's).
    void ShowBackups();
    // A backup into the editors, as a download brings a controller's configuration.
    void OpenBackup(const QString& file);
    // Runs the backups dialog instead of exec, for tests.
    std::function<void(TfrmBackups&)> BackupsDialogShown;
    // Where the backups are kept.
    TBackupStore Backups;

    // The command-line mode answers the operations' questions itself; the
    // window then shows no boxes of its own for them.
    void SetExternalHost(IOperationHost* host) { ExternalHost = host; }
    // Signs in with this password instead of the misc settings' one.
    void SetSignInPassword(const std::optional<QByteArray>& password3) { SignInPassword = password3; }
    TTimeSettingsFrame* TimeSettings() const { return TimeSettingsFrame; }
    TAllZonesEditorFrame* Zones() const { return ZonesFrame; }
    TAllTechnicalZoneNamesEditorFrame* TechZones() const { return TechZonesFrame; }
    TAllRelaysEditorFrame* Relays() const { return RelaysFrame; }
    TGprsSettingsFrame* Gprs() const { return GprsFrame; }
    TAccessUsersEditorFrame* AccessUsers() const { return AccessUsersFrame; }
    TEventLogFrame* EventLog() const { return EventLogFrame; }
    TAllAccessPointsEditorFrame* AccessPoints() const { return AccessPointsFrame; }
    TAllKeychainsEditorFrame* Keychains() const { return KeychainsFrame; }
    const QList<TUserEditorFrame*>& Users() const { return UserFrames; }
    // The uniqueness check of passwords and card codes, and the keychain owner names.
    void EditorChanged(QWidget* control);
    // The keypad layout of the zones, technical zone names and misc settings editors.
    void SetSatelMode(bool on);

    // Controls, named as the rest of the program knows them.
    QTabWidget* PageControl1;
    QPushButton* btnLoadProject;
    QPushButton* btnSaveProject;
    QLabel* Label21;
    TPortComboBox* cbPort;
    QLabel* Label22;
    QComboBox* cbBaudrate;
    QPushButton* btnUpload;
    TFullUploadCheckBox* cbFullUpload;
    TBackupCheckBox* cbBackupBeforeUpload;
    QPushButton* btnBackups;
    QPushButton* btnDownload;
    QPushButton* btnCompare;
    QCheckBox* cbShowChangesBeforeUpload;
    QLineEdit* edDeviceType;
    QLineEdit* edDeviceVersion;
    QLineEdit* edKeyboardType;
    QLineEdit* edDeviceSerial;
    QLineEdit* edDeviceIssueDate;
    QLineEdit* edTextCRC;
    QLineEdit* edSoundCRC;
    QLineEdit* edTimeGroup1;
    QLineEdit* edStateGroup1;
    QLineEdit* edSourceGroup1;
    QLineEdit* edTimeGroup2;
    QLineEdit* edStateGroup2;
    QLineEdit* edSourceGroup2;
    QPushButton* btnRead = nullptr; // the event log tab's read button
    QProgressBar* pbUploading;
    QLabel* lblProgress; // beside the bar: the percentage and the time left
    QLabel* lblStatus;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate(const QStringList& extraPorts);
    TEditorFrames EditorFrames() const;
    void BuildTabs();
    QWidget* AddSheet(const QString& caption, QWidget* frame);
    void RunProject(QPushButton* button, bool save);
    void SaveSections(IniFile& ini);
    // The notes on what the load refused; empty when it took everything.
    QString LoadSections(const IniFile& ini);
    // A warning box, or the external host's message.
    void Warn(const QString& text);
    QString ChooseProjectFile(bool save);
    void RunGuardedOperation(QPushButton* button);
    // One device operation as the job of its button; true when it completed.
    bool RunOperation(TOperationKind kind, QPushButton* button, const TOperationInput& input);
    // The blocks just read reach the editors, as after a download; done is the status that tells so.
    void TakeDownloadedBlocks(const QString& done);
    // Reads the controller, shows what an upload of the collected blocks would change and does what
    // the installer chooses; true when the upload is to go on.
    bool CompareWithController(QPushButton* button, bool beforeUpload, const TOperationInput& input);
    bool ShowChangesFirst() const;
    TCompareChoice ShowDifferences(const QList<TDifference>& differences, bool beforeUpload);
    // The running job's cancel, as its own button would ask for it.
    void CancelJob();
    void JobStateChanged();
    void UpdateTitle();
    // After an upload from the window: the project now names the controller it went into.
    void RecordController();
    // The project as the text of its file, for the unsaved-changes check.
    QByteArray ProjectSnapshot();
    // Wires a phone user's or the misc settings' checked boxes: a rejected value is checked again.
    void CheckEditorChange(QWidget* control, const std::function<void()>& rejected);
    std::optional<QByteArray> EnrollCardAtReader();
    void KeychainUserNameChanged(int index, const QString& name);
    // A card code typed or enrolled that another card holder has: said in an error box.
    void CheckCardHolder(int kind, int index, QWidget* box);
    // Everyone who holds a card: the phone users, the keychains and these access users.
    TCardHolders CardHolders(const TAccessUserRecordDynArray& accessUsers) const;
    void TakeDoorCaptions();
    QString ChooseExportFile(const QString& proposedBase);
    bool WriteAndOpenSheet(
        const QString& file, const TSheet& sheet,
        const TExportProgress& progress); // the access point names become the access users' door captions

    // IOperationHost
    bool Confirm(const QString& text) override;
    void Message(const QString& text) override;
    void Progress(qint64 position, qint64 maximum) override;
    void PanelChanged(const TDevicePanel& panel) override;

    TNolt* Link;
    std::unique_ptr<TDeviceOperations> Ops;
    TTimeSettingsFrame* TimeSettingsFrame = nullptr;
    TAccessUsersEditorFrame* AccessUsersFrame = nullptr;
    QList<TUserEditorFrame*> UserFrames;
    TAllAccessPointsEditorFrame* AccessPointsFrame = nullptr;
    TAllKeychainsEditorFrame* KeychainsFrame = nullptr;
    TEventLogFrame* EventLogFrame = nullptr;
    std::unique_ptr<IEventNames> EventNames;
    std::unique_ptr<TEventArchiveView> ArchiveView;
    TWindowState* State = nullptr;
    TProjectChanges* Changes = nullptr;
    TAllZonesEditorFrame* ZonesFrame = nullptr;
    QWidget* ZonesSheet = nullptr;
    TAllTechnicalZoneNamesEditorFrame* TechZonesFrame = nullptr;
    TAllRelaysEditorFrame* RelaysFrame = nullptr;
    TGprsSettingsFrame* GprsFrame = nullptr;

    QString projectName;
    bool projectNameProvisional = false;
    bool projectCancelRequested = false;
    bool Shown = false;
    bool CloseWhenIdle = false;
    IOperationHost* ExternalHost = nullptr;
    std::optional<QByteArray> SignInPassword;
    bool ExportCancelRequested = false;
    TTimeLeft TimeLeft;
    QList<TDifference> LastDifferences;
    TProjectController ProjectController;
    bool ChangesShown = false; // the upload that runs was chosen in the differences dialog
};
