#include "store/EventArchiveUnit.h"

#include "link/MemoryMap.h"
#include "common/TextFormat.h"
#include "common/UserError.h"
#include "eventlog/EventRecordUnit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <algorithm>
#include <atomic>

namespace {

constexpr int SchemaVersion = 1;
constexpr qint64 Ring = EventLogCapacity;
const char* const StampFormat = "yyyy-MM-dd HH:mm:ss";

const char* const MsgArchiveError = QT_TRANSLATE_NOOP("TEventArchive", "Архив событий %s: %s");
const char* const MsgNewerVersion = QT_TRANSLATE_NOOP(
    "TEventArchive", "файл записан более новой версией программы (версия %d) и оставлен без изменений");
const char* const MsgForeignFile = QT_TRANSLATE_NOOP("TEventArchive", "файл не является архивом событий");

QString Tr(const char* text)
{
    return QCoreApplication::translate("TEventArchive", text);
}

const char* const Schema[] = {
    "CREATE TABLE controllers(id INTEGER PRIMARY KEY, device_type INTEGER NOT NULL, serial BLOB NOT NULL, "
    "last_read TEXT, UNIQUE(device_type, serial))",
    "CREATE TABLE events(controller INTEGER NOT NULL REFERENCES controllers(id), seq INTEGER NOT NULL, "
    "slot INTEGER NOT NULL, record BLOB NOT NULL, stamp INTEGER NOT NULL, PRIMARY KEY(controller, seq)) "
    "WITHOUT ROWID",
    // What each slot of a controller's ring held last, as far as the archive knows: a reading is
    // compared with it.
    "CREATE TABLE ring(controller INTEGER NOT NULL REFERENCES controllers(id), slot INTEGER NOT NULL, "
    "seq INTEGER NOT NULL, record BLOB NOT NULL, PRIMARY KEY(controller, slot)) WITHOUT ROWID",
};

bool IsBlank(const QByteArray& record)
{
    return std::all_of(record.cbegin(), record.cend(), [](char c) { return uchar(c) == 0xFF; });
}

qint64 RingDistance(int from, int to)
{
    return ((qint64(to) - from) % Ring + Ring) % Ring;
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

} // namespace

std::vector<qint64> PlaceReading(TRingView& view, const std::vector<TRingRecord>& records)
{
    view.LatestSequence.resize(size_t(Ring), -1);
    view.LatestBytes.resize(size_t(Ring));
    std::vector<qint64> placed(records.size(), -1);
    if (records.empty())
        return placed;
    const auto slotOf = [](const TRingRecord& r) { return int(((r.Slot % Ring) + Ring) % Ring); };
    const auto known = [&](const TRingRecord& r) {
        const int s = slotOf(r);
        return view.LatestSequence[size_t(s)] >= 0 && view.LatestBytes[size_t(s)] == r.Bytes;
    };
    const int newest = slotOf(records.back());
    // Each record lies its ring distance before the newest, so one sequence for the newest places
    // them all: taken from the newest record the archive knows, else after everything archived.
    qint64 top = -1;
    for (size_t i = records.size(); i-- > 0 && top < 0;)
        if (known(records[i]))
            top = view.LatestSequence[size_t(slotOf(records[i]))] + RingDistance(slotOf(records[i]), newest);
    if (top < 0) {
        const qint64 next = view.MaxSequence + 1;
        top = next + RingDistance(int(next % Ring), newest);
        // A record must come after what its slot held before.
        for (const TRingRecord& r : records)
            if (top - RingDistance(slotOf(r), newest) <= view.LatestSequence[size_t(slotOf(r))]) {
                top += Ring;
                break;
            }
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const TRingRecord& r = records[i];
        if (known(r))
            continue;
        const int s = slotOf(r);
        qint64 sequence = top - RingDistance(s, newest);
        // The archive saw a later event in this slot than the reading's order puts here: the slot
        // has been overwritten since, so this one comes after it.
        const qint64 latest = view.LatestSequence[size_t(s)];
        if (sequence <= latest)
            sequence += Ring * ((latest - sequence) / Ring + 1);
        placed[i] = sequence;
        view.LatestSequence[size_t(s)] = sequence;
        view.LatestBytes[size_t(s)] = r.Bytes;
        view.MaxSequence = std::max(view.MaxSequence, sequence);
    }
    return placed;
}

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
    // A file name set since refers to another database.
    if (IsOpen && OpenPath == path)
        return true;
    Close();
    OpenPath = path;
    if (access == TAccess::Read && !QFileInfo::exists(path))
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
        if (!db.open())
            Fail(db.lastError().text());
        QSqlQuery q(db);
        // The version and whether the file holds anything, from one snapshot: another program may
        // be making the schema right now.
        const auto state = [&](int& version, bool& empty) {
            if (!q.exec(QStringLiteral("SELECT (SELECT user_version FROM pragma_user_version), "
                                       "(SELECT count(*) FROM sqlite_master)")) ||
                !q.next())
                return false;
            version = q.value(0).toInt();
            empty = q.value(1).toInt() == 0;
            q.finish();
            return true;
        };
        int version = 0;
        bool empty = true;
        if (!state(version, empty))
            Fail(q.lastError().text());
        if (version > SchemaVersion)
            Fail(FormatText(Tr(MsgNewerVersion), {int64_t(version)}));
        if (version == 0 && !empty)
            Fail(Tr(MsgForeignFile));
        if (version == 0 && access == TAccess::Read) {
            // An empty database that another program has just made: nothing archived yet.
            IsOpen = true;
            return true;
        }
        // Readers and one writer at a time: the journal keeps a reader's view while another
        // program archives. A read-only file keeps its mode; its failure shows at the write.
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.finish();
        if (version == 0) {
            if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
                Fail(q.lastError().text());
            QString reason;
            bool ok = state(version, empty);
            if (ok && version == 0 && !empty)
                reason = Tr(MsgForeignFile);
            else if (ok && version > SchemaVersion)
                reason = FormatText(Tr(MsgNewerVersion), {int64_t(version)});
            else if (ok && version == 0) {
                for (const char* statement : Schema)
                    ok = ok && q.exec(QLatin1String(statement));
                ok = ok && q.exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
            }
            // else another program made it while this one waited
            if (reason.isEmpty() && (!ok || !q.exec(QStringLiteral("COMMIT"))))
                reason = q.lastError().text();
            if (!reason.isEmpty()) {
                q.finish();
                q.exec(QStringLiteral("ROLLBACK"));
                Fail(reason);
            }
        }
    }
    IsOpen = true;
    return true;
}

int TEventArchive::Add(uint16_t deviceType, const QByteArray& serial, const std::vector<TRingRecord>& records)
{
    std::vector<TRingRecord> kept;
    kept.reserve(records.size());
    for (const TRingRecord& r : records)
        if (r.Bytes.size() == EventRecordSize && !IsBlank(r.Bytes))
            kept.push_back(r);

    Open(TAccess::Write);
    QSqlDatabase db = QSqlDatabase::database(Connection, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        Fail(q.lastError().text());
    int added = 0;
    QString reason;
    const auto step = [&](bool ok) {
        if (!ok && reason.isEmpty())
            reason = q.lastError().text();
        return ok;
    };
    [&] {
        if (!step(q.prepare(
                QStringLiteral("INSERT OR IGNORE INTO controllers(device_type, serial) VALUES(?, ?)"))))
            return;
        q.addBindValue(int(deviceType));
        q.addBindValue(serial);
        if (!step(q.exec()) || !step(q.prepare(QStringLiteral(
                                   "SELECT id FROM controllers WHERE device_type = ? AND serial = ?"))))
            return;
        q.addBindValue(int(deviceType));
        q.addBindValue(serial);
        if (!step(q.exec()) || !step(q.next()))
            return;
        const qint64 id = q.value(0).toLongLong();
        q.finish();
        if (!step(q.prepare(QStringLiteral("UPDATE controllers SET last_read = ? WHERE id = ?"))))
            return;
        q.addBindValue(QDateTime::currentDateTime().toString(QLatin1String(StampFormat)));
        q.addBindValue(id);
        if (!step(q.exec()))
            return;

        TRingView view;
        view.LatestSequence.assign(size_t(Ring), -1);
        view.LatestBytes.assign(size_t(Ring), QByteArray());
        q.setForwardOnly(true);
        if (!step(q.prepare(QStringLiteral("SELECT slot, seq, record FROM ring WHERE controller = ?"))))
            return;
        q.addBindValue(id);
        if (!step(q.exec()))
            return;
        while (q.next()) {
            const int slot = q.value(0).toInt();
            if (slot < 0 || slot >= Ring)
                continue;
            const qint64 sequence = q.value(1).toLongLong();
            view.LatestSequence[size_t(slot)] = sequence;
            view.LatestBytes[size_t(slot)] = q.value(2).toByteArray();
            view.MaxSequence = std::max(view.MaxSequence, sequence);
        }
        q.finish();

        const std::vector<qint64> placed = PlaceReading(view, kept);
        QSqlQuery slot(db);
        if (!step(q.prepare(QStringLiteral(
                "INSERT INTO events(controller, seq, slot, record, stamp) VALUES(?, ?, ?, ?, ?)"))) ||
            !step(slot.prepare(QStringLiteral(
                "INSERT OR REPLACE INTO ring(controller, slot, seq, record) VALUES(?, ?, ?, ?)"))))
            return;
        for (size_t i = 0; i < kept.size(); ++i) {
            if (placed[i] < 0)
                continue;
            const QByteArray& bytes = kept[i].Bytes;
            q.bindValue(0, id);
            q.bindValue(1, placed[i]);
            q.bindValue(2, int(placed[i] % Ring));
            q.bindValue(3, bytes);
            q.bindValue(4, StampNumber(DecodeEventStamp(bytes.mid(EventStampOffset, EventStampSize))));
            slot.bindValue(0, id);
            slot.bindValue(1, int(placed[i] % Ring));
            slot.bindValue(2, placed[i]);
            slot.bindValue(3, bytes);
            if (!step(q.exec()))
                return;
            if (!slot.exec()) {
                reason = slot.lastError().text();
                return;
            }
            ++added;
        }
        q.finish();
        slot.finish();
        step(q.exec(QStringLiteral("COMMIT")));
    }();
    if (!reason.isEmpty()) {
        q.finish();
        q.exec(QStringLiteral("ROLLBACK"));
        Fail(reason);
    }
    return added;
}

std::vector<TArchivedController> TEventArchive::Controllers()
{
    std::vector<TArchivedController> list;
    if (!Open(TAccess::Read))
        return list;
    QSqlQuery q(QSqlDatabase::database(Connection, false));
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'controllers'")))
        Fail(q.lastError().text());
    if (!q.next())
        return list;
    q.finish();
    if (!q.exec(QStringLiteral("SELECT c.device_type, c.serial, c.last_read, "
                               "(SELECT count(*) FROM events e WHERE e.controller = c.id) "
                               "FROM controllers c ORDER BY c.last_read DESC, c.id DESC")))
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
    QSqlDatabase db = QSqlDatabase::database(Connection, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'controllers'")))
        Fail(q.lastError().text());
    if (!q.next())
        return std::nullopt;
    q.finish();
    if (!q.prepare(QStringLiteral("SELECT id FROM controllers WHERE device_type = ? AND serial = ?")))
        Fail(q.lastError().text());
    q.addBindValue(int(deviceType));
    q.addBindValue(serial);
    if (!q.exec())
        Fail(q.lastError().text());
    if (!q.next())
        return std::nullopt;
    const qint64 id = q.value(0).toLongLong();
    q.finish();

    QString sql = QStringLiteral("SELECT seq, slot, record FROM events WHERE controller = ?");
    if (from)
        sql += QStringLiteral(" AND stamp >= ?");
    if (to)
        sql += QStringLiteral(" AND stamp <= ?");
    sql += QStringLiteral(" ORDER BY seq");
    QSqlQuery events(db);
    events.setForwardOnly(true);
    if (!events.prepare(sql))
        Fail(events.lastError().text());
    events.addBindValue(id);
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

std::optional<std::vector<TArchivedEvent>>
TEventArchive::QueryBySerial(const QByteArray& serial, std::optional<QDate> from, std::optional<QDate> to)
{
    for (const TArchivedController& c : Controllers())
        if (c.Serial == serial)
            return Query(c.DeviceType, c.Serial, from, to);
    return std::nullopt;
}
