#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class IniFile;
class QCheckBox;
class QLabel;
class QModelIndex;
class QPushButton;
class QSpinBox;
class QTableView;
class TEventLogModel;

// The " Журнал событий " tab: how many events to read, the read and export buttons, and the grid of
// the events read, newest on top.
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
    // The whole text of a grid cell that its column cuts short, as its tooltip; empty when it fits.
    QString CutShortCellText(const QModelIndex& cell) const;

    QSpinBox* seEventCount;
    QCheckBox* cbOnlyNew;
    QLabel* lblStatus;
    QPushButton* btnRead;
    QPushButton* btnExcel;
    QTableView* sgEvents = nullptr;

signals:
    // btnExcel was pressed; the export (or its cancel) is done by whoever listens.
    void OnExcelClick();

public slots:
    void btnExcelClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void seEventCountExit();

    TEventLogModel* Model;
    QElapsedTimer StatusChanged; // invalid until lblStatus was first set
};
