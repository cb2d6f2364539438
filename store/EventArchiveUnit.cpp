#include "store/EventArchiveUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "eventlog/EventRecordUnit.h"
#include "link/MemoryMap.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QVariant>
#include <atomic>

namespace {

constexpr int SchemaVersion = 2;
constexpr qint64 Ring = EventLogCapacity;
const char* const StampFormat = "yyyy-MM-dd HH:mm:ss";

const char* const MsgArchiveError = QT_TRANSLATE_NOOP("TEventArchive", "Архив событий %s: %s");
const char* const MsgNewerVersion = QT_TRANSLATE_NOOP(
    "TEventArchive", "файл записан более новой версией программы (версия %d) и оставлен без изменений");
const char* const MsgForeignFile = QT_TRANSLATE_NOOP("TEventArchive", "файл не является архивом событий");
const char* const MsgFolderInPlace =
    QT_TRANSLATE_NOOP("TEventArchive", "на месте файла архива находится папка, а не файл");
const char* const MsgFolderReadOnly =
    QT_TRANSLATE_NOOP("TEventArchive", "в папке %s нельзя создавать и изменять файлы");

QString Tr(const char* text)
{
    return QCoreApplication::translate("TEventArchive", text);
}

// --- The SQL of the archive ---

// A new archive. Each event is kept once: its slot and its 16 bytes tell it from every other.
const char* const Schema[] = {
    "CREATE TABLE controllers(id INTEGER PRIMARY KEY, device_type INTEGER NOT NULL, serial BLOB NOT NULL, "
    "last_read TEXT, UNIQUE(device_type, serial))",
    "CREATE TABLE events(controller INTEGER NOT NULL REFERENCES controllers(id), seq INTEGER NOT NULL, "
    "slot INTEGER NOT NULL, record BLOB NOT NULL, stamp INTEGER NOT NULL, PRIMARY KEY(controller, seq)) "
    "WITHOUT ROWID",
    "CREATE UNIQUE INDEX events_by_record ON events(controller, slot, record)",
};
// From version 1, whose readings could archive an event twice (the ring table knew only the
// newest event of each slot): the copies go, the first one stays where it was.
const char* const UpgradeFrom1[] = {
    "DELETE FROM events WHERE (controller, seq) NOT IN "
    "(SELECT controller, min(seq) FROM events GROUP BY controller, slot, record)",
    "CREATE UNIQUE INDEX IF NOT EXISTS events_by_record ON events(controller, slot, record)",
    "DROP TABLE IF EXISTS ring",
};
// The version and whether the file holds anything, from one snapshot.
const char* const SqlState =
    "SELECT (SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_master)";
const char* const SqlSetVersion = "PRAGMA user_version = %1";
const char* const SqlWal = "PRAGMA journal_mode=WAL";
const char* const SqlBegin = "BEGIN IMMEDIATE";
const char* const SqlCommit = "COMMIT";
const char* const SqlRollback = "ROLLBACK";
const char* const SqlHasTables = "SELECT name FROM sqlite_master WHERE name = 'controllers'";
const char* const SqlAddController = "INSERT OR IGNORE INTO controllers(device_type, serial) VALUES(?, ?)";
const char* const SqlControllerId = "SELECT id FROM controllers WHERE device_type = ? AND serial = ?";
const char* const SqlSetLastRead = "UPDATE controllers SET last_read = ? WHERE id = ?";
const char* const SqlControllers = "SELECT c.device_type, c.serial, c.last_read, "
                                   "(SELECT count(*) FROM events e WHERE e.controller = c.id) "
                                   "FROM controllers c ORDER BY c.last_read DESC, c.id DESC";
const char* const SqlSequenceOf =
    "SELECT min(seq) FROM events WHERE controller = ? AND slot = ? AND record = ?";
const char* const SqlHolds = "SELECT 1 FROM events WHERE controller = ? AND seq = ?";
const char* const SqlMaxSequence = "SELECT max(seq) FROM events WHERE controller = ?";
const char* const SqlNewest =
    "SELECT slot, record FROM events WHERE controller = ? ORDER BY seq DESC LIMIT 1";
const char* const SqlNewestOfSlot =
    "SELECT record FROM events WHERE controller = ? AND slot = ? ORDER BY seq DESC LIMIT 1";
const char* const SqlAddEvent =
    "INSERT INTO events(controller, seq, slot, record, stamp) VALUES(?, ?, ?, ?, ?)";
const char* const SqlEvents = "SELECT seq, slot, record FROM events WHERE controller = ?";
const char* const SqlFromStamp = " AND stamp >= ?";
const char* const SqlToStamp = " AND stamp <= ?";
const char* const SqlBySequence = " ORDER BY seq";

QString Sql(const char* statement)
{
    return QString::fromLatin1(statement);
}

std::atomic<int> ConnectionCount{0};

// A time stamp as the number yyyyMMddHHmmss: the days of a query compare as numbers, and no text is
// made for every record archived.
qint64 StampNumber(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    return ((qint64(d.year()) * 100 + d.month()) * 100 + d.day()) * 1000000 + h.hour() * 10000 +
           h.minute() * 100 + h.second();
}

// What one controller's events in the database say to the placing of a reading. The first failure
// is kept; the answers after it do not matter, the transaction is rolled back.
class TDatabaseEvents : public IArchivedEvents
{
public:
    TDatabaseEvents(const QSqlDatabase& db, qint64 controller)
        : Controller(controller), Find(db), Probe(db), Max(db)
    {
        Find.setForwardOnly(true);
        Probe.setForwardOnly(true);
        Check(Find.prepare(Sql(SqlSequenceOf)), Find);
        Check(Probe.prepare(Sql(SqlHolds)), Probe);
    }
    std::optional<qint64> SequenceOf(int slot, const QByteArray& bytes) override
    {
        Find.bindValue(0, Controller);
        Find.bindValue(1, slot);
        Find.bindValue(2, bytes);
        std::optional<qint64> sequence;
        if (Check(Find.exec(), Find) && Find.next() && !Find.value(0).isNull())
            sequence = Find.value(0).toLongLong();
        Find.finish();
        return sequence;
    }
    bool Holds(qint64 sequence) override
    {
        Probe.bindValue(0, Controller);
        Probe.bindValue(1, sequence);
        const bool held = Check(Probe.exec(), Probe) && Probe.next();
        Probe.finish();
        return held;
    }
    qint64 MaxSequence() override
    {
        qint64 max = -1;
        if (Check(Max.prepare(Sql(SqlMaxSequence)), Max)) {
            Max.addBindValue(Controller);
            if (Check(Max.exec(), Max) && Max.next() && !Max.value(0).isNull())
                max = Max.value(0).toLongLong();
        }
        Max.finish();
        return max;
    }
    QString Error;

private:
    bool Check(bool ok, const QSqlQuery& q)
    {
        if (!ok && Error.isEmpty())
            Error = q.lastError().text();
        return ok;
    }
    qint64 Controller;
    QSqlQuery Find, Probe, Max;
};

} // namespace

TEventArchive::TEventArchive()
    : Connection(QStringLiteral("qxr5148-events-%1").arg(ConnectionCount.fetch_add(1)))
{
}

TEventArchive::~TEventArchive()
{
    Close();
}

QString TEventArchive::Path() const
{
    if (!FileName.isEmpty())
        return FileName;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("events.sqlite"));
}

void TEventArchive::Close()
{
    if (!QSqlDatabase::contains(Connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(Connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(Connection);
    IsOpen = false;
}

void TEventArchive::Fail(const QString& reason)
{
    // A connection in a failed state is opened afresh next time (the caller's queries still hold it).
    IsOpen = false;
    throw TUserError(FormatText(Tr(MsgArchiveError), {QDir::toNativeSeparators(Path()), reason}));
}

bool TEventArchive::Open(TAccess access)
{
    const QString path = Path();
    // A file name set since refers to another database; a reader's connection does not write.
    if (IsOpen && OpenPath == path && (access == TAccess::Read || OpenAccess == TAccess::Write))
        return true;
    Close();
    OpenPath = path;
    const QFileInfo file(path);
    if (file.isDir())
        Fail(Tr(MsgFolderInPlace));
    if (access == TAccess::Read && !file.exists())
        return false;
    const QString folder = file.absolutePath();
    if (access == TAccess::Write) {
        QDir().mkpath(folder);
        // SQLite keeps its journal beside the file.
        if (!QFileInfo(folder).isWritable())
            Fail(FormatText(Tr(MsgFolderReadOnly), {QDir::toNativeSeparators(folder)}));
    }
    // A reader opens the file as a writer would where it could write (so that the journal beside it
    // is tidied when the last connection closes). A folder that cannot be written cannot hold the
    // journal's index either: nobody writes the file there, so it is read as it stands.
    QString reason;
    if (access == TAccess::Write || QFileInfo(folder).isWritable()) {
        reason = OpenDatabase(access, TOpenMode::Plain);
    } else {
        reason = OpenDatabase(access, TOpenMode::ReadOnly);
        if (!reason.isEmpty()) {
            Close();
            OpenPath = path;
            if (OpenDatabase(access, TOpenMode::Immutable).isEmpty())
                reason.clear();
        }
    }
    if (!reason.isEmpty())
        Fail(reason);
    IsOpen = true;
    OpenAccess = access;
    return true;
}

QString TEventArchive::OpenDatabase(TAccess access, TOpenMode mode)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Connection);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
    if (mode != TOpenMode::Plain) {
        options += QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
        db.setDatabaseName(
            QUrl::fromLocalFile(OpenPath).toString(QUrl::FullyEncoded) +
            (mode == TOpenMode::Immutable ? QStringLiteral("?immutable=1") : QStringLiteral("?mode=ro")));
    } else {
        db.setDatabaseName(OpenPath);
    }
    db.setConnectOptions(options);
    if (!db.open())
        return db.lastError().text();
    QSqlQuery q(db);
    // Another program may be making the schema right now: the version and the contents from one
    // snapshot.
    const auto state = [&](int& version, bool& empty) {
        if (!q.exec(Sql(SqlState)) || !q.next())
            return false;
        version = q.value(0).toInt();
        empty = q.value(1).toInt() == 0;
        q.finish();
        return true;
    };
    int version = 0;
    bool empty = true;
    if (!state(version, empty))
        return q.lastError().text();
    if (version > SchemaVersion)
        return FormatText(Tr(MsgNewerVersion), {int64_t(version)});
    if (version == 0 && !empty)
        return Tr(MsgForeignFile);
    // Every version is read as it is; an empty database another program has just made holds nothing.
    if (access == TAccess::Read)
        return QString();
    // Readers and one writer at a time: the journal keeps a reader's view while another program
    // archives. A read-only file keeps its mode; its failure shows at the write.
    q.exec(Sql(SqlWal));
    q.finish();
    if (version == SchemaVersion)
        return QString();
    if (!q.exec(Sql(SqlBegin)))
        return q.lastError().text();
    QString reason;
    bool ok = state(version, empty);
    if (ok && version == 0 && !empty)
        reason = Tr(MsgForeignFile);
    else if (ok && version > SchemaVersion)
        reason = FormatText(Tr(MsgNewerVersion), {int64_t(version)});
    else if (ok && version < SchemaVersion) {
        if (version == 0)
            for (const char* statement : Schema)
                ok = ok && q.exec(Sql(statement));
        else
            for (const char* statement : UpgradeFrom1)
                ok = ok && q.exec(Sql(statement));
        ok = ok && q.exec(Sql(SqlSetVersion).arg(SchemaVersion));
    }
    // else another program made it while this one waited
    if (reason.isEmpty() && (!ok || !q.exec(Sql(SqlCommit))))
        reason = q.lastError().text();
    if (!reason.isEmpty()) {
        q.finish();
        q.exec(Sql(SqlRollback));
    }
    return reason;
}

// The controller's row; nullopt when the archive has none. The database is open.
std::optional<qint64> TEventArchive::ControllerId(uint16_t deviceType, const QByteArray& serial)
{
    QSqlQuery q(QSqlDatabase::database(Connection, false));
    if (!q.exec(Sql(SqlHasTables)))
        Fail(q.lastError().text());
    if (!q.next())
        return std::nullopt;
    q.finish();
    if (!q.prepare(Sql(SqlControllerId)))
        Fail(q.lastError().text());
    q.addBindValue(int(deviceType));
    q.addBindValue(serial);
    if (!q.exec())
        Fail(q.lastError().text());
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

int TEventArchive::Add(uint16_t deviceType, const QByteArray& serial, const std::vector<TRingRecord>& records,
                       const TReadingPlan& plan)
{
    std::vector<TRingRecord> kept;
    kept.reserve(records.size());
    for (const TRingRecord& r : records)
        if (r.Bytes.size() == EventRecordSize && !IsBlankRecord(r.Bytes))
            kept.push_back({int((r.Slot % Ring + Ring) % Ring), r.Bytes});

    Open(TAccess::Write);
    QSqlDatabase db = QSqlDatabase::database(Connection, false);
    QSqlQuery q(db);
    if (!q.exec(Sql(SqlBegin)))
        Fail(q.lastError().text());
    int added = 0;
    QString reason;
    const auto step = [&](bool ok) {
        if (!ok && reason.isEmpty())
            reason = q.lastError().text();
        return ok;
    };
    [&] {
        if (!step(q.prepare(Sql(SqlAddController))))
            return;
        q.addBindValue(int(deviceType));
        q.addBindValue(serial);
        if (!step(q.exec()) || !step(q.prepare(Sql(SqlControllerId))))
            return;
        q.addBindValue(int(deviceType));
        q.addBindValue(serial);
        if (!step(q.exec()) || !step(q.next()))
            return;
        const qint64 id = q.value(0).toLongLong();
        q.finish();
        if (!step(q.prepare(Sql(SqlSetLastRead))))
            return;
        q.addBindValue(QDateTime::currentDateTime().toString(QLatin1String(StampFormat)));
        q.addBindValue(id);
        if (!step(q.exec()))
            return;

        std::vector<qint64> placed;
        {
            TDatabaseEvents archived(db, id);
            placed = PlaceReading(archived, kept, plan);
            if (!archived.Error.isEmpty()) {
                reason = archived.Error;
                return;
            }
        }
        if (!step(q.prepare(Sql(SqlAddEvent))))
            return;
        for (size_t i = 0; i < kept.size(); ++i) {
            if (placed[i] < 0)
                continue;
            const QByteArray& bytes = kept[i].Bytes;
            q.bindValue(0, id);
            q.bindValue(1, placed[i]);
            q.bindValue(2, kept[i].Slot);
            q.bindValue(3, bytes);
            q.bindValue(4, StampNumber(DecodeEventStamp(bytes.mid(EventStampOffset, EventStampSize))));
            if (!step(q.exec()))
                return;
            ++added;
        }
        q.finish();
        step(q.exec(Sql(SqlCommit)));
    }();
    if (!reason.isEmpty()) {
        q.finish();
        q.exec(Sql(SqlRollback));
        Fail(reason);
    }
    return added;
}

std::optional<TLogMark> TEventArchive::Mark(uint16_t deviceType, const QByteArray& serial)
{
    if (!Open(TAccess::Read))
        return std::nullopt;
    const std::optional<qint64> id = ControllerId(deviceType, serial);
    if (!id)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(Connection, false));
    if (!q.prepare(Sql(SqlNewest)))
        Fail(q.lastError().text());
    q.addBindValue(*id);
    if (!q.exec())
        Fail(q.lastError().text());
    if (!q.next())
        return std::nullopt;
    TLogMark mark;
    mark.Slot = q.value(0).toInt();
    mark.Bytes = q.value(1).toByteArray();
    q.finish();
    if (!q.prepare(Sql(SqlNewestOfSlot)))
        Fail(q.lastError().text());
    q.addBindValue(*id);
    q.addBindValue(int((mark.Slot + 1) % Ring));
    if (!q.exec())
        Fail(q.lastError().text());
    if (q.next())
        mark.NextBytes = q.value(0).toByteArray();
    return mark;
}

std::vector<TArchivedController> TEventArchive::Controllers()
{
    std::vector<TArchivedController> list;
    if (!Open(TAccess::Read))
        return list;
    QSqlQuery q(QSqlDatabase::database(Connection, false));
    if (!q.exec(Sql(SqlHasTables)))
        Fail(q.lastError().text());
    if (!q.next())
        return list;
    q.finish();
    if (!q.exec(Sql(SqlControllers)))
        Fail(q.lastError().text());
    while (q.next()) {
        TArchivedController c;
        c.DeviceType = uint16_t(q.value(0).toInt());
        c.Serial = q.value(1).toByteArray();
        c.LastRead = q.value(2).toString();
        c.EventCount = q.value(3).toLongLong();
        list.push_back(std::move(c));
    }
    return list;
}

std::optional<std::vector<TArchivedEvent>> TEventArchive::Query(uint16_t deviceType, const QByteArray& serial,
                                                                std::optional<QDate> from,
                                                                std::optional<QDate> to)
{
    if (!Open(TAccess::Read))
        return std::nullopt;
    const std::optional<qint64> id = ControllerId(deviceType, serial);
    if (!id)
        return std::nullopt;
    QString sql = Sql(SqlEvents);
    if (from)
        sql += Sql(SqlFromStamp);
    if (to)
        sql += Sql(SqlToStamp);
    sql += Sql(SqlBySequence);
    QSqlQuery events(QSqlDatabase::database(Connection, false));
    events.setForwardOnly(true);
    if (!events.prepare(sql))
        Fail(events.lastError().text());
    events.addBindValue(*id);
    if (from)
        events.addBindValue(StampNumber(QDateTime(*from, QTime(0, 0), Qt::UTC)));
    if (to)
        events.addBindValue(StampNumber(QDateTime(*to, QTime(23, 59, 59), Qt::UTC)));
    if (!events.exec())
        Fail(events.lastError().text());
    std::vector<TArchivedEvent> list;
    while (events.next()) {
        TArchivedEvent e;
        e.Sequence = events.value(0).toLongLong();
        e.Slot = events.value(1).toInt();
        e.Bytes = events.value(2).toByteArray();
        list.push_back(std::move(e));
    }
    if (events.lastError().isValid())
        Fail(events.lastError().text());
    return list;
}
