#include "editors/AccessUsersEditorUnit.h"

#include "editors/BitmaskEditorUnit.h"
#include "common/IniFile.h"
#include "common/TextFormat.h"
#include "common/Utils.h"
#include "editors/AccessUsersFindUnit.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableView>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

// The list's rows over the editor's records: a number column and a name column, and one empty row
// when there are no records.
class TAccessUsersListModel : public QAbstractTableModel
{
public:
    TAccessUsersListModel(const TAccessUserRecordDynArray& records, QObject* parent)
        : QAbstractTableModel(parent), Records(records)
    {
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // At least one row even without records, so row 0 may have no record behind it. Code that
        // turns a row into a record has to check it against the size of the list.
        return parent.isValid() ? 0 : std::max(1, int(Records.size()));
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : 2;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The row check also leaves the placeholder row of an empty list blank.
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(Records.size()))
            return QVariant();
        if (index.column() == 0)
            return QString::number(index.row() + 1);
        return RecordName(Records[size_t(index.row())]);
    }

    void Reset()
    {
        // The frame has already changed the records when it calls this. A reset drops the view's
        // selection without a selectionChanged signal, so callers select rows and run the click
        // handler themselves.
        beginResetModel();
        endResetModel();
    }
    // Only column 1 is refreshed; the number column depends on the row alone.
    void NamesChanged(int first, int last) { emit dataChanged(index(first, 1), index(last, 1)); }
    // A record was appended; the first one takes the empty row's place.
    void Appended()
    {
        // Expects the record to be in the vector already. For the first record the row count stays
        // 1, so announcing an inserted row would be wrong and only the contents are refreshed.
        const int row = int(Records.size()) - 1;
        if (row == 0) {
            emit dataChanged(index(0, 0), index(0, 1));
            return;
        }
        beginInsertRows(QModelIndex(), row, row);
        endInsertRows();
    }

private:
    const TAccessUserRecordDynArray& Records;
};

namespace {
constexpr int NumberColumnMinWidth = 32;
constexpr int NameColumnWidth = 120;
constexpr int CellMargin = 10; // the cell's padding and grid line, on both sides
constexpr int RowHeight = 18;
constexpr int UserCountMaxLength = 4;
constexpr int PhoneMaxLength = 13;
constexpr int OpenTimeMax = 255;
constexpr int HourMax = 23;
constexpr int MinuteMax = 59;
constexpr int EditWidth = 160;
constexpr int ListExtraWidth = 24; // frame and scroll bar
const QString TimeFormat = QStringLiteral("HH:mm");

// Bits of the flags byte in the order of the six boxes.
constexpr std::array<uint8_t, 6> FlagBits = {FlagReportPhone1,        FlagReportPhone2,
                                             FlagReportPhoneSecurity, FlagActionSirene,
                                             FlagActionAccessPhone1,  FlagActionNotifyStatus};

// A window switch or a context menu takes the focus without the user leaving the edit.
bool IsLeaving(const QEvent* event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

QStringList DefaultDoorNames()
{
    QStringList names;
    for (int i = 0; i < 8; ++i)
        names << QString::number(i);
    return names;
}
} // namespace

TAccessUsersEditorFrame::TAccessUsersEditorFrame(QWidget* parent)
    : QWidget(parent), Model(new TAccessUsersListModel(UserRecords, this))
{
    // Kept as a replaceable function. No is the default button, so pressing Enter by reflex
    // deletes nothing.
    Confirm = [this](const QString& question) {
        return QMessageBox::warning(this, tr("Конфигуратор QXR5148"), question,
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };

    auto* top = new QHBoxLayout(this);

    // The list column.
    auto* listColumn = new QVBoxLayout;
    top->addLayout(listColumn);
    auto* openTimeRow = new QHBoxLayout;
    seOpenTime = new QSpinBox(this);
    seOpenTime->setObjectName(QStringLiteral("seOpenTime"));
    seOpenTime->setRange(0, OpenTimeMax);
    seOpenTime->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    openTimeRow->addWidget(new QLabel(tr("Время открытия"), this));
    openTimeRow->addWidget(seOpenTime);
    openTimeRow->addWidget(new QLabel(tr("сек"), this));
    openTimeRow->addStretch(1);
    listColumn->addLayout(openTimeRow);

    auto* sheetRow = new QHBoxLayout;
    btnExcel = new QPushButton(tr("To Excel..."), this);
    btnExcel->setObjectName(QStringLiteral("btnExcel"));
    btnImport = new QPushButton(tr("Импорт..."), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setToolTip(tr("Прочитать пользователей из файла .xlsx или .csv"));
    sheetRow->addWidget(btnExcel);
    sheetRow->addWidget(btnImport);
    listColumn->addLayout(sheetRow);
    cbImportAppend = new QCheckBox(tr("Добавить к имеющимся"), this);
    cbImportAppend->setObjectName(QStringLiteral("cbImportAppend"));
    cbImportAppend->setToolTip(tr("Импорт добавляет пользователей после имеющихся, а не заменяет их"));
    listColumn->addWidget(cbImportAppend);

    auto* countRow = new QHBoxLayout;
    edUserCount = new QLineEdit(QStringLiteral("0"), this);
    edUserCount->setObjectName(QStringLiteral("edUserCount"));
    edUserCount->setReadOnly(true);
    edUserCount->setMaxLength(UserCountMaxLength);
    edUserCount->setFixedWidth(50);
    countRow->addWidget(new QLabel(tr("Количество пользователей"), this));
    countRow->addWidget(edUserCount);
    countRow->addStretch(1);
    listColumn->addLayout(countRow);

    sgAccessUsersList = new QTableView(this);
    sgAccessUsersList->setObjectName(QStringLiteral("sgAccessUsersList"));
    sgAccessUsersList->setModel(Model);
    sgAccessUsersList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // SelectedRange reduces the selection to one top and one bottom row, so a selection with gaps
    // would take in rows the user did not choose.
    sgAccessUsersList->setSelectionMode(QAbstractItemView::ContiguousSelection);
    sgAccessUsersList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgAccessUsersList->horizontalHeader()->hide();
    sgAccessUsersList->verticalHeader()->hide();
    // Fixed sizes keep 2048 rows cheap: nothing is measured per row.
    sgAccessUsersList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sgAccessUsersList->verticalHeader()->setDefaultSectionSize(RowHeight);
    sgAccessUsersList->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Wide enough for four digits: up to 2048 users.
    const int numberWidth =
        std::max(NumberColumnMinWidth,
                 sgAccessUsersList->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + CellMargin);
    sgAccessUsersList->setColumnWidth(0, numberWidth);
    sgAccessUsersList->setColumnWidth(1, NameColumnWidth);
    sgAccessUsersList->setFixedWidth(numberWidth + NameColumnWidth + ListExtraWidth);
    // Lets eventFilter see Insert and Delete before the table does.
    sgAccessUsersList->installEventFilter(this);
    listColumn->addWidget(sgAccessUsersList, 1);
    lblSelectedCount = new QLabel(this);
    lblSelectedCount->setObjectName(QStringLiteral("lblSelectedCount"));
    listColumn->addWidget(lblSelectedCount);

    auto* findRow = new QHBoxLayout;
    edFindUser = new QLineEdit(this);
    edFindUser->setObjectName(QStringLiteral("edFindUser"));
    btFindUser = new QPushButton(tr("Найти"), this);
    btFindUser->setObjectName(QStringLiteral("btFindUser"));
    findRow->addWidget(edFindUser);
    findRow->addWidget(btFindUser);
    listColumn->addLayout(findRow);
    btAddUser = new QPushButton(tr("Добавить пользователя"), this);
    btAddUser->setObjectName(QStringLiteral("btAddUser"));
    listColumn->addWidget(btAddUser);
    btDeleteUser = new QPushButton(tr("Удалить пользователя"), this);
    btDeleteUser->setObjectName(QStringLiteral("btDeleteUser"));
    listColumn->addWidget(btDeleteUser);

    // The form.
    auto* form = new QVBoxLayout;
    top->addLayout(form, 1);
    auto* grid = new QGridLayout;
    form->addLayout(grid);
    int row = 0;
    // Puts a caption and its field into the next grid row. It advances the shared row counter, so
    // the order of the calls is the order on screen.
    auto addRow = [&](QLabel*& label, const QString& caption, QWidget* field) {
        label = new QLabel(caption, this);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1, Qt::AlignLeft);
        ++row;
    };
    edUserName = AddEdit(QStringLiteral("edUserName"), NameCapacity);
    addRow(lblUserName, tr("Имя пользователя"), edUserName);
    edDepartment = AddEdit(QStringLiteral("edDepartment"), NameCapacity);
    addRow(lblDepartment, tr("Подразделение"), edDepartment);

    edCard = AddEdit(QStringLiteral("edCard"), CardDisplayDigits);
    btEnrollCard = new QPushButton(QStringLiteral("..."), this);
    btEnrollCard->setObjectName(QStringLiteral("btEnrollCard"));
    btEnrollCard->setToolTip(EnrolButtonToolTip());
    btEnrollCard->setFixedWidth(30);
    // The card box and its button share one grid cell, so the pair is wrapped in a widget that
    // addRow can treat as a single field.
    auto* cardBox = new QWidget(this);
    cardBox->setObjectName(QStringLiteral("edEnrollCardSubstrate"));
    auto* cardLayout = new QHBoxLayout(cardBox);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(edCard);
    cardLayout->addWidget(btEnrollCard);
    addRow(lblCard, tr("Код карты/брелока"), cardBox);

    lblPhones = new QLabel(tr("Телефоны"), this);
    grid->addWidget(lblPhones, row++, 0);
    edPhoneNumber1 = AddEdit(QStringLiteral("edPhoneNumber1"), PhoneMaxLength);
    addRow(lblPhone1, tr("1"), edPhoneNumber1);
    edPhoneNumber2 = AddEdit(QStringLiteral("edPhoneNumber2"), PhoneMaxLength);
    addRow(lblPhone2, tr("2"), edPhoneNumber2);

    auto* groups = new QGridLayout;
    form->addLayout(groups);

    auto* schedule = new QGroupBox(tr("Расписание"), this);
    auto* scheduleGrid = new QGridLayout(schedule);
    const std::array<QString, 4> timeNames = {
        QStringLiteral("tmIntervalStart1"), QStringLiteral("tmIntervalEnd1"),
        QStringLiteral("tmIntervalStart2"), QStringLiteral("tmIntervalEnd2")};
    const std::array<QString, 4> timeCaptions = {tr("1. Начало"), tr("конец"), tr("2. Начало"), tr("конец")};
    // Two intervals in two rows, with a caption and a field for start and end. For i = 3 that is
    // row 1, caption in column 2, field in column 3. The index also selects the record bytes, so
    // the order start, end, start, end must stay.
    for (int i = 0; i < 4; ++i) {
        tmInterval[size_t(i)] = AddTime(timeNames[size_t(i)]);
        lblInterval[size_t(i)] = new QLabel(timeCaptions[size_t(i)], schedule);
        scheduleGrid->addWidget(lblInterval[size_t(i)], i / 2, (i % 2) * 2);
        scheduleGrid->addWidget(tmInterval[size_t(i)], i / 2, (i % 2) * 2 + 1);
        // A time box has no modified mark like that of a line edit, so one is kept here. Changes
        // made while a record is being loaded do not count.
        connect(tmInterval[size_t(i)], &QTimeEdit::timeChanged, this, [this, i] {
            if (!Loading)
                IntervalEdited[size_t(i)] = true;
        });
    }
    groups->addWidget(schedule, 0, 0, 1, 2);

    auto* doors = new QGroupBox(tr("Точки прохода"), this);
    auto* doorsLayout = new QVBoxLayout(doors);
    AccessEditor = new TBitmaskEditorFrame(doors);
    AccessEditor->setObjectName(QStringLiteral("AccessEditor"));
    doorsLayout->addWidget(AccessEditor);
    groups->addWidget(doors, 1, 0);
    connect(AccessEditor, &TBitmaskEditorFrame::OnChange, this, &TAccessUsersEditorFrame::cbDoorAExit);

    auto* week = new QGroupBox(tr("Дни недели"), this);
    auto* weekLayout = new QVBoxLayout(week);
    WeekEditor = new TBitmaskEditorFrame(week);
    WeekEditor->setObjectName(QStringLiteral("WeekEditor"));
    // The order of the captions is the order of the bits: Monday is bit 0 and Sunday bit 6.
    WeekEditor->InitBits({tr("Понедельник"), tr("Вторник"), tr("Среда"), tr("Четверг"), tr("Пятница"),
                          tr("Суббота"), tr("Воскресенье")});
    weekLayout->addWidget(WeekEditor);
    groups->addWidget(week, 1, 1);
    connect(WeekEditor, &TBitmaskEditorFrame::OnChange, this, &TAccessUsersEditorFrame::WeekEditorChange);

    auto* reports = new QGroupBox(tr("Отчеты"), this);
    auto* reportsLayout = new QVBoxLayout(reports);
    cbReportPhone1 = AddFlagBox(QStringLiteral("cbReportPhone1"), tr("№ телефона 1"));
    cbReportPhone2 = AddFlagBox(QStringLiteral("cbReportPhone2"), tr("№ телефона 2"));
    cbReportPhoneSecurity = AddFlagBox(QStringLiteral("cbReportPhoneSecurity"), tr("Охранные телефоны"));
    for (QCheckBox* box : {cbReportPhone1, cbReportPhone2, cbReportPhoneSecurity})
        reportsLayout->addWidget(box);
    groups->addWidget(reports, 2, 0);
    auto* actions = new QGroupBox(tr("Действия"), this);
    auto* actionsLayout = new QVBoxLayout(actions);
    cbActionSirene = AddFlagBox(QStringLiteral("cbActionSirene"), tr("Включить сирену"));
    cbActionAccessPhone1 = AddFlagBox(QStringLiteral("cbActionAccessPhone1"), tr("Доступ звонком с тел. №1"));
    cbActionNotifyStatus = AddFlagBox(QStringLiteral("cbActionNotifyStatus"), tr("Озвучивать статус"));
    for (QCheckBox* box : {cbActionSirene, cbActionAccessPhone1, cbActionNotifyStatus})
        actionsLayout->addWidget(box);
    groups->addWidget(actions, 2, 1);
    form->addStretch(1);

    // Has to come after the list and its model exist, because it ends in ShowSelection.
    RebuildDoorList(DefaultDoorNames());

    connect(btnExcel, &QPushButton::clicked, this, &TAccessUsersEditorFrame::OnExportClick);
    connect(btnImport, &QPushButton::clicked, this, &TAccessUsersEditorFrame::OnImportClick);
    connect(edFindUser, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    auto* findNext = new QShortcut(QKeySequence(Qt::Key_F3), this);
    // F3 acts only while the focus is inside this frame, so other widgets of the window can use
    // the key too.
    findNext->setContext(Qt::WidgetWithChildrenShortcut);
    connect(findNext, &QShortcut::activated, this, [this] { FindNext(); });
    auto* findPrevious = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    findPrevious->setContext(Qt::WidgetWithChildrenShortcut);
    connect(findPrevious, &QShortcut::activated, this, [this] { FindNext(true); });
    connect(btAddUser, &QPushButton::clicked, this, &TAccessUsersEditorFrame::btAddUserClick);
    connect(btDeleteUser, &QPushButton::clicked, this, &TAccessUsersEditorFrame::btDeleteUserClick);
    connect(btFindUser, &QPushButton::clicked, this, &TAccessUsersEditorFrame::btFindUserClick);
    connect(btEnrollCard, &QPushButton::clicked, this, &TAccessUsersEditorFrame::btEnrollCardClick);
    // The textEdited signal is not sent for setText, so loading a record does not write its name
    // back.
    connect(edUserName, &QLineEdit::textEdited, this, &TAccessUsersEditorFrame::edUserNameChange);
    // Replacing the text sends textChanged once more. The repetition ends when the filter leaves
    // the text as it is, since ReplaceText then returns at once.
    connect(edCard, &QLineEdit::textChanged, this, [this] {
        const TFilterResult result = FilterChars(edCard->text(), edCard->cursorPosition(), HexDigitChars);
        ReplaceText(edCard, result.Text.toUpper(), result.Caret);
    });
    for (QLineEdit* phone : {edPhoneNumber1, edPhoneNumber2})
        connect(phone, &QLineEdit::textChanged, this, [this, phone] {
            const TFilterResult result = FilterNumber(phone->text(), phone->cursorPosition(), Phone8Octets);
            ReplaceText(phone, result.Text, result.Caret);
        });
    // Connected after setModel, because the table gets a new selection model when its model is
    // set.
    connect(sgAccessUsersList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TAccessUsersEditorFrame::sgAccessUsersListClick);

    // There are no records yet, so the form starts empty and switched off.
    EnableEditing(false);
    UpdateCount();
}

TAccessUsersEditorFrame::~TAccessUsersEditorFrame() = default;

QLineEdit* TAccessUsersEditorFrame::AddEdit(const QString& name, int maxLength)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    edit->setFixedWidth(EditWidth);
    // The filter reports when the edit loses the focus, which is when eventFilter stores its text.
    edit->installEventFilter(this);
    return edit;
}

QTimeEdit* TAccessUsersEditorFrame::AddTime(const QString& name)
{
    auto* time = new QTimeEdit(this);
    time->setObjectName(name);
    time->setDisplayFormat(TimeFormat);
    time->installEventFilter(this);
    return time;
}

QCheckBox* TAccessUsersEditorFrame::AddFlagBox(const QString& name, const QString& caption)
{
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(name);
    // Stored at the click itself rather than when the box is left: the value cannot be lost to a
    // selection change that does not move the focus.
    connect(box, &QCheckBox::clicked, this, [this] {
        // The clicked signal comes from the user, not from setChecked, so loading a record does
        // not pass through here. The phone boxes are switched first, then both bytes are stored.
        ApplyPhoneRules();
        cbDoorAExit();
    });
    return box;
}

void TAccessUsersEditorFrame::ReplaceText(QLineEdit* edit, const QString& text, int caret)
{
    if (text == edit->text())
        return;
    // setText clears the modified mark and moves the caret. Without putting the mark back,
    // eventFilter would take a filtered entry for an untouched one and not store it.
    const bool typed = edit->isModified();
    edit->setText(text);
    edit->setCursorPosition(caret);
    edit->setModified(typed);
}

// --- List as a whole ---

void TAccessUsersEditorFrame::UpdateCount()
{
    edUserCount->setText(QString::number(UserRecords.size()));
    UpdateSelectedCount();
}

void TAccessUsersEditorFrame::UpdateSelectedCount()
{
    // Rows without a record are not counted. Rows 2 to 5 of ten give 4; the selected placeholder
    // of an empty list gives min(0, -1) - 0 + 1 = 0.
    const TRowRange range = SelectedRange();
    const int count =
        range.Top < 0 ? 0 : std::max(0, std::min(range.Bottom, int(UserRecords.size()) - 1) - range.Top + 1);
    lblSelectedCount->setText(FormatText(tr("Выделено: %d"), {int64_t(count)}));
}

bool TAccessUsersEditorFrame::ImportAppends() const
{
    return cbImportAppend->isChecked();
}

void TAccessUsersEditorFrame::ApplyRecords(bool editingOn)
{
    // Called after UserRecords has been replaced. Editing is switched before the rows are
    // selected, because LoadRecord fills the name and card boxes only while they are enabled.
    // LoadedRange is cleared so that row 0 is loaded even if it was shown before.
    Model->Reset();
    UpdateCount();
    LoadedRange = TRowRange();
    CurrentRow = -1;
    EnableEditing(editingOn);
    SelectRows(0, 0);
    sgAccessUsersListClick(); // also when the selection stayed on row 0
}

void TAccessUsersEditorFrame::SetRecords(const TAccessUserRecordDynArray& records)
{
    // Records beyond MaxAccessUsers are dropped.
    UserRecords.assign(records.begin(),
                       records.begin() + std::min<qsizetype>(records.size(), MaxAccessUsers));
    // Decodes and encodes each name once, so the name field has the form that an edit in the name
    // box would give it.
    for (TAccessUserRecord& record : UserRecords)
        SetRecordName(record, RecordName(record));
    ApplyRecords(!UserRecords.empty());
}

uint8_t TAccessUsersEditorFrame::GetOpenTime() const
{
    return uint8_t(std::clamp(seOpenTime->value(), 0, OpenTimeMax));
}

void TAccessUsersEditorFrame::SetOpenTime(uint8_t seconds)
{
    seOpenTime->setValue(seconds);
}

bool TAccessUsersEditorFrame::SaveToProject(IniFile& ini, const QString& section) const
{
    return SaveAccessUsers(ini, section, UserRecords, GetOpenTime(), OnProgress);
}

bool TAccessUsersEditorFrame::LoadFromProject(const IniFile& ini, const QString& section)
{
    // A cancelled load still replaces the list, with the records read up to then or with none;
    // false tells the caller that it may be incomplete.
    TAccessUsersLoadResult result = LoadAccessUsers(ini, section, OnProgress);
    seOpenTime->setValue(result.OpenTime);
    // Kept for the caller, because the record list alone does not show that the stored count was
    // out of range.
    LoadCountClamped = result.CountOutOfRange;
    UserRecords = std::move(result.Records);
    ApplyRecords(!UserRecords.empty());
    return !result.Cancelled;
}

QString TAccessUsersEditorFrame::FindNameByCard(const QByteArray& code) const
{
    // The leading :: picks the free function; without it the name would refer to this member,
    // which takes other arguments.
    return ::FindNameByCard(UserRecords, code);
}

QString TAccessUsersEditorFrame::FindNameByPhone(const QByteArray& digits) const
{
    return ::FindNameByPhone(UserRecords, digits);
}

void TAccessUsersEditorFrame::RebuildDoorList(const QStringList& names)
{
    // Names beyond MaxBits are ignored. The enabled state is set again from EditingEnabled, so a
    // rebuild during an empty list does not open the boxes.
    AccessEditor->InitBits(names.mid(0, TBitmaskEditorFrame::MaxBits));
    AccessEditor->SetEnabledMask(EditingEnabled ? AccessEditor->FullMask() : uint16_t(0));
    // The new boxes show the doors of the selection again.
    LoadedRange = TRowRange();
    ShowSelection();
}

void TAccessUsersEditorFrame::SetDoorCaptions(const QStringList& names)
{
    // With an unchanged number of names only the captions are replaced and the boxes stay. Another
    // number needs new boxes, which are then filled from the selection again.
    if (names.size() != AccessEditor->SlotCount()) {
        RebuildDoorList(names);
        return;
    }
    AccessEditor->SetCaptions(names);
}

// --- Selection ---

TAccessUsersEditorFrame::TRowRange TAccessUsersEditorFrame::SelectedRange() const
{
    TRowRange range;
    const QItemSelection selection = sgAccessUsersList->selectionModel()->selection();
    // A selection may consist of several ranges, so they are merged into one span. With nothing
    // selected the range keeps its initial negative Top, which callers test for.
    for (const QItemSelectionRange& r : selection) {
        range.Top = range.Top < 0 ? r.top() : std::min(range.Top, r.top());
        range.Bottom = std::max(range.Bottom, r.bottom());
    }
    return range;
}

std::pair<int, int> TAccessUsersEditorFrame::SelectedRows() const
{
    const TRowRange range = SelectedRange();
    return {range.Top, range.Bottom};
}

void TAccessUsersEditorFrame::SelectRows(int top, int bottom)
{
    // The model has at least one row, so last is 0 or more and the clamps are valid. Asking for
    // rows 5 to 9 in a list of three selects row 2.
    const int last = Model->rowCount() - 1;
    top = std::clamp(top, 0, last);
    bottom = std::clamp(bottom, top, last);
    QItemSelectionModel* selection = sgAccessUsersList->selectionModel();
    // Moves the current row without touching the selection, which the next call then replaces. The
    // bottom row becomes current, and FindNext goes on from there.
    selection->setCurrentIndex(Model->index(bottom, 0), QItemSelectionModel::NoUpdate);
    selection->select(QItemSelection(Model->index(top, 0), Model->index(bottom, 1)),
                      QItemSelectionModel::ClearAndSelect);
}

void TAccessUsersEditorFrame::SetNameCardEnabled(bool on)
{
    // Name and card belong to one user, so they are switched apart from the fields that several
    // rows can share.
    for (QWidget* w : std::initializer_list<QWidget*>{edUserName, lblUserName, edCard, lblCard, btEnrollCard})
        w->setEnabled(on);
}

void TAccessUsersEditorFrame::sgAccessUsersListClick()
{
    const TRowRange range = SelectedRange();
    const bool single = range.Top >= 0 && range.Top == range.Bottom;
    // Becomes -1 for several rows and for the placeholder row. The name and card handlers use it
    // to find their one record.
    CurrentRow = single && range.Top < int(UserRecords.size()) ? range.Top : -1;
    // Must come before ShowSelection, since LoadRecord skips the name and card boxes while they
    // are disabled.
    SetNameCardEnabled(EditingEnabled && CurrentRow >= 0);
    // Adding copies settings from the current row, so it is switched off while several rows are
    // selected.
    btAddUser->setEnabled(range.Top == range.Bottom);
    UpdateSelectedCount();
    ShowSelection();
}

void TAccessUsersEditorFrame::ShowSelection()
{
    const TRowRange range = SelectedRange();
    // Makes repeated calls cheap and keeps text that is not yet stored from being overwritten.
    // Clearing LoadedRange beforehand forces a reload.
    if (range == LoadedRange)
        return;
    const bool multiple = range.Top >= 0 && range.Bottom > range.Top;
    if (multiple) {
        // No single name or card fits several rows. Loading is set around the clearing, as in
        // LoadRecord, so that change handlers do not take it for an edit.
        Loading = true;
        edUserName->clear();
        edCard->clear();
        Loading = false;
        SetNameCardEnabled(false);
    }
    if (range.Top < 0) {
        LoadedRange = range;
        return;
    }
    // A single row is always loaded whole: what the boxes show is what leaving them stores. Of several
    // rows only the last one that joined the selection is shown, as loading them one after another would.
    int show = -1;
    bool complete = true;
    for (int i = range.Top; i <= range.Bottom; ++i) {
        // With rows 2 to 4 loaded and 2 to 7 selected, rows 5, 6 and 7 are new and row 7 is shown.
        // If the selection then shrinks to 2 to 5, no row is new and the form keeps its contents.
        if (!multiple || !LoadedRange.Contains(i)) {
            if (i >= int(UserRecords.size())) {
                // A row without a record leaves LoadedRange as it was. For an empty list that is
                // the cleared range, so ForEachSelected finds nothing to store.
                complete = false;
                break;
            }
            show = i;
        }
    }
    if (show >= 0)
        LoadRecord(show);
    if (complete)
        LoadedRange = range;
}

void TAccessUsersEditorFrame::LoadRecord(int row)
{
    // The row must have a record; ShowSelection checks that before the call.
    const TAccessUserRecord& record = UserRecords[size_t(row)];
    Loading = true;
    // Asks whether the box is enabled within this frame, so a disabled window around the frame
    // does not keep the name from being shown.
    if (edUserName->isEnabledTo(this))
        edUserName->setText(RecordName(record));
    if (edCard->isEnabledTo(this))
        edCard->setText(CodeToDisplayText(RecordCard(record)));
    // setText also clears the modified mark, so a freshly loaded value is not stored again when
    // the box is left.
    edDepartment->setText(RecordDepartment(record));
    edPhoneNumber1->setText(RecordPhone(record, RecPhone1));
    edPhoneNumber2->setText(RecordPhone(record, RecPhone2));
    for (int i = 0; i < 4; ++i) {
        // Blank bytes FF FF would make an invalid QTime, which setTime ignores, so the box would
        // keep the previous record's time. Clamped they show as 23:59, and the record keeps its
        // bytes until the user changes the time.
        const int hour = std::min<int>(record.Bytes[size_t(RecIntervals + 2 * i)], HourMax);
        const int minute = std::min<int>(record.Bytes[size_t(RecIntervals + 2 * i + 1)], MinuteMax);
        tmInterval[size_t(i)]->setTime(QTime(hour, minute));
        IntervalEdited[size_t(i)] = false;
    }
    AccessEditor->SetMask(record.Bytes[RecDoors]);
    // The order must match FlagBits, as box k shows bit FlagBits[k]. cbDoorAExit uses the same
    // order for storing.
    const std::array<QCheckBox*, 6> boxes = {cbReportPhone1, cbReportPhone2,       cbReportPhoneSecurity,
                                             cbActionSirene, cbActionAccessPhone1, cbActionNotifyStatus};
    for (size_t k = 0; k < boxes.size(); ++k)
        boxes[k]->setChecked(record.Bytes[RecFlags] & FlagBits[k]);
    // Depends on the check boxes, so it has to follow them.
    ApplyPhoneRules();
    WeekEditor->SetMask(record.Bytes[RecDaysOfWeek]);
    Loading = false;
}

void TAccessUsersEditorFrame::ApplyPhoneRules()
{
    // Phone 1 serves both reports and access by call, so either box opens it; phone 2 depends on
    // its report box alone. Closing a box does not erase its number in the record.
    const bool phone1 = EditingEnabled && (cbReportPhone1->isChecked() || cbActionAccessPhone1->isChecked());
    const bool phone2 = EditingEnabled && cbReportPhone2->isChecked();
    edPhoneNumber1->setEnabled(phone1);
    lblPhone1->setEnabled(phone1);
    edPhoneNumber2->setEnabled(phone2);
    lblPhone2->setEnabled(phone2);
    lblPhones->setEnabled(phone1 || phone2);
}

void TAccessUsersEditorFrame::EnableEditing(bool on)
{
    // Set first, because ApplyPhoneRules at the end reads it. The phone boxes are not in the list
    // below, since their state also depends on the check boxes.
    EditingEnabled = on;
    for (QWidget* w : std::initializer_list<QWidget*>{
             btDeleteUser, btEnrollCard, edUserName, lblUserName, edCard, lblCard, edDepartment,
             lblDepartment, cbReportPhone1, cbReportPhone2, cbReportPhoneSecurity, cbActionSirene,
             cbActionAccessPhone1, cbActionNotifyStatus})
        w->setEnabled(on);
    for (int i = 0; i < 4; ++i) {
        tmInterval[size_t(i)]->setEnabled(on);
        lblInterval[size_t(i)]->setEnabled(on);
    }
    AccessEditor->SetEnabledMask(on ? AccessEditor->FullMask() : uint16_t(0));
    WeekEditor->SetEnabledMask(on ? WeekEditor->FullMask() : uint16_t(0));
    if (!on) {
        // Without a user the form must show nothing left over. The Loading mark keeps the time
        // boxes from being noted as edited and the mask handlers from storing.
        Loading = true;
        for (QLineEdit* edit : {edUserName, edCard, edDepartment, edPhoneNumber1, edPhoneNumber2})
            edit->clear();
        for (QTimeEdit* time : tmInterval)
            time->setTime(QTime(0, 0));
        IntervalEdited.fill(false);
        for (QCheckBox* box : {cbReportPhone1, cbReportPhone2, cbReportPhoneSecurity, cbActionSirene,
                               cbActionAccessPhone1, cbActionNotifyStatus})
            box->setChecked(false);
        Loading = false;
    }
    ApplyPhoneRules();
}

// --- Storing edits ---

template <typename F> void TAccessUsersEditorFrame::ForEachSelected(F&& store)
{
    // Goes by the rows the form was loaded for, not by the selection of the moment, because the
    // values in the boxes belong to those rows.
    if (LoadedRange.Top < 0)
        return;
    // Limited again to the existing records, so a range that reaches past the end of the list does
    // no harm.
    const int last = std::min(LoadedRange.Bottom, int(UserRecords.size()) - 1);
    for (int i = LoadedRange.Top; i <= last; ++i)
        store(UserRecords[size_t(i)]);
}

void TAccessUsersEditorFrame::edUserNameChange()
{
    if (Loading || CurrentRow < 0 || !edUserName->isEnabledTo(this))
        return;
    // Stored at each keystroke, so the list shows the name while it is typed and nothing is left
    // to do when the box is left.
    SetRecordName(UserRecords[size_t(CurrentRow)], edUserName->text());
    Model->NamesChanged(CurrentRow, CurrentRow);
}

void TAccessUsersEditorFrame::edCardExit()
{
    // The box shows the padded code even if there is no single current row to store it in.
    edCard->setText(PadZeros(edCard->text(), CardDisplayDigits));
    if (CurrentRow >= 0 && edCard->isEnabledTo(this)) {
        SetRecordCard(UserRecords[size_t(CurrentRow)], DisplayTextToCode(edCard->text()));
        // Sent after the record has been updated, so a receiver that reads the record finds the
        // new card.
        emit OnCardChanged(CurrentRow);
    }
}

void TAccessUsersEditorFrame::edDepartmentExit()
{
    // Encoded once, and the same bytes then go into each selected record.
    const QByteArray field = EncodeName(edDepartment->text());
    ForEachSelected([&](TAccessUserRecord& record) { SetRecordField(record, RecDepartment, field); });
}

void TAccessUsersEditorFrame::edPhoneNumberExit(QLineEdit* edit, int offset)
{
    // The offset tells the two phones apart and must be RecPhone1 or RecPhone2.
    const QByteArray field = EncodePhone8(edit->text());
    ForEachSelected([&](TAccessUserRecord& record) { SetRecordField(record, offset, field); });
}

void TAccessUsersEditorFrame::tmIntervalExit(int index)
{
    const QTime time = tmInterval[size_t(index)]->time();
    // Each time takes two bytes, hour then minute. Index 2, the second start, gives 7 + 4 = 11 and
    // so bytes 11 and 12.
    const int offset = RecIntervals + 2 * index;
    ForEachSelected([&](TAccessUserRecord& record) {
        record.Bytes[size_t(offset)] = uint8_t(time.hour());
        record.Bytes[size_t(offset + 1)] = uint8_t(time.minute());
    });
}

void TAccessUsersEditorFrame::cbDoorAExit()
{
    // Setting the masks while a record loads may end up here with half of the boxes still showing
    // the previous record.
    if (Loading)
        return;
    const uint8_t doors = uint8_t(AccessEditor->GetMask() & 0xFF);
    // Built from zero, so bits 0 and 1, which have no box, are stored as 0.
    uint8_t flags = 0;
    const std::array<QCheckBox*, 6> boxes = {cbReportPhone1, cbReportPhone2,       cbReportPhoneSecurity,
                                             cbActionSirene, cbActionAccessPhone1, cbActionNotifyStatus};
    for (size_t k = 0; k < boxes.size(); ++k)
        if (boxes[k]->isChecked())
            flags |= FlagBits[k];
    // Both bytes are written whole. One click with several rows selected therefore gives all of
    // them the same doors and flags, not just the changed bit.
    ForEachSelected([&](TAccessUserRecord& record) {
        record.Bytes[RecDoors] = doors;
        record.Bytes[RecFlags] = flags;
    });
}

void TAccessUsersEditorFrame::WeekEditorChange()
{
    if (Loading)
        return;
    // Bit 7 has no weekday and is stored as 0.
    const uint8_t days = uint8_t(WeekEditor->GetMask() & DaysOfWeekMask);
    ForEachSelected([&](TAccessUserRecord& record) { record.Bytes[RecDaysOfWeek] = days; });
}

bool TAccessUsersEditorFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sgAccessUsersList && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Insert) {
            // The key is consumed even while the button is disabled, so the table does not act on
            // it instead.
            if (btAddUser->isEnabled())
                btAddUserClick();
            return true;
        }
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Delete) {
            if (btDeleteUser->isEnabled())
                btDeleteUserClick();
            return true;
        }
    }
    if (IsLeaving(event)) {
        // Only what the user changed is stored: tabbing through the form of a multi-row selection must
        // not copy the shown row's values into the others.
        if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && edit->isModified()) {
            // Cleared before storing, so leaving the box again without typing stores nothing. For
            // the name box this is all that happens, as its text was stored while typing.
            edit->setModified(false);
            if (edit == edCard)
                edCardExit();
            else if (edit == edDepartment)
                edDepartmentExit();
            else if (edit == edPhoneNumber1)
                edPhoneNumberExit(edit, RecPhone1);
            else if (edit == edPhoneNumber2)
                edPhoneNumberExit(edit, RecPhone2);
        } else if (watched == edCard) {
            // Padding for display only: an untouched card is not written back.
            edCard->setText(PadZeros(edCard->text(), CardDisplayDigits));
        }
        for (int i = 0; i < 4; ++i)
            if (watched == tmInterval[size_t(i)] && IntervalEdited[size_t(i)]) {
                IntervalEdited[size_t(i)] = false;
                tmIntervalExit(i);
            }
    }
    // The event is passed on, so the edit still carries out its own work on losing the focus.
    return QWidget::eventFilter(watched, event);
}

// --- Buttons ---

void TAccessUsersEditorFrame::btAddUserClick()
{
    if (int(UserRecords.size()) >= MaxAccessUsers)
        return;
    // Remembered now, because the calls below move CurrentRow to the new row.
    const int previous = CurrentRow;
    EnableEditing(true);
    TAccessUserRecord record;
    // A new user takes over doors, flags, schedule and weekdays from the selected one. Card,
    // phones and department stay zero, as they belong to one person or are to be entered.
    if (previous >= 0) {
        const TAccessUserRecord& from = UserRecords[size_t(previous)];
        record.Bytes[RecDoors] = from.Bytes[RecDoors];
        record.Bytes[RecFlags] = from.Bytes[RecFlags];
        std::copy_n(from.Bytes.begin() + RecIntervals, RecIntervalBytes, record.Bytes.begin() + RecIntervals);
        record.Bytes[RecDaysOfWeek] = from.Bytes[RecDaysOfWeek];
    }
    // Must come after the copying above: push_back may move the vector's storage and would leave
    // the reference to the old record dangling.
    UserRecords.push_back(record);
    Model->Appended();
    UpdateCount();
    const int row = int(UserRecords.size()) - 1;
    // The reused row of an empty list may already be selected: load it all the same.
    LoadedRange = TRowRange();
    SelectRows(row, row);
    // Called directly because selectionChanged is not sent when the row was already selected, as
    // with the first user in an empty list.
    sgAccessUsersListClick();
    sgAccessUsersList->scrollTo(Model->index(row, 0));

    const QString number = QString::number(row + 1);
    // The word is shortened when needed, not the number: user 42 reserves two characters of
    // NameCapacity for the digits.
    const QString name = tr("Пользователь ").left(NameCapacity - int(number.size())) + number;
    edUserName->setText(name);
    // setText does not trigger edUserNameChange, so the name is stored here by hand.
    SetRecordName(UserRecords[size_t(row)], name);
    Model->NamesChanged(row, row);
    // The proposed name is selected whole, so typing replaces it.
    edUserName->setFocus();
    edUserName->selectAll();
}

void TAccessUsersEditorFrame::btDeleteUserClick()
{
    const TRowRange range = SelectedRange();
    const int count = int(UserRecords.size());
    // The placeholder row of an empty list counts as nothing selected, so no question is asked for
    // it.
    const int selected = range.Top < 0 ? 0 : std::max(0, std::min(range.Bottom, count - 1) - range.Top + 1);
    if (selected == 0)
        return;
    // If no Confirm function is set, nothing is deleted.
    if (!Confirm || !Confirm(FormatText(tr("Вы действительно хотите удалить выделенных пользователей (%d)?"),
                                        {int64_t(selected)})))
        return;
    if (range.Top >= 0 && range.Top < count) {
        // Cut to the last record so that the end of the erased range stays inside the vector.
        const int last = std::min(range.Bottom, count - 1);
        UserRecords.erase(UserRecords.begin() + range.Top, UserRecords.begin() + last + 1);
    }
    Model->Reset();
    UpdateCount();
    // The remaining records have moved up, so the old range would point at other users. Clearing
    // it also makes the row selected next load anew.
    LoadedRange = TRowRange();
    CurrentRow = -1;
    if (UserRecords.empty()) {
        EnableEditing(false);
        SelectRows(0, 0);
    } else {
        // The row that moved into the gap is selected. After rows 8 and 9 of ten are deleted,
        // SelectRows clamps 8 to the new last row 7.
        SelectRows(range.Top, range.Top);
    }
    sgAccessUsersListClick();
    btAddUser->setEnabled(true);
}

void TAccessUsersEditorFrame::btFindUserClick()
{
    FindNext();
}

bool TAccessUsersEditorFrame::FindNext(bool backward)
{
    // The search starts from the current row, or from -1 when there is none. A hit becomes the
    // current row, so repeated calls move on; without a hit the selection stays.
    const QModelIndex current = sgAccessUsersList->currentIndex();
    const int row =
        FindAccessUser(UserRecords, edFindUser->text(), current.isValid() ? current.row() : -1, backward);
    if (row < 0)
        return false;
    SelectRows(row, row);
    sgAccessUsersList->scrollTo(Model->index(row, 0));
    return true;
}

void TAccessUsersEditorFrame::btEnrollCardClick()
{
    if (!CardEnroller || CurrentRow < 0)
        return;
    // Kept apart from CurrentRow, which may change while the enroller runs. The size is checked
    // again afterwards in case the list has become shorter.
    const int row = CurrentRow;
    const std::optional<QByteArray> code = CardEnroller();
    if (!code || row >= int(UserRecords.size()))
        return;
    // Keeps the last ten digits, the part that the card box shows.
    const QString text = CardToHex(*code).right(CardDisplayDigits);
    edCard->setText(text);
    // Stored here because setText leaves the box unmodified, so leaving it later would only pad
    // the text and store nothing.
    SetRecordCard(UserRecords[size_t(row)], DisplayTextToCode(text));
    emit OnCardChanged(row);
}
