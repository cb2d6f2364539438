/*
 * Sorts dated events into day or week bins and draws them as a row of stacked bars. EventDayBins
 * does the counting apart from the widget; SetBins takes such bins, notes the largest count as the
 * scale and asks for a repaint. Painting, clicks and tooltips then read the same stored bins, and
 * the last two find theirs through BinAt. A click passes the bin's days out by signal and leaves
 * the strip unchanged.
 */
#include "eventlog/EventDayStripUnit.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace {
constexpr int StripHeight = 40;
const QColor OtherColour(0x6A, 0x8C, 0xB8);
const QColor AlarmColour(0xD0, 0x30, 0x30);
const QColor TroubleColour(0xE8, 0x9A, 0x1C);
} // namespace

std::vector<TDayBin> EventDayBins(const std::vector<std::pair<QDate, TEventKind>>& events)
{
    QDate first, last;
    for (const auto& [day, kind] : events) {
        if (!day.isValid())
            continue;
        if (!first.isValid() || day < first)
            first = day;
        if (!last.isValid() || day > last)
            last = day;
    }
    std::vector<TDayBin> bins;
    if (!first.isValid())
        return bins;
    // The + 1 counts both end days: 1 January to 31 December of a leap year is 366 days and stays
    // daily, one day more goes weekly.
    const bool weekly = first.daysTo(last) + 1 > MaxDailySpan;
    const int width = weekly ? 7 : 1;
    // dayOfWeek is 1 for Monday, so a first event on a Wednesday (3) moves the start back two days
    // to that week's Monday.
    const QDate start = weekly ? first.addDays(1 - first.dayOfWeek()) : first;
    // With weekly bins and a last day 370 days after the start, 370 / 7 + 1 gives 53 bins, the
    // last one covering that day.
    const qint64 count = start.daysTo(last) / width + 1;
    bins.resize(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        bins[size_t(i)].First = start.addDays(i * width);
        bins[size_t(i)].Last = bins[size_t(i)].First.addDays(width - 1);
    }
    for (const auto& [day, kind] : events) {
        if (!day.isValid())
            continue;
        // In range because no valid day lies before start or after last; 15 days after a weekly
        // start is bin 15 / 7 = 2.
        TDayBin& bin = bins[size_t(start.daysTo(day) / width)];
        ++bin.Events;
        bin.Alarms += kind == TEventKind::Alarm ? 1 : 0;
        bin.Troubles += kind == TEventKind::Trouble ? 1 : 0;
    }
    return bins;
}

TEventDayStrip::TEventDayStrip(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(StripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize TEventDayStrip::sizeHint() const
{
    return QSize(400, StripHeight);
}

void TEventDayStrip::SetBins(std::vector<TDayBin> bins)
{
    DayBins = std::move(bins);
    // Stays 0 for no bins or for empty ones, which paintEvent tests before it divides by it.
    Highest = 0;
    for (const TDayBin& b : DayBins)
        Highest = std::max(Highest, b.Events);
    update();
}

int TEventDayStrip::BinAt(int x) const
{
    if (DayBins.empty() || x < 0 || x >= width())
        return -1;
    // Multiplied before dividing, in 64 bits: in a strip 400 wide with 7 bins, x = 399 gives 2793
    // / 400 = 6, the last bin.
    return std::min(int(qint64(x) * qint64(DayBins.size()) / std::max(1, width())), int(DayBins.size()) - 1);
}

QString TEventDayStrip::BinTip(int bin) const
{
    if (bin < 0 || bin >= int(DayBins.size()))
        return QString();
    const TDayBin& b = DayBins[size_t(bin)];
    const QString format = QStringLiteral("dd.MM.yyyy");
    const QString days = b.First == b.Last
                             ? b.First.toString(format)
                             : b.First.toString(format) + QStringLiteral(" – ") + b.Last.toString(format);
    return tr("%1: событий %2, тревог %3, неисправностей %4")
        .arg(days)
        .arg(b.Events)
        .arg(b.Alarms)
        .arg(b.Troubles);
}

void TEventDayStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setPen(palette().mid().color());
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (DayBins.empty() || Highest == 0)
        return;
    const int n = int(DayBins.size());
    const double room = height() - 4;
    const auto scaled = [&](int count) { return count * room / Highest; };
    for (int i = 0; i < n; ++i) {
        const TDayBin& b = DayBins[size_t(i)];
        if (b.Events == 0)
            continue;
        const double left = 1.0 + double(i) * (width() - 2) / n;
        const double right = 1.0 + double(i + 1) * (width() - 2) / n;
        // A gap between bars while they are wide enough to show one.
        const double w = std::max(1.0, right - left - (right - left >= 4 ? 1 : 0));
        double bottom = height() - 2;
        // Each call draws on top of the previous part by moving bottom up, so the order of the
        // three calls is the order of the stack.
        const auto bar = [&](int count, const QColor& colour) {
            const double h = scaled(count);
            p.fillRect(QRectF(left, bottom - h, w, h), colour);
            bottom -= h;
        };
        bar(b.Alarms, AlarmColour);
        bar(b.Troubles, TroubleColour);
        // The remainder makes the three parts add up to Events, the count that Highest is taken
        // from.
        bar(b.Events - b.Alarms - b.Troubles, OtherColour);
    }
}

void TEventDayStrip::mousePressEvent(QMouseEvent* event)
{
    const int bin = BinAt(int(event->position().x()));
    if (event->button() == Qt::LeftButton && bin >= 0 && DayBins[size_t(bin)].Events > 0)
        emit BinClicked(DayBins[size_t(bin)].First, DayBins[size_t(bin)].Last);
    QWidget::mousePressEvent(event);
}

bool TEventDayStrip::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = BinTip(BinAt(help->pos().x()));
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}
