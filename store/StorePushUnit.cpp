#include "store/StorePushUnit.h"

#include "store/ControllerImageUnit.h"
#include "store/EventArchiveUnit.h"
#include "store/ServerBackupsUnit.h"
#include "store/ServerImagesUnit.h"
#include "store/StoreDatabaseUnit.h"
#include "store/StoreOutboxUnit.h"

namespace {

constexpr int Batch = 32;

} // namespace

bool TStorePush::Apply(const TOutboxItem& item)
{
    switch (item.Kind) {
    case TOutboxKind::Backup: {
        const std::optional<TBackupItem> backup = DecodeBackupItem(item.Payload);
        if (!backup)
            return false;
        TServerBackups(Server).Add(backup->DeviceType, backup->Serial, backup->Text, item.MadeAt, item.Host,
                                   item.Uid);
        return true;
    }
    case TOutboxKind::Image: {
        const std::optional<TControllerImageData> image = DecodeControllerImage(item.Payload);
        if (!image)
            return false;
        TServerImages(Server).Put(image->DeviceType, image->Serial, item.Payload, item.MadeAt, item.Host);
        return true;
    }
    case TOutboxKind::Reading: {
        const std::optional<TReadingItem> reading = DecodeReadingItem(item.Payload);
        if (!reading)
            return false;
        TEventArchive archive;
        archive.Server = Server.Server();
        TReadingPlan plan;
        plan.Anchor = reading->Anchor;
        plan.Breaks = reading->Breaks;
        archive.Add(reading->DeviceType, reading->Serial, reading->Records, plan, item.Uid);
        return true;
    }
    }
    return false;
}

TStorePush::TResult TStorePush::Run(const std::function<bool()>& cancelled)
{
    TResult result;
    qint64 after = 0;
    Server.Open();
    for (;;) {
        const std::vector<TOutboxItem> items = Outbox.Items(Batch, after);
        if (items.empty())
            return result;
        for (const TOutboxItem& item : items) {
            if (cancelled && cancelled())
                return result;
            after = item.Id;
            if (!Apply(item)) {
                ++result.Damaged;
                continue;
            }
            Outbox.Remove(item.Id);
            ++result.Pushed;
        }
    }
}
