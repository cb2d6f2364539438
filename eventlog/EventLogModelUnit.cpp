/*
 * Turns event records into rows that can be filtered and serves them to a table view. MakeEventRow
 * works out the day, kind and case-folded text of a record once, so filtering a row is just a few
 * comparisons. The model keeps the events in Rows and, in Shown, a list of indexes into Rows; the
 * view's row numbers are positions in Shown. ShowFiltered rebuilds that list from Rows and
 * CurrentFilter when either is replaced, while Add without a filter takes a shorter way and puts
 * the new indexes in front.
 */
#include "eventlog/EventLogModelUnit.h"

#include "eventlog/EventRecordUnit.h"

#include <QCoreApplication>
#include <QSet>
#include <algorithm>

TEventKind EventKindOf(int code)
{
    switch (code) {
    case 1:  // zone
    case 3:  // 24-hour zone
    case 5:  // fire zone
    case 29: // keypad tamper opened
    case 55: // door forced
        return TEventKind::Alarm;
    case 7:  // mains lost
    case 9:  // battery low
    case 11: // 12 V low
    case 13: // modem not answering
    case 26: // modem CMS error
    case 27: // modem CME error
    case 31: // keypad fault
    case 35: // GPRS error
        return TEventKind::Trouble;
    default:
        return TEventKind::Other;
    }
}

TEventRow MakeEventRow(const QByteArray& record, const QStringList& texts)
{
    TEventRow row;
    row.Record = record;
    for (int t = 0; t < EventTextCount && t < texts.size(); ++t)
        row.Texts[size_t(t)] = texts[t];
    // A record shorter than 8 bytes lacks the byte with the month, which then reads as 0. That is
    // no valid date, so the zero stamp comes back and Day stays invalid.
    const QDateTime stamp = DecodeEventStamp(record.mid(EventStampOffset, EventStampSize));
    if (stamp != EventStampZero())
        row.Day = stamp.date();
    row.Kind = EventKindOf(EventCode(record));
    QString all;
    // The line break after each text keeps a search from matching across two neighbours: "ab" and
    // "cd" are not found by "bc".
    for (const QString& t : row.Texts)
        all += t + QChar(u'\n');
    row.Haystack = all.toCaseFolded();
    return row;
}

bool TEventFilter::IsEmpty() const
{
    return Text.isEmpty() && !From && !To && !Event && !User && !Zone;
}

namespace {
bool Matches(const TEventFilter& f, const TEventRow& row, const QString& foldedText)
{
    const auto& From = f.From;
    const auto& To = f.To;
    // A row without a date fails as soon as one bound is set. An invalid QDate compares as earlier
    // than a valid one, so the To test alone would let it through.
    if ((From || To) && !row.Day.isValid())
        return false;
    if (From && row.Day < *From)
        return false;
    if (To && row.Day > *To)
        return false;
    // The pick-list parts compare the whole text, case included, unlike the text search. A part
    // set to an empty string is still set and accepts just the rows whose text is empty.
    if (f.Event && row.Texts[1] != *f.Event)
        return false;
    if (f.User && row.Texts[2] != *f.User)
        return false;
    if (f.Zone && row.Texts[3] != *f.Zone)
        return false;
    // Haystack is case-folded already, so foldedText must be folded by the caller, or capitals in
    // it would never match.
    return foldedText.isEmpty() || row.Haystack.contains(foldedText);
}
} // namespace

bool TEventFilter::Accepts(const TEventRow& row) const
{
    return Matches(*this, row, Text.toCaseFolded());
}

std::vector<int> FilterEventRows(const std::vector<TEventRow>& rows, const TEventFilter& filter)
{
    std::vector<int> shown;
    shown.reserve(rows.size());
    const QString folded = filter.Text.toCaseFolded(); // once, not per row
    const bool everything = filter.IsEmpty();
    // Walking backwards turns oldest first into newest first: three accepted rows give 2, 1, 0.
    for (int i = int(rows.size()) - 1; i >= 0; --i)
        if (everything || Matches(filter, rows[size_t(i)], folded))
            shown.push_back(i);
    return shown;
}

QStringList ColumnValues(const std::vector<TEventRow>& rows, int column)
{
    QSet<QString> seen;
    for (const TEventRow& row : rows)
        if (!row.Texts[size_t(column)].isEmpty())
            seen.insert(row.Texts[size_t(column)]);
    // The set removes duplicates but has no defined order, hence the sort by the user's locale
    // below.
    QStringList values(seen.cbegin(), seen.cend());
    std::sort(values.begin(), values.end(),
              [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    return values;
}

int TEventLogModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children. At least one row is
    // reported, so the row count can be 1 while ShownCount() is 0.
    return parent.isValid() ? 0 : std::max(1, ShownCount());
}

int TEventLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TEventLogModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    return Cell(index.column(), index.row());
}

QVariant TEventLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QVariant();
    return Title(section);
}

Qt::ItemFlags TEventLogModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QString TEventLogModel::Title(int column)
{
    // The frame's context: the titles were translated there before the grid had a model of its own.
    switch (column) {
    case 1:
        return QCoreApplication::translate("TEventLogFrame", "Время");
    case 2:
        return QCoreApplication::translate("TEventLogFrame", "Событие");
    case 3:
        return QCoreApplication::translate("TEventLogFrame", "Пользователь");
    case 4:
        return QCoreApplication::translate("TEventLogFrame", "Зона");
    case 5:
        return QCoreApplication::translate("TEventLogFrame", "Примечание");
    default:
        return QString();
    }
}

QString TEventLogModel::Cell(int column, int row) const
{
    // The row test also covers the placeholder row: with nothing shown, row 0 is already out of
    // range and ShownRow must not be called for it.
    if (column < 1 || column >= ColumnCount || row < 0 || row >= ShownCount())
        return QString();
    return ShownRow(row).Texts[size_t(column - 1)];
}

void TEventLogModel::Clear()
{
    // The filter stays in force and applies to the events added next.
    SetRows({});
}

void TEventLogModel::Add(std::vector<TEventRow>&& newer)
{
    if (newer.empty())
        return;
    // With a filter set, some of the new events may stay hidden, so the number of rows to insert
    // is known only after filtering.
    if (!CurrentFilter.IsEmpty()) {
        Rows.insert(Rows.end(), std::make_move_iterator(newer.begin()), std::make_move_iterator(newer.end()));
        ShowFiltered();
        return;
    }
    const int count = int(newer.size());
    const int first = int(Rows.size());
    // Appending leaves the indexes already in Shown correct. The row count the view sees comes
    // from Shown, so it does not change yet.
    Rows.insert(Rows.end(), std::make_move_iterator(newer.begin()), std::make_move_iterator(newer.end()));
    std::vector<int> added;
    added.reserve(size_t(count));
    // With 10 events held and 3 added, this gives 12, 11, 10.
    for (int i = int(Rows.size()) - 1; i >= first; --i)
        added.push_back(i);
    if (Shown.empty()) {
        // The first events take the empty row's place.
        if (count > 1)
            beginInsertRows(QModelIndex(), 1, count - 1);
        // Three events grow the view from one row to three, so rows 1 and 2 are announced as
        // inserted and row 0 merely changes its content. A single event leaves the count at 1, and
        // an insertion must not be announced at all.
        Shown = std::move(added);
        if (count > 1)
            endInsertRows();
        emit dataChanged(index(0, 0), index(0, ColumnCount - 1));
        return;
    }
    beginInsertRows(QModelIndex(), 0, count - 1);
    // The new indexes go in front and the rows already shown move down by count, which is what the
    // insertion at row 0 tells the view.
    Shown.insert(Shown.begin(), added.begin(), added.end());
    endInsertRows();
}

void TEventLogModel::SetRows(std::vector<TEventRow>&& rows)
{
    Rows = std::move(rows);
    ShowFiltered();
}

std::vector<TEventRow> TEventLogModel::TakeRows()
{
    std::vector<TEventRow> rows = std::move(Rows);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before the filter
    // runs over it.
    Rows.clear();
    ShowFiltered();
    return rows;
}

void TEventLogModel::SetFilter(const TEventFilter& filter)
{
    CurrentFilter = filter;
    ShowFiltered();
}

void TEventLogModel::ShowFiltered()
{
    std::vector<int> shown = FilterEventRows(Rows, CurrentFilter);
    // Rows out and rows in rather than a model reset, which would lose the column widths.
    const int before = rowCount();
    const int after = std::max(1, int(shown.size()));
    // Rows are added or removed at the bottom, wherever the difference really lies. Going from 10
    // shown to 4 removes rows 4 to 9; going from none to 3 inserts rows 1 and 2, since the empty
    // row counted as one. Shown is replaced between the begin and end calls so that rowCount()
    // changes exactly when the view expects it.
    if (after < before) {
        beginRemoveRows(QModelIndex(), after, before - 1);
        Shown = std::move(shown);
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows(QModelIndex(), before, after - 1);
        Shown = std::move(shown);
        endInsertRows();
    } else {
        Shown = std::move(shown);
    }
    // A row that kept its number may now stand for another event, so all cells are announced as
    // changed, even when the count is the same.
    emit dataChanged(index(0, 0), index(after - 1, ColumnCount - 1));
}
