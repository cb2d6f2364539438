#include "store/StoreOutboxUnit.h"

#include "common/ByteReaderUnit.h"
#include "link/MemoryMap.h"
#include "store/ControllerImageUnit.h"
#include "store/StoreDatabaseUnit.h"
#include "store/StoreSchemaUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>
#include <QVariant>

namespace {

const char* const MsgOutboxError =
    QT_TRANSLATE_NOOP("TStoreOutbox", "Очередь отправки на сервер хранилища %s: %s");

const QString TimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'");
constexpr QFile::Permissions OwnerOnly =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
constexpr int MaxSerialSize = 255;

void PutText(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8().left(0xFFFF);
    PutLe(out, uint32_t(utf8.size()), 2);
    out += utf8;
}

bool TakeText(TByteReader& r, QString& text)
{
    uint32_t size = 0;
    QByteArrayView bytes;
    if (!r.Take(2, size) || !r.TakeBytes(size, bytes))
        return false;
    text = QString::fromUtf8(bytes);
    return true;
}

// An image's controller: the waiting image of it that a newer one replaces. Other items have none.
QString ImageSubject(const QByteArray& payload)
{
    const std::optional<TControllerImageData> image = DecodeControllerImage(payload);
    if (!image)
        return {};
    return QStringLiteral("image/%1/%2")
        .arg(image->DeviceType)
        .arg(QString::fromLatin1(image->Serial.toHex()));
}

} // namespace

QByteArray EncodeReadingItem(const TReadingItem& item)
{
    QByteArray out;
    PutLe(out, item.DeviceType, 2);
    const QByteArray serial = item.Serial.left(MaxSerialSize);
    out += char(serial.size());
    out += serial;
    out += char((item.Breaks ? 1 : 0) | (item.Anchor ? 2 : 0));
    const auto put = [&](const TRingRecord& r) {
        PutLe(out, uint32_t(r.Slot), 2);
        out += r.Bytes.leftJustified(EventRecordSize, char(0xFF), true);
    };
    if (item.Anchor)
        put(*item.Anchor);
    PutLe(out, uint32_t(item.Records.size()), 4);
    for (const TRingRecord& r : item.Records)
        put(r);
    return out;
}

std::optional<TReadingItem> DecodeReadingItem(QByteArrayView payload)
{
    TByteReader r(payload);
    TReadingItem item;
    uint32_t type = 0, serialSize = 0, flags = 0, count = 0;
    QByteArrayView serial;
    const auto take = [&](TRingRecord& record) {
        uint32_t slot = 0;
        QByteArrayView bytes;
        if (!r.Take(2, slot) || slot >= uint32_t(EventLogCapacity) || !r.TakeBytes(EventRecordSize, bytes))
            return false;
        record = {int(slot), bytes.toByteArray()};
        return true;
    };
    if (!r.Take(2, type) || !r.Take(1, serialSize) || !r.TakeBytes(serialSize, serial) || !r.Take(1, flags) ||
        flags > 3)
        return std::nullopt;
    item.DeviceType = uint16_t(type);
    item.Serial = serial.toByteArray();
    item.Breaks = (flags & 1) != 0;
    if (flags & 2) {
        TRingRecord anchor;
        if (!take(anchor))
            return std::nullopt;
        item.Anchor = anchor;
    }
    if (!r.Take(4, count) || qsizetype(count) * (2 + EventRecordSize) != r.Rest().size())
        return std::nullopt;
    item.Records.resize(count);
    for (TRingRecord& record : item.Records)
        if (!take(record))
            return std::nullopt;
    return item;
}

QByteArray EncodeBackupItem(const TBackupItem& item)
{
    QByteArray out;
    PutText(out, item.DeviceType);
    PutText(out, item.Serial);
    out += item.Text;
    return out;
}

std::optional<TBackupItem> DecodeBackupItem(QByteArrayView payload)
{
    TByteReader r(payload);
    TBackupItem item;
    if (!TakeText(r, item.DeviceType) || !TakeText(r, item.Serial))
        return std::nullopt;
    item.Text = r.Rest().toByteArray();
    return item;
}

TStoreOutbox::TStoreOutbox() = default;

TStoreOutbox::~TStoreOutbox() = default;

QString TStoreOutbox::Path() const
{
    if (!FileName.isEmpty())
        return FileName;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("outbox.sqlite"));
}

QString TStoreOutbox::HostName()
{
    return QSysInfo::machineHostName();
}

void TStoreOutbox::Close()
{
    Database.reset();
}

bool TStoreOutbox::Open(bool write)
{
    const QString path = Path();
    if (Database && Database->File() != path)
        Database.reset();
    if (!Database) {
        if (!QFileInfo::exists(path)) {
            if (!write)
                return false;
            // Made the owner's only before SQLite writes anything into it; its journal takes the same rights.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                file.setPermissions(OwnerOnly);
        }
        Database = std::make_unique<TStoreDatabase>(path);
        Database->Message = QCoreApplication::translate("TStoreOutbox", MsgOutboxError);
        Database->Schema = &TStoreSchema::Outbox();
    }
    const bool fresh = !Database->IsOpen();
    const int version = Database->Open(write);
    if (fresh) {
        // Kept for good at each commit: the computer may be switched off the moment after. A file
        // that cannot be written keeps its mode; that shows at the write.
        QSqlQuery q(Database->Connection());
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    return version > 0;
}

TOutboxItem TStoreOutbox::Add(TOutboxKind kind, const QByteArray& payload, const QDateTime& madeAt)
{
    return Add(kind, payload, madeAt, QUuid::createUuid().toString(QUuid::WithoutBraces), HostName());
}

TOutboxItem TStoreOutbox::Add(TOutboxKind kind, const QByteArray& payload, const QDateTime& madeAt,
                              const QString& uid, const QString& host)
{
    Open(true);
    TStoreDatabase& db = *Database;
    const QString subject = kind == TOutboxKind::Image ? ImageSubject(payload) : QString();
    TOutboxItem item{0, uid, kind, madeAt.toUTC(), host, payload};
    TStoreTransaction transaction(db);
    if (!subject.isEmpty()) {
        QSqlQuery older = db.Prepare("DELETE FROM outbox WHERE subject = ?");
        older.addBindValue(subject);
        db.Exec(older);
    }
    QSqlQuery q =
        db.Prepare("INSERT INTO outbox(uid, kind, subject, made_at, host, payload) VALUES(?, ?, ?, ?, ?, ?) "
                   "ON CONFLICT(uid) DO NOTHING");
    q.addBindValue(uid);
    q.addBindValue(int(kind));
    q.addBindValue(subject.isEmpty() ? QVariant() : QVariant(subject));
    q.addBindValue(item.MadeAt.toString(TimeFormat));
    q.addBindValue(host);
    q.addBindValue(payload);
    db.Exec(q);
    item.Id = q.lastInsertId().toLongLong();
    q.finish();
    transaction.Commit();
    return item;
}

std::vector<TOutboxItem> TStoreOutbox::Items(int count, qint64 after)
{
    std::vector<TOutboxItem> items;
    if (!Open(false))
        return items;
    TStoreDatabase& db = *Database;
    QSqlQuery q = db.Prepare(
        "SELECT id, uid, kind, made_at, host, payload FROM outbox WHERE id > ? ORDER BY id LIMIT ?");
    q.addBindValue(after);
    q.addBindValue(count);
    db.Exec(q);
    while (q.next()) {
        TOutboxItem item{
            q.value(0).toLongLong(),         q.value(1).toString(),
            TOutboxKind(q.value(2).toInt()), QDateTime::fromString(q.value(3).toString(), TimeFormat),
            q.value(4).toString(),           q.value(5).toByteArray()};
        item.MadeAt.setTimeSpec(Qt::UTC);
        items.push_back(std::move(item));
    }
    return items;
}

void TStoreOutbox::Remove(qint64 id)
{
    Open(true);
    QSqlQuery q = Database->Prepare("DELETE FROM outbox WHERE id = ?");
    q.addBindValue(id);
    Database->Exec(q);
}

TOutboxCounts TStoreOutbox::Waiting()
{
    TOutboxCounts counts;
    if (!Open(false))
        return counts;
    QSqlQuery q = Database->Prepare("SELECT kind, count(*) FROM outbox GROUP BY kind");
    Database->Exec(q);
    while (q.next()) {
        const int n = q.value(1).toInt();
        switch (TOutboxKind(q.value(0).toInt())) {
        case TOutboxKind::Reading:
            counts.Readings += n;
            break;
        case TOutboxKind::Backup:
            counts.Backups += n;
            break;
        case TOutboxKind::Image:
            counts.Images += n;
            break;
        }
    }
    return counts;
}
