#include "eventlog/EventLogFrameUnit.h"

#include "common/IniFile.h"
#include "link/MemoryMap.h"
#include "eventlog/EventDayStripUnit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <vector>

namespace {
const QString EventCountKey = QStringLiteral("EventCount");
constexpr int RowHeight = 18;
constexpr std::array<int, TEventLogFrame::ColumnCount> ColumnWidths = {8, 120, 200, 85, 40, 120};
constexpr int StatusInterval = 500; // ms between two unforced export status updates
constexpr int CountWidth = 65;
constexpr int ReadButtonWidth = 113;
constexpr int ExcelButtonWidth = 75;

// A window switch or a context menu takes the focus without the user leaving the edit.
bool IsLeaving(const QEvent* event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

int ClampCount(int count)
{
    return std::clamp(count, 1, EventLogCapacity);
}

// The texts of the filters and the archive list.
QString FilterTr(const char* text)
{
    return QCoreApplication::translate("EventLogFilters", text);
}

// A date box at its minimum shows "—": no limit on that side.
const QDate NoDateLimit(2000, 1, 1);
constexpr int PickWidth = 260;
constexpr int SourceLength = 22; // characters of an archive's caption the box shows

// The box starts at its minimum date, where Qt shows the special value text instead of a date, so
// a new box sets no limit.
QDateEdit* DateLimitEdit(const char* name, QWidget* parent)
{
    auto* e = new QDateEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setMinimumDate(NoDateLimit);
    e->setSpecialValueText(QStringLiteral("—"));
    e->setDate(NoDateLimit);
    return e;
}

std::optional<QDate> DateLimit(const QDateEdit* e)
{
    // The minimum date itself stands for "no limit" and so cannot serve as a real one.
    return e->date() == NoDateLimit ? std::nullopt : std::optional<QDate>(e->date());
}

QComboBox* PickList(const char* name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setMaximumWidth(PickWidth);
    // The width follows the minimum contents length and not the longest item, so long event texts
    // cannot push the row wide.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    return box;
}

// Index 0 lets everything through; the others are the values present.
std::optional<QString> Picked(const QComboBox* box)
{
    return box->currentIndex() > 0 ? std::optional<QString>(box->currentText()) : std::nullopt;
}

// Refills a list without telling anyone, keeping the user's choice even when no row has that value
// now. With values A and B and keep C, the items become all, C, A, B and index 1 is selected;
// dropping C would silently widen the filter.
void FillPickList(QComboBox* box, const QString& all, QStringList values, const std::optional<QString>& keep)
{
    const QSignalBlocker block(box);
    if (keep && !values.contains(*keep))
        values.prepend(*keep);
    box->clear();
    box->addItem(all);
    box->addItems(values);
    // indexOf counts from 0 while item 0 is the "all" entry, hence the + 1.
    box->setCurrentIndex(keep ? int(values.indexOf(*keep)) + 1 : 0);
}
} // namespace

TEventLogFrame::TEventLogFrame(QWidget* parent) : QWidget(parent), Model(new TEventLogModel(this))
{
    resize(828, 473);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(8, 12, 8, 0);
    auto* lblEventsCount = new QLabel(tr("Количество событий"), this);
    lblEventsCount->setObjectName(QStringLiteral("lblEventsCount"));
    controls->addWidget(lblEventsCount);

    seEventCount = new QSpinBox(this);
    seEventCount->setObjectName(QStringLiteral("seEventCount"));
    seEventCount->setRange(1, EventLogCapacity);
    seEventCount->setValue(1);
    seEventCount->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    seEventCount->setFixedWidth(CountWidth);
    // Lets eventFilter take over the typed count when the focus leaves.
    seEventCount->installEventFilter(this);
    seEventCount->setToolTip(
        tr("Сколько последних событий журнала вычитать из контроллера (1–%1)").arg(EventLogCapacity));
    lblEventsCount->setBuddy(seEventCount);
    controls->addWidget(seEventCount);

    cbOnlyNew = new QCheckBox(tr("только новые"), this);
    cbOnlyNew->setObjectName(QStringLiteral("cbOnlyNew"));
    cbOnlyNew->setToolTip(tr("Вычитать только события, записанные после последнего чтения журнала этого "
                             "устройства; в первый раз — заданное количество"));
    controls->addWidget(cbOnlyNew);

    btnRead = new QPushButton(tr("Вычитать журнал"), this);
    btnRead->setObjectName(QStringLiteral("btnRead"));
    btnRead->setMinimumWidth(ReadButtonWidth);
    controls->addWidget(btnRead);

    btnExcel = new QPushButton(tr("To Excel..."), this);
    btnExcel->setObjectName(QStringLiteral("btnExcel"));
    btnExcel->setMinimumWidth(ExcelButtonWidth);
    connect(btnExcel, &QPushButton::clicked, this, &TEventLogFrame::btnExcelClick);
    controls->addWidget(btnExcel);
    // After the buttons, so that its texts come and go without moving them.
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    controls->addWidget(lblStatus);
    controls->addStretch(1);
    top->addLayout(controls);

    auto* filters = new QHBoxLayout;
    filters->setContentsMargins(8, 0, 8, 0);
    auto* lblSource = new QLabel(FilterTr("Показать:"), this);
    filters->addWidget(lblSource);
    cbSource = new QComboBox(this);
    cbSource->setObjectName(QStringLiteral("cbSource"));
    cbSource->setToolTip(FilterTr("Последнее чтение журнала или архив всех чтений контроллера"));
    // Item 0 is the last reading, so archive n sits at index n + 1. It is added before the connect
    // below: the index going from -1 to 0 then calls no slot.
    cbSource->addItem(FilterTr("Последнее чтение"));
    // An archive's caption is long: the list opens wider than the box.
    cbSource->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbSource->setMinimumContentsLength(SourceLength);
    lblSource->setBuddy(cbSource);
    connect(cbSource, &QComboBox::currentIndexChanged, this, &TEventLogFrame::cbSourceChange);
    filters->addWidget(cbSource);
    edFind = new QLineEdit(this);
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind->setPlaceholderText(FilterTr("Найти..."));
    edFind->setToolTip(FilterTr("Показать события, в любом столбце которых есть этот текст"));
    edFind->setClearButtonEnabled(true);
    filters->addWidget(edFind, 1);
    lblShown = new QLabel(this);
    lblShown->setObjectName(QStringLiteral("lblShown"));
    lblShown->setToolTip(FilterTr("Показано событий из всех"));
    filters->addWidget(lblShown);
    top->addLayout(filters);
    // The days and the pick lists in a line of their own, so that the tab fits a small screen.
    auto* picks = new QHBoxLayout;
    picks->setContentsMargins(8, 0, 8, 0);
    picks->addWidget(new QLabel(FilterTr("с"), this));
    deFrom = DateLimitEdit("deFrom", this);
    picks->addWidget(deFrom);
    picks->addWidget(new QLabel(FilterTr("по"), this));
    deTo = DateLimitEdit("deTo", this);
    picks->addWidget(deTo);
    cbEventFilter = PickList("cbEventFilter", this);
    picks->addWidget(cbEventFilter, 1);
    cbUserFilter = PickList("cbUserFilter", this);
    picks->addWidget(cbUserFilter, 1);
    cbZoneFilter = PickList("cbZoneFilter", this);
    picks->addWidget(cbZoneFilter, 1);
    btnClearFilter = new QPushButton(FilterTr("Сбросить"), this);
    btnClearFilter->setObjectName(QStringLiteral("btnClearFilter"));
    btnClearFilter->setToolTip(FilterTr("Показать все события"));
    picks->addWidget(btnClearFilter);
    top->addLayout(picks);
    // Each of these edits ends in FilterChanged, which reads all the boxes anew instead of
    // tracking which one changed.
    connect(edFind, &QLineEdit::textChanged, this, &TEventLogFrame::FilterChanged);
    connect(deFrom, &QDateEdit::dateChanged, this, &TEventLogFrame::FilterChanged);
    connect(deTo, &QDateEdit::dateChanged, this, &TEventLogFrame::FilterChanged);
    for (QComboBox* box : {cbEventFilter, cbUserFilter, cbZoneFilter})
        connect(box, &QComboBox::currentIndexChanged, this, &TEventLogFrame::FilterChanged);
    // "—" is a day in 2000: without this the calendars would open there.
    deFrom->calendarWidget()->installEventFilter(this);
    deTo->calendarWidget()->installEventFilter(this);
    // An empty filter goes the same way as any other: boxes first, then one pass over the model.
    connect(btnClearFilter, &QPushButton::clicked, this, [this] { SetFilter(TEventFilter()); });

    DayStrip = new TEventDayStrip(this);
    DayStrip->setObjectName(QStringLiteral("DayStrip"));
    // Replaces just the two dates and keeps the text and the pick lists. The strip is then rebuilt
    // from the rows left, so a click on a week's bar opens that week day by day.
    connect(DayStrip, &TEventDayStrip::BinClicked, this, [this](QDate first, QDate last) {
        TEventFilter f = Filter();
        f.From = first;
        f.To = last;
        SetFilter(f);
    });
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(8, 0, 8, 0);
    strip->addWidget(DayStrip);
    top->addLayout(strip);

    sgEvents = new QTableView(this);
    sgEvents->setObjectName(QStringLiteral("sgEvents"));
    sgEvents->setModel(Model);
    sgEvents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgEvents->setSelectionMode(QAbstractItemView::ContiguousSelection);
    sgEvents->setSelectionBehavior(QAbstractItemView::SelectItems);
    sgEvents->setShowGrid(true);
    sgEvents->setWordWrap(false);
    // Tooltip events for cells arrive at the viewport and not at the table itself, so the filter
    // goes there.
    sgEvents->viewport()->installEventFilter(this);
    sgEvents->verticalHeader()->hide();
    // Fixed row heights keep the view from measuring every row when thousands arrive at once.
    sgEvents->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sgEvents->verticalHeader()->setMinimumSectionSize(1);
    sgEvents->verticalHeader()->setDefaultSectionSize(RowHeight);
    sgEvents->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sgEvents->horizontalHeader()->setMinimumSectionSize(1);
    sgEvents->horizontalHeader()->setHighlightSections(false);
    top->addWidget(sgEvents, 1);

    // Comes last because it reaches the model, the filter boxes, the strip and the table's font,
    // which must all exist by then.
    ResetEventGrid();
}

TEventLogFrame::~TEventLogFrame() = default;

// Empties the table and fits the column widths. An archive on display is left first, so that the
// source box returns to item 0 and the rows that follow go to the table and not to LastReading.
void TEventLogFrame::ResetEventGrid()
{
    if (ArchiveShown)
        ShowLastReading();
    Model->Clear();
    LastReading.clear();
    RowsChanged();
    // The widths were chosen for a small bitmap font: a column is also never
    // narrower than its title or, for the time and zone, than a typical value.
    const QFontMetrics metrics(sgEvents->font());
    const QString samples[ColumnCount] = {
        QString(),
        QStringLiteral("2026-12-22 23:59:59"),
        QCoreApplication::translate("EventTexts", "Восстановление в пожарной зоне"),
        QString(),
        QStringLiteral("Z2 (8) (3)"),
        QString()};
    for (int column = 0; column < ColumnCount; ++column) {
        const QString title = Model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        const int wanted = qMax(metrics.horizontalAdvance(title), metrics.horizontalAdvance(samples[column]));
        // The 16 pixels are room around the text: a time column whose sample measures 130 gets
        // max(120, 146) = 146. Column 0 keeps its fixed 8.
        sgEvents->setColumnWidth(column, qMax(ColumnWidths[size_t(column)], column == 0 ? 0 : wanted + 16));
    }
}

namespace {

// A slot the controller never wrote (or erased) reads all 0xFF: no event.
bool IsBlankRecord(QByteArrayView record)
{
    // An empty view counts as blank too, since 0 equals 0.
    return record.count('\xFF') == record.size();
}

// True as soon as one whole record is not blank; a tail shorter than a record is not looked at.
bool HoldsEvent(const QByteArray& block)
{
    for (qsizetype at = 0; at + EventRecordSize <= block.size(); at += EventRecordSize)
        if (!IsBlankRecord(QByteArrayView(block).sliced(at, EventRecordSize)))
            return true;
    return false;
}

} // namespace

// Turns the first count records into rows, leaving out blank ones, so the result can be shorter
// than count. The block must hold count whole records: ShowEvents gets count by division,
// ShowArchive pads each record. It changes nothing in the frame, which lets callers run it before
// they touch what is shown.
std::vector<TEventRow> TEventLogFrame::DescribeRecords(const QByteArray& block, int count) const
{
    std::vector<TEventRow> rows;
    rows.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray record = block.mid(i * EventRecordSize, EventRecordSize);
        if (IsBlankRecord(record))
            continue;
        if (Describe) {
            rows.push_back(MakeEventRow(record, Describe(record)));
        } else {
            // Not wired up: still one row per record, with its bytes.
            QStringList texts;
            // Empty texts fill the columns before the last, so the hex bytes land in the last one.
            for (int t = 0; t < TextColumnCount - 1; ++t)
                texts << QString();
            texts << QString::fromLatin1(record.toHex(' ').toUpper());
            rows.push_back(MakeEventRow(record, texts));
        }
    }
    return rows;
}

void TEventLogFrame::ShowEvents(const QByteArray& block)
{
    // The division drops an incomplete record at the end of the block.
    const qsizetype count = block.size() / EventRecordSize;
    if (count == 0)
        return;
    // All texts first: a describer that throws leaves the grid as it was.
    std::vector<TEventRow> rows = DescribeRecords(block, int(count));
    if (rows.empty())
        return;
    // The archive stays on the screen; the new rows wait behind it and appear when ShowLastReading
    // puts the last reading back.
    if (ArchiveShown) {
        LastReading.insert(LastReading.end(), std::make_move_iterator(rows.begin()),
                           std::make_move_iterator(rows.end()));
        return;
    }
    Model->Add(std::move(rows));
    RowsChanged();
}

// Gets the frame ready for a reading. Without "only new" the table is emptied at once; with it,
// ShowReading does that later, when it knows there are events. A call during a running reading
// must change nothing, or the rows already brought in would be lost.
void TEventLogFrame::PrepareRead(bool readRunning)
{
    if (readRunning)
        return;
    // The rows shown stay until the reading brings new ones: a reading that finds nothing new
    // leaves the installer what he was looking at.
    if (!OnlyNewEvents())
        ResetEventGrid();
    ShowExportStatus(QString(), true); // an earlier export's figure is no news of this reading
}

// Shows the two parts of a reading, the older part first. False comes back only in "only new" mode
// when neither part holds an event, and the table is then untouched; in the other mode the result
// is true even for empty blocks, because PrepareRead has already cleared the table.
bool TEventLogFrame::ShowReading(const QByteArray& older, const QByteArray& newer)
{
    if (OnlyNewEvents()) {
        if (!HoldsEvent(older) && !HoldsEvent(newer))
            return false;
        // Also leaves an archive on display, so the two calls below fill the visible table.
        ResetEventGrid();
    }
    ShowEvents(older);
    ShowEvents(newer);
    return true;
}

// Unforced texts that come too soon are dropped, not queued: 300 ms after the last change nothing
// happens, at 501 ms the text is shown. A final text therefore needs force, or it may be lost.
void TEventLogFrame::ShowExportStatus(const QString& text, bool force)
{
    if (!force && StatusChanged.isValid() && StatusChanged.elapsed() <= StatusInterval)
        return;
    lblStatus->setText(text);
    StatusChanged.start();
    // Repaints the label during a long export, but also runs clicks and other events, so the rows
    // and the filter may have changed when this returns.
    QCoreApplication::processEvents();
}

// Reads the text in the box and not its value, so a number still being typed counts. An empty or
// unreadable text gives 1, and a number out of range goes to the nearest limit.
int TEventLogFrame::EventCount() const
{
    bool ok = false;
    const int value = seEventCount->locale().toInt(seEventCount->cleanText(), &ok);
    return ok ? ClampCount(value) : 1;
}

void TEventLogFrame::SetEventCount(int count)
{
    seEventCount->setValue(ClampCount(count));
}

bool TEventLogFrame::OnlyNewEvents() const
{
    return cbOnlyNew->isChecked();
}

void TEventLogFrame::SaveToProject(IniFile& ini, const QString& section) const
{
    ini.WriteInteger(section, EventCountKey, EventCount());
}

// The present count is handed over as the default. A count out of range is reported and still used
// after clamping: 0 is noted as refused and becomes 1.
void TEventLogFrame::LoadFromProject(const IniFile& ini, const QString& section)
{
    const int count = ini.ReadInteger(section, EventCountKey, EventCount());
    if (count != ClampCount(count))
        ini.NoteRefused(section, EventCountKey);
    SetEventCount(count);
}

int TEventLogFrame::GridRowCount() const
{
    // One more than the model has, for the title row that GridCell gives as row 0.
    return 1 + Model->rowCount();
}

QString TEventLogFrame::GridCell(int column, int row) const
{
    if (row == 0)
        return column >= 0 && column < ColumnCount ? TEventLogModel::Title(column) : QString();
    // Grid row 1 is the model's row 0.
    return Model->Cell(column, row - 1);
}

int TEventLogFrame::EventRowCount() const
{
    return Model->ShownCount();
}

int TEventLogFrame::TotalEventCount() const
{
    return Model->TotalCount();
}

// Copies the raw records of the rows that pass the filter, in the order shown.
std::vector<QByteArray> TEventLogFrame::ShownRecords() const
{
    std::vector<QByteArray> records;
    records.reserve(size_t(Model->ShownCount()));
    for (int row = 0; row < Model->ShownCount(); ++row)
        records.push_back(Model->ShownRow(row).Record);
    return records;
}

void TEventLogFrame::SetArchiveSources(const QStringList& captions)
{
    // Removing and adding items can move the current index, which would otherwise look like the
    // user choosing another source.
    const QSignalBlocker block(cbSource);
    const int shown = cbSource->currentIndex();
    while (cbSource->count() > 1)
        cbSource->removeItem(1);
    cbSource->addItems(captions);
    // The choice is kept by position, not by caption; if that position is gone, the box falls back
    // to the last reading.
    cbSource->setCurrentIndex(shown < cbSource->count() ? shown : 0);
}

int TEventLogFrame::ShownArchive() const
{
    // Item 1 is archive 0. ArchiveShown decides, not the box: the user may have picked an archive
    // whose records have not been shown yet.
    return ArchiveShown ? cbSource->currentIndex() - 1 : -1;
}

void TEventLogFrame::ShowLastReading()
{
    {
        // Without the block, setting index 0 would come back here through cbSourceChange.
        const QSignalBlocker block(cbSource);
        cbSource->setCurrentIndex(0);
    }
    // The box is set before this test on purpose of order: an archive picked but never shown
    // leaves the box on its caption with the last reading still in the table.
    if (!ArchiveShown)
        return;
    ArchiveShown = false;
    Model->SetRows(std::move(LastReading));
    // A moved-from vector has no promised contents; clearing it gives a known empty state for the
    // next use.
    LastReading.clear();
    RowsChanged();
}

void TEventLogFrame::ShowArchive(int source, const std::vector<QByteArray>& records)
{
    QByteArray block;
    block.reserve(qsizetype(records.size()) * EventRecordSize);
    // Cut or filled with zeros to the record size, so that record i starts at i * EventRecordSize,
    // where DescribeRecords looks for it.
    for (const QByteArray& r : records)
        block += r.left(EventRecordSize).leftJustified(EventRecordSize, '\0');
    // Described before any state changes, so a describer that throws leaves the table, the box and
    // LastReading as they were.
    std::vector<TEventRow> rows = DescribeRecords(block, int(records.size()));
    // Done just when coming from the last reading. Going from one archive to another, the model
    // holds archive rows, and taking those would overwrite the reading set aside.
    if (!ArchiveShown)
        LastReading = Model->TakeRows();
    ArchiveShown = true;
    {
        const QSignalBlocker block(cbSource);
        cbSource->setCurrentIndex(source + 1);
    }
    Model->SetRows(std::move(rows));
    RowsChanged();
}

// Choosing an archive merely asks for it by its number from 0; the table changes when ShowArchive
// is called. Index -1, a box without selection, is treated as the last reading.
void TEventLogFrame::cbSourceChange(int index)
{
    if (index <= 0)
        ShowLastReading();
    else
        emit OnArchiveWanted(index - 1);
}

TEventFilter TEventLogFrame::Filter() const
{
    TEventFilter f;
    f.Text = edFind->text();
    f.From = DateLimit(deFrom);
    f.To = DateLimit(deTo);
    f.Event = Picked(cbEventFilter);
    f.User = Picked(cbUserFilter);
    f.Zone = Picked(cbZoneFilter);
    return f;
}

// Puts a whole filter into the boxes and applies it once. Each setText or setDate would otherwise
// run FilterChanged with some boxes new and others old, so SettingFilter holds those calls back
// until the boxes agree. It must be false again before the last line, or that call would return at
// once.
void TEventLogFrame::SetFilter(const TEventFilter& filter)
{
    SettingFilter = true;
    edFind->setText(filter.Text);
    deFrom->setDate(filter.From.value_or(NoDateLimit));
    deTo->setDate(filter.To.value_or(NoDateLimit));
    const std::vector<TEventRow>& rows = Model->AllRows();
    // The lists are built from all rows, not the shown ones, so values hidden by the present
    // filter can still be picked.
    FillPickList(cbEventFilter, FilterTr("Все события"), ColumnValues(rows, 1), filter.Event);
    FillPickList(cbUserFilter, FilterTr("Все пользователи"), ColumnValues(rows, 2), filter.User);
    FillPickList(cbZoneFilter, FilterTr("Все зоны"), ColumnValues(rows, 3), filter.Zone);
    SettingFilter = false;
    FilterChanged();
}

void TEventLogFrame::FilterChanged()
{
    if (SettingFilter)
        return;
    Model->SetFilter(Filter());
    ShowFilterResult();
}

// Follows any change of the model's rows. The filter is read before the lists are refilled,
// because clearing them would lose the choices. FillPickList keeps those choices and sends no
// signal, so the filter stays the same and need not be given to the model again.
void TEventLogFrame::RowsChanged()
{
    const TEventFilter f = Filter();
    const std::vector<TEventRow>& rows = Model->AllRows();
    FillPickList(cbEventFilter, FilterTr("Все события"), ColumnValues(rows, 1), f.Event);
    FillPickList(cbUserFilter, FilterTr("Все пользователи"), ColumnValues(rows, 2), f.User);
    FillPickList(cbZoneFilter, FilterTr("Все зоны"), ColumnValues(rows, 3), f.Zone);
    ShowFilterResult();
}

QString TEventLogFrame::ShownText() const
{
    return FilterTr("%1 из %2").arg(Model->ShownCount()).arg(Model->TotalCount());
}

void TEventLogFrame::ShowFilterResult()
{
    lblShown->setText(ShownText());
    // With no row shown there is nothing to export.
    btnExcel->setEnabled(Model->ShownCount() > 0);
    // Taken from the shown rows, so the strip follows the filter and its scale fits what is left.
    std::vector<std::pair<QDate, TEventKind>> days;
    days.reserve(size_t(Model->ShownCount()));
    for (int row = 0; row < Model->ShownCount(); ++row)
        days.emplace_back(Model->ShownRow(row).Day, Model->ShownRow(row).Kind);
    DayStrip->SetBins(EventDayBins(days));
}

void TEventLogFrame::btnExcelClick()
{
    emit OnExcelClick();
}

// Writes the typed number back as the value: an emptied box becomes 1 instead of its former count.
void TEventLogFrame::seEventCountExit()
{
    // Before the spin box's own handling, which would bring back the old value of an empty text.
    seEventCount->setValue(EventCount());
}

// Gives the text when it does not fit its cell, otherwise an empty string, which the caller takes
// as "no tooltip". With a focus margin of 2 the allowance is 2 * (2 + 1) = 6: in a cell 200 wide,
// a text of 190 fits (196) and one of 196 does not (202).
QString TEventLogFrame::CutShortCellText(const QModelIndex& cell) const
{
    if (!cell.isValid())
        return QString();
    const QString text = cell.data(Qt::DisplayRole).toString();
    // The view's own margin on either side of a cell's text.
    const int margin =
        2 * (sgEvents->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, sgEvents) + 1);
    const int room = sgEvents->visualRect(cell).width();
    return sgEvents->fontMetrics().horizontalAdvance(text) + margin > room ? text : QString();
}

bool TEventLogFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The spin box gets this filter before the constructor makes the table, hence the test of
    // sgEvents.
    if (sgEvents && watched == sgEvents->viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex cell = sgEvents->indexAt(help->pos());
        const QString text = CutShortCellText(cell);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, sgEvents->viewport(), sgEvents->visualRect(cell));
        return true;
    }
    // The event is not consumed: it goes on to the spin box, which finds the value already set.
    if (watched == seEventCount && IsLeaving(event))
        seEventCountExit();
    // A calendar is turned to a useful month each time it appears, but just while its box has no
    // limit; one with a limit opens at its own date.
    if (event->type() == QEvent::Show)
        for (QDateEdit* box : {deFrom, deTo})
            if (watched == box->calendarWidget() && !DateLimit(box)) {
                // The first day of the events shown for "с", their last for "по"; today without any.
                const std::vector<TDayBin>& bins = DayStrip->Bins();
                const QDate day = bins.empty()    ? QDate::currentDate()
                                  : box == deFrom ? bins.front().First
                                                  : bins.back().Last;
                // Turns the page without selecting a day, so the box stays at "—" until the user
                // picks one.
                box->calendarWidget()->setCurrentPage(day.year(), day.month());
            }
    return QWidget::eventFilter(watched, event);
}
