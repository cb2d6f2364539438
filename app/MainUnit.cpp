#include "app/MainUnit.h"

#include "app/BackupCheckBoxUnit.h"
#include "app/BackupsDialogUnit.h"
#include "app/StoreDialogUnit.h"
#include "store/StoreWorkerUnit.h"
#include "app/CompareDialogUnit.h"
#include "app/DevicePanelViewUnit.h"
#include "app/EditorChecksUnit.h"
#include "app/ErrorDisplayUnit.h"
#include "app/EventArchiveViewUnit.h"
#include "app/FullUploadUnit.h"
#include "app/ProjectChangesUnit.h"
#include "app/ProjectFileDialogUnit.h"
#include "app/SheetExportsUnit.h"
#include "app/SheetFileUnit.h"
#include "app/StartupUnit.h"
#include "app/TabBarStyleUnit.h"
#include "common/IniFile.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AllAccessPointsEditorUnit.h"
#include "editors/AllKeychainsEditorUnit.h"
#include "editors/AllRelaysEditorUnit.h"
#include "editors/AllTechnicalZoneNamesEditorUnit.h"
#include "editors/AllZonesEditorUnit.h"
#include "editors/EnrollCardUnit.h"
#include "editors/GprsSettingsUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "editors/UserEditorUnit.h"
#include "eventlog/EventLogFrameUnit.h"
#include "link/DeviceCommands.h"
#include "link/Nolt.h"
#include "session/BackupUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

namespace {

const char* const GeneralSection = "General";
const char* const ShowChangesKey = "ShowChangesBeforeUpload";

// The baud rates offered, by their code in the "ComPort" section.
constexpr int FirstOfferedBaudCode = 4; // 1200
constexpr int LastOfferedBaudCode = 13; // 115200

constexpr int PageMinimumWidth = 546;
// Taken off the screen's height because resize sets the size of the window without its frame.
constexpr int TitleBarAllowance = 40;
constexpr int TabBarEnds = 8; // the page frame beside the first and last caption

constexpr int MinButtonWidth = 169;
constexpr int CheckIndicatorRoom = 24; // a check box's box and the gap before its text

// Breaks a caption at blanks into lines no wider than width where it can.
QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // A word wider than width still gets a line of its own and is not cut. At 10 pixels a
        // character and a width of 100, "aaaa bbbb cccc" becomes "aaaa bbbb" (90 pixels) and
        // "cccc", since all three on one line would need 140.
        if (!lines.isEmpty() &&
            metrics.horizontalAdvance(lines.constLast() + QLatin1Char(' ') + word) <= width)
            lines.last() += QLatin1Char(' ') + word;
        else
            lines << word;
    }
    return lines.join(QLatin1Char('\n'));
}

// A tab's page: an editor wider or taller than the window scrolls inside it, so that the window
// fits a small screen and every control stays within reach.
QScrollArea* PageScrollArea(QWidget* frame)
{
    auto* scroll = new QScrollArea;
    // Without this the editor would keep its own size and not grow with the page.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(frame);
    return scroll;
}

} // namespace

TfrmMain::TfrmMain(const QStringList& extraPorts, QWidget* parent) : QMainWindow(parent)
{
    FormCreate(extraPorts);
}

TfrmMain::~TfrmMain() = default;

// Called by State when a job begins or ends. Change checks pause during a job, when the editors
// may be half filled, and are asked for again afterwards. The close is queued rather than made at
// once, because this call can come from inside the very handler whose job is ending.
void TfrmMain::JobStateChanged()
{
    Changes->SetPaused(!State->IsIdle());
    if (!State->IsIdle())
        return;
    // A close asked for while the job ran waits until it has wound down.
    if (CloseWhenIdle)
        QTimer::singleShot(0, this, &QWidget::close);
    else
        Changes->CheckSoon();
}

void TfrmMain::CancelJob()
{
    switch (State->Job()) {
    case TWindowJob::Upload:
    case TWindowJob::Download:
    case TWindowJob::ReadEventLog:
    case TWindowJob::Compare:
    case TWindowJob::LoadProject:
    case TWindowJob::SaveProject:
        Sess->Cancel();
        break;
    case TWindowJob::ExportEvents:
    case TWindowJob::ExportUsers:
        SheetExports->Cancel();
        break;
    case TWindowJob::ImportUsers: // over within a second: nothing to cancel
    case TWindowJob::Enrol:       // the dialog is modal: it has its own cancel
    case TWindowJob::Idle:
        break;
    }
}

static QString CaptionBase()
{
    return QCoreApplication::translate("TfrmMain", "Конфигуратор QXR5148 v1.51");
}

void TfrmMain::FormCreate(const QStringList& extraPorts)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(CaptionBase());

    // Read once here; the link and LoadAppSettings take their keys from the same copy.
    std::optional<IniFile> settings;
    if (QFileInfo::exists(SettingsFileName()))
        settings.emplace(SettingsFileName());

    auto* central = new QWidget;
    auto* outer = new QHBoxLayout(central);
    tabEditors = new QTabWidget;
    tabEditors->setObjectName(QStringLiteral("tabEditors"));
    // On a narrow screen the captions scroll rather than widen the window past the screen.
    tabEditors->setUsesScrollButtons(true);
    MakeTabCaptionsCompact(tabEditors->tabBar());
    // The smallest page still shows the widest controls of the editors whole.
    tabEditors->setMinimumWidth(PageMinimumWidth);
    outer->addWidget(tabEditors, 1);

    auto* column = new QVBoxLayout;
    // Tighter than the default: the column sets the window's least height, which must fit 768 lines.
    column->setSpacing(2);
    outer->addLayout(column);
    auto button = [](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        b->setMinimumWidth(MinButtonWidth);
        return b;
    };
    btnLoadProject = button("btnLoadProject", tr("Загрузить проект"));
    btnSaveProject = button("btnSaveProject", tr("Сохранить проект"));
    btnLoadProject->setShortcut(QKeySequence::Open);
    btnSaveProject->setShortcut(QKeySequence::Save);
    column->addWidget(btnLoadProject);
    column->addWidget(btnSaveProject);
    column->addWidget(Separator());

    auto* portGrid = new QGridLayout;
    lblPort = new QLabel(tr("Порт"));
    cbPort = new TPortComboBox;
    cbPort->ExtraPorts = extraPorts;
    cbPort->setObjectName(QStringLiteral("cbPort"));
    cbPort->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbPort->setMinimumContentsLength(12);
    lblPort->setBuddy(cbPort);
    lblBaudrate = new QLabel(tr("Скорость"));
    cbBaudrate = new QComboBox;
    cbBaudrate->setObjectName(QStringLiteral("cbBaudrate"));
    lblBaudrate->setBuddy(cbBaudrate);
    portGrid->addWidget(lblPort, 0, 0);
    portGrid->addWidget(cbPort, 0, 1);
    portGrid->addWidget(lblBaudrate, 1, 0);
    portGrid->addWidget(cbBaudrate, 1, 1);
    portGrid->setColumnStretch(1, 1);
    lblBaudrate->setVisible(false);
    cbBaudrate->setVisible(false);
    column->addLayout(portGrid);
    btnUpload = button("btnUpload", tr("Отправить в устройство"));
    btnDownload = button("btnDownload", tr("Вычитать из устройства"));
    btnCompare = button("btnCompare", tr("Сравнить с устройством"));
    cbShowChangesBeforeUpload = new QCheckBox;
    cbShowChangesBeforeUpload->setObjectName(QStringLiteral("cbShowChangesBeforeUpload"));
    // In lines as wide as the buttons: one long caption would widen the column and hide tabs.
    cbShowChangesBeforeUpload->setText(WrapToWidth(tr("Показывать изменения перед отправкой"),
                                                   cbShowChangesBeforeUpload->fontMetrics(),
                                                   MinButtonWidth - CheckIndicatorRoom));
    cbFullUpload = new TFullUploadCheckBox;
    cbBackupBeforeUpload = new TBackupCheckBox;
    btnBackups = button("btnBackups", tr("Резервные копии..."));
    column->addWidget(btnUpload);
    column->addWidget(cbFullUpload);
    column->addWidget(cbBackupBeforeUpload);
    column->addWidget(btnDownload);
    column->addWidget(btnCompare);
    column->addWidget(cbShowChangesBeforeUpload);
    column->addWidget(btnBackups);
    column->addWidget(Separator());

    DevicePanel = std::make_unique<TDevicePanelView>(column);
    column->addStretch(1);
    setCentralWidget(central);

    pbUploading = new QProgressBar;
    pbUploading->setObjectName(QStringLiteral("pbUploading"));
    pbUploading->setTextVisible(false);
    pbUploading->setVisible(false);
    lblStatus = new QLabel(QStringLiteral("OK"));
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    // A long message is cut at the frame rather than widen the window; the tooltip holds it whole.
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblStatus->setVisible(false);
    statusBar()->setObjectName(QStringLiteral("sbMain"));
    lblProgress = new QLabel;
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setVisible(false);
    statusBar()->addWidget(lblProgress);
    statusBar()->addWidget(pbUploading, 1);
    statusBar()->addWidget(lblStatus, 1);
    lblStore = new QLabel;
    lblStore->setObjectName(QStringLiteral("lblStore"));
    lblStore->setVisible(false);
    btnStore = new QToolButton;
    btnStore->setObjectName(QStringLiteral("btnStore"));
    btnStore->setText(tr("Хранилище..."));
    btnStore->setAutoRaise(true);
    statusBar()->addPermanentWidget(lblStore);
    statusBar()->addPermanentWidget(btnStore);

    BuildTabs();
    Sess = std::make_unique<TSession>(EditorFrames(), static_cast<IOperationHost&>(*this),
                                      settings ? &*settings : nullptr);
    Sess->SetLogFolder(SettingsFolder());
    ArchiveView = std::make_unique<TEventArchiveView>(*EventLogFrame, Sess->Operations().Archive,
                                                      [this](const QString& text) { Message(text); });
    ArchiveView->Company = &Sess->Company;
    ArchiveView->Refresh();
    if (const QString warning = Sess->StoreWarning; !warning.isEmpty())
        QTimer::singleShot(0, this, [this, warning] { Warning(warning); });
    UpdateStoreStatus();
    FillPortCombos(settings ? &*settings : nullptr);
    State = new TWindowState(this);
    SheetExports = std::make_unique<TSheetExports>(this, *State, *EventLogFrame, *AccessUsersFrame,
                                                   [this](const QString& text) { SetStatus(text); });
    State->SetOnChange([this] { JobStateChanged(); });
    Changes = new TProjectChanges(this, [this] { return Sess->ProjectText(); });
    connect(Changes, &TProjectChanges::ModifiedChanged, this, [this] { UpdateTitle(); });
    if (settings)
        LoadAppSettings(*settings);
    Changes->MarkUnchanged();

    // The design size, wider where every tab caption then fits, within the screen's room for
    // windows less a title bar; on a narrower screen the captions scroll.
    const int captionsWidth = sizeHint().width() - tabEditors->sizeHint().width() +
                              tabEditors->tabBar()->sizeHint().width() + TabBarEnds;
    const QSize room = screen()->availableGeometry().size() - QSize(0, TitleBarAllowance);
    resize(QSize(qMax(983, captionsWidth), 755).boundedTo(room).expandedTo(minimumSizeHint()));

    connect(btnLoadProject, &QPushButton::clicked, this,
            [this] { Guarded(this, [&] { btnLoadProjectClick(); }); });
    connect(btnSaveProject, &QPushButton::clicked, this,
            [this] { Guarded(this, [&] { btnSaveProjectClick(); }); });
    connect(btnUpload, &QPushButton::clicked, this, [this] { Guarded(this, [&] { btnUploadClick(); }); });
    connect(btnDownload, &QPushButton::clicked, this, [this] { Guarded(this, [&] { btnDownloadClick(); }); });
    connect(btnCompare, &QPushButton::clicked, this, [this] { Guarded(this, [&] { btnCompareClick(); }); });
    connect(btnBackups, &QPushButton::clicked, this, [this] { Guarded(this, [&] { ShowBackups(); }); });
    connect(btnStore, &QToolButton::clicked, this, [this] { Guarded(this, [&] { ShowStore(); }); });
    connect(cbBackupBeforeUpload, &QCheckBox::clicked, this,
            [this] { Guarded(this, [&] { SaveAppSettings(); }); });
    connect(cbShowChangesBeforeUpload, &QCheckBox::clicked, this,
            [this] { Guarded(this, [&] { SaveAppSettings(); }); });
    connect(cbPort, &TPortComboBox::PortChosen, this,
            [this](const QString& name) { Sess->Link().Port->setPortName(name); });
    connect(cbPort, &TPortComboBox::RecentPortsChanged, this,
            [this] { Guarded(this, [&] { SaveAppSettings(); }); });
}

QWidget* TfrmMain::AddSheet(const QString& caption, QWidget* frame)
{
    QScrollArea* scroll = PageScrollArea(frame ? frame : new QWidget);
    tabEditors->addTab(scroll, caption);
    return scroll;
}

void TfrmMain::BuildTabs()
{
    AccessUsersFrame = new TAccessUsersEditorFrame;
    AccessUsersFrame->OnProgress = [this](qint64 position, qint64 total, bool& cancel) {
        ReportProgress(position, total, cancel);
    };
    AccessUsersFrame->CardEnroller = [this] { return EnrollCardAtReader(); };
    connect(AccessUsersFrame, &TAccessUsersEditorFrame::OnExportClick, this,
            [this] { Guarded(this, [&] { ExportUsers(); }); });
    connect(AccessUsersFrame, &TAccessUsersEditorFrame::OnImportClick, this,
            [this] { Guarded(this, [&] { ImportUsers(); }); });
    AddSheet(tr(" Доступ"), AccessUsersFrame);
    AccessPointsFrame = new TAllAccessPointsEditorFrame;
    AddSheet(tr(" Точки "), AccessPointsFrame);
    AccessUsersFrame->RebuildDoorList(AccessPointCaptions(AccessPointsFrame->GetNames()));
    auto* users = new QTabWidget;
    users->setObjectName(QStringLiteral("tabPhoneUsers"));
    for (int n = 1; n <= PhoneUserCount; ++n) {
        auto* frame = new TUserEditorFrame;
        frame->setObjectName(QStringLiteral("UserEditorFrame%1").arg(n));
        frame->CardEnroller = [this] { return EnrollCardAtReader(); };
        users->addTab(PageScrollArea(frame), QStringLiteral("   %1").arg(n));
        UserFrames.push_back(frame);
    }
    auto* usersSheet = new QWidget;
    auto* usersLayout = new QVBoxLayout(usersSheet);
    usersLayout->setContentsMargins(8, 8, 8, 8);
    usersLayout->addWidget(users);
    tabEditors->addTab(usersSheet, tr(" Пользователи"));
    KeychainsFrame = new TAllKeychainsEditorFrame;
    KeychainsFrame->SetCardEnroller([this] { return EnrollCardAtReader(); });
    AddSheet(tr(" Брелоки "), KeychainsFrame);
    ZonesFrame = new TAllZonesEditorFrame;
    AddSheet(tr(" Зоны "), ZonesFrame);
    TechZonesFrame = new TAllTechnicalZoneNamesEditorFrame;
    AddSheet(tr(" Техзоны "), TechZonesFrame);
    RelaysFrame = new TAllRelaysEditorFrame;
    AddSheet(tr(" Реле "), RelaysFrame);
    TimeSettingsFrame = new TTimeSettingsFrame;
    AddSheet(tr(" Разное "), TimeSettingsFrame);
    GprsFrame = new TGprsSettingsFrame;
    AddSheet(QStringLiteral(" GPRS "), GprsFrame);
    EventLogFrame = new TEventLogFrame;
    btnRead = EventLogFrame->btnRead;
    connect(btnRead, &QPushButton::clicked, this, [this] {
        EventLogFrame->PrepareRead(State->IsCancelOf(btnRead));
        Guarded(this, [&] { btnReadClick(); });
    });
    connect(EventLogFrame, &TEventLogFrame::OnExcelClick, this,
            [this] { Guarded(this, [&] { ExportEvents(); }); });
    AddSheet(tr(" Журнал событий "), EventLogFrame);
    Checks = new TEditorChecks(EditorFrames(), this);
}

void TfrmMain::EditorChanged(QWidget* control)
{
    Checks->EditorChanged(control);
}

void TfrmMain::FillPortCombos(const IniFile* settings)
{
    cbPort->clear();
    if (settings)
        cbPort->LoadRecentPorts(*settings);
    cbPort->Refresh();
    cbPort->setCurrentIndex(-1);

    cbBaudrate->clear();
    for (int code = FirstOfferedBaudCode; code <= LastOfferedBaudCode; ++code)
        cbBaudrate->addItem(QString::fromLatin1(BaudCodeText(code)), code);

    TNolt& link = Sess->Link();
    cbBaudrate->setCurrentIndex(cbBaudrate->findData(link.BaudCode()));
    // The settings' port stays the port, also while it is missing: never another one in its place.
    const QString saved =
        settings ? settings->ReadString(QStringLiteral("ComPort"), QStringLiteral("Port"), {}) : QString();
    const QString missing = cbPort->SelectStartPort(saved.trimmed());
    if (cbPort->currentIndex() >= 0)
        link.Port->setPortName(cbPort->currentData().toString());
    if (!missing.isEmpty())
        QTimer::singleShot(0, this, [this, missing] { SetStatus(missing); });
}

// Reports by throwing, with the focus already on the box that needs an answer. It runs before a
// transfer takes its job and as the preparing step of card enrolment, so nothing has to be undone.
// An entry that carries no port name counts as no port.
void TfrmMain::CheckPortSelection()
{
    if (cbPort->currentIndex() < 0 || cbPort->currentData().toString().isEmpty()) {
        cbPort->setFocus();
        throw TUserError(tr("Не выбран COM-порт"));
    }
    if (cbBaudrate->currentIndex() < 0) {
        cbBaudrate->setFocus();
        throw TUserError(tr("Не выбрана скорость COM-порта"));
    }
}

void TfrmMain::UpdateTitle()
{
    QString title = CaptionBase();
    if (!ProjectName().isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(ProjectName()).fileName();
    if (Changes && Changes->IsModified())
        title += QLatin1Char('*');
    setWindowTitle(title);
}

bool TfrmMain::ProjectModified() const
{
    return Changes->Check();
}

bool TfrmMain::ResolveUnsavedChanges()
{
    if (!State->IsIdle())
        return true;
    // What is still being typed counts: leaving the box stores it.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == this)
        focus->clearFocus();
    if (!Changes->Check())
        return true;
    switch (AskToSaveChanges(this, ProjectName())) {
    case TUnsavedAnswer::Discard:
        return true;
    case TUnsavedAnswer::Save:
        // A save that fails says why in its own box; the close or load that asked must not go on.
        return Guarded(this, [this] { btnSaveProjectClick(); }) && !Changes->Check();
    case TUnsavedAnswer::Cancel:
        break;
    }
    return false;
}

void TfrmMain::LoadAppSettings(const IniFile& ini)
{
    const QString general = QLatin1String(GeneralSection);
    SetProjectName(ini.ReadString(general, QStringLiteral("Project"), ProjectName()));
    DevicePanel->edKeyboardType->setText(ini.ReadString(general, QStringLiteral("KeyboardType"), QString()));
    cbShowChangesBeforeUpload->setChecked(ini.ReadBool(general, QLatin1String(ShowChangesKey), false));
    cbFullUpload->LoadSettings(ini, general);
    cbBackupBeforeUpload->LoadSettings(ini, general);
    SetSatelMode(false);
    // The defaults stand in, and the file is never replaced unread: every later store of the
    // settings fails until the file is mended or removed. Said once the window is up.
    if (ini.ReadState() == IniFile::TReadState::Unreadable ||
        ini.ReadState() == IniFile::TReadState::TooLarge) {
        const QString text = SettingsUnreadText(ini.FileName());
        QTimer::singleShot(0, this, [this, text] { Warning(text); });
    }
}

void TfrmMain::SaveAppSettings()
{
    IniFile ini(SettingsFileName());
    Sess->Link().StoreSettings(ini);
    cbPort->StoreRecentPorts(ini);
    const QString general = QLatin1String(GeneralSection);
    ini.WriteBool(general, QLatin1String(ShowChangesKey), cbShowChangesBeforeUpload->isChecked());
    cbFullUpload->StoreSettings(ini, general);
    cbBackupBeforeUpload->StoreSettings(ini, general);
    if (!ProjectNameProvisional()) {
        ini.WriteString(general, QStringLiteral("Project"), ProjectName());
        ini.WriteString(general, QStringLiteral("KeyboardType"), DevicePanel->edKeyboardType->text());
    }
    if (const QString warning = UpdateSettingsFile(ini); !warning.isEmpty())
        ShowSettingsWarning(statusBar(), warning);
}

void TfrmMain::SetProgress(qint64 position)
{
    // A progress bar ignores a value above its maximum and would stand still. The limit avoids
    // that and also keeps the cast to int in range: with a maximum of 1000, position 1200 is shown
    // as 1000.
    pbUploading->setValue(int(qMin<qint64>(position, pbUploading->maximum())));
    pbUploading->setVisible(true);
    lblStatus->setVisible(false);
}

void TfrmMain::SetStatus(const QString& text)
{
    lblStatus->setText(text);
    StatusSaid = true;
    lblStatus->setVisible(true);
    pbUploading->setVisible(false);
    lblProgress->setVisible(false);
}

void TfrmMain::ReportProgress(qint64 position, qint64 total, bool& cancel)
{
    QCoreApplication::processEvents();
    pbUploading->setMinimum(0);
    pbUploading->setMaximum(int(qMax<qint64>(0, total)));
    SetProgress(position);
    if (position < total) {
        cancel = Sess->ProjectCancelRequested();
        if (cancel)
            SetStatus(ResultText(-3));
    } else {
        // What the status line said stays until something newer is said.
        pbUploading->setVisible(false);
        lblStatus->setVisible(StatusSaid);
    }
    lblProgress->setVisible(false);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events come again each time the window is hidden and shown, but the last project is
    // opened only after the first.
    if (Shown)
        return;
    Shown = true;
    // After the window is visible, as a posted message would run.
    QTimer::singleShot(0, this, [this] { Guarded(this, [&] { ReopenLastProject(); }); });
}

void TfrmMain::ReopenLastProject()
{
    if (!State->IsIdle())
        return;
    if (!ProjectName().isEmpty() && QFileInfo(ProjectName()).isFile())
        LoadProject();
    else
        SetProjectName(QString());
}

void TfrmMain::btnLoadProjectClick()
{
    if (CancelOrBusy(btnLoadProject) || !ResolveUnsavedChanges())
        return;
    const QString file = ChooseProjectFile(this, ProjectName(), false);
    if (file.isEmpty())
        return;
    JobButton = btnLoadProject;
    Sess->LoadProject(file);
    SaveAppSettings();
}

void TfrmMain::btnSaveProjectClick()
{
    if (CancelOrBusy(btnSaveProject))
        return;
    const QString file = ChooseProjectFile(this, ProjectName(), true);
    if (file.isEmpty())
        return;
    JobButton = btnSaveProject;
    Sess->SaveProject(file);
    SaveAppSettings();
}

void TfrmMain::LoadProject()
{
    JobButton = btnLoadProject;
    Sess->LoadProject(ProjectName());
}

void TfrmMain::SaveProject()
{
    JobButton = btnSaveProject;
    Sess->SaveProject(ProjectName());
}

bool TfrmMain::CancelOrBusy(QPushButton* button)
{
    if (State->IsCancelOf(button)) {
        Sess->Cancel();
        return true;
    }
    return !State->IsIdle();
}

void TfrmMain::btnUploadClick()
{
    if (CancelOrBusy(btnUpload))
        return;
    CheckPortSelection();
    TUploadOptions options;
    options.Full = cbFullUpload->isChecked();
    options.Backup = cbBackupBeforeUpload->isChecked();
    options.ChangesFirst = !ChangesShown && cbShowChangesBeforeUpload->isChecked();
    JobButton = btnUpload;
    Sess->Upload(options);
}

void TfrmMain::btnDownloadClick()
{
    if (CancelOrBusy(btnDownload))
        return;
    CheckPortSelection();
    TDownloadOptions options;
    options.Full = cbFullUpload->isChecked();
    JobButton = btnDownload;
    Sess->Download(options);
}

void TfrmMain::btnCompareClick()
{
    if (CancelOrBusy(btnCompare))
        return;
    CheckPortSelection();
    JobButton = btnCompare;
    if (!Sess->Compare())
        return;
    switch (ShowDifferences(Sess->Differences(), false)) {
    case TCompareChoice::TakeController:
        Sess->TakeControllerValues(tr("Значения устройства взяты в проект"), true);
        break;
    case TCompareChoice::Upload: {
        // The upload's own steps, its unnamed zones question among them; the changes were seen.
        const QScopedValueRollback<bool> shown(ChangesShown, true);
        btnUploadClick();
        break;
    }
    case TCompareChoice::Close:
        break;
    }
}

void TfrmMain::btnReadClick()
{
    if (CancelOrBusy(btnRead))
        return;
    CheckPortSelection();
    JobButton = btnRead;
    if (!Sess->ReadEventLog({EventLogFrame->EventCount(), EventLogFrame->OnlyNewEvents()}))
        return;
    ArchiveView->Refresh();
    if (const QString& note = Operations().ArchiveNote; !note.isEmpty())
        Message(note);
}

void TfrmMain::ShowBackups()
{
    if (!State->IsIdle())
        return;
    // The controller last connected, else the one the project names; without either, every backup.
    const TDevicePanel& panel = Operations().Panel;
    const bool connected = !panel.edDeviceSerial.isEmpty();
    const TProjectController controller =
        connected ? TProjectController{panel.edDeviceType, panel.edDeviceSerial} : Controller();
    QString note;
    const QList<TBackupEntry> list = Sess->ListBackups(controller, note);
    if (!note.isEmpty())
        Warning(note);
    const QString name =
        controller.IsEmpty() ? tr("(все контроллеры)") : controller.DeviceType + u' ' + controller.Serial;
    TfrmBackups dialog(list, name, this);
    // A server's backup is copied here when it is first opened or compared.
    const auto fetched = [this, list](const QString& file) { return Sess->BackupFile(list, file); };
    dialog.Open = [this, fetched](const QString& file) { OpenBackup(fetched(file)); };
    dialog.Compare = [this, fetched](const QString& file) {
        return TBackupProjects().Compare(EditorFrames(), fetched(file));
    };
    if (BackupsDialogShown)
        BackupsDialogShown(dialog);
    else
        dialog.exec();
}

void TfrmMain::ShowStore()
{
    if (!State->IsIdle())
        return;
    TfrmStore dialog(Sess->Company, Sess->Backups, QFileInfo(Operations().Image.FileName()).absolutePath(),
                     Operations().Archive.Path(), this);
    dialog.Refresh();
    if (StoreDialogShown)
        StoreDialogShown(dialog);
    else
        dialog.exec();
    UpdateStoreStatus();
}

void TfrmMain::UpdateStoreStatus()
{
    const QString waiting = Sess->Company.WaitingText();
    lblStore->setText(waiting);
    lblStore->setVisible(!waiting.isEmpty());
}

void TfrmMain::OpenBackup(const QString& file)
{
    if (!State->IsIdle() || !ResolveUnsavedChanges())
        return;
    JobButton = btnLoadProject;
    Sess->OpenBackup(file);
}

TCompareChoice TfrmMain::ShowDifferences(const QList<TDifference>& differences, bool beforeUpload)
{
    if (DifferencesViewer)
        return DifferencesViewer(differences, beforeUpload);
    TfrmCompare dialog(differences, beforeUpload, this);
    dialog.exec();
    return dialog.Choice();
}

void TfrmMain::StartOperation()
{
    // The maximum, the sum of the block sizes, comes with the operation's first progress report.
    pbUploading->setMinimum(0);
    JobBar.Start();
    SetProgress(0);
    Sess->SetLine(cbPort->currentData().toString(), cbBaudrate->currentData().toInt());
    const TNolt& link = Sess->Link();
    // Ten bits a byte on the line: start, eight data bits, stop.
    const int baud =
        link.BaudCode() == BaudCodeCustom ? link.CustomBaudRate() : BaudCodeRate(link.BaudCode());
    TimeLeft.Start(baud / 10.0);
    SaveAppSettings();
}

// Gathers pointers to the editors for the functions that save, load, encode, decode and compare,
// so that they all work on the same set. An editor left out here would be left out of each of
// them. The bundle owns nothing; the frames stay with their tabs.
TEditorFrames TfrmMain::EditorFrames() const
{
    TEditorFrames e;
    e.AccessUsers = AccessUsersFrame;
    e.AccessPoints = AccessPointsFrame;
    e.Users = UserFrames;
    e.Keychains = KeychainsFrame;
    e.Zones = ZonesFrame;
    e.TechZones = TechZonesFrame;
    e.Relays = RelaysFrame;
    e.Misc = TimeSettingsFrame;
    e.Gprs = GprsFrame;
    e.EventLog = EventLogFrame;
    return e;
}

void TfrmMain::SetSatelMode(bool on)
{
    SetSatelLayout(EditorFrames(), on);
}

bool TfrmMain::Confirm(const QString& text)
{
    return QMessageBox::warning(this, AppTitle(), text, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

void TfrmMain::Warning(const QString& text)
{
    QMessageBox::warning(this, AppTitle(), text);
}

void TfrmMain::Message(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, AppTitle(), text, QMessageBox::Ok, this);
    box.exec();
}

void TfrmMain::Progress(qint64 position, qint64 maximum)
{
    // The job's stretches each count from their own start; the bar and its percentage only grow.
    pbUploading->setMaximum(TJobProgress::Scale);
    SetProgress(JobBar.Report(position, maximum));
    lblProgress->setText(
        TimeLeft.Text(State->Job() == TWindowJob::Upload, position, maximum, JobBar.Percent()));
    lblProgress->setVisible(true);
}

void TfrmMain::PanelChanged(const TDevicePanel& p)
{
    DevicePanel->Show(p);
}

void TfrmMain::Status(const QString& text)
{
    SetStatus(text);
}

bool TfrmMain::JobStarted(TSessionJob job)
{
    const TWindowJob windowJob = WindowJobOf(job);
    if (!State->Begin(windowJob, windowJob == TWindowJob::ImportUsers ? nullptr : JobButton))
        return false;
    if (job == TSessionJob::Upload || job == TSessionJob::Download || job == TSessionJob::Compare ||
        job == TSessionJob::ReadEventLog)
        StartOperation();
    return true;
}

void TfrmMain::JobEnded(TSessionJob)
{
    State->End();
    UpdateStoreStatus();
}

TCompareChoice TfrmMain::ChooseAfterCompare(const QList<TDifference>& differences, bool beforeUpload)
{
    return ShowDifferences(differences, beforeUpload);
}

void TfrmMain::ProjectNameChanged()
{
    UpdateTitle();
}

void TfrmMain::ProjectUnchanged()
{
    Changes->MarkUnchanged();
}

void TfrmMain::ProjectInNoFile()
{
    Changes->MarkUnsaved();
}

bool TfrmMain::MayReplaceProject()
{
    return ResolveUnsavedChanges();
}

void TfrmMain::ProjectChanged()
{
    Changes->Check();
}

void TfrmMain::Reveal(QWidget* editor)
{
    for (int i = 0; i < tabEditors->count(); ++i)
        if (tabEditors->widget(i)->isAncestorOf(editor))
            tabEditors->setCurrentIndex(i);
}

// Can run twice for one close. While a job is running it asks the job to stop and refuses the
// event; JobStateChanged then calls close again once State is idle, and this second pass asks
// about unsaved changes before it lets the window go.
void TfrmMain::closeEvent(QCloseEvent* event)
{
    // The running job waits inside this window's handlers: end it first, and close once its
    // handler has returned.
    if (!State->IsIdle()) {
        CloseWhenIdle = true;
        CancelJob();
        event->ignore();
        return;
    }
    // Also after a job the close cancelled: a save cut short leaves the changes unsaved.
    CloseWhenIdle = false;
    bool mayClose = true;
    Guarded(this, [&] { mayClose = ResolveUnsavedChanges(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

std::optional<QByteArray> TfrmMain::EnrollCardAtReader()
{
    TJobScope job(*State, TWindowJob::Enrol, nullptr);
    if (!job.IsStarted())
        return std::nullopt;
    std::optional<QString> error;
    TCardEnrolment enrolment;
    enrolment.Prepare = [this] { CheckPortSelection(); };
    enrolment.Poll = [this] {
        Sess->SetLine(cbPort->currentData().toString(), cbBaudrate->currentData().toInt());
        SaveAppSettings();
        return Sess->ReadCard();
    };
    enrolment.CancelPoll = [this] { Sess->Link().Cancel(); };
    enrolment.ShowError = [&error](QWidget* parent, const QString& message) {
        error = message;
        ShowErrorBox(parent, message);
    };
    const std::optional<QByteArray> card = EnrollCard(this, enrolment);
    job.EndNow();
    SetStatus(error ? *error : ResultText(card ? ResSuccess : ResCancelled));
    return card;
}

void TfrmMain::ExportEvents()
{
    SheetExports->ExportEvents();
}

void TfrmMain::ExportUsers()
{
    SheetExports->ExportUsers();
}

void TfrmMain::ImportUsers()
{
    if (!State->IsIdle())
        return;
    const QString file = ImportFileChooser ? ImportFileChooser() : ChooseSheetToImport(this);
    if (!file.isEmpty())
        ImportUsersFile(file, AccessUsersFrame->ImportAppends(), true);
}

bool TfrmMain::ImportUsersFile(const QString& file, bool append, bool askBeforeReplacing)
{
    return Sess->ImportUsers(file, append, askBeforeReplacing);
}
