#include "store/StoreDatabaseUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "store/StoreSchemaUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QUrl>
#include <QVariant>
#include <atomic>

namespace {

const char* const MsgDefault = QT_TRANSLATE_NOOP("TStoreDatabase", "Хранилище %s: %s");
const char* const MsgConnect =
    QT_TRANSLATE_NOOP("TStoreDatabase", "Не удалось подключиться к серверу хранилища %s: %s");
const char* const MsgPasswordHint = QT_TRANSLATE_NOOP(
    "TStoreDatabase", "Пароль программа берёт из файла ~/.pgpass или из переменной окружения PGPASSWORD.");
const char* const MsgNoDriver =
    QT_TRANSLATE_NOOP("TStoreDatabase", "нет драйвера PostgreSQL для Qt (в Debian: пакет libqt6sql6-psql)");

QString Tr(const char* text)
{
    return QCoreApplication::translate("TStoreDatabase", text);
}

std::atomic<int> ConnectionCount{0};

QString Reason(const QSqlError& error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

// A failed login says so in libpq's words, in English or, with its translations, in the user's language.
bool AboutPassword(const QString& reason)
{
    return reason.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
           reason.contains(QStringLiteral("парол"), Qt::CaseInsensitive);
}

} // namespace

TStoreDatabase::TStoreDatabase(const QString& file)
    : Kind(TStoreEngine::Sqlite), FileName(file),
      Name(QStringLiteral("qxr5148-store-%1").arg(ConnectionCount.fetch_add(1)))
{
}

TStoreDatabase::TStoreDatabase(const TStoreUrl& server)
    : Kind(TStoreEngine::Postgres), Url(server),
      Name(QStringLiteral("qxr5148-store-%1").arg(ConnectionCount.fetch_add(1)))
{
}

TStoreDatabase::~TStoreDatabase()
{
    Close();
}

QString TStoreDatabase::Where() const
{
    return Kind == TStoreEngine::Sqlite ? QDir::toNativeSeparators(FileName) : Url.Text();
}

bool TStoreDatabase::Exists() const
{
    return Kind == TStoreEngine::Postgres || QFileInfo::exists(FileName);
}

QSqlDatabase TStoreDatabase::Connection() const
{
    return QSqlDatabase::database(Name, false);
}

void TStoreDatabase::Close()
{
    Connected = false;
    InTransaction = false;
    Version = -1;
    if (!QSqlDatabase::contains(Name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(Name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(Name);
}

void TStoreDatabase::Fail(const QString& reason)
{
    // The caller's queries still hold the connection: it is closed and opened afresh at the next Open.
    Connected = false;
    Version = -1;
    throw TUserError(FormatText(Message.isEmpty() ? Tr(MsgDefault) : Message, {Where(), reason}));
}

int TStoreDatabase::Open(bool write)
{
    Connect();
    // An empty database is asked again: another program may have made the tables since.
    if (Schema && (Version <= 0 || (write && Version < Schema->Version())))
        Version = Schema->Ensure(*this, write);
    return Version;
}

void TStoreDatabase::Connect()
{
    if (Connected)
        return;
    Close();
    if (Kind == TStoreEngine::Sqlite) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
            QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
            if (Mode == TSqliteMode::Plain) {
                QDir().mkpath(QFileInfo(FileName).absolutePath());
                db.setDatabaseName(FileName);
            } else {
                options += QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
                db.setDatabaseName(QUrl::fromLocalFile(FileName).toString(QUrl::FullyEncoded) +
                                   (Mode == TSqliteMode::Immutable ? QStringLiteral("?immutable=1")
                                                                   : QStringLiteral("?mode=ro")));
            }
            db.setConnectOptions(options);
            if (!db.open())
                Fail(Reason(db.lastError()));
        }
        Connected = true;
        return;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        Fail(Tr(MsgNoDriver));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Name);
        db.setHostName(Url.Host);
        db.setPort(Url.Port);
        db.setDatabaseName(Url.Database);
        db.setUserName(Url.User);
        // No password: libpq reads ~/.pgpass or PGPASSWORD itself.
        db.setConnectOptions(Url.ConnectOptions());
        if (!db.open()) {
            QString reason = Reason(db.lastError());
            if (AboutPassword(reason))
                reason += u' ' + Tr(MsgPasswordHint);
            throw TUserError(FormatText(Tr(MsgConnect), {Url.Text(), reason}));
        }
        QSqlQuery q(db);
        // A colleague's program that went away in the middle of a write frees its locks within
        // minutes, and none waits for a lock for ever.
        if (!q.exec(QStringLiteral("SET client_min_messages = warning")) ||
            !q.exec(QStringLiteral("SET lock_timeout = '60s'")) ||
            !q.exec(QStringLiteral("SET idle_in_transaction_session_timeout = '120s'")))
            Fail(Reason(q.lastError()));
    }
    Connected = true;
}

QString TStoreDatabase::Sql(QString sql) const
{
    const bool lite = Kind == TStoreEngine::Sqlite;
    sql.replace(QLatin1String("{blob}"), lite ? QLatin1String("BLOB") : QLatin1String("BYTEA"));
    sql.replace(QLatin1String("{bigint}"), lite ? QLatin1String("INTEGER") : QLatin1String("BIGINT"));
    sql.replace(QLatin1String("{id}"),
                lite ? QLatin1String("INTEGER PRIMARY KEY")
                     : QLatin1String("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    sql.replace(QLatin1String("{norowid}"), lite ? QLatin1String(" WITHOUT ROWID") : QLatin1String(""));
    return sql;
}

QSqlQuery TStoreDatabase::Prepare(const QString& sql)
{
    Connect();
    QSqlQuery q(Connection());
    q.setForwardOnly(true);
    if (!q.prepare(Sql(sql)))
        Fail(Reason(q.lastError()));
    return q;
}

void TStoreDatabase::Exec(QSqlQuery& query)
{
    if (!query.exec())
        Fail(Reason(query.lastError()));
}

void TStoreDatabase::Exec(const QString& sql)
{
    Connect();
    QSqlQuery q(Connection());
    if (!q.exec(Sql(sql)))
        Fail(Reason(q.lastError()));
}

void TStoreDatabase::Begin()
{
    Exec(Kind == TStoreEngine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    InTransaction = true;
}

void TStoreDatabase::Commit()
{
    Exec(QStringLiteral("COMMIT"));
    InTransaction = false;
}

void TStoreDatabase::Rollback() noexcept
{
    if (!InTransaction)
        return;
    InTransaction = false;
    if (!QSqlDatabase::contains(Name))
        return;
    QSqlQuery q(Connection());
    q.exec(QStringLiteral("ROLLBACK"));
}

void TStoreDatabase::Lock(const QString& key)
{
    if (Kind == TStoreEngine::Sqlite)
        return;
    QSqlQuery q = Prepare(QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(?, 0))"));
    q.addBindValue(key);
    Exec(q);
}
