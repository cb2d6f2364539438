#include "app/CompareDialogUnit.h"

#include "app/ErrorDisplayUnit.h"
#include "common/TextFormat.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The values index TRow::Cells, the header sections and the view's columns alike, so a new column
// needs a place in all of them. ColumnCount sizes the array and has to stay last.
enum TColumn { ColumnTab, ColumnField, ColumnProject, ColumnController, ColumnCount };

// The rows as the dialog shows them; captions are made once, so that filtering stays quick.
class TDifferencesModel : public QAbstractTableModel
{
public:
    TDifferencesModel(const QList<TDifference>& differences, QObject* parent) : QAbstractTableModel(parent)
    {
        Rows.reserve(differences.size());
        const TCompareValueTexts values;
        for (const TDifference& d : differences) {
            const TFieldCaption caption = FieldCaption(d.Section, d.Key);
            Rows.append(TRow{{caption.Tab, caption.Field, values.ProjectText(d), values.ControllerText(d)},
                             QStringLiteral("[%1] %2").arg(d.Section, d.Key)});
        }
    }
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(Rows.size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= Rows.size())
            return {};
        const TRow& r = Rows[index.row()];
        if (role == Qt::DisplayRole)
            return r.Cells[index.column()];
        // The project file's own words for a row, where a tab's words are not enough.
        if (role == Qt::ToolTipRole)
            return r.Key;
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case ColumnTab:
            return TfrmCompare::tr("Вкладка");
        case ColumnField:
            return TfrmCompare::tr("Поле");
        case ColumnProject:
            return TfrmCompare::tr("В проекте");
        case ColumnController:
            return ControllerCaption.isEmpty() ? TfrmCompare::tr("В устройстве") : ControllerCaption;
        default:
            return {};
        }
    }

    // The other side is not the controller itself (a backup of it).
    QString ControllerCaption;

private:
    struct TRow
    {
        QString Cells[ColumnCount];
        QString Key;
    };
    QList<TRow> Rows;
};

} // namespace

TfrmCompare::TfrmCompare(const QList<TDifference>& differences, bool beforeUpload, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCompare"));
    setWindowTitle(AppTitle());
    resize(860, 520);

    // The number counts all differences, not the rows left by the filter, and does not change
    // while the dialog is open.
    lblSummary = new QLabel(differences.isEmpty()
                                ? tr("Устройство хранит проект: отправка ничего не изменит.")
                                : FormatText(beforeUpload ? tr("Отправка изменит в устройстве значений: %d.")
                                                          : tr("Значений, которые изменит отправка: %d."),
                                             {int64_t(differences.size())}),
                            this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);

    edFilter = new QLineEdit(this);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    edFilter->setPlaceholderText(tr("Фильтр"));
    edFilter->setClearButtonEnabled(true);
    auto* filterLabel = new QLabel(tr("Фильтр"), this);
    filterLabel->setBuddy(edFilter);

    Model = new TDifferencesModel(differences, this);
    auto* model = Model;
    Filter = new QSortFilterProxyModel(this);
    Filter->setSourceModel(model);
    // Column -1 makes the proxy search every column. It looks at the displayed text, so the
    // section and key in the tooltip are not searched.
    Filter->setFilterKeyColumn(-1);
    Filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // A fixed string is matched literally, so a dot or a bracket typed into the box is not taken
    // as a pattern.
    connect(edFilter, &QLineEdit::textChanged, Filter, &QSortFilterProxyModel::setFilterFixedString);

    sgDifferences = new QTableView(this);
    sgDifferences->setObjectName(QStringLiteral("sgDifferences"));
    sgDifferences->setModel(Filter);
    sgDifferences->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgDifferences->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgDifferences->verticalHeader()->setVisible(false);
    sgDifferences->horizontalHeader()->setStretchLastSection(true);
    // Widths take effect only once the model is set, because the header has no sections before
    // that. The last column has none here: it stretches over the rest.
    sgDifferences->setColumnWidth(ColumnTab, 110);
    sgDifferences->setColumnWidth(ColumnField, 330);
    sgDifferences->setColumnWidth(ColumnProject, 180);

    btnUpload = new QPushButton(tr("Отправить в устройство"), this);
    btnUpload->setObjectName(QStringLiteral("btnUpload"));
    btnTakeController = new QPushButton(tr("Взять значения устройства"), this);
    btnTakeController->setObjectName(QStringLiteral("btnTakeController"));
    btnTakeController->setToolTip(tr("Заменить проект в окне тем, что хранит устройство, как это делает "
                                     "\"Вычитать из устройства\""));
    btnClose = new QPushButton(beforeUpload ? tr("Не отправлять") : tr("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Closing the window or pressing Esc does not pass through Choose(); Chosen then keeps its
    // initial value, Close.
    connect(btnUpload, &QPushButton::clicked, this, [this] { Choose(TCompareChoice::Upload); });
    connect(btnTakeController, &QPushButton::clicked, this,
            [this] { Choose(TCompareChoice::TakeController); });
    connect(btnClose, &QPushButton::clicked, this, [this] { Choose(TCompareChoice::Close); });
    (beforeUpload ? btnUpload : btnClose)->setDefault(true);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(edFilter, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnUpload);
    buttons->addWidget(btnTakeController);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    layout->addLayout(filterRow);
    layout->addWidget(sgDifferences, 1);
    layout->addLayout(buttons);
}

TfrmCompare::~TfrmCompare() = default;

// The cast holds because the constructor puts nothing but a TDifferencesModel into Model. The view
// caches nothing by itself to notice the new text, so the signal has to announce it; the proxy
// passes it on.
void TfrmCompare::SetControllerCaption(const QString& caption)
{
    static_cast<TDifferencesModel*>(Model)->ControllerCaption = caption;
    emit Model->headerDataChanged(Qt::Horizontal, ColumnController, ColumnController);
}

// Counts the proxy's rows, so with an empty filter it equals the number of differences.
int TfrmCompare::VisibleRows() const
{
    return Filter->rowCount();
}

// The choice is stored first, since accept() and reject() end the dialog and a handler of its
// signals may already ask for Choice().
void TfrmCompare::Choose(TCompareChoice choice)
{
    Chosen = choice;
    if (choice == TCompareChoice::Close)
        reject();
    else
        accept();
}
