#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One kept copy of what a controller held before an upload.
struct TBackupEntry
{
    QDateTime Time; // UTC
    QString DeviceType;
    QString Serial;
    QString Path;
    // A backup of the company's server: its row, and who made it on which computer (the database
    // user, the host name). Path is where TCompanyStore::FetchBackup puts its copy.
    qint64 ServerId = 0;
    QString MadeBy;
    QString Host;
};

// The copies of the controllers' configurations, as project files, one folder per controller
// (<device type>-<serial>) under the user's data folder, one file per copy named by the UTC time
// it was made. They hold the engineer password as projects do: the folders are made the owner's
// only, and the files. Only regular files of at most MaxFileSize are copies: a link, a FIFO or a
// device in the folder is never followed or read, and a link in a controller's place is not
// written through. Plain files; no device access and no widgets.
class TBackupStore
{
public:
    static constexpr int KeptPerController = 20;
    static constexpr qint64 MaxFileSize = 10 * 1024 * 1024; // a project is far smaller

    // Keeps text as the newest copy of this controller, unless the newest one holds the same text;
    // then drops the oldest beyond KeptPerController. Returns the file that holds the text. Throws
    // TUserError with the reason when the copy cannot be written; nothing is left half-written.
    // What was skipped on the way (entries that are no copies) goes into warnings.
    QString Add(const QString& deviceType, const QString& serial, const QByteArray& text,
                const QDateTime& time = QDateTime::currentDateTimeUtc(), QStringList* warnings = nullptr);
    // Newest first; only this controller's when serial is given. Entries that look like copies but
    // are none go into skipped, with why.
    QList<TBackupEntry> List(const std::optional<QString>& serial = std::nullopt,
                             QStringList* skipped = nullptr) const;
    // This controller's, newest first.
    QList<TBackupEntry> List(const QString& deviceType, const QString& serial,
                             QStringList* skipped = nullptr) const;

    // The folder of all copies; "backups" in the user's data folder unless set (tests set their own).
    QString Folder;
    QString FolderPath() const;

    // The folder name of one controller and back: letters and digits stand as they are, any other
    // serial in hex after an "x", so that the name is a file name everywhere and splits again.
    static QString ControllerFolderName(const QString& deviceType, const QString& serial);
    static bool SplitControllerFolderName(const QString& name, QString& deviceType, QString& serial);
};
