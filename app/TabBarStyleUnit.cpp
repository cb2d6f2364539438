#include "app/TabBarStyleUnit.h"

#include <QProxyStyle>
#include <QTabBar>

namespace {

// Room beside a caption's text, in all: the captions carry blanks of their own at either end.
constexpr int CaptionRoom = 8;

class TCompactTabStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TabBarTabHSpace)
            return CaptionRoom;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

void MakeTabCaptionsCompact(QTabBar* bar)
{
    // The application's style underneath, whatever it is; the bar owns its own.
    auto* style = new TCompactTabStyle(bar->style()->name());
    style->setParent(bar);
    bar->setStyle(style);
}
