#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

// What sets an event apart in the day strip.
enum class TEventKind { Other, Alarm, Trouble };
// Alarms (zone, 24-hour and fire alarms, keypad tamper, a forced door) and troubles (mains, battery,
// 12 V, modem, keypad and GPRS faults) by event code.
TEventKind EventKindOf(int code);

constexpr int EventTextCount = 5; // time, event, user, zone, note
using TEventTexts = std::array<QString, EventTextCount>;

// One event as the view holds it: its record, its texts and what the filters look at.
struct TEventRow
{
    QByteArray Record;
    TEventTexts Texts;
    QDate Day; // of the time stamp; invalid for a stamp that is no date
    TEventKind Kind = TEventKind::Other;
    QString Haystack; // the texts, case-folded, for the text filter
};

TEventRow MakeEventRow(const QByteArray& record, const QStringList& texts);

// What the grid shows of its rows. Empty parts let everything through.
struct TEventFilter
{
    QString Text;              // any of the five texts contains it, case aside
    std::optional<QDate> From; // inclusive
    std::optional<QDate> To;   // inclusive
    std::optional<QString> Event;
    std::optional<QString> User;
    std::optional<QString> Zone;

    bool IsEmpty() const;
    bool Accepts(const TEventRow& row) const;
};

// The indexes of the rows (oldest first) that the filter lets through, newest first.
std::vector<int> FilterEventRows(const std::vector<TEventRow>& rows, const TEventFilter& filter);

// The distinct texts of column (0..EventTextCount - 1), sorted, empty ones left out.
QStringList ColumnValues(const std::vector<TEventRow>& rows, int column);

// The grid's rows: all events oldest first, those the filter lets through shown newest first,
// grid column 0 the narrow empty one. Without events one empty row shows.
class TEventLogModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    static constexpr int ColumnCount = EventTextCount + 1;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QString Title(int column);
    // Grid column 1..5 of shown row (0 the newest shown).
    QString Cell(int column, int row) const;
    int ShownCount() const { return int(Shown.size()); }
    int TotalCount() const { return int(Rows.size()); }
    const std::vector<TEventRow>& AllRows() const { return Rows; }
    const TEventRow& ShownRow(int row) const { return Rows[size_t(Shown[size_t(row)])]; }

    void Clear();
    // newer holds events oldest first, all newer than those held.
    void Add(std::vector<TEventRow>&& newer);
    // Replaces every event.
    void SetRows(std::vector<TEventRow>&& rows);
    std::vector<TEventRow> TakeRows();
    void SetFilter(const TEventFilter& filter);
    const TEventFilter& Filter() const { return CurrentFilter; }

private:
    // Shows what the filter lets through; the column widths stay as the user set them.
    void ShowFiltered();

    std::vector<TEventRow> Rows; // oldest first
    std::vector<int> Shown;      // indexes into Rows, newest first
    TEventFilter CurrentFilter;
};
