#include "app/EventArchiveViewUnit.h"

#include "common/UserError.h"
#include "eventlog/EventLogFrameUnit.h"
#include "session/DeviceOperationsUnit.h"
#include "store/CompanyStoreUnit.h"
#include "store/StoreWorkerUnit.h"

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
    // A type without a name shows as four hex digits: 0x1a2 reads 0X01A2, as toUpper takes in the
    // prefix.
    if (type.isEmpty())
        type = QStringLiteral("0x%1").arg(c.DeviceType, 4, 16, QLatin1Char('0')).toUpper();
    return tr("Архив %1 (%2), событий: %3").arg(QString::fromLatin1(c.Serial), type).arg(c.EventCount);
}

void TEventArchiveView::Ask(const std::function<void(TEventArchive&)>& work)
{
    FromServer = false;
    if (Company && Company->Enabled()) {
        QString note;
        RunAside([&] { FromServer = Company->WithServerArchive(work, note); });
        if (!note.isEmpty())
            Warn(note);
        if (FromServer)
            return;
    }
    work(Archive);
}

QString TEventArchiveView::Where() const
{
    return FromServer && Company && Company->Url ? Company->Url->Text()
                                                 : QDir::toNativeSeparators(Archive.Path());
}

void TEventArchiveView::Refresh()
{
    try {
        Ask([&](TEventArchive& archive) { List = archive.Controllers(); });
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
    try {
        std::optional<std::vector<TArchivedEvent>> events;
        auto it = List.cend();
        Ask([&](TEventArchive& archive) {
            List = archive.Controllers();
            it = std::find_if(List.cbegin(), List.cend(), [&](const TArchivedController& c) {
                return c.DeviceType == picked.DeviceType && c.Serial == picked.Serial;
            });
            if (it != List.cend())
                events = archive.Query(picked.DeviceType, picked.Serial);
        });
        if (!events)
            throw TUserError(tr("Архив событий %1 больше не содержит этот контроллер.").arg(Where()));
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
