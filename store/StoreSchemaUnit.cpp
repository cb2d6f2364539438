#include "store/StoreSchemaUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "store/StoreDatabaseUnit.h"

#include <QCoreApplication>
#include <QVariant>

namespace {

const char* const MsgNewerVersion = QT_TRANSLATE_NOOP(
    "TStoreSchema", "записано более новой версией программы (версия %d, эта программа знает "
                    "версию %d) и оставлено без изменений");
const char* const MsgForeignArchive = QT_TRANSLATE_NOOP("TStoreSchema", "файл не является архивом событий");
const char* const MsgForeignOutbox =
    QT_TRANSLATE_NOOP("TStoreSchema", "файл не является очередью отправки на сервер хранилища");
const char* const MsgNoRights = QT_TRANSLATE_NOOP(
    "TStoreSchema", "таблицы хранилища (версия %d) ещё не созданы, а создать их может только "
                    "владелец базы: %s");

QString Tr(const char* text)
{
    return QCoreApplication::translate("TStoreSchema", text);
}

// What every event log reading of every controller left, by device type and serial number. Each
// event is kept once: its slot and its 16 bytes tell it from every other. Version 1 of the user's
// archive also had the table ring (the newest event of each slot), by which a reading could archive
// an event twice; version 2 drops it, and the copies, the first one staying where it was.
const std::vector<const char*> ArchiveTables = {
    "CREATE TABLE controllers(id {id}, device_type INTEGER NOT NULL, serial {blob} NOT NULL, "
    "last_read TEXT, UNIQUE(device_type, serial))",
    "CREATE TABLE events(controller {bigint} NOT NULL REFERENCES controllers(id), seq {bigint} NOT NULL, "
    "slot INTEGER NOT NULL, record {blob} NOT NULL, stamp {bigint} NOT NULL, PRIMARY KEY(controller, seq))"
    "{norowid}",
    "CREATE UNIQUE INDEX events_by_record ON events(controller, slot, record)",
};
const std::vector<const char*> ArchiveVersion1 = {
    "CREATE TABLE controllers(id INTEGER PRIMARY KEY, device_type INTEGER NOT NULL, serial BLOB NOT NULL, "
    "last_read TEXT, UNIQUE(device_type, serial))",
    "CREATE TABLE events(controller INTEGER NOT NULL REFERENCES controllers(id), seq INTEGER NOT NULL, "
    "slot INTEGER NOT NULL, record BLOB NOT NULL, stamp INTEGER NOT NULL, PRIMARY KEY(controller, seq)) "
    "WITHOUT ROWID",
    "CREATE TABLE ring(controller INTEGER NOT NULL REFERENCES controllers(id), slot INTEGER NOT NULL, "
    "seq INTEGER NOT NULL, record BLOB NOT NULL, PRIMARY KEY(controller, slot)) WITHOUT ROWID",
};
const std::vector<const char*> ArchiveUpgradeFrom1 = {
    "DELETE FROM events WHERE (controller, seq) NOT IN "
    "(SELECT controller, min(seq) FROM events GROUP BY controller, slot, record)",
    "CREATE UNIQUE INDEX IF NOT EXISTS events_by_record ON events(controller, slot, record)",
    "DROP TABLE IF EXISTS ring",
};

std::vector<const char*> Joined(std::vector<const char*> a, const std::vector<const char*>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The company's tables besides the archive. Who added a row is the server's to say (session_user),
// not the program's. The newest 20 backups of a controller are kept (TBackupStore::KeptPerController):
// the deletion of older ones runs as the owner of the tables, so that a technician's role needs no
// right to delete, and under the controller's lock, which a program's upload holds from before its
// insert, so that no backup of a colleague is counted before it is there.
const std::vector<const char*> CompanyTables = {
    "CREATE TABLE received(uid TEXT PRIMARY KEY, received_at TIMESTAMPTZ NOT NULL DEFAULT now(), "
    "received_by TEXT NOT NULL DEFAULT session_user)",
    "CREATE TABLE backups(id {id}, device_type TEXT NOT NULL, serial TEXT NOT NULL, made_at TEXT NOT NULL, "
    "made_by TEXT NOT NULL DEFAULT session_user, host TEXT NOT NULL, project {blob} NOT NULL)",
    "CREATE INDEX backups_by_controller ON backups(device_type, serial, made_at)",
    "CREATE TABLE images(device_type INTEGER NOT NULL, serial {blob} NOT NULL, image {blob} NOT NULL, "
    "saved_at TEXT NOT NULL, saved_by TEXT NOT NULL DEFAULT session_user, host TEXT NOT NULL, "
    "PRIMARY KEY(device_type, serial))",
    "CREATE FUNCTION qxr_signed() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
    "IF TG_TABLE_NAME = 'backups' THEN NEW.made_by := session_user; ELSE NEW.saved_by := session_user; END "
    "IF; "
    "RETURN NEW; END $$",
    "CREATE TRIGGER backups_signed BEFORE INSERT OR UPDATE ON backups FOR EACH ROW EXECUTE FUNCTION "
    "qxr_signed()",
    "CREATE TRIGGER images_signed BEFORE INSERT OR UPDATE ON images FOR EACH ROW EXECUTE FUNCTION "
    "qxr_signed()",
    "CREATE FUNCTION qxr_keep_newest_backups() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
    "SET search_path = public, pg_temp AS $$ BEGIN "
    "PERFORM pg_advisory_xact_lock(hashtextextended('backups/' || NEW.device_type || '/' || NEW.serial, 0)); "
    "DELETE FROM backups WHERE device_type = NEW.device_type AND serial = NEW.serial AND id NOT IN ("
    "SELECT id FROM backups WHERE device_type = NEW.device_type AND serial = NEW.serial "
    "ORDER BY made_at DESC, id DESC LIMIT 20); "
    "RETURN NULL; END $$",
    "CREATE TRIGGER backups_kept AFTER INSERT ON backups FOR EACH ROW EXECUTE FUNCTION "
    "qxr_keep_newest_backups()",
};

struct TState
{
    int Version = 0;
    bool Empty = true;
};

// The version and whether the database holds anything, from one snapshot: another program may be
// making the tables right now.
TState ReadState(TStoreDatabase& db, const QString& name)
{
    TState state;
    if (db.Engine() == TStoreEngine::Sqlite) {
        QSqlQuery q = db.Prepare(QStringLiteral("SELECT (SELECT user_version FROM pragma_user_version), "
                                                "(SELECT count(*) FROM sqlite_master)"));
        db.Exec(q);
        if (q.next()) {
            state.Version = q.value(0).toInt();
            state.Empty = q.value(1).toInt() == 0;
        }
        return state;
    }
    QSqlQuery q = db.Prepare(QStringLiteral("SELECT to_regclass('qxr_schema') IS NOT NULL"));
    db.Exec(q);
    if (!q.next() || !q.value(0).toBool())
        return state;
    q.finish();
    QSqlQuery v = db.Prepare(QStringLiteral("SELECT version FROM qxr_schema WHERE name = ?"));
    v.addBindValue(name);
    db.Exec(v);
    if (v.next())
        state.Version = v.value(0).toInt();
    state.Empty = state.Version == 0;
    return state;
}

} // namespace

const TStoreSchema& TStoreSchema::LocalArchive()
{
    static const TStoreSchema schema{
        QStringLiteral("archive"), {ArchiveVersion1, ArchiveUpgradeFrom1}, MsgForeignArchive};
    return schema;
}

const TStoreSchema& TStoreSchema::Outbox()
{
    // One row per job kept for the server, pushed in the order of id. subject names the controller
    // of an image, whose newer image replaces one still waiting.
    static const TStoreSchema schema{
        QStringLiteral("outbox"),
        {{"CREATE TABLE outbox(id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL UNIQUE, "
          "kind INTEGER NOT NULL, subject TEXT, made_at TEXT NOT NULL, host TEXT NOT NULL, "
          "payload BLOB NOT NULL)",
          "CREATE INDEX outbox_by_subject ON outbox(subject)"}},
        MsgForeignOutbox};
    return schema;
}

const TStoreSchema& TStoreSchema::Server()
{
    static const TStoreSchema schema{QStringLiteral("company"), {Joined(ArchiveTables, CompanyTables)},
                                     MsgForeignArchive};
    return schema;
}

int TStoreSchema::Read(TStoreDatabase& database) const
{
    return ReadState(database, Name).Version;
}

int TStoreSchema::Ensure(TStoreDatabase& database, bool write) const
{
    TState state = ReadState(database, Name);
    if (state.Version > Version())
        database.Fail(FormatText(Tr(MsgNewerVersion), {int64_t(state.Version), int64_t(Version())}));
    if (state.Version == 0 && !state.Empty)
        database.Fail(Tr(Foreign));
    // Every version is read as it is.
    if (state.Version == Version() || !write)
        return state.Version;

    const bool server = database.Engine() == TStoreEngine::Postgres;
    TStoreTransaction transaction(database);
    try {
        if (server) {
            // Two programs that find an empty database make its tables one after the other.
            database.Lock(QStringLiteral("qxr-schema"));
            database.Exec(
                "CREATE TABLE IF NOT EXISTS qxr_schema(name TEXT PRIMARY KEY, version INTEGER NOT NULL)");
        }
        state = ReadState(database, Name);
        if (state.Version > Version())
            database.Fail(FormatText(Tr(MsgNewerVersion), {int64_t(state.Version), int64_t(Version())}));
        if (state.Version == 0 && !state.Empty && !server)
            database.Fail(Tr(Foreign));
        if (state.Version == Version()) {
            // another program made them while this one waited
            transaction.Commit();
            return state.Version;
        }
        for (int step = state.Version; step < Version(); ++step)
            for (const char* statement : Steps[size_t(step)])
                database.Exec(statement);
        if (server) {
            QSqlQuery q = database.Prepare(
                QStringLiteral("INSERT INTO qxr_schema(name, version) VALUES(?, ?) "
                               "ON CONFLICT(name) DO UPDATE SET version = excluded.version"));
            q.addBindValue(Name);
            q.addBindValue(Version());
            database.Exec(q);
        } else {
            database.Exec(QStringLiteral("PRAGMA user_version = %1").arg(Version()));
        }
        transaction.Commit();
    } catch (const TUserError&) {
        // A role that may use the tables but not make them says so, and names the owner.
        if (server && state.Version < Version()) {
            database.Rollback();
            QSqlQuery owner(database.Connection());
            QString who, me;
            if (owner.exec(QStringLiteral("SELECT pg_get_userbyid(datdba), session_user FROM pg_database "
                                          "WHERE datname = current_database()")) &&
                owner.next()) {
                who = owner.value(0).toString();
                me = owner.value(1).toString();
            }
            owner.finish();
            if (!who.isEmpty() && who != me)
                database.Fail(FormatText(Tr(MsgNoRights), {int64_t(Version()), who}));
        }
        throw;
    }
    return Version();
}
