#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "eventlog/EventLogModelUnit.h"

class IniFile;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QSpinBox;
class QTableView;
class TEventDayStrip;

// The " Журнал событий " tab: how many events to read, the read and export buttons, the grid of
// the events read (or of a controller's archive), newest on top, the filters over it and the strip
// of its days.
class TEventLogFrame : public QWidget
{
    Q_OBJECT
public:
    // Grid columns: column 0 is the narrow fixed column, 1..5 the texts of a record.
    static constexpr int ColumnCount = 6;
    static constexpr int TextColumnCount = 5; // time, event, user, zone, note

    explicit TEventLogFrame(QWidget* parent = nullptr);
    ~TEventLogFrame() override;

    // The five texts of one 16-byte record: time, event, user, zone, note. Set by the main window;
    // missing texts show empty, extra ones are ignored.
    std::function<QStringList(const QByteArray& record16)> Describe;

    // Title row and one empty row; export disabled.
    void ResetEventGrid();
    // One row per complete 16-byte record of block, which holds records oldest first; each lands on
    // top of the rows before it. A trailing piece shorter than a record is ignored.
    void ShowEvents(const QByteArray& block);

    // The first step of a press of btnRead, before the main window's operation handler gets it: a
    // press that starts a read clears the grid, one that cancels the running read leaves it. A read
    // of only the new events clears it when they come (ShowReading).
    void PrepareRead(bool readRunning);
    // The records of a finished read, the older block first. Those of a read of only the new events
    // replace the rows shown, unless there are none: then the rows stay and it returns false.
    bool ShowReading(const QByteArray& older, const QByteArray& newer);

    // Export progress in lblStatus at most every half second unless forced; lets pending events run
    // so that a cancel press is seen.
    void ShowExportStatus(const QString& text, bool force);

    // The count of events to read, 1..EventLogCapacity; a text being typed counts as it will on leaving.
    int EventCount() const;
    void SetEventCount(int count); // clamped to 1..EventLogCapacity
    // "только новые": read only the records written since this controller's log was last read.
    bool OnlyNewEvents() const;

    // Key "EventCount" of section; loading keeps the current count when the key is missing or invalid.
    void SaveToProject(IniFile& ini, const QString& section) const;
    void LoadFromProject(const IniFile& ini, const QString& section);

    // The grid as the user sees it: row 0 the titles, rows 1.. the events newest first (one empty row
    // when there are none), columns 0..ColumnCount - 1.
    int GridRowCount() const;
    QString GridCell(int column, int row) const;
    int EventRowCount() const; // records shown
    // The records behind the rows shown, in the grid's order.
    std::vector<QByteArray> ShownRecords() const;
    int TotalEventCount() const; // before the filters
    // The whole text of a grid cell that its column cuts short, as its tooltip; empty when it fits.
    QString CutShortCellText(const QModelIndex& cell) const;

    QSpinBox* seEventCount;
    QCheckBox* cbOnlyNew;
    QLabel* lblStatus;
    QPushButton* btnRead;
    QPushButton* btnExcel;
    QTableView* sgEvents = nullptr;

    // --- What is shown: the last reading or an archive ---
    // The archived controllers to offer after the last reading; the first entry keeps its place.
    void SetArchiveSources(const QStringList& captions);
    // Index into those captions of the archive shown, or -1 for the last reading.
    int ShownArchive() const;
    void ShowLastReading();
    // An archive's records, oldest first, in place of the last reading (which is kept).
    void ShowArchive(int source, const std::vector<QByteArray>& records);

    // --- Filters ---
    TEventFilter Filter() const;
    // Sets the controls and applies them; pick-list values that no row has are added to the lists.
    void SetFilter(const TEventFilter& filter);
    QString ShownText() const; // "N из M"

    QComboBox* cbSource;
    QLineEdit* edFind;
    QDateEdit* deFrom;
    QDateEdit* deTo;
    QComboBox* cbEventFilter;
    QComboBox* cbUserFilter;
    QComboBox* cbZoneFilter;
    QPushButton* btnClearFilter;
    QLabel* lblShown;
    TEventDayStrip* DayStrip;

signals:
    // btnExcel was pressed; the export (or its cancel) is done by whoever listens.
    void OnExcelClick();
    // The user picked an archive (its index in SetArchiveSources' captions) to show.
    void OnArchiveWanted(int source);

public slots:
    void btnExcelClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void seEventCountExit();
    std::vector<TEventRow> DescribeRecords(const QByteArray& block, int count) const;
    void FilterChanged();
    void RowsChanged(); // the pick lists follow the rows
    void ShowFilterResult();
    void cbSourceChange(int index);

    TEventLogModel* Model;
    std::vector<TEventRow> LastReading; // while an archive is shown
    bool ArchiveShown = false;
    bool SettingFilter = false;
    QElapsedTimer StatusChanged; // invalid until lblStatus was first set
};
