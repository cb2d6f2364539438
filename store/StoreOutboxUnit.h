#pragma once

#include "store/EventArchiveUnit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class TStoreDatabase;

enum class TOutboxKind { Reading = 1, Backup = 2, Image = 3 };

// One job's result kept for the company's server. uid names it there, so that a push repeated
// after an interruption brings it once.
struct TOutboxItem
{
    qint64 Id = 0;
    QString Uid;
    TOutboxKind Kind = TOutboxKind::Reading;
    QDateTime MadeAt; // UTC
    QString Host;     // the computer that made it
    QByteArray Payload;
};

struct TOutboxCounts
{
    int Readings = 0;
    int Backups = 0;
    int Images = 0;
    int Total() const { return Readings + Backups + Images; }
};

// An event log reading as the outbox keeps it.
struct TReadingItem
{
    uint16_t DeviceType = 0;
    QByteArray Serial;
    std::vector<TRingRecord> Records;
    // How the reading was planned (TReadingPlan): the archive's event it goes on from, or that the
    // log does not go on from what was archived.
    std::optional<TRingRecord> Anchor;
    bool Breaks = false;
};
QByteArray EncodeReadingItem(const TReadingItem& item);
std::optional<TReadingItem> DecodeReadingItem(QByteArrayView payload);

// A backup as the outbox keeps it (its time is the item's).
struct TBackupItem
{
    QString DeviceType;
    QString Serial;
    QByteArray Text;
};
QByteArray EncodeBackupItem(const TBackupItem& item);
std::optional<TBackupItem> DecodeBackupItem(QByteArrayView payload);

// What the jobs kept for the server, waiting until it can be reached: a SQLite database under the
// user's data folder, the owner's only (backups hold the engineer password), written durably in one
// transaction per item, so that nothing is lost when the computer is switched off. An image
// replaces the image of its controller that still waits. Every failure throws TUserError.
class TStoreOutbox
{
public:
    TStoreOutbox();
    ~TStoreOutbox();
    TStoreOutbox(const TStoreOutbox&) = delete;
    TStoreOutbox& operator=(const TStoreOutbox&) = delete;

    // outbox.sqlite in the user's data folder unless set (tests set their own).
    QString FileName;
    QString Path() const;

    // Keeps the item with a fresh uid and this computer's name; returns it.
    TOutboxItem Add(TOutboxKind kind, const QByteArray& payload,
                    const QDateTime& madeAt = QDateTime::currentDateTimeUtc());
    // As Add, with the uid and host given (a copy of what was kept before, made the same each time).
    TOutboxItem Add(TOutboxKind kind, const QByteArray& payload, const QDateTime& madeAt, const QString& uid,
                    const QString& host);
    // The oldest items, at most count, after the one with id after.
    std::vector<TOutboxItem> Items(int count, qint64 after = 0);
    void Remove(qint64 id);
    // None when there is no outbox yet.
    TOutboxCounts Waiting();

    // This computer's name as the server keeps it with what it made.
    static QString HostName();

    void Close();

private:
    // False when reading and there is no outbox yet.
    bool Open(bool write);

    std::unique_ptr<TStoreDatabase> Database;
};
