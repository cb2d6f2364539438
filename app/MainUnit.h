#pragma once

#include "app/CompareDialogUnit.h"
#include "app/DevicePanelViewUnit.h"
#include "app/PortListUnit.h"
#include "app/SheetExportsUnit.h"
#include "app/TimeLeftUnit.h"
#include "app/WindowStateUnit.h"
#include "office/SpreadsheetUnit.h"
#include "session/CardHoldersUnit.h"
#include "session/DeviceOperationsUnit.h"
#include "session/EditorBlocksUnit.h"
#include "session/OperationHostUnit.h"
#include "session/ProjectControllerUnit.h"
#include "session/SessionUnit.h"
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
class QToolButton;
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
class TEditorChecks;
class QUrl;

// The program's only main window: the editors on ten tabs, the project and
// device operation buttons, the port selection and the device panel.
class TFullUploadCheckBox;
class TBackupCheckBox;
class TfrmBackups;
class TfrmStore;
class TfrmMain : public QMainWindow, private IOperationHost
{
    Q_OBJECT
public:
    // extraPorts: port paths offered besides the system's (the simulator's pty).
    explicit TfrmMain(const QStringList& extraPorts = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The jobs, the link and the project routine that the window shows; its editors are the window's.
    TSession& Session() { return *Sess; }
    const TSession& Session() const { return *Sess; }
    TDeviceOperations& Operations() { return Sess->Operations(); }
    TNolt* Nolt() const { return &Sess->Link(); }

    void SetProjectName(const QString& name) { Sess->SetProjectName(name); }
    const QString& ProjectName() const { return Sess->ProjectName(); }
    bool ProjectNameProvisional() const { return Sess->ProjectNameProvisional(); }
    // The controller the project names: read from it, or last written to it from the window.
    const TProjectController& Controller() const { return Sess->Controller(); }

    void LoadAppSettings(const IniFile& ini); // the "General" keys of the settings file
    void SaveAppSettings();

    void FillPortCombos(const IniFile* settings = nullptr);
    void CheckPortSelection();

    void SetProgress(qint64 position);
    void SetStatus(const QString& text);
    void ReportProgress(qint64 position, qint64 total, bool& cancel);

    // The project buttons: a file chosen and loaded or saved; the running button means cancel.
    void btnLoadProjectClick();
    void btnSaveProjectClick();
    // The project file the project name names, loaded or saved.
    void LoadProject();
    void SaveProject();
    void ReopenLastProject();

    // The device buttons; the running job's own button means cancel.
    void btnUploadClick();
    void btnDownloadClick();
    void btnCompareClick();
    void btnReadClick();
    // What the last compare found, in the project file's terms.
    const QList<TDifference>& Differences() const { return Sess->Differences(); }
    // Shows the differences and returns the choice; the dialog unless a test answers itself.
    std::function<TCompareChoice(const QList<TDifference>&, bool beforeUpload)> DifferencesViewer;

    // The two spreadsheet exports ("To Excel..."): a second press cancels.
    void ExportEvents();
    void ExportUsers();
    // "Импорт..." of the access users tab, and the import of one file (replacing the list, or after
    // it); false when the file was refused or the installer kept the list, and it is as it was.
    // With askBeforeReplacing a list that is not empty is replaced only when the installer agrees.
    void ImportUsers();
    bool ImportUsersFile(const QString& file, bool append, bool askBeforeReplacing = false);
    // The exports' file choice and opening, which tests choose themselves.
    TSheetExports& Exports() { return *SheetExports; }
    // Tests choose the import's file themselves.
    std::function<QString()> ImportFileChooser;
    bool OperationRunning() const { return Sess->OperationRunning(); }
    // The one job the window runs, if any, and the controls it leaves enabled.
    const TWindowState& WindowState() const { return *State; }
    // The project has changes since it was last loaded, saved or downloaded.
    bool ProjectModified() const;
    // Asks whether to save unsaved changes (save, discard, cancel); true when the caller may go on.
    bool ResolveUnsavedChanges();

    // "Резервные копии...": the backups of the controller last connected (else the project's).
    void ShowBackups();
    void ShowStore();
    // lblStore from the outbox, after every job and the store dialog.
    void UpdateStoreStatus();
    // A backup into the editors, as a download brings a controller's configuration.
    void OpenBackup(const QString& file);
    // Runs the backups dialog instead of exec, for tests.
    std::function<void(TfrmBackups&)> BackupsDialogShown;
    // Shown instead of exec() when set (tests).
    std::function<void(TfrmStore&)> StoreDialogShown;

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
    QTabWidget* tabEditors;
    QPushButton* btnLoadProject;
    QPushButton* btnSaveProject;
    QLabel* lblPort;
    TPortComboBox* cbPort;
    QLabel* lblBaudrate;
    QComboBox* cbBaudrate;
    QPushButton* btnUpload;
    TFullUploadCheckBox* cbFullUpload;
    TBackupCheckBox* cbBackupBeforeUpload;
    QPushButton* btnBackups;
    QPushButton* btnDownload;
    QPushButton* btnCompare;
    QCheckBox* cbShowChangesBeforeUpload;
    std::unique_ptr<TDevicePanelView> DevicePanel;
    QPushButton* btnRead = nullptr; // the event log tab's read button
    QProgressBar* pbUploading;
    QLabel* lblProgress; // beside the bar: the percentage and the time left
    QLabel* lblStatus;
    QLabel* lblStore;       // what waits to be sent to the store server; hidden when nothing does
    QToolButton* btnStore; // "Хранилище...": the store server and its push

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate(const QStringList& extraPorts);
    TEditorFrames EditorFrames() const;
    void BuildTabs();
    QWidget* AddSheet(const QString& caption, QWidget* frame);
    // True when the press was the cancel of the running job, or came while another job runs.
    bool CancelOrBusy(QPushButton* button);
    // The port chosen, the progress bar at 0 and the time-left estimate started, as a device
    // operation begins.
    void StartOperation();
    TCompareChoice ShowDifferences(const QList<TDifference>& differences, bool beforeUpload);
    // The running job's cancel, as its own button would ask for it.
    void CancelJob();
    void JobStateChanged();
    void UpdateTitle();
    std::optional<QByteArray> EnrollCardAtReader();

    // IOperationHost: the session's questions, messages and jobs as boxes and the window's state.
    bool Confirm(const QString& text) override;
    void Message(const QString& text) override;
    void Progress(qint64 position, qint64 maximum) override;
    void PanelChanged(const TDevicePanel& panel) override;
    void Warning(const QString& text) override;
    void Status(const QString& text) override;
    bool JobStarted(TSessionJob job) override;
    void JobEnded(TSessionJob job) override;
    TCompareChoice ChooseAfterCompare(const QList<TDifference>& differences, bool beforeUpload) override;
    void ProjectNameChanged() override;
    void ProjectUnchanged() override;
    void ProjectChanged() override;
    void Reveal(QWidget* editor) override;

    TTimeSettingsFrame* TimeSettingsFrame = nullptr;
    TAccessUsersEditorFrame* AccessUsersFrame = nullptr;
    QList<TUserEditorFrame*> UserFrames;
    TAllAccessPointsEditorFrame* AccessPointsFrame = nullptr;
    TAllKeychainsEditorFrame* KeychainsFrame = nullptr;
    TEventLogFrame* EventLogFrame = nullptr;
    TAllZonesEditorFrame* ZonesFrame = nullptr;
    TAllTechnicalZoneNamesEditorFrame* TechZonesFrame = nullptr;
    TAllRelaysEditorFrame* RelaysFrame = nullptr;
    TGprsSettingsFrame* GprsFrame = nullptr;
    // Declared before what refers to it (the archive view), after nothing it refers to.
    std::unique_ptr<TSession> Sess;
    std::unique_ptr<TEventArchiveView> ArchiveView;
    TWindowState* State = nullptr;
    TProjectChanges* Changes = nullptr;
    TEditorChecks* Checks = nullptr;
    std::unique_ptr<TSheetExports> SheetExports;

    // The button of the job the window hands to the session next: its cancel while it runs.
    QPushButton* JobButton = nullptr;
    bool Shown = false;
    bool CloseWhenIdle = false;
    TTimeLeft TimeLeft;
    bool ChangesShown = false; // the upload that runs was chosen in the differences dialog
};
