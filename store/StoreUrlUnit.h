#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Where the company's store lives: a PostgreSQL database named by a URL,
// postgresql://user@host:5432/database?sslmode=verify-full. The password never is in it: libpq takes it
// from ~/.pgpass or PGPASSWORD, so that neither the settings file nor a command line holds it.
class TStoreUrl
{
public:
    static constexpr int DefaultPort = 5432;
    // The libpq settings a URL may carry after "?".
    static const QStringList Options;

    // Throws TUserError with the reason when the text is no such URL, or when it holds a password (the
    // message then shows the URL without it).
    static TStoreUrl Parse(const QString& text);
    // The text of [Store] Url or --store: nothing (or "local") for the user's own folders only.
    static bool NamesServer(const QString& text);

    QString User; // empty: libpq's default, the login name
    QString Host;
    int Port = DefaultPort;
    QString Database;
    QList<QPair<QString, QString>> Settings; // in the URL's order

    // postgresql://user@host:port/database?..., for messages and store-status; never a password.
    QString Text() const;
    // "host:port", what a message about a server that cannot be reached names.
    QString Server() const;
    // The settings in the form of Qt's PostgreSQL driver (key='value';...), with the program's
    // time-outs unless the URL sets its own.
    QString ConnectOptions() const;

    bool operator==(const TStoreUrl& other) const = default;
};
