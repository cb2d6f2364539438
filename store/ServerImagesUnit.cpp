#include "store/ServerImagesUnit.h"

#include "store/ServerBackupsUnit.h"
#include "store/StoreDatabaseUnit.h"

#include <QVariant>

bool TServerImages::Put(uint16_t deviceType, const QByteArray& serial, const QByteArray& image,
                        const QDateTime& saved, const QString& host)
{
    Server.Open();
    QSqlQuery q =
        Server.Prepare("INSERT INTO images(device_type, serial, image, saved_at, host) VALUES(?, ?, ?, ?, ?) "
                       "ON CONFLICT(device_type, serial) DO UPDATE SET image = excluded.image, saved_at = "
                       "excluded.saved_at, "
                       "host = excluded.host WHERE images.saved_at < excluded.saved_at");
    q.addBindValue(int(deviceType));
    q.addBindValue(serial);
    q.addBindValue(image);
    q.addBindValue(TServerBackups::TimeText(saved));
    q.addBindValue(host);
    Server.Exec(q);
    return q.numRowsAffected() > 0;
}

std::optional<TServerImages::TImage> TServerImages::Get(uint16_t deviceType, const QByteArray& serial)
{
    Server.Open();
    QSqlQuery q = Server.Prepare("SELECT image, saved_at FROM images WHERE device_type = ? AND serial = ?");
    q.addBindValue(int(deviceType));
    q.addBindValue(serial);
    Server.Exec(q);
    if (!q.next())
        return std::nullopt;
    TImage image{q.value(0).toByteArray(), TServerBackups::ParseTime(q.value(1).toString())};
    return image;
}
