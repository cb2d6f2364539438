#include "app/EventArchiveViewUnit.h"

#include "session/DeviceOperationsUnit.h"
#include "common/UserError.h"
#include "eventlog/EventLogFrameUnit.h"

#include <QComboBox>
#include <QStringList>

TEventArchiveView::TEventArchiveView(TEventLogFrame& frame, TEventArchive& archive,
                                     std::function<void(const QString&)> warn, QObject* parent)
    : QObject(parent), Frame(frame), Archive(archive), Warn(std::move(warn))
{
    connect(&Frame, &TEventLogFrame::OnArchiveWanted, this, &TEventArchiveView::Show);
}

QString TEventArchiveView::Caption(const TArchivedController& c)
{
    QString type = DeviceTypeName(c.DeviceType);
    if (type.isEmpty())
        type = QStringLiteral("0x%1").arg(c.DeviceType, 4, 16, QLatin1Char('0')).toUpper();
    return tr("Архив %1 (%2), событий: %3").arg(QString::fromLatin1(c.Serial), type).arg(c.EventCount);
}

void TEventArchiveView::Refresh()
{
    try {
        List = Archive.Controllers();
    } catch (const TUserError&) {
        // Said when the user asks for an archive, or by the reading that could not archive.
        List.clear();
    }
    QStringList captions;
    for (const TArchivedController& c : List)
        captions << Caption(c);
    Frame.SetArchiveSources(captions);
}

void TEventArchiveView::Show(int source)
{
    Refresh();
    if (source < 0 || source >= int(List.size())) {
        Frame.ShowLastReading();
        return;
    }
    try {
        const std::optional<std::vector<TArchivedEvent>> events =
            Archive.Query(List[size_t(source)].DeviceType, List[size_t(source)].Serial);
        std::vector<QByteArray> records;
        if (events) {
            records.reserve(events->size());
            for (const TArchivedEvent& e : *events)
                records.push_back(e.Bytes);
        }
        Frame.ShowArchive(source, records);
    } catch (const TUserError& e) {
        Frame.ShowLastReading();
        Warn(e.message());
    }
}
