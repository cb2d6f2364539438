#pragma once

#include "store/StoreUrlUnit.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

class TStoreSchema;

enum class TStoreEngine { Sqlite, Postgres };

// One connection to a store's database: a SQLite file in the user's folders, or the company's
// PostgreSQL server. The stores send both the same statements; the few words in which the two SQL
// dialects differ are written {blob}, {id}, {bigint} and {norowid} and put in by Sql(). A connection
// belongs to the thread that opens it. Every failure throws TUserError with the store's message,
// which names the file or the server, and closes a connection that failed so that the next Open
// tries afresh.
class TStoreDatabase
{
public:
    explicit TStoreDatabase(const QString& file);
    explicit TStoreDatabase(const TStoreUrl& server);
    ~TStoreDatabase();
    TStoreDatabase(const TStoreDatabase&) = delete;
    TStoreDatabase& operator=(const TStoreDatabase&) = delete;

    TStoreEngine Engine() const { return Kind; }
    const QString& File() const { return FileName; }
    const TStoreUrl& Server() const { return Url; }
    // The file's native path, or the server's URL (never with a password).
    QString Where() const;

    // The message of the store that uses the connection, with %s for Where() and %s for the reason.
    QString Message;
    // How long a SQLite write waits for another program that holds the file.
    int BusyTimeoutMs = 5000;
    // How a SQLite file is opened: as a writer would; read-only; or read-only as it stands, for a
    // file in a folder that cannot hold the journal's index.
    enum class TSqliteMode { Plain, ReadOnly, Immutable };
    TSqliteMode Mode = TSqliteMode::Plain;

    // The tables Open makes or brings up to date (TStoreSchema::Ensure); none when not set.
    const TStoreSchema* Schema = nullptr;

    // False for a SQLite file that is not there yet.
    bool Exists() const;
    // Connects unless connected (a missing SQLite file is made, and its folder, unless read-only),
    // then sees to the schema's tables: made or brought up to date when write is true, else read as
    // they are. Returns the schema's version (0: no tables yet, which only a read sees).
    int Open(bool write = true);
    bool IsOpen() const { return Connected; }
    void Close();
    QSqlDatabase Connection() const;

    // The statement in this engine's words; Prepare and Exec put them in themselves.
    QString Sql(QString text) const;
    QSqlQuery Prepare(const QString& sql);
    QSqlQuery Prepare(const char* sql) { return Prepare(QString::fromUtf8(sql)); }
    void Exec(QSqlQuery& query);
    void Exec(const QString& sql);
    void Exec(const char* sql) { Exec(QString::fromUtf8(sql)); }

    // A write transaction. SQLite takes its write lock at the start, so that writers take turns from
    // the first statement; the server's rows are locked where they are written. Rollback does
    // nothing outside a transaction.
    void Begin();
    void Commit();
    void Rollback() noexcept;
    // Held until the transaction ends: on the server an advisory lock keyed by the text, which makes
    // two programs' writes of one controller take turns; on SQLite the write lock does that already.
    void Lock(const QString& key);

    [[noreturn]] void Fail(const QString& reason);

private:
    void Connect();

    TStoreEngine Kind;
    QString FileName;
    TStoreUrl Url;
    QString Name;
    bool Connected = false;
    bool InTransaction = false;
    int Version = -1; // of the schema's tables, once seen on this connection
};

// Begins in its constructor and rolls back unless committed: every way out of a failed write
// leaves the database as it was.
class TStoreTransaction
{
public:
    explicit TStoreTransaction(TStoreDatabase& database) : Database(database) { Database.Begin(); }
    ~TStoreTransaction()
    {
        if (!Done)
            Database.Rollback();
    }
    TStoreTransaction(const TStoreTransaction&) = delete;
    TStoreTransaction& operator=(const TStoreTransaction&) = delete;
    void Commit()
    {
        Database.Commit();
        Done = true;
    }

private:
    TStoreDatabase& Database;
    bool Done = false;
};
