#include "store/EventArchiveUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "eventlog/EventRecordUnit.h"
#include "link/MemoryMap.h"
#include "store/StoreDatabaseUnit.h"
#include "store/StoreSchemaUnit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QStandardPaths>
#include <QVariant>
#include <functional>
#include <map>

namespace {

constexpr qint64 Ring = EventLogCapacity;
const char* const StampFormat = "yyyy-MM-dd HH:mm:ss";
// Rows per statement when many go at once to a server: a reading's 16384 records in a few dozen
// round trips, within its limit on bound values. SQLite, in the program's own process, takes one a
// statement, prepared once, which is quicker there.
constexpr int ServerBatch = 400;

const char* const MsgArchiveError = QT_TRANSLATE_NOOP("TEventArchive", "Архив событий %s: %s");
const char* const MsgFolderInPlace =
    QT_TRANSLATE_NOOP("TEventArchive", "на месте файла архива находится папка, а не файл");
const char* const MsgFolderReadOnly =
    QT_TRANSLATE_NOOP("TEventArchive", "в папке %s нельзя создавать и изменять файлы");

QString Tr(const char* text)
{
    return QCoreApplication::translate("TEventArchive", text);
}

// --- The SQL of the archive (the tables are TStoreSchema's) ---

const char* const SqlAddController =
    "INSERT INTO controllers(device_type, serial) VALUES(?, ?) ON CONFLICT(device_type, serial) DO NOTHING";
const char* const SqlControllerId = "SELECT id FROM controllers WHERE device_type = ? AND serial = ?";
const char* const SqlSetLastRead = "UPDATE controllers SET last_read = ? WHERE id = ?";
const char* const SqlReceived = "INSERT INTO received(uid) VALUES(?) ON CONFLICT(uid) DO NOTHING";
const char* const SqlControllers = "SELECT c.device_type, c.serial, c.last_read, "
                                   "(SELECT count(*) FROM events e WHERE e.controller = c.id) "
                                   "FROM controllers c ORDER BY c.last_read DESC, c.id DESC";
// The archived events among the pairs of slot and bytes that follow as (VALUES ...).
// Each pair looked up in the index of slot and bytes.
const char* const SqlSequencesOf =
    "SELECT v.column1, v.column2, (SELECT min(e.seq) FROM events e WHERE e.controller = ? AND "
    "e.slot = v.column1 AND e.record = v.column2) FROM (VALUES ";
const char* const SqlSequencesOfPair = "(CAST(? AS INTEGER), CAST(? AS {blob}))";
const char* const SqlSequencesOfEnd = ") AS v";
const char* const SqlHeld = "SELECT seq FROM events WHERE controller = ? AND seq BETWEEN ? AND ?";
const char* const SqlMaxSequence = "SELECT max(seq) FROM events WHERE controller = ?";
const char* const SqlNewest =
    "SELECT slot, record FROM events WHERE controller = ? ORDER BY seq DESC LIMIT 1";
const char* const SqlNewestOfSlot =
    "SELECT record FROM events WHERE controller = ? AND slot = ? ORDER BY seq DESC LIMIT 1";
const char* const SqlAddEvents = "INSERT INTO events(controller, seq, slot, record, stamp) VALUES";
const char* const SqlAddEventRow = "(?, ?, ?, ?, ?)";
const char* const SqlEvents = "SELECT seq, slot, record FROM events WHERE controller = ?";
const char* const SqlFromStamp = " AND stamp >= ?";
const char* const SqlToStamp = " AND stamp <= ?";
const char* const SqlBySequence = " ORDER BY seq";

// count copies of a row's placeholders, comma-separated.
QString Rows(const char* row, qsizetype count)
{
    QStringList rows;
    rows.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        rows.append(QLatin1String(row));
    return rows.join(u',');
}

// A statement of many rows, prepared once for a full batch and once for what is left at the end.
class TBatches
{
public:
    TBatches(TStoreDatabase& db, std::function<QString(qsizetype rows)> sql)
        : Db(db), Sql(std::move(sql)), PerStatement(db.Engine() == TStoreEngine::Sqlite ? 1 : ServerBatch)
    {
    }
    qsizetype Size() const { return PerStatement; }
    QSqlQuery& For(qsizetype rows)
    {
        const bool full = rows == PerStatement;
        std::optional<QSqlQuery>& q = full ? Full : Rest;
        if (!q || (!full && RestRows != rows)) {
            q = Db.Prepare(Sql(rows));
            if (!full)
                RestRows = rows;
        }
        return *q;
    }

private:
    TStoreDatabase& Db;
    std::function<QString(qsizetype rows)> Sql;
    qsizetype PerStatement;
    std::optional<QSqlQuery> Full, Rest;
    qsizetype RestRows = 0;
};

// A time stamp as the number yyyyMMddHHmmss: the days of a query compare as numbers, and no text is
// made for every record archived.
qint64 StampNumber(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    // 2024-03-05 07:08:09 becomes 20240305070809, which needs 64 bits. The date and time fields
    // are taken as they stand, without a time zone conversion.
    return ((qint64(d.year()) * 100 + d.month()) * 100 + d.day()) * 1000000 + h.hour() * 10000 +
           h.minute() * 100 + h.second();
}

// What one controller's events in the database say to the placing of a reading, asked in batches
// rather than a statement a record: the records of the reading (and its anchor) are looked up
// before, and the order numbers around the first one asked for are fetched at once.
class TDatabaseEvents : public IArchivedEvents
{
public:
    TDatabaseEvents(TStoreDatabase& db, qint64 controller, const std::vector<TRingRecord>& records,
                    const std::optional<TRingRecord>& anchor)
        : Db(db), Controller(controller)
    {
        std::vector<const TRingRecord*> asked;
        asked.reserve(records.size() + 1);
        for (const TRingRecord& r : records)
            asked.push_back(&r);
        if (anchor)
            asked.push_back(&*anchor);
        TBatches lookups(Db, [](qsizetype rows) {
            return QLatin1String(SqlSequencesOf) + Rows(SqlSequencesOfPair, rows) +
                   QLatin1String(SqlSequencesOfEnd);
        });
        for (size_t from = 0; from < asked.size(); from += size_t(lookups.Size())) {
            const size_t count = std::min(asked.size() - from, size_t(lookups.Size()));
            QSqlQuery& q = lookups.For(qsizetype(count));
            int k = 0;
            q.bindValue(k++, Controller);
            for (size_t i = from; i < from + count; ++i) {
                q.bindValue(k++, SlotOf(asked[i]->Slot));
                q.bindValue(k++, asked[i]->Bytes);
            }
            Db.Exec(q);
            while (q.next())
                if (!q.value(2).isNull())
                    Known[{q.value(0).toInt(), q.value(1).toByteArray()}] = q.value(2).toLongLong();
        }
    }
    std::optional<qint64> SequenceOf(int slot, const QByteArray& bytes) override
    {
        const auto it = Known.find({slot, bytes});
        if (it == Known.end())
            return std::nullopt;
        return it->second;
    }
    bool Holds(qint64 sequence) override
    {
        // A reading's order numbers lie within a ring of each other.
        if (!HeldFrom || sequence < *HeldFrom || sequence > *HeldTo) {
            HeldFrom = sequence - 2 * Ring;
            HeldTo = sequence + 2 * Ring;
            Held.clear();
            QSqlQuery q = Db.Prepare(SqlHeld);
            q.setForwardOnly(true);
            q.addBindValue(Controller);
            q.addBindValue(*HeldFrom);
            q.addBindValue(*HeldTo);
            Db.Exec(q);
            while (q.next())
                Held.push_back(q.value(0).toLongLong());
            std::sort(Held.begin(), Held.end());
        }
        return std::binary_search(Held.cbegin(), Held.cend(), sequence);
    }
    qint64 MaxSequence() override
    {
        QSqlQuery q = Db.Prepare(SqlMaxSequence);
        q.addBindValue(Controller);
        Db.Exec(q);
        return q.next() && !q.value(0).isNull() ? q.value(0).toLongLong() : -1;
    }

private:
    static int SlotOf(int slot) { return int((slot % Ring + Ring) % Ring); }

    TStoreDatabase& Db;
    qint64 Controller;
    std::map<std::pair<int, QByteArray>, qint64> Known;
    std::optional<qint64> HeldFrom, HeldTo;
    std::vector<qint64> Held;
};

} // namespace

TEventArchive::TEventArchive() = default;

TEventArchive::~TEventArchive()
{
    Close();
}

// Worked out on every call, so a changed FileName takes effect at the next Open.
QString TEventArchive::Path() const
{
    if (!FileName.isEmpty())
        return FileName;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("events.sqlite"));
}

QString TEventArchive::Where() const
{
    return Server ? Server->Text() : QDir::toNativeSeparators(Path());
}

void TEventArchive::Close()
{
    Database.reset();
}

void TEventArchive::Fail(const QString& reason)
{
    // A connection in a failed state is opened afresh next time (the caller's queries still hold it).
    if (Database)
        Database->Fail(reason);
    throw TUserError(FormatText(Tr(MsgArchiveError), {Where(), reason}));
}

bool TEventArchive::Open(TAccess access)
{
    const QString where = Where();
    // A file name or server set since refers to another database; a reader's connection does not
    // write.
    if (Database && Database->IsOpen() && OpenWhere == where &&
        (access == TAccess::Read || OpenAccess == TAccess::Write))
        return Database->Open(OpenAccess == TAccess::Write) > 0;
    Close();
    OpenWhere = where;
    OpenAccess = access;
    if (Server)
        return OpenDatabase(access, int(TStoreDatabase::TSqliteMode::Plain)) > 0 || access == TAccess::Write;
    const QString path = Path();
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
    using TMode = TStoreDatabase::TSqliteMode;
    int version = 0;
    if (access == TAccess::Write || QFileInfo(folder).isWritable()) {
        version = OpenDatabase(access, int(TMode::Plain));
    } else {
        try {
            version = OpenDatabase(access, int(TMode::ReadOnly));
        } catch (const TUserError&) {
            version = OpenDatabase(access, int(TMode::Immutable));
        }
    }
    return version > 0 || access == TAccess::Write;
}

int TEventArchive::OpenDatabase(TAccess access, int mode)
{
    Database = Server ? std::make_unique<TStoreDatabase>(*Server) : std::make_unique<TStoreDatabase>(Path());
    Database->Message = Tr(MsgArchiveError);
    Database->BusyTimeoutMs = BusyTimeoutMs;
    Database->Mode = TStoreDatabase::TSqliteMode(mode);
    Database->Schema = Server ? &TStoreSchema::Server() : &TStoreSchema::LocalArchive();
    const int version = Database->Open(access == TAccess::Write);
    // Readers and one writer at a time: the journal keeps a reader's view while another program
    // archives. A read-only file keeps its mode; its failure shows at the write.
    if (!Server && access == TAccess::Write) {
        QSqlQuery q(Database->Connection());
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    return version;
}

// The controller's row; nullopt when the archive has none. The database is open.
std::optional<qint64> TEventArchive::ControllerId(uint16_t deviceType, const QByteArray& serial)
{
    QSqlQuery q = Database->Prepare(SqlControllerId);
    q.addBindValue(int(deviceType));
    q.addBindValue(serial);
    Database->Exec(q);
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

int TEventArchive::Add(uint16_t deviceType, const QByteArray& serial, const std::vector<TRingRecord>& records,
                       const TReadingPlan& plan, const QString& uid)
{
    std::vector<TRingRecord> kept;
    kept.reserve(records.size());
    for (const TRingRecord& r : records)
        if (r.Bytes.size() == EventRecordSize && !IsBlankRecord(r.Bytes))
            kept.push_back({int((r.Slot % Ring + Ring) % Ring), r.Bytes});

    Open(TAccess::Write);
    TStoreDatabase& db = *Database;
    TStoreTransaction transaction(db);
    // Another program's reading of this controller waits here until this one is in, and is then
    // placed after it.
    db.Lock(QStringLiteral("events/%1/%2").arg(deviceType).arg(QString::fromLatin1(serial.toHex())));
    if (Server && !uid.isEmpty()) {
        QSqlQuery seen = db.Prepare(SqlReceived);
        seen.addBindValue(uid);
        db.Exec(seen);
        if (seen.numRowsAffected() == 0) {
            transaction.Commit();
            return 0;
        }
    }
    QSqlQuery q = db.Prepare(SqlAddController);
    q.addBindValue(int(deviceType));
    q.addBindValue(serial);
    db.Exec(q);
    q.finish();
    const std::optional<qint64> id = ControllerId(deviceType, serial);
    if (!id)
        Fail(QStringLiteral("controller"));
    q = db.Prepare(SqlSetLastRead);
    q.addBindValue(QDateTime::currentDateTime().toString(QLatin1String(StampFormat)));
    q.addBindValue(*id);
    db.Exec(q);
    q.finish();

    std::vector<qint64> placed;
    {
        TDatabaseEvents archived(db, *id, kept, plan.Anchor);
        placed = PlaceReading(archived, kept, plan);
    }
    std::vector<size_t> added;
    for (size_t i = 0; i < kept.size(); ++i)
        if (placed[i] >= 0)
            added.push_back(i);
    TBatches inserts(db,
                     [](qsizetype rows) { return QLatin1String(SqlAddEvents) + Rows(SqlAddEventRow, rows); });
    for (size_t from = 0; from < added.size(); from += size_t(inserts.Size())) {
        const size_t count = std::min(added.size() - from, size_t(inserts.Size()));
        QSqlQuery& insert = inserts.For(qsizetype(count));
        int k = 0;
        for (size_t n = from; n < from + count; ++n) {
            const size_t i = added[n];
            const QByteArray& bytes = kept[i].Bytes;
            insert.bindValue(k++, *id);
            insert.bindValue(k++, placed[i]);
            insert.bindValue(k++, kept[i].Slot);
            insert.bindValue(k++, bytes);
            insert.bindValue(k++, StampNumber(DecodeEventStamp(bytes.mid(EventStampOffset, EventStampSize))));
        }
        db.Exec(insert);
    }
    transaction.Commit();
    return int(added.size());
}

std::optional<TLogMark> TEventArchive::Mark(uint16_t deviceType, const QByteArray& serial)
{
    if (!Open(TAccess::Read))
        return std::nullopt;
    const std::optional<qint64> id = ControllerId(deviceType, serial);
    if (!id)
        return std::nullopt;
    QSqlQuery q = Database->Prepare(SqlNewest);
    q.addBindValue(*id);
    Database->Exec(q);
    if (!q.next())
        return std::nullopt;
    TLogMark mark;
    mark.Slot = q.value(0).toInt();
    mark.Bytes = q.value(1).toByteArray();
    q.finish();
    QSqlQuery next = Database->Prepare(SqlNewestOfSlot);
    next.addBindValue(*id);
    next.addBindValue(int((mark.Slot + 1) % Ring));
    Database->Exec(next);
    if (next.next())
        mark.NextBytes = next.value(0).toByteArray();
    return mark;
}

std::vector<TArchivedController> TEventArchive::Controllers()
{
    std::vector<TArchivedController> list;
    if (!Open(TAccess::Read))
        return list;
    QSqlQuery q = Database->Prepare(SqlControllers);
    Database->Exec(q);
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
    QString sql = QLatin1String(SqlEvents);
    if (from)
        sql += QLatin1String(SqlFromStamp);
    if (to)
        sql += QLatin1String(SqlToStamp);
    sql += QLatin1String(SqlBySequence);
    QSqlQuery events = Database->Prepare(sql);
    events.addBindValue(*id);
    if (from)
        events.addBindValue(StampNumber(QDateTime(*from, QTime(0, 0), Qt::UTC)));
    if (to)
        events.addBindValue(StampNumber(QDateTime(*to, QTime(23, 59, 59), Qt::UTC)));
    Database->Exec(events);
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
