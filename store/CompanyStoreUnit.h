#pragma once

#include "store/BackupStoreUnit.h"
#include "store/StoreOutboxUnit.h"
#include "store/StoreUrlUnit.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

class IniFile;
class TEventArchive;

// The company's server beside the user's own stores. Every job keeps its result in the user's
// folders as before and, when a server is set, also in the outbox, from where it goes to the server
// at once, or later when the server cannot be reached: the job goes on as without a server, and
// says so once. Each call makes a connection of its own, so the calls may run in a worker thread
// (one at a time).
class TCompanyStore
{
public:
    // None: the user's folders only.
    std::optional<TStoreUrl> Url;
    // The outbox's file; the user's data folder unless set (tests set their own).
    QString OutboxFile;
    // After a failed attempt the jobs leave the server alone for this long (a push asked for by the
    // user tries at once), so that a site without network costs each job no time-out.
    int RetryAfterMs = 60000;

    bool Enabled() const { return Url.has_value(); }
    // The server a URL names (empty or "local": none). A text that is no such URL leaves the user's
    // folders only; the reason is returned then, else nothing.
    QString SetUrl(const QString& text);
    // [Store] Url of the settings file, as SetUrl.
    QString TakeSettings(const IniFile& settings);
    // True from a failed attempt to the next one that reaches the server.
    bool Offline() const { return IsOffline; }

    // Keeps the job's result for the server and pushes what waits. Returns what the user is to
    // read: empty, unless this is the first time the server cannot be reached (the work goes on
    // offline) or the outbox cannot be written (the result is then only in the user's folders).
    QString KeepBackup(const QString& deviceType, const QString& serial, const QByteArray& text,
                       const QDateTime& time);
    QString KeepImage(const QByteArray& image, const QDateTime& saved = QDateTime::currentDateTimeUtc());
    QString KeepReading(const TReadingItem& reading);
    // The server's image of this controller when it was saved after `than` (the time of this
    // computer's file; invalid for none). None when the server has no newer one or cannot be
    // reached; note as KeepBackup's.
    std::optional<QByteArray> NewerImage(uint16_t deviceType, const QByteArray& serial, const QDateTime& than,
                                         QString& note);
    // Runs work on the server's archive; false, with note as KeepBackup's, when the server cannot
    // be reached or fails (also when it failed a moment ago).
    bool WithServerArchive(const std::function<void(TEventArchive&)>& work, QString& note);
    // The server archive's newest event of this controller, by which a reading tells what is new
    // for the company; reached is false (and note as KeepBackup's) when the server cannot say.
    std::optional<TLogMark> ServerMark(uint16_t deviceType, const QByteArray& serial, bool& reached,
                                       QString& note);

    struct TPushOutcome
    {
        bool Reached = false;
        int Pushed = 0;
        QString Error; // why the server was not reached or failed
        QString Note;  // what the user is to read (see KeepBackup)
    };
    // What waits, to the server; at once unless soon is set and a recent attempt failed.
    TPushOutcome Push(bool soon = false);

    TOutboxCounts Waiting();

    // The company's backups (newest first; of one controller when deviceType and serial are given,
    // else of all), after what waits here went to the server; nullopt, with note as KeepBackup's,
    // when the server cannot be reached. Their Path is the copy FetchBackup makes.
    std::optional<QList<TBackupEntry>> Backups(const QString& deviceType, const QString& serial,
                                               QString& note);
    // The copy of a server's backup in the user's cache folder (the owner's only), made when not
    // there yet; a backup of the user's folder as it is. Throws TUserError.
    QString FetchBackup(const TBackupEntry& entry);
    // Where FetchBackup keeps its copies; the user's cache folder unless set (tests set their own).
    QString BackupCacheFolder;

    struct TStatus
    {
        bool Reached = false;
        int SchemaVersion = 0; // the server's
        QString User;          // as the server knows the login
        QString Error;         // why the server was not reached, or its tables are not usable
        TOutboxCounts Waiting;
    };
    // store-status: whether the server can be reached now, its schema, what waits.
    TStatus Status();
    // The status line's words for what waits; empty when nothing does (or no server is set).
    QString WaitingText();

    struct TCopied
    {
        int Events = 0;
        int Backups = 0;
        int Images = 0;
    };
    // store-push: the archive, backups and images in the user's folders to the server, each once
    // however often it runs (an event the server has, by its slot and bytes, is not added again,
    // nor a backup it has, by its time and text; an image replaces only an older one). Throws
    // TUserError.
    TCopied CopyLocal(const TBackupStore& backups, const QString& imageFolder, const QString& archiveFile);

    // A backup's uid, made from what it is, so that the outbox and a copy of the folder name it alike.
    static QString BackupUid(const QString& deviceType, const QString& serial, const QDateTime& time,
                             const QByteArray& text);

private:
    // A failure to reach the server: the note the first time.
    QString Failed(const QString& reason);
    bool MayTry(bool soon) const;
    QString Keep(TOutboxKind kind, const QByteArray& payload, const QDateTime& madeAt, const QString& uid);

    std::atomic<bool> IsOffline{false};
    std::atomic<qint64> FailedAt{0}; // ms since the epoch
};
