#include "store/ServerBackupsUnit.h"

#include "store/StoreDatabaseUnit.h"

#include <QTimeZone>
#include <QVariant>

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'");

QString LockKey(const QString& deviceType, const QString& serial)
{
    // The same text as the server's retention trigger locks.
    return QStringLiteral("backups/") + deviceType + u'/' + serial;
}

} // namespace

QString TServerBackups::TimeText(const QDateTime& time)
{
    return time.toUTC().toString(TimeFormat);
}

QDateTime TServerBackups::ParseTime(const QString& text)
{
    QDateTime time = QDateTime::fromString(text, TimeFormat);
    time.setTimeSpec(Qt::UTC);
    return time;
}

std::optional<TServerBackup> TServerBackups::Add(const QString& deviceType, const QString& serial,
                                                 const QByteArray& text, const QDateTime& time,
                                                 const QString& host, const QString& uid)
{
    Server.Open();
    TStoreTransaction transaction(Server);
    // A colleague's upload of the same controller waits here until this one is in, and its
    // retention then counts this one.
    Server.Lock(LockKey(deviceType, serial));
    if (!uid.isEmpty()) {
        QSqlQuery seen = Server.Prepare("INSERT INTO received(uid) VALUES(?) ON CONFLICT(uid) DO NOTHING");
        seen.addBindValue(uid);
        Server.Exec(seen);
        if (seen.numRowsAffected() == 0) {
            transaction.Commit();
            return std::nullopt;
        }
    }
    // The very backup (a copy of the laptop's folder pushed again), or the newest one with its text.
    const auto found = [&](QSqlQuery& q) -> std::optional<TServerBackup> {
        Server.Exec(q);
        if (!q.next())
            return std::nullopt;
        TServerBackup kept{q.value(0).toLongLong(),
                           QDateTime::fromString(q.value(1).toString(), TimeFormat),
                           deviceType,
                           serial,
                           q.value(2).toString(),
                           q.value(3).toString()};
        kept.Time.setTimeSpec(Qt::UTC);
        const bool same = q.value(4).toByteArray() == text;
        q.finish();
        return same ? std::optional(kept) : std::nullopt;
    };
    QSqlQuery twin =
        Server.Prepare("SELECT id, made_at, made_by, host, project FROM backups "
                       "WHERE device_type = ? AND serial = ? AND made_at = ? AND project = ? LIMIT 1");
    twin.addBindValue(deviceType);
    twin.addBindValue(serial);
    twin.addBindValue(TimeText(time));
    twin.addBindValue(text);
    std::optional<TServerBackup> kept = found(twin);
    if (!kept) {
        QSqlQuery newest =
            Server.Prepare("SELECT id, made_at, made_by, host, project FROM backups "
                           "WHERE device_type = ? AND serial = ? ORDER BY made_at DESC, id DESC LIMIT 1");
        newest.addBindValue(deviceType);
        newest.addBindValue(serial);
        kept = found(newest);
    }
    if (kept) {
        transaction.Commit();
        return kept;
    }
    QSqlQuery insert = Server.Prepare("INSERT INTO backups(device_type, serial, made_at, host, project) "
                                      "VALUES(?, ?, ?, ?, ?) RETURNING id, made_by");
    insert.addBindValue(deviceType);
    insert.addBindValue(serial);
    insert.addBindValue(TimeText(time));
    insert.addBindValue(host);
    insert.addBindValue(text);
    Server.Exec(insert);
    if (!insert.next())
        Server.Fail(QStringLiteral("INSERT INTO backups"));
    TServerBackup added{insert.value(0).toLongLong(), time.toUTC(), deviceType, serial,
                        insert.value(1).toString(),   host,         true};
    insert.finish();
    transaction.Commit();
    return added;
}

QList<TServerBackup> TServerBackups::Select(const QString& where, const QStringList& values)
{
    Server.Open();
    QSqlQuery q =
        Server.Prepare(QStringLiteral("SELECT id, made_at, device_type, serial, made_by, host FROM backups") +
                       where + QStringLiteral(" ORDER BY made_at DESC, id DESC"));
    for (const QString& v : values)
        q.addBindValue(v);
    Server.Exec(q);
    QList<TServerBackup> out;
    while (q.next()) {
        TServerBackup b{q.value(0).toLongLong(), QDateTime::fromString(q.value(1).toString(), TimeFormat),
                        q.value(2).toString(),   q.value(3).toString(),
                        q.value(4).toString(),   q.value(5).toString()};
        b.Time.setTimeSpec(Qt::UTC);
        out.append(b);
    }
    return out;
}

QList<TServerBackup> TServerBackups::List(const std::optional<QString>& serial)
{
    if (serial)
        return Select(QStringLiteral(" WHERE serial = ?"), {*serial});
    return Select({}, {});
}

QList<TServerBackup> TServerBackups::List(const QString& deviceType, const QString& serial)
{
    return Select(QStringLiteral(" WHERE device_type = ? AND serial = ?"), {deviceType, serial});
}

std::optional<QByteArray> TServerBackups::Text(qint64 id)
{
    Server.Open();
    QSqlQuery q = Server.Prepare("SELECT project FROM backups WHERE id = ?");
    q.addBindValue(id);
    Server.Exec(q);
    if (!q.next())
        return std::nullopt;
    return q.value(0).toByteArray();
}
