#include "store/CompanyStoreUnit.h"

#include "common/IniFile.h"
#include "common/TextFormat.h"
#include "common/UserError.h"
#include "link/MemoryMap.h"
#include "store/BackupStoreUnit.h"
#include "store/ControllerImageUnit.h"
#include "store/EventArchiveUnit.h"
#include "store/ServerBackupsUnit.h"
#include "store/ServerImagesUnit.h"
#include "store/StoreDatabaseUnit.h"
#include "store/StorePushUnit.h"
#include "store/StoreSchemaUnit.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVariant>

namespace {

const char* const MsgOffline = QT_TRANSLATE_NOOP(
    "TCompanyStore", "%s\r\nПрограмма работает без сервера: сделанное сохраняется на этом компьютере и будет "
                     "отправлено на сервер, когда он станет доступен.");
const char* const MsgNotKept = QT_TRANSLATE_NOOP(
    "TCompanyStore", "Сделанное сохранено только на этом компьютере и на сервер не попадёт: %s");
const char* const MsgWaiting = QT_TRANSLATE_NOOP(
    "TCompanyStore", "Ждут отправки на сервер: чтения журнала — %d, резервные копии — %d, образы — %d");
const char* const MsgBackupGone =
    QT_TRANSLATE_NOOP("TCompanyStore", "Сервер хранилища %s больше не хранит эту резервную копию.");
const char* const MsgCopyError =
    QT_TRANSLATE_NOOP("TCompanyStore", "Не удалось сохранить копию резервной копии с сервера в файл %s: %s");
const char* const MsgWaitingOffline = QT_TRANSLATE_NOOP("TCompanyStore", "Сервер хранилища недоступен. %s");

QString Tr(const char* text)
{
    return QCoreApplication::translate("TCompanyStore", text);
}

qint64 Now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

QString TCompanyStore::SetUrl(const QString& text)
{
    Url.reset();
    IsOffline = false;
    if (!TStoreUrl::NamesServer(text))
        return {};
    try {
        Url = TStoreUrl::Parse(text);
    } catch (const TUserError& e) {
        return e.message();
    }
    return {};
}

QString TCompanyStore::TakeSettings(const IniFile& settings)
{
    return SetUrl(settings.ReadString(QStringLiteral("Store"), QStringLiteral("Url"), QString()));
}

QString TCompanyStore::BackupUid(const QString& deviceType, const QString& serial, const QDateTime& time,
                                 const QByteArray& text)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(deviceType.toUtf8() + '\0' + serial.toUtf8() + '\0' +
                 TServerBackups::TimeText(time).toUtf8() + '\0');
    hash.addData(text);
    return QStringLiteral("backup-") + QString::fromLatin1(hash.result().toHex());
}

QString TCompanyStore::KeepBackup(const QString& deviceType, const QString& serial, const QByteArray& text,
                                  const QDateTime& time)
{
    return Keep(TOutboxKind::Backup, EncodeBackupItem({deviceType, serial, text}), time,
                BackupUid(deviceType, serial, time, text));
}

QString TCompanyStore::KeepImage(const QByteArray& image, const QDateTime& saved)
{
    return Keep(TOutboxKind::Image, image, saved, {});
}

QString TCompanyStore::KeepReading(const TReadingItem& reading)
{
    return Keep(TOutboxKind::Reading, EncodeReadingItem(reading), QDateTime::currentDateTimeUtc(), {});
}

QString TCompanyStore::Keep(TOutboxKind kind, const QByteArray& payload, const QDateTime& madeAt,
                            const QString& uid)
{
    if (!Enabled())
        return {};
    try {
        TStoreOutbox outbox;
        outbox.FileName = OutboxFile;
        if (uid.isEmpty())
            outbox.Add(kind, payload, madeAt);
        else
            outbox.Add(kind, payload, madeAt, uid, TStoreOutbox::HostName());
    } catch (const TUserError& e) {
        return FormatText(Tr(MsgNotKept), {e.message()});
    }
    return Push(true).Note;
}

bool TCompanyStore::MayTry(bool soon) const
{
    return Enabled() && !(soon && IsOffline && Now() - FailedAt < RetryAfterMs);
}

QString TCompanyStore::Failed(const QString& reason)
{
    FailedAt = Now();
    // Said once, until the server is reached again.
    if (!IsOffline.exchange(true))
        return FormatText(Tr(MsgOffline), {reason});
    return {};
}

std::optional<QByteArray> TCompanyStore::NewerImage(uint16_t deviceType, const QByteArray& serial,
                                                    const QDateTime& than, QString& note)
{
    if (!MayTry(true))
        return std::nullopt;
    try {
        TStoreDatabase server(*Url);
        server.Schema = &TStoreSchema::Server();
        const std::optional<TServerImages::TImage> image = TServerImages(server).Get(deviceType, serial);
        IsOffline = false;
        if (image && (!than.isValid() || image->Saved > than.toUTC()))
            return image->File;
    } catch (const TUserError& e) {
        note = Failed(e.message());
    }
    return std::nullopt;
}

bool TCompanyStore::WithServerArchive(const std::function<void(TEventArchive&)>& work, QString& note)
{
    if (!MayTry(true))
        return false;
    try {
        TEventArchive archive;
        archive.Server = Url;
        work(archive);
        IsOffline = false;
        return true;
    } catch (const TUserError& e) {
        note = Failed(e.message());
    }
    return false;
}

std::optional<TLogMark> TCompanyStore::ServerMark(uint16_t deviceType, const QByteArray& serial,
                                                  bool& reached, QString& note)
{
    std::optional<TLogMark> mark;
    reached =
        WithServerArchive([&](TEventArchive& archive) { mark = archive.Mark(deviceType, serial); }, note);
    return mark;
}

TCompanyStore::TPushOutcome TCompanyStore::Push(bool soon)
{
    TPushOutcome outcome;
    if (!MayTry(soon))
        return outcome;
    try {
        TStoreOutbox outbox;
        outbox.FileName = OutboxFile;
        TStoreDatabase server(*Url);
        server.Schema = &TStoreSchema::Server();
        outcome.Pushed = TStorePush(outbox, server).Run().Pushed;
        outcome.Reached = true;
        IsOffline = false;
    } catch (const TUserError& e) {
        outcome.Error = e.message();
        outcome.Note = Failed(e.message());
    }
    return outcome;
}

std::optional<QList<TBackupEntry>> TCompanyStore::Backups(const QString& deviceType, const QString& serial,
                                                          QString& note)
{
    const TPushOutcome pushed = Push(true);
    note = pushed.Note;
    if (!pushed.Reached)
        return std::nullopt;
    const QString cache = BackupCacheFolder.isEmpty()
                              ? QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                                    .filePath(QStringLiteral("server-backups"))
                              : BackupCacheFolder;
    try {
        TStoreDatabase server(*Url);
        server.Schema = &TStoreSchema::Server();
        TServerBackups backups(server);
        const QList<TServerBackup> rows =
            deviceType.isEmpty() ? backups.List() : backups.List(deviceType, serial);
        QList<TBackupEntry> list;
        for (const TServerBackup& b : rows)
            list.append({b.Time, b.DeviceType, b.Serial,
                         QDir(cache).filePath(QStringLiteral("%1.nlt").arg(b.Id)), b.Id, b.MadeBy, b.Host});
        return list;
    } catch (const TUserError& e) {
        note = Failed(e.message());
    }
    return std::nullopt;
}

QString TCompanyStore::FetchBackup(const TBackupEntry& entry)
{
    if (!entry.ServerId || QFileInfo(entry.Path).isFile() || !Enabled())
        return entry.Path;
    TStoreDatabase server(*Url);
    server.Schema = &TStoreSchema::Server();
    const std::optional<QByteArray> text = TServerBackups(server).Text(entry.ServerId);
    if (!text)
        throw TUserError(FormatText(Tr(MsgBackupGone), {Url->Text()}));
    // Backups hold the engineer password: the copy is the owner's only, as the folder's are.
    const QString folder = QFileInfo(entry.Path).absolutePath();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                      QFile::WriteUser | QFile::ExeUser);
    QSaveFile file(entry.Path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser) ||
        file.write(*text) != text->size() || !file.commit())
        throw TUserError(
            FormatText(Tr(MsgCopyError), {QDir::toNativeSeparators(entry.Path), file.errorString()}));
    return entry.Path;
}

TOutboxCounts TCompanyStore::Waiting()
{
    if (!Enabled())
        return {};
    TStoreOutbox outbox;
    outbox.FileName = OutboxFile;
    try {
        return outbox.Waiting();
    } catch (const TUserError&) {
        // A damaged outbox says so when it is written; the status line only counts.
        return {};
    }
}

TCompanyStore::TStatus TCompanyStore::Status()
{
    TStatus status;
    if (!Enabled())
        return status;
    status.Waiting = Waiting();
    try {
        TStoreDatabase server(*Url);
        server.Open();
        status.Reached = true;
        QSqlQuery q = server.Prepare("SELECT session_user");
        server.Exec(q);
        if (q.next())
            status.User = q.value(0).toString();
        q.finish();
        // A newer schema is shown as it is; an empty or older one is made up to date here.
        status.SchemaVersion = TStoreSchema::Server().Read(server);
        status.SchemaVersion = TStoreSchema::Server().Ensure(server, true);
    } catch (const TUserError& e) {
        status.Error = e.message();
    }
    return status;
}

QString TCompanyStore::WaitingText()
{
    const TOutboxCounts counts = Waiting();
    if (counts.Total() == 0)
        return {};
    const QString text = FormatText(
        Tr(MsgWaiting), {int64_t(counts.Readings), int64_t(counts.Backups), int64_t(counts.Images)});
    return IsOffline ? FormatText(Tr(MsgWaitingOffline), {text}) : text;
}

TCompanyStore::TCopied TCompanyStore::CopyLocal(const TBackupStore& backups, const QString& imageFolder,
                                                const QString& archiveFile)
{
    TCopied copied;
    if (!Enabled())
        return copied;
    // Each controller's events in runs shorter than the ring, each run as a reading of it: their
    // slots keep the distances of the order numbers. To a server without events of the controller
    // they go oldest first, each run after the one before. To one that has some already (readings
    // pushed since it was set up), newest first, each run overlapping the newer one, so that the
    // events the server knows place the older ones before them.
    TEventArchive local;
    local.FileName = archiveFile;
    TEventArchive company;
    company.Server = Url;
    constexpr qsizetype Overlap = 64;
    for (const TArchivedController& c : local.Controllers()) {
        const std::optional<std::vector<TArchivedEvent>> found = local.Query(c.DeviceType, c.Serial);
        if (!found || found->empty())
            continue;
        const std::vector<TArchivedEvent>& events = *found;
        const auto send = [&](qsizetype from, qsizetype to) {
            std::vector<TRingRecord> run;
            QCryptographicHash hash(QCryptographicHash::Sha256);
            hash.addData(QByteArray::number(c.DeviceType) + '\0' + c.Serial + '\0');
            for (qsizetype i = from; i < to; ++i) {
                run.push_back({events[size_t(i)].Slot, events[size_t(i)].Bytes});
                hash.addData(events[size_t(i)].Bytes);
            }
            copied.Events +=
                company.Add(c.DeviceType, c.Serial, run, TReadingPlan(),
                            QStringLiteral("events-") + QString::fromLatin1(hash.result().toHex()));
        };
        const qsizetype count = qsizetype(events.size());
        if (!company.Mark(c.DeviceType, c.Serial)) {
            for (qsizetype from = 0; from < count;) {
                qsizetype to = from + 1;
                while (to < count &&
                       events[size_t(to)].Sequence - events[size_t(from)].Sequence < EventLogCapacity)
                    ++to;
                send(from, to);
                from = to;
            }
            continue;
        }
        for (qsizetype to = count; to > 0;) {
            qsizetype from = to - 1;
            while (from > 0 &&
                   events[size_t(to - 1)].Sequence - events[size_t(from - 1)].Sequence < EventLogCapacity)
                --from;
            send(from, to);
            if (from == 0)
                break;
            // Each run ends before the one after it did: at least one event further back.
            to = std::min(to - 1, from + Overlap);
        }
    }

    TStoreDatabase server(*Url);
    server.Schema = &TStoreSchema::Server();
    server.Open();
    TServerBackups serverBackups(server);
    const QString host = TStoreOutbox::HostName();
    // Oldest first, as they were made: the server's retention then keeps the newest.
    QList<TBackupEntry> list = backups.List();
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        QFile file(it->Path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = file.readAll();
        const std::optional<TServerBackup> added =
            serverBackups.Add(it->DeviceType, it->Serial, text, it->Time, host,
                              BackupUid(it->DeviceType, it->Serial, it->Time, text));
        if (added && added->Added)
            ++copied.Backups;
    }
    TServerImages images(server);
    const QDir folder(imageFolder);
    for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("controller-*.img")}, QDir::Files)) {
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const std::optional<TControllerImageData> image = DecodeControllerImage(bytes);
        if (image && images.Put(image->DeviceType, image->Serial, bytes, info.lastModified().toUTC(), host))
            ++copied.Images;
    }
    return copied;
}
