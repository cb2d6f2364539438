#include "app/MainUnit.h"

#include "app/BackupCheckBoxUnit.h"
#include "app/BackupUnit.h"
#include "app/BackupsDialogUnit.h"
#include "app/CardHoldersUnit.h"
#include "app/CompareDialogUnit.h"
#include "app/EditorBlocksUnit.h"
#include "app/ErrorDisplayUnit.h"
#include "app/EventArchiveViewUnit.h"
#include "app/FullUploadUnit.h"
#include "app/ProjectChangesUnit.h"
#include "app/ProjectFileUnit.h"
#include "app/SheetFileUnit.h"
#include "app/StartupUnit.h"
#include "link/DeviceCommands.h"
#include "common/IniFile.h"
#include "link/MemoryMap.h"
#include "link/Nolt.h"
#include "office/SpreadsheetUnit.h"
#include "common/TextFormat.h"
#include "editors/AccessUserRecordUnit.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AccessUsersExportUnit.h"
#include "editors/AccessUsersImportUnit.h"
#include "editors/AllAccessPointsEditorUnit.h"
#include "editors/AllKeychainsEditorUnit.h"
#include "editors/AllRelaysEditorUnit.h"
#include "editors/AllTechnicalZoneNamesEditorUnit.h"
#include "editors/AllZonesEditorUnit.h"
#include "editors/EnrollCardUnit.h"
#include "editors/GprsSettingsUnit.h"
#include "editors/TechnicalZoneNameEditorUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "editors/UserEditorUnit.h"
#include "eventlog/EventLogExportUnit.h"
#include "eventlog/EventLogFrameUnit.h"
#include "eventlog/EventTextsUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

namespace {

const char* const TrafficLogName = "ConfigQXR5148.log";
const char* const GeneralSection = "General";
const char* const ShowChangesKey = "ShowChangesBeforeUpload";

// The values empty password and card boxes are filled up to: they never conflict.
const char* const NeutralPassword = "0000";
const char* const NeutralCard = "000000000000";

// The baud rates offered, by their code in the "ComPort" section.
constexpr int FirstOfferedBaudCode = 4; // 1200
constexpr int LastOfferedBaudCode = 13; // 115200

constexpr int PageMinimumWidth = 546;
constexpr int TitleBarAllowance = 40;
constexpr int TabBarEnds = 8; // the page frame beside the first and last caption

constexpr int MinButtonWidth = 169;
constexpr int CheckIndicatorRoom = 24; // a check box's box and the gap before its text

// Breaks a caption at blanks into lines no wider than width where it can.
QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!lines.isEmpty() &&
            metrics.horizontalAdvance(lines.constLast() + QLatin1Char(' ') + word) <= width)
            lines.last() += QLatin1Char(' ') + word;
        else
            lines << word;
    }
    return lines.join(QLatin1Char('\n'));
}

QLineEdit* ReadOnlyEdit(const char* name)
{
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::ClickFocus);
    // Read-only fields take the face colour, as the buttons do.
    e->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
    return e;
}

// The names the editors hold, for the texts of event records.
class TWindowEventNames : public IEventNames
{
public:
    explicit TWindowEventNames(const TfrmMain& w) : W(w) {}
    QString UserName(int n) const override
    {
        return n >= 0 && n < W.Users().size() ? W.Users()[n]->UserName() : QStringLiteral("#%1").arg(n);
    }
    QString ZoneName(int n) const override
    {
        return n >= 0 && n < ControllerZoneCount ? W.Zones()->ZoneName(n) : ::ZoneCaption(n);
    }
    QString ZoneCaption(int n) const override { return ::ZoneCaption(n); }
    QString TechZoneStateName(int n, int s) const override
    {
        if (n >= 0 && n < ControllerZoneCount && s >= 1 && s <= TechZoneStateCount)
            if (const std::optional<QString> name = W.TechZones()->StateName(n, s))
                return *name;
        return LoopStateText(s);
    }
    QString AccessPointName(int k) const override { return W.AccessPoints()->AccessPointName(k); }
    QString ChannelName(int k) const override { return ChannelText(k); }
    QString FindNameByCard(const QByteArray& code) const override
    {
        return W.AccessUsers()->FindNameByCard(code);
    }
    QString FindNameByPhone(const QByteArray& digits) const override
    {
        return W.AccessUsers()->FindNameByPhone(digits);
    }

private:
    const TfrmMain& W;
};

// A tab's page: an editor wider or taller than the window scrolls inside it, so that the window
// fits a small screen and every control stays within reach.
QScrollArea* PageScrollArea(QWidget* frame)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(frame);
    return scroll;
}

QFrame* Separator()
{
    auto* f = new QFrame;
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

} // namespace

TfrmMain::TfrmMain(const QStringList& extraPorts, QWidget* parent) : QMainWindow(parent)
{
    FormCreate(extraPorts);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::RunGuardedOperation(QPushButton* button)
{
    Guarded(this, [&] { btnUploadClick(button); });
}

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
        Ops->CancelOperation();
        break;
    case TWindowJob::LoadProject:
    case TWindowJob::SaveProject:
        projectCancelRequested = true;
        break;
    case TWindowJob::ExportEvents:
    case TWindowJob::ExportUsers:
        ExportCancelRequested = true;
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

    Link = new TNolt(this);
    Ops = std::make_unique<TDeviceOperations>(*Link, static_cast<IOperationHost&>(*this));
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    Link->LogFileName = QDir(SettingsFolder()).filePath(QLatin1String(TrafficLogName));
    // Read once here; LoadAppSettings takes its keys from the same copy.
    std::optional<IniFile> settings;
    if (QFileInfo::exists(SettingsFileName())) {
        settings.emplace(SettingsFileName());
        Link->LoadSettings(*settings);
    }

    auto* central = new QWidget;
    auto* outer = new QHBoxLayout(central);
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // On a narrow screen the captions scroll rather than widen the window past the screen.
    PageControl1->setUsesScrollButtons(true);
    // The smallest page still shows the widest controls of the editors whole.
    PageControl1->setMinimumWidth(PageMinimumWidth);
    outer->addWidget(PageControl1, 1);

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
    Label21 = new QLabel(tr("Порт"));
    cbPort = new TPortComboBox;
    cbPort->ExtraPorts = extraPorts;
    cbPort->setObjectName(QStringLiteral("cbPort"));
    cbPort->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbPort->setMinimumContentsLength(12);
    Label21->setBuddy(cbPort);
    Label22 = new QLabel(tr("Скорость"));
    cbBaudrate = new QComboBox;
    cbBaudrate->setObjectName(QStringLiteral("cbBaudrate"));
    Label22->setBuddy(cbBaudrate);
    portGrid->addWidget(Label21, 0, 0);
    portGrid->addWidget(cbPort, 0, 1);
    portGrid->addWidget(Label22, 1, 0);
    portGrid->addWidget(cbBaudrate, 1, 1);
    portGrid->setColumnStretch(1, 1);
    Label22->setVisible(false);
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

    auto* panel = new QGridLayout;
    // Its fields close together: the column's height must fit 768 lines with every button.
    panel->setVerticalSpacing(2);
    int row = 0;
    auto field = [&](const QString& caption, QLineEdit* edit) {
        auto* l = new QLabel(caption);
        l->setBuddy(edit);
        panel->addWidget(l, row, 0);
        // Wide enough for the longest variant name.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("QXR5148-M95")) + 16);
        panel->addWidget(edit, row, 1);
        ++row;
    };
    edDeviceType = ReadOnlyEdit("edDeviceType");
    edDeviceVersion = ReadOnlyEdit("edDeviceVersion");
    edKeyboardType = ReadOnlyEdit("edKeyboardType");
    edDeviceSerial = ReadOnlyEdit("edDeviceSerial");
    edDeviceIssueDate = ReadOnlyEdit("edDeviceIssueDate");
    edTextCRC = ReadOnlyEdit("edTextCRC");
    edSoundCRC = ReadOnlyEdit("edSoundCRC");
    field(tr("Тип устройства"), edDeviceType);
    field(tr("Версия"), edDeviceVersion);
    field(tr("Тип клавиатуры"), edKeyboardType);
    field(tr("Серийный номер"), edDeviceSerial);
    field(tr("Дата выпуска"), edDeviceIssueDate);
    panel->setRowMinimumHeight(row++, 6);
    field(tr("CRC текстов"), edTextCRC);
    field(tr("CRC звука"), edSoundCRC);
    // The panel is filled by every device operation; what each field means is not obvious.
    edDeviceType->setToolTip(tr("Вариант контроллера, как его назвал сам контроллер"));
    edDeviceVersion->setToolTip(tr("Версия встроенной программы контроллера"));
    edKeyboardType->setToolTip(tr("Клавиатура, подключённая к контроллеру. С клавиатурой SATEL зоны, "
                                  "техзоны и раздел «Разное» показывают её раскладку"));
    edDeviceSerial->setToolTip(tr("Серийный номер контроллера; после вычитывания он входит в имя проекта"));
    edDeviceIssueDate->setToolTip(tr("Дата выпуска контроллера"));
    edTextCRC->setToolTip(tr("Контрольная сумма голосовых текстов, записанных в контроллер"));
    edSoundCRC->setToolTip(tr("Контрольная сумма звуков, записанных в контроллер"));
    panel->setColumnStretch(1, 1);
    column->addLayout(panel);
    column->addWidget(Separator());

    auto group = [&](const QString& caption, QLineEdit* a, QLineEdit* b, QLineEdit* c) {
        column->addWidget(new QLabel(caption));
        column->addWidget(a);
        column->addWidget(b);
        column->addWidget(c);
    };
    edTimeGroup1 = ReadOnlyEdit("edTimeGroup1");
    edStateGroup1 = ReadOnlyEdit("edStateGroup1");
    edSourceGroup1 = ReadOnlyEdit("edSourceGroup1");
    edTimeGroup2 = ReadOnlyEdit("edTimeGroup2");
    edStateGroup2 = ReadOnlyEdit("edStateGroup2");
    edSourceGroup2 = ReadOnlyEdit("edSourceGroup2");
    group(tr("Группа 1"), edTimeGroup1, edStateGroup1, edSourceGroup1);
    column->addSpacing(8);
    group(tr("Группа 2"), edTimeGroup2, edStateGroup2, edSourceGroup2);
    for (QLineEdit* time : {edTimeGroup1, edTimeGroup2})
        time->setToolTip(tr("Время последней смены состояния группы"));
    for (QLineEdit* state : {edStateGroup1, edStateGroup2})
        state->setToolTip(tr("Состояние группы после этой смены"));
    for (QLineEdit* source : {edSourceGroup1, edSourceGroup2})
        source->setToolTip(tr("Кто или что сменило состояние группы"));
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
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    lblProgress = new QLabel;
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setVisible(false);
    statusBar()->addWidget(lblProgress);
    statusBar()->addWidget(pbUploading, 1);
    statusBar()->addWidget(lblStatus, 1);

    FillPortCombos(settings ? &*settings : nullptr);
    BuildTabs();
    State = new TWindowState(this);
    State->SetOnChange([this] { JobStateChanged(); });
    Changes = new TProjectChanges(this, [this] { return ProjectSnapshot(); });
    connect(Changes, &TProjectChanges::ModifiedChanged, this, [this] { UpdateTitle(); });
    if (settings)
        LoadAppSettings(*settings);
    Changes->MarkUnchanged();

    // The design size, wider where every tab caption then fits, within the screen's room for
    // windows less a title bar; on a narrower screen the captions scroll.
    const int captionsWidth = sizeHint().width() - PageControl1->sizeHint().width() +
                              PageControl1->tabBar()->sizeHint().width() + TabBarEnds;
    const QSize room = screen()->availableGeometry().size() - QSize(0, TitleBarAllowance);
    resize(QSize(qMax(983, captionsWidth), 755).boundedTo(room).expandedTo(minimumSizeHint()));

    connect(btnLoadProject, &QPushButton::clicked, this,
            [this] { Guarded(this, [&] { btnLoadProjectClick(btnLoadProject); }); });
    connect(btnSaveProject, &QPushButton::clicked, this,
            [this] { Guarded(this, [&] { btnLoadProjectClick(btnSaveProject); }); });
    connect(btnUpload, &QPushButton::clicked, this, [this] { RunGuardedOperation(btnUpload); });
    connect(btnDownload, &QPushButton::clicked, this, [this] { RunGuardedOperation(btnDownload); });
    connect(btnCompare, &QPushButton::clicked, this, [this] { RunGuardedOperation(btnCompare); });
    connect(btnBackups, &QPushButton::clicked, this, [this] { Guarded(this, [&] { ShowBackups(); }); });
    connect(cbBackupBeforeUpload, &QCheckBox::clicked, this,
            [this] { Guarded(this, [&] { SaveAppSettings(); }); });
    connect(cbShowChangesBeforeUpload, &QCheckBox::clicked, this,
            [this] { Guarded(this, [&] { SaveAppSettings(); }); });
    connect(cbPort, &TPortComboBox::PortChosen, this,
            [this](const QString& name) { Link->Port->setPortName(name); });
    connect(cbPort, &TPortComboBox::NetworkPortsChanged, this,
            [this] { Guarded(this, [&] { SaveAppSettings(); }); });
}

QWidget* TfrmMain::AddSheet(const QString& caption, QWidget* frame)
{
    QScrollArea* scroll = PageScrollArea(frame ? frame : new QWidget);
    PageControl1->addTab(scroll, caption);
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
    connect(AccessUsersFrame, &TAccessUsersEditorFrame::OnCardChanged, this, [this](int row) {
        CheckCardHolder(int(TCardHolderKind::AccessUser), row,
                        AccessUsersFrame->findChild<QWidget*>("edCard"));
    });
    AddSheet(tr(" Доступ"), AccessUsersFrame);
    AccessPointsFrame = new TAllAccessPointsEditorFrame;
    connect(AccessPointsFrame, &TAllAccessPointsEditorFrame::OnChange, this, [this] { TakeDoorCaptions(); });
    AddSheet(tr(" Точки "), AccessPointsFrame);
    AccessUsersFrame->RebuildDoorList(AccessPointCaptions(AccessPointsFrame->GetNames()));
    auto* users = new QTabWidget;
    users->setObjectName(QStringLiteral("PageControl2"));
    for (int n = 1; n <= PhoneUserCount; ++n) {
        auto* frame = new TUserEditorFrame;
        frame->setObjectName(QStringLiteral("UserEditorFrame%1").arg(n));
        frame->CardEnroller = [this] { return EnrollCardAtReader(); };
        connect(frame, &TUserEditorFrame::OnChange, this, [this, frame](QWidget* control) {
            CheckEditorChange(control, [frame] { frame->MarkRejected(); });
        });
        users->addTab(PageScrollArea(frame), QStringLiteral("   %1").arg(n));
        UserFrames.push_back(frame);
    }
    auto* usersSheet = new QWidget;
    auto* usersLayout = new QVBoxLayout(usersSheet);
    usersLayout->setContentsMargins(8, 8, 8, 8);
    usersLayout->addWidget(users);
    PageControl1->addTab(usersSheet, tr(" Пользователи"));
    KeychainsFrame = new TAllKeychainsEditorFrame;
    KeychainsFrame->SetCardEnroller([this] { return EnrollCardAtReader(); });
    connect(KeychainsFrame, &TAllKeychainsEditorFrame::OnCardChanged, this, [this](int index) {
        CheckCardHolder(int(TCardHolderKind::Keychain), index,
                        KeychainsFrame->KeychainEditor(index)->findChild<QWidget*>("edCard"));
    });
    AddSheet(tr(" Брелоки "), KeychainsFrame);
    ZonesFrame = new TAllZonesEditorFrame;
    ZonesSheet = AddSheet(tr(" Зоны "), ZonesFrame);
    TechZonesFrame = new TAllTechnicalZoneNamesEditorFrame;
    AddSheet(tr(" Техзоны "), TechZonesFrame);
    RelaysFrame = new TAllRelaysEditorFrame;
    AddSheet(tr(" Реле "), RelaysFrame);
    TimeSettingsFrame = new TTimeSettingsFrame;
    connect(TimeSettingsFrame, &TTimeSettingsFrame::OnPasswordChanged, this, [this](QLineEdit* edit) {
        CheckEditorChange(edit, [this] { TimeSettingsFrame->MarkPasswordRejected(); });
    });
    AddSheet(tr(" Разное "), TimeSettingsFrame);
    GprsFrame = new TGprsSettingsFrame;
    AddSheet(QStringLiteral(" GPRS "), GprsFrame);
    EventLogFrame = new TEventLogFrame;
    EventNames = std::make_unique<TWindowEventNames>(*this);
    EventLogFrame->Describe = [this](const QByteArray& record) {
        return DescribeEventTexts(record, *EventNames);
    };
    btnRead = EventLogFrame->btnRead;
    connect(btnRead, &QPushButton::clicked, this, [this] {
        EventLogFrame->PrepareRead(State->IsCancelOf(btnRead));
        RunGuardedOperation(btnRead);
    });
    connect(EventLogFrame, &TEventLogFrame::OnExcelClick, this,
            [this] { Guarded(this, [&] { ExportEvents(); }); });
    ArchiveView = std::make_unique<TEventArchiveView>(*EventLogFrame, Ops->Archive,
                                                      [this](const QString& text) { Message(text); });
    ArchiveView->Refresh();
    AddSheet(tr(" Журнал событий "), EventLogFrame);
}

void TfrmMain::FillPortCombos(const IniFile* settings)
{
    cbPort->clear();
    if (settings)
        cbPort->LoadNetworkPorts(*settings);
    cbPort->Refresh();
    cbPort->setCurrentIndex(-1);

    cbBaudrate->clear();
    for (int code = FirstOfferedBaudCode; code <= LastOfferedBaudCode; ++code)
        cbBaudrate->addItem(QString::fromLatin1(BaudCodeText(code)), code);

    cbBaudrate->setCurrentIndex(cbBaudrate->findData(Link->BaudCode()));
    // The settings' port stays the port, also while it is missing: never another one in its place.
    const QString saved =
        settings ? settings->ReadString(QStringLiteral("ComPort"), QStringLiteral("Port"), {}) : QString();
    const QString missing = cbPort->SelectStartPort(saved.trimmed());
    if (cbPort->currentIndex() >= 0)
        Link->Port->setPortName(cbPort->currentData().toString());
    if (!missing.isEmpty())
        QTimer::singleShot(0, this, [this, missing] { SetStatus(missing); });
}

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

void TfrmMain::SetProjectName(const QString& name)
{
    if (name == projectName)
        return;
    projectNameProvisional = true;
    projectName = name;
    UpdateTitle();
}

void TfrmMain::UpdateTitle()
{
    QString title = CaptionBase();
    if (!projectName.isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(projectName).fileName();
    if (Changes && Changes->IsModified())
        title += QLatin1Char('*');
    setWindowTitle(title);
}

bool TfrmMain::ProjectModified() const
{
    return Changes->Check();
}

QByteArray TfrmMain::ProjectSnapshot()
{
    // Quietly: the save's own progress reports would repaint and process events.
    const auto progress = std::exchange(AccessUsersFrame->OnProgress, {});
    auto restore = qScopeGuard([&] { AccessUsersFrame->OnProgress = progress; });
    IniFile ini{QString()};
    SaveSections(ini);
    return ini.Text();
}

bool TfrmMain::ResolveUnsavedChanges()
{
    if (ExternalHost || !State->IsIdle())
        return true;
    // What is still being typed counts: leaving the box stores it.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == this)
        focus->clearFocus();
    if (!Changes->Check())
        return true;
    switch (AskToSaveChanges(this, projectName)) {
    case TUnsavedAnswer::Discard:
        return true;
    case TUnsavedAnswer::Save:
        // A save that fails says why in its own box; the close or load that asked must not go on.
        return Guarded(this, [this] { btnLoadProjectClick(btnSaveProject); }) && !Changes->Check();
    case TUnsavedAnswer::Cancel:
        break;
    }
    return false;
}

void TfrmMain::LoadAppSettings(const IniFile& ini)
{
    const QString general = QLatin1String(GeneralSection);
    SetProjectName(ini.ReadString(general, QStringLiteral("Project"), projectName));
    edKeyboardType->setText(ini.ReadString(general, QStringLiteral("KeyboardType"), QString()));
    cbShowChangesBeforeUpload->setChecked(ini.ReadBool(general, QLatin1String(ShowChangesKey), false));
    cbFullUpload->LoadSettings(ini, general);
    cbBackupBeforeUpload->LoadSettings(ini, general);
    SetSatelMode(false);
    // The defaults stand in, and the file is never replaced unread: every later store of the
    // settings fails until the file is mended or removed. Said once the window is up.
    if (ini.ReadState() == IniFile::TReadState::Unreadable ||
        ini.ReadState() == IniFile::TReadState::TooLarge) {
        const QString text =
            FormatText(tr("Не удалось прочитать файл настроек %s; программа запущена с настройками "
                          "по умолчанию. Пока файл не исправлен или не удалён, записать в него "
                          "настройки нельзя."),
                       {ini.FileName()});
        QTimer::singleShot(0, this, [this, text] { Warn(text); });
    }
}

void TfrmMain::SaveAppSettings()
{
    IniFile ini(SettingsFileName());
    Link->StoreSettings(ini);
    cbPort->StoreNetworkPorts(ini);
    const QString general = QLatin1String(GeneralSection);
    ini.WriteBool(general, QLatin1String(ShowChangesKey), cbShowChangesBeforeUpload->isChecked());
    cbFullUpload->StoreSettings(ini, general);
    cbBackupBeforeUpload->StoreSettings(ini, general);
    if (!projectNameProvisional) {
        ini.WriteString(general, QStringLiteral("Project"), projectName);
        ini.WriteString(general, QStringLiteral("KeyboardType"), edKeyboardType->text());
    }
    if (const QString warning = UpdateSettingsFile(ini); !warning.isEmpty())
        ShowSettingsWarning(statusBar(), warning);
}

void TfrmMain::SetProgress(qint64 position)
{
    pbUploading->setValue(int(qMin<qint64>(position, pbUploading->maximum())));
    pbUploading->setVisible(true);
    lblStatus->setVisible(false);
}

void TfrmMain::SetStatus(const QString& text)
{
    lblStatus->setText(text);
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
        cancel = projectCancelRequested;
        if (cancel)
            SetStatus(ResultText(-3));
    } else {
        pbUploading->setVisible(false);
    }
    lblProgress->setVisible(false);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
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
    if (!projectName.isEmpty() && QFileInfo(projectName).isFile())
        LoadProject(btnLoadProject);
    else
        SetProjectName(QString());
}

QString TfrmMain::ChooseProjectFile(bool save)
{
    QFileDialog dialog(this);
    dialog.setObjectName(save ? QStringLiteral("dlgSaveProject") : QStringLiteral("dlgOpenProject"));
    dialog.setDefaultSuffix(QStringLiteral("nlt"));
    dialog.setNameFilters({tr("Файлы проектов NOLT (*.nlt)"), tr("Все файлы (*.*)")});
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save) {
        // An existing project is updated in place, so choosing it needs no question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::ReadOnly, false);
    }
    const QFileInfo current(projectName);
    dialog.setDirectory(projectName.isEmpty() || current.dir().path() == QLatin1String(".")
                            ? QDir::current()
                            : current.absoluteDir());
    if (!projectName.isEmpty())
        dialog.selectFile(current.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

namespace {

// A project file that was not read: nothing of it reached the editors.
class TProjectNotRead : public TUserError
{
public:
    using TUserError::TUserError;
};

// Refuses a file that could not be read whole, before anything is loaded or written.
void RefuseUnreadProject(const IniFile& ini, bool save)
{
    const QString name = ini.FileName();
    switch (ini.ReadState()) {
    case IniFile::TReadState::Read:
        return;
    case IniFile::TReadState::Missing:
        if (save)
            return;
        throw TProjectNotRead(FormatText(
            QCoreApplication::translate(
                "TfrmMain", "Файл проекта %s не найден. Проект не загружен, открытый проект не изменён."),
            {name}));
    case IniFile::TReadState::Unreadable:
        throw TProjectNotRead(FormatText(
            save ? QCoreApplication::translate(
                       "TfrmMain",
                       "Не удалось прочитать файл %s, поэтому проект в него не сохранён. Файл не изменён.")
                 : QCoreApplication::translate("TfrmMain", "Не удалось прочитать файл проекта %s. Проект не "
                                                           "загружен, открытый проект не изменён."),
            {name}));
    case IniFile::TReadState::TooLarge:
        throw TProjectNotRead(FormatText(
            save ? QCoreApplication::translate(
                       "TfrmMain", "Файл %s слишком велик для проекта (больше %d байт, %d строк или %d "
                                   "разделов), поэтому проект в него не сохранён. Файл не изменён.")
                 : QCoreApplication::translate(
                       "TfrmMain", "Файл %s слишком велик для проекта (больше %d байт, %d строк или %d "
                                   "разделов). Проект не загружен, открытый проект не изменён."),
            {name, int64_t(IniFile::MaxFileSize), int64_t(IniFile::MaxLines),
             int64_t(IniFile::MaxSections)}));
    }
}

} // namespace

void TfrmMain::btnLoadProjectClick(QPushButton* button)
{
    const bool save = button == btnSaveProject;
    const QString previousName = projectName;
    const bool previousProvisional = projectNameProvisional;
    if (State->IsCancelOf(button)) {
        projectCancelRequested = true;
        return;
    }
    if (!State->IsIdle() || (!save && !ResolveUnsavedChanges()))
        return;
    const QString file = ChooseProjectFile(save);
    if (file.isEmpty())
        return;
    SetProjectName(file);
    try {
        if (save)
            SaveProject(button);
        else
            LoadProject(button);
    } catch (const TProjectNotRead&) {
        // The editors still hold the open project: it keeps its name. A failed save keeps the
        // chosen name, provisional, as the save dialog offers it again.
        if (!save) {
            SetProjectName(previousName);
            projectNameProvisional = previousProvisional;
        }
        throw;
    }
    SaveAppSettings();
}

void TfrmMain::LoadProject(QPushButton* button)
{
    RunProject(button, false);
}

void TfrmMain::SaveProject(QPushButton* button)
{
    RunProject(button, true);
}

void TfrmMain::RunProject(QPushButton* button, bool save)
{
    if (State->IsCancelOf(button)) {
        projectCancelRequested = true;
        return;
    }
    projectCancelRequested = false;
    QString notes;
    {
        TJobScope job(*State, save ? TWindowJob::SaveProject : TWindowJob::LoadProject, button);
        if (!job.IsStarted())
            return;
        if (save) {
            IniFile ini(projectName);
            RefuseUnreadProject(ini, true);
            SaveSections(ini);
            ini.UpdateFile();
        } else {
            const IniFile ini(projectName);
            RefuseUnreadProject(ini, false);
            if (const QString refusal = NotAProjectText(ini); !refusal.isEmpty())
                throw TProjectNotRead(refusal);
            notes = LoadSections(ini);
        }
        projectNameProvisional = false;
    }
    // A cancelled save wrote part of the project, a cancelled load took part of it: changes remain.
    if (!projectCancelRequested)
        Changes->MarkUnchanged();
    if (save && !projectCancelRequested)
        SetStatus(FormatText(tr("Проект сохранён: %s"), {QDir::toNativeSeparators(projectName)}));
    // What the load refused is said once the window is back to idle.
    if (!notes.isEmpty())
        Warn(notes);
}

void TfrmMain::SaveSections(IniFile& ini)
{
    SaveProjectSections(EditorFrames(), ini);
    WriteProjectController(ini, ProjectController);
}

QString TfrmMain::LoadSections(const IniFile& ini)
{
    LoadProjectSections(EditorFrames(), ini);
    ProjectController = ReadProjectController(ini);
    QStringList notes;
    if (AccessUsersFrame->LastLoadCountClamped())
        notes << FormatText(tr("Число пользователей доступа в проекте вне пределов 0..%d; загружено %d."),
                            {int64_t(MaxAccessUsers), int64_t(AccessUsersFrame->Records().size())});
    if (ini.RefusedCount() > 0) {
        QString list = ini.RefusedValues().join(QStringLiteral(", "));
        if (ini.RefusedCount() > ini.RefusedValues().size())
            list += QStringLiteral(", \u2026");
        notes << FormatText(tr("Недопустимые значения в проекте (%d) заменены значениями по умолчанию или "
                               "ближайшими допустимыми: %s."),
                            {int64_t(ini.RefusedCount()), list});
    }
    return notes.join(QStringLiteral("\n\n"));
}

bool TfrmMain::OperationRunning() const
{
    const TWindowJob job = State->Job();
    return job == TWindowJob::Upload || job == TWindowJob::Download || job == TWindowJob::ReadEventLog ||
           job == TWindowJob::Compare;
}

namespace {

// The status line holds one line: the box's words with its line breaks as blanks.
QString StatusLine(const QString& message)
{
    return message.simplified();
}

} // namespace

void TfrmMain::btnUploadClick(QPushButton* sender)
{
    if (State->IsCancelOf(sender)) {
        if (OperationRunning())
            Ops->CancelOperation();
        return;
    }
    if (!State->IsIdle())
        return;
    CheckPortSelection();
    const TOperationKind kind = sender == btnUpload     ? TOperationKind::Upload
                                : sender == btnDownload ? TOperationKind::Download
                                : sender == btnCompare  ? TOperationKind::Compare
                                                        : TOperationKind::ReadEventLog;
    TOperationInput input;
    input.LogRecords = EventLogFrame->EventCount();
    input.OnlyNewEvents = EventLogFrame->OnlyNewEvents();
    input.FullUpload = cbFullUpload->FullUploadWanted();
    input.EngineerPassword = SignInPassword.value_or(TimeSettingsFrame->GetEngineerPassword());
    input.ProjectDeviceType = ProjectController.DeviceType;
    input.ProjectSerial = ProjectController.Serial;
    if (kind == TOperationKind::Upload && cbBackupBeforeUpload->BackupWanted())
        input.KeepBackup = [this](const TBlockSet& held, const TDevicePanel& panel) {
            TBackupProjects().Keep(Backups, held, panel);
        };
    if (kind == TOperationKind::Upload || kind == TOperationKind::Compare) {
        Ops->SizeBlocks(TOperationKind::Upload, input);
        // A compare writes nothing: the upload asks its questions when it comes.
        if (!CollectBlocks(kind == TOperationKind::Upload))
            return;
    }
    if (kind == TOperationKind::Compare || (kind == TOperationKind::Upload && ShowChangesFirst())) {
        if (!CompareWithController(sender, kind == TOperationKind::Upload, input))
            return;
    }
    if (!RunOperation(kind, sender, input))
        return;
    if (kind == TOperationKind::Download)
        TakeDownloadedBlocks(ResultText(Ops->OperationResult));
    else if (kind == TOperationKind::ReadEventLog)
        DeliverLogRecords();
    else if (kind == TOperationKind::Upload)
        RecordController();
}

void TfrmMain::RecordController()
{
    ProjectController = {Ops->Panel.edDeviceType, Ops->Panel.edDeviceSerial};
    Changes->Check();
}

void TfrmMain::ShowBackups()
{
    if (!State->IsIdle())
        return;
    // The controller last connected, else the one the project names; without either, every backup.
    const bool connected = !Ops->Panel.edDeviceSerial.isEmpty();
    const TProjectController controller =
        connected ? TProjectController{Ops->Panel.edDeviceType, Ops->Panel.edDeviceSerial}
                  : ProjectController;
    const QList<TBackupEntry> list =
        controller.IsEmpty() ? Backups.List() : Backups.List(controller.DeviceType, controller.Serial);
    const QString name =
        controller.IsEmpty() ? tr("(все контроллеры)") : controller.DeviceType + u' ' + controller.Serial;
    TfrmBackups dialog(list, name, this);
    dialog.Open = [this](const QString& file) { OpenBackup(file); };
    dialog.Compare = [this](const QString& file) { return TBackupProjects().Compare(EditorFrames(), file); };
    if (BackupsDialogShown)
        BackupsDialogShown(dialog);
    else
        dialog.exec();
}

void TfrmMain::OpenBackup(const QString& file)
{
    if (!State->IsIdle() || !ResolveUnsavedChanges())
        return;
    const IniFile ini(file);
    RefuseUnreadProject(ini, false);
    if (const QString refusal = NotAProjectText(ini); !refusal.isEmpty())
        throw TUserError(refusal);
    projectCancelRequested = false;
    QString notes;
    {
        TJobScope job(*State, TWindowJob::LoadProject, btnLoadProject);
        if (!job.IsStarted())
            return;
        notes = LoadSections(ini);
    }
    // As after a download: the copy stays as it is; a save asks for the project's own file.
    SetProjectName(ProvisionalProjectName(QDate::currentDate(), ProjectController.Serial));
    Changes->MarkUnchanged();
    SetStatus(FormatText(tr("Открыта резервная копия: %s"), {QDir::toNativeSeparators(file)}));
    if (!notes.isEmpty())
        Warn(notes);
}

bool TfrmMain::RunOperation(TOperationKind kind, QPushButton* button, const TOperationInput& input)
{
    const TWindowJob jobKind = kind == TOperationKind::Upload     ? TWindowJob::Upload
                               : kind == TOperationKind::Download ? TWindowJob::Download
                               : kind == TOperationKind::Compare  ? TWindowJob::Compare
                                                                  : TWindowJob::ReadEventLog;
    TJobScope job(*State, jobKind, button);
    Ops->OperationResult = ResUnknown;
    bool completed = false;
    try {
        StartOperation();
        completed = Ops->Run(kind, input);
    } catch (const TUserError& e) {
        FinishOperation();
        job.EndNow();
        SetStatus(StatusLine(e.message()));
        throw;
    }
    FinishOperation();
    // The results reach the editors with the window idle, so that their own enabling stands.
    job.EndNow();
    return completed;
}

void TfrmMain::TakeDownloadedBlocks(const QString& done)
{
    SetProjectName(ProvisionalProjectName(QDate::currentDate(), edDeviceSerial->text()));
    DistributeBlocks();
    ProjectController = {Ops->Panel.edDeviceType, Ops->Panel.edDeviceSerial};
    Changes->MarkUnchanged();
    const QString note = AccessUserCountNote(Ops->StoredAccessUserCount);
    if (!note.isEmpty())
        SetStatus(done + QStringLiteral(". ") + note);
    else if (done != lblStatus->text())
        SetStatus(done);
}

bool TfrmMain::ShowChangesFirst() const
{
    return !ExternalHost && !ChangesShown && cbShowChangesBeforeUpload->isChecked();
}

bool TfrmMain::CompareWithController(QPushButton* button, bool beforeUpload, const TOperationInput& input)
{
    const TBlockSet project = Ops->Blocks;
    if (!RunOperation(TOperationKind::Compare, button, input))
        return false;
    LastDifferences = TBlockComparer().Compare(project, Ops->Blocks, Ops->AccessUserLeftovers);
    SetStatus(LastDifferences.isEmpty()
                  ? tr("Устройство хранит проект")
                  : FormatText(tr("Отличий от устройства: %d"), {int64_t(LastDifferences.size())}));
    if (ExternalHost)
        return false;
    switch (ShowDifferences(LastDifferences, beforeUpload)) {
    case TCompareChoice::TakeController: {
        // As a download, but the installer is still where he was in the list of users.
        const auto [top, bottom] = AccessUsersFrame->SelectedRows();
        TakeDownloadedBlocks(tr("Значения устройства взяты в проект"));
        if (top >= 0)
            AccessUsersFrame->SelectRows(top, bottom);
        return false;
    }
    case TCompareChoice::Upload:
        if (beforeUpload) {
            Ops->Blocks = project;
            return true;
        }
        {
            // The upload's own steps, its unnamed zones question among them; the changes were seen.
            const QScopedValueRollback<bool> shown(ChangesShown, true);
            btnUploadClick(btnUpload);
        }
        return false;
    case TCompareChoice::Close:
        break;
    }
    return false;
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
    SetProgress(0);
    Link->Port->setPortName(cbPort->currentData().toString());
    Link->SetBaudCode(cbBaudrate->currentData().toInt());
    // Ten bits a byte on the line: start, eight data bits, stop.
    const int baud =
        Link->BaudCode() == BaudCodeCustom ? Link->CustomBaudRate() : BaudCodeRate(Link->BaudCode());
    TimeLeft.Start(baud / 10.0);
    SaveAppSettings();
}

void TfrmMain::FinishOperation()
{
    Link->Close();
    SetStatus(ResultText(Ops->OperationResult));
}

bool TfrmMain::CollectBlocks(bool askQuestions)
{
    auto& b = Ops->Blocks;
    EncodeBlocks(EditorFrames(), b);
    if (!askQuestions)
        return true;
    const QList<int> unnamed = UnnamedUsedZones(b[4], b[10], b[5]);
    if (!unnamed.isEmpty()) {
        PageControl1->setCurrentWidget(ZonesSheet);
        ZonesFrame->FocusZoneName(unnamed.constFirst());
        if (!Confirm(UnnamedZonesMessage(unnamed)))
            return false;
    }
    const QString duplicates =
        DuplicateCardsQuestion(FindCardDuplicates(CardHolders(AccessUsersFrame->Records())));
    return duplicates.isEmpty() || Confirm(duplicates);
}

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

void TfrmMain::DistributeBlocks()
{
    DecodeBlocks(EditorFrames(), Ops->Blocks, edKeyboardType->text() == QLatin1String("SATEL"));
}

bool TfrmMain::Confirm(const QString& text)
{
    if (ExternalHost)
        return ExternalHost->Confirm(text);
    return QMessageBox::warning(this, AppTitle(), text, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

void TfrmMain::Warn(const QString& text)
{
    if (ExternalHost)
        ExternalHost->Message(text);
    else
        QMessageBox::warning(this, AppTitle(), text);
}

void TfrmMain::Message(const QString& text)
{
    if (ExternalHost) {
        ExternalHost->Message(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, AppTitle(), text, QMessageBox::Ok, this);
    box.exec();
}

void TfrmMain::Progress(qint64 position, qint64 maximum)
{
    if (ExternalHost)
        ExternalHost->Progress(position, maximum);
    pbUploading->setMaximum(int(qMin<qint64>(maximum, INT_MAX)));
    SetProgress(position);
    lblProgress->setText(TimeLeft.Text(State->Job() == TWindowJob::Upload, position, maximum));
    lblProgress->setVisible(true);
}

void TfrmMain::PanelChanged(const TDevicePanel& p)
{
    edDeviceType->setText(p.edDeviceType);
    edDeviceVersion->setText(p.edDeviceVersion);
    edKeyboardType->setText(p.edKeyboardType);
    edDeviceSerial->setText(p.edDeviceSerial);
    edDeviceIssueDate->setText(p.edDeviceIssueDate);
    edTextCRC->setText(p.edTextCRC);
    edSoundCRC->setText(p.edSoundCRC);
    edTimeGroup1->setText(p.edTimeGroup1);
    edStateGroup1->setText(p.edStateGroup1);
    edSourceGroup1->setText(p.edSourceGroup1);
    edTimeGroup2->setText(p.edTimeGroup2);
    edStateGroup2->setText(p.edStateGroup2);
    edSourceGroup2->setText(p.edSourceGroup2);
    if (ExternalHost)
        ExternalHost->PanelChanged(p);
}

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
        Link->Port->setPortName(cbPort->currentData().toString());
        Link->SetBaudCode(cbBaudrate->currentData().toInt());
        SaveAppSettings();
        return ReadCardCode(*Link, [this] { Ops->OpenPort(); });
    };
    enrolment.CancelPoll = [this] { Link->Cancel(); };
    enrolment.ShowError = [&error](QWidget* parent, const QString& message) {
        error = message;
        ShowErrorBox(parent, message);
    };
    const std::optional<QByteArray> card = EnrollCard(this, enrolment);
    job.EndNow();
    SetStatus(error ? *error : ResultText(card ? ResSuccess : ResCancelled));
    return card;
}

void TfrmMain::CheckEditorChange(QWidget* control, const std::function<void()>& rejected)
{
    // The error box takes the focus, which clears the box's own mark: the editor is told instead.
    if (Guarded(this, [&] { EditorChanged(control); }))
        return;
    rejected();
    // Back into the refused box once the move that left it has ended; a focus set from inside that
    // move would be overtaken by it.
    QTimer::singleShot(0, control, [control] { control->setFocus(Qt::OtherFocusReason); });
}

void TfrmMain::EditorChanged(QWidget* control)
{
    if (!control)
        return;
    QWidget* own = control->parentWidget();
    const QString text =
        qobject_cast<QLineEdit*>(control) ? static_cast<QLineEdit*>(control)->text() : QString();
    const bool password = control->objectName() == QLatin1String("edPassword");
    const bool card = control->objectName() == QLatin1String("edCard");
    QList<QWidget*> participants;
    for (TUserEditorFrame* f : UserFrames)
        participants << f;
    participants << TimeSettingsFrame;
    for (int i = 0; i < participants.size(); ++i) {
        QWidget* p = participants[i];
        if (p != own) {
            const bool isUser = i < UserFrames.size();
            // No password at all (a blank controller's) is no one's password.
            if (password && !text.isEmpty() && text != QLatin1String(NeutralPassword)) {
                auto* other =
                    p->findChild<QLineEdit*>(QStringLiteral("edPassword"), Qt::FindDirectChildrenOnly);
                if (other && other->text() == text) {
                    control->setFocus();
                    throw TUserError(
                        tr("Введенный пароль совпадает с паролем другого пользователя или инженера. "
                           "Пожалуйста, введите другой пароль"));
                }
            } else if (card && isUser && text != QLatin1String(NeutralCard)) {
                auto* other = p->findChild<QLineEdit*>(QStringLiteral("edCard"), Qt::FindDirectChildrenOnly);
                if (other && other->text() == text) {
                    control->setFocus();
                    throw TUserError(tr("Введенный код совпадает с кодом другого пользователя. Пожалуйста, "
                                        "введите другой код"));
                }
            }
        } else if (i < UserFrames.size()) {
            KeychainUserNameChanged(i, UserFrames[i]->UserName());
        }
    }
    // The phone users among themselves compare texts, above; a keychain or an access user by the code.
    if (const int index = int(UserFrames.indexOf(own)); card && index >= 0)
        if (const std::optional<TCardHolder> other =
                OtherCardHolder(CardHolders(AccessUsersFrame->Records()), TCardHolderKind::PhoneUser, index);
            other && other->Kind != TCardHolderKind::PhoneUser) {
            control->setFocus();
            throw TUserError(CardInUseText(*other));
        }
}

TCardHolders TfrmMain::CardHolders(const TAccessUserRecordDynArray& accessUsers) const
{
    return CollectCardHolders(UserFrames, *KeychainsFrame, accessUsers);
}

void TfrmMain::CheckCardHolder(int kind, int index, QWidget* box)
{
    // Once the move that left the box has ended: the box would otherwise lose the focus to it again.
    QTimer::singleShot(0, box, [this, kind, index, box] {
        const std::optional<TCardHolder> other =
            OtherCardHolder(CardHolders(AccessUsersFrame->Records()), TCardHolderKind(kind), index);
        if (!other)
            return;
        ShowErrorBox(this, CardInUseText(*other));
        if (kind != int(TCardHolderKind::AccessUser) || AccessUsersFrame->CurrentUser() == index)
            box->setFocus(Qt::OtherFocusReason);
    });
}

void TfrmMain::KeychainUserNameChanged(int index, const QString& name)
{
    KeychainsFrame->SetUserName(index, name);
}

void TfrmMain::TakeDoorCaptions()
{
    AccessUsersFrame->SetDoorCaptions(AccessPointCaptions(AccessPointsFrame->GetNames()));
}

void TfrmMain::DeliverLogRecords()
{
    // Older records first: block 1, then the newer ones of a wrapped ring in block 2.
    if (!EventLogFrame->ShowReading(Ops->Blocks[1], Ops->Blocks[2]))
        SetStatus(ResultText(Ops->OperationResult) + QStringLiteral(". ") + tr("Новых событий нет"));
    ArchiveView->Refresh();
    // The command line says it on its own: there it is no question about the reading.
    if (!Ops->ArchiveNote.isEmpty() && !ExternalHost)
        Message(Ops->ArchiveNote);
}

QString TfrmMain::ChooseExportFile(const QString& proposedBase)
{
    return ExportFileChooser ? ExportFileChooser(proposedBase) : ChooseSheetFile(this, proposedBase);
}

// Writes the sheet and opens it in the user's spreadsheet program; false when the installer
// cancelled, and then no file is left.
bool TfrmMain::WriteAndOpenSheet(const QString& file, const TSheet& sheet, const TExportProgress& progress)
{
    if (!WriteSheetFile(file, sheet, progress))
        return false;
    SetStatus(
        FormatText(tr("Файл сохранён: %s"), {QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())}));
    if (!OpenExportedFiles || OpenUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())))
        return true;
    if (ExternalHost)
        ExternalHost->Message(SheetNotOpenedText(file));
    else
        ShowSheetNotOpened(this, file, OpenUrl);
    return true;
}

void TfrmMain::ExportEvents()
{
    QPushButton* button = EventLogFrame->btnExcel;
    if (State->IsCancelOf(button)) {
        ExportCancelRequested = true;
        return;
    }
    if (!State->IsIdle())
        return;
    const QString file = ChooseExportFile(QStringLiteral("events-"));
    if (file.isEmpty())
        return;
    ExportCancelRequested = false;
    TJobScope job(*State, TWindowJob::ExportEvents, button);
    EventLogFrame->ShowExportStatus(QString(), true);
    const TExportProgress progress = [this](int done, int total, bool& cancel) {
        EventLogFrame->ShowExportStatus(QStringLiteral("%1%").arg(total > 0 ? done * 100 / total : 100),
                                        false);
        cancel = ExportCancelRequested;
    };
    const std::optional<TSheet> sheet = BuildEventSheet(*EventLogFrame, progress);
    if (!sheet || !WriteAndOpenSheet(file, *sheet, progress)) {
        EventLogFrame->ShowExportStatus(QString(), true);
        SetStatus(ResultText(ResCancelled));
        return;
    }
    EventLogFrame->ShowExportStatus(QStringLiteral("100%"), true);
}

void TfrmMain::ExportUsers()
{
    QPushButton* button = AccessUsersFrame->findChild<QPushButton*>(QStringLiteral("btnExcel"));
    if (State->IsCancelOf(button)) {
        ExportCancelRequested = true;
        return;
    }
    if (!State->IsIdle())
        return;
    const QString file = ChooseExportFile(QStringLiteral("users-"));
    if (file.isEmpty())
        return;
    ExportCancelRequested = false;
    // The form keeps showing the selected user: the window's lock keeps it from being edited.
    TJobScope job(*State, TWindowJob::ExportUsers, button);
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    const TExportProgress progress = [&](int, int, bool& cancel) {
        if (sinceEvents.elapsed() > 100) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        cancel = ExportCancelRequested;
    };
    const std::optional<TSheet> sheet = BuildUsersSheet(AccessUsersFrame->Records(), progress);
    if (!sheet || !WriteAndOpenSheet(file, *sheet, progress))
        SetStatus(ResultText(ResCancelled));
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
    TJobScope job(*State, TWindowJob::ImportUsers, nullptr);
    if (!job.IsStarted())
        return false;
    TUsersImport import = ::ImportUsersFile(file, AccessUsersFrame->Records(), append);
    const int listed = int(AccessUsersFrame->Records().size());
    const bool declined =
        !import.Refused() && ((askBeforeReplacing && !append && listed > 0 &&
                               !Confirm(ReplaceUsersQuestion(file, listed, import.ImportedCount()))) ||
                              (!import.Question.isEmpty() && !Confirm(import.Question)));
    if (declined) {
        job.EndNow();
        SetStatus(ImportCancelledText());
        return false;
    }
    if (!import.Refused()) {
        import.Warnings << ImportedCardDuplicates(CardHolders(import.Records), import.FirstImported);
        AccessUsersFrame->SetRecords(import.Records);
    }
    job.EndNow();
    const TImportReport report = ImportReport(file, import);
    SetStatus(report.Status);
    if (!report.Message.isEmpty())
        Warn(report.Message);
    return !import.Refused();
}
