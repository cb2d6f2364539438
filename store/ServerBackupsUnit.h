#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class TStoreDatabase;

// One backup as the company's server keeps it, with who made it: the database user (the server
// says who that is) and the computer's host name.
struct TServerBackup
{
    qint64 Id = 0;
    QDateTime Time; // UTC, when it was made
    QString DeviceType;
    QString Serial;
    QString MadeBy;
    QString Host;
    bool Added = false; // Add put it there, rather than finding it
};

// The backups on the company's server: rows of the table backups, only ever added. The server
// keeps the newest KeptPerController of each controller itself (a trigger that runs as the owner of
// the tables). Every failure throws TUserError with the complete message.
class TServerBackups
{
public:
    // The connection must be to the server, with TStoreSchema::Server() as its schema.
    explicit TServerBackups(TStoreDatabase& server) : Server(server) {}

    // Keeps text as a backup of this controller, unless the newest one holds the same text or the
    // server has this very backup (the same time and text) already. uid, when given, names the job
    // that made it: a second Add with it (a push repeated after an interruption) adds nothing.
    // Returns the backup that holds the text, none when uid had come.
    std::optional<TServerBackup> Add(const QString& deviceType, const QString& serial, const QByteArray& text,
                                     const QDateTime& time, const QString& host, const QString& uid = {});
    // Newest first; only this controller's when serial is given.
    QList<TServerBackup> List(const std::optional<QString>& serial = std::nullopt);
    QList<TServerBackup> List(const QString& deviceType, const QString& serial);
    // The project text of one backup; nullopt when the server no longer holds it.
    std::optional<QByteArray> Text(qint64 id);

    // The time as the table keeps it: text that sorts as the times do.
    static QString TimeText(const QDateTime& time);
    static QDateTime ParseTime(const QString& text);

private:
    QList<TServerBackup> Select(const QString& where, const QStringList& values);

    TStoreDatabase& Server;
};
