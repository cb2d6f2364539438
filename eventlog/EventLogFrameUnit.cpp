#include "eventlog/EventLogFrameUnit.h"

#include "common/IniFile.h"
#include "common/MemoryMap.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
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

using TEventTexts = std::array<QString, TEventLogFrame::TextColumnCount>;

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
} // namespace

// The grid's rows. Records are kept oldest first and shown newest first, so adding a run of records
// appends to the store and inserts one block of rows at the top of the view.
class TEventLogModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : std::max(1, RecordCount());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : TEventLogFrame::ColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        return Cell(index.column(), index.row());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
            section >= TEventLogFrame::ColumnCount)
            return QVariant();
        return Title(section);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    int RecordCount() const { return int(Records.size()); }
    // Row 0 of the view is the newest record.
    QString Cell(int column, int row) const
    {
        if (column < 1 || column >= TEventLogFrame::ColumnCount || row < 0 || row >= RecordCount())
            return QString();
        return Records[size_t(RecordCount() - 1 - row)][size_t(column - 1)];
    }
    static QString Title(int column)
    {
        switch (column) {
        case 1:
            return TEventLogFrame::tr("Время");
        case 2:
            return TEventLogFrame::tr("Событие");
        case 3:
            return TEventLogFrame::tr("Пользователь");
        case 4:
            return TEventLogFrame::tr("Зона");
        case 5:
            return TEventLogFrame::tr("Примечание");
        default:
            return QString();
        }
    }

    void Clear()
    {
        beginResetModel();
        Records.clear();
        endResetModel();
    }
    // newer holds the records oldest first.
    void Add(std::vector<TEventTexts>&& newer)
    {
        if (newer.empty())
            return;
        const int count = int(newer.size());
        if (Records.empty()) {
            // The first records take the empty row's place; no model reset, which would lose the
            // column widths the user set.
            if (count > 1)
                beginInsertRows(QModelIndex(), 1, count - 1);
            Records = std::move(newer);
            if (count > 1)
                endInsertRows();
            emit dataChanged(index(0, 0), index(0, TEventLogFrame::ColumnCount - 1));
            return;
        }
        beginInsertRows(QModelIndex(), 0, count - 1);
        Records.insert(Records.end(), std::make_move_iterator(newer.begin()),
                       std::make_move_iterator(newer.end()));
        endInsertRows();
    }

private:
    std::vector<TEventTexts> Records; // oldest first
};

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

    sgEvents = new QTableView(this);
    sgEvents->setObjectName(QStringLiteral("sgEvents"));
    sgEvents->setModel(Model);
    sgEvents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgEvents->setSelectionMode(QAbstractItemView::ContiguousSelection);
    sgEvents->setSelectionBehavior(QAbstractItemView::SelectItems);
    sgEvents->setShowGrid(true);
    sgEvents->setWordWrap(false);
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

    ResetEventGrid();
}

TEventLogFrame::~TEventLogFrame() = default;

void TEventLogFrame::ResetEventGrid()
{
    btnExcel->setEnabled(false);
    Model->Clear();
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
        sgEvents->setColumnWidth(column, qMax(ColumnWidths[size_t(column)], column == 0 ? 0 : wanted + 16));
    }
}

void TEventLogFrame::ShowEvents(const QByteArray& block)
{
    const qsizetype count = block.size() / EventRecordSize;
    if (count == 0)
        return;
    // All texts first: a describer that throws leaves the grid as it was.
    std::vector<TEventTexts> rows;
    rows.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray record = block.mid(i * EventRecordSize, EventRecordSize);
        TEventTexts texts;
        if (Describe) {
            const QStringList described = Describe(record);
            for (int t = 0; t < TextColumnCount && t < described.size(); ++t)
                texts[size_t(t)] = described[t];
        } else {
            // Not wired up: still one row per record, with its bytes.
            texts[TextColumnCount - 1] = QString::fromLatin1(record.toHex(' ').toUpper());
        }
        rows.push_back(std::move(texts));
    }
    Model->Add(std::move(rows));
    btnExcel->setEnabled(true);
}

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

bool TEventLogFrame::ShowReading(const QByteArray& older, const QByteArray& newer)
{
    if (OnlyNewEvents()) {
        if (older.size() < EventRecordSize && newer.size() < EventRecordSize)
            return false;
        ResetEventGrid();
    }
    ShowEvents(older);
    ShowEvents(newer);
    return true;
}

void TEventLogFrame::ShowExportStatus(const QString& text, bool force)
{
    if (!force && StatusChanged.isValid() && StatusChanged.elapsed() <= StatusInterval)
        return;
    lblStatus->setText(text);
    StatusChanged.start();
    QCoreApplication::processEvents();
}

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

void TEventLogFrame::LoadFromProject(const IniFile& ini, const QString& section)
{
    const int count = ini.ReadInteger(section, EventCountKey, EventCount());
    if (count != ClampCount(count))
        ini.NoteRefused(section, EventCountKey);
    SetEventCount(count);
}

int TEventLogFrame::GridRowCount() const
{
    return 1 + Model->rowCount();
}

QString TEventLogFrame::GridCell(int column, int row) const
{
    if (row == 0)
        return column >= 0 && column < ColumnCount ? TEventLogModel::Title(column) : QString();
    return Model->Cell(column, row - 1);
}

int TEventLogFrame::EventRowCount() const
{
    return Model->RecordCount();
}

void TEventLogFrame::btnExcelClick()
{
    emit OnExcelClick();
}

void TEventLogFrame::seEventCountExit()
{
    // Before the spin box's own handling, which would bring back the old value of an empty text.
    seEventCount->setValue(EventCount());
}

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
    if (watched == seEventCount && IsLeaving(event))
        seEventCountExit();
    return QWidget::eventFilter(watched, event);
}
