#include "app/EventArchiveViewUnit.h"

#include "session/DeviceOperationsUnit.h"
#include "common/UserError.h"
#include "eventlog/EventLogFrameUnit.h"

#include <QComboBox>
#include <QDir>
#include <QStringList>
#include <algorithm>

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
    SetCaptions();
}

void TEventArchiveView::SetCaptions()
{
    QStringList captions;
    for (const TArchivedController& c : List)
        captions << Caption(c);
    Frame.SetArchiveSources(captions);
}

void TEventArchiveView::Show(int source)
{
    if (source < 0 || source >= int(List.size())) {
        Refresh();
        Frame.ShowLastReading();
        return;
    }
    // The controller the user picked in the list as it was shown; the archive may list it
    // elsewhere by now, or not at all.
    const TArchivedController picked = List[size_t(source)];
    const QString path = QDir::toNativeSeparators(Archive.Path());
    try {
        List = Archive.Controllers();
        const auto it = std::find_if(List.cbegin(), List.cend(), [&](const TArchivedController& c) {
            return c.DeviceType == picked.DeviceType && c.Serial == picked.Serial;
        });
        std::optional<std::vector<TArchivedEvent>> events;
        if (it != List.cend())
            events = Archive.Query(picked.DeviceType, picked.Serial);
        if (!events)
            throw TUserError(tr("Архив событий %1 больше не содержит этот контроллер.").arg(path));
        std::vector<QByteArray> records;
        records.reserve(events->size());
        for (const TArchivedEvent& e : *events)
            records.push_back(e.Bytes);
        SetCaptions();
        Frame.ShowArchive(int(it - List.cbegin()), records);
    } catch (const TUserError& e) {
        // What the list offers follows the archive as far as it can still be read.
        Refresh();
        Frame.ShowLastReading();
        Warn(tr("Архив контроллера %1 не показан, показано последнее чтение.\r\n%2")
                 .arg(QString::fromLatin1(picked.Serial), e.message()));
    }
}
