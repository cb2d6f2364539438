#pragma once

#include "eventlog/EventLogModelUnit.h"

#include <QDate>
#include <QWidget>
#include <vector>

// One bar of the strip: the days it covers and the counts of its events.
struct TDayBin
{
    QDate First;
    QDate Last;
    int Events = 0;
    int Alarms = 0;
    int Troubles = 0;

    bool operator==(const TDayBin& other) const = default;
};

// Days whose events span more than this get one bar per week (Monday to Sunday).
constexpr int MaxDailySpan = 366;

// One bin per day from the first event's day to the last one's, empty days included; per week
// when they span more than MaxDailySpan days. Events without a valid day are left out.
std::vector<TDayBin> EventDayBins(const std::vector<std::pair<QDate, TEventKind>>& events);

// The strip above the event grid: a bar per bin of the events shown, alarms and troubles in their
// own colours. A click on a bar asks for its days; the tooltip gives them and the counts.
class TEventDayStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TEventDayStrip(QWidget* parent = nullptr);

    void SetBins(std::vector<TDayBin> bins);
    const std::vector<TDayBin>& Bins() const { return DayBins; }
    // The bin under x, or -1.
    int BinAt(int x) const;
    QString BinTip(int bin) const;

    QSize sizeHint() const override;

signals:
    void BinClicked(QDate first, QDate last);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<TDayBin> DayBins;
    int Highest = 0;
};
