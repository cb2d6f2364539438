#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One kept copy of what a controller held before an upload.
struct TBackupEntry
{
    QDateTime Time; // UTC
    QString DeviceType;
    QString Serial;
    QString Path;
};

// The copies of the controllers' configurations, as project files, one folder per controller
// (<device type>-<serial>) under the user's data folder, one file per copy named by its UTC time.
// They hold the engineer password as projects do: folders and files are the owner's only. Plain
// files; no device access and no widgets.
class TBackupStore
{
public:
    static constexpr int KeptPerController = 20;

    // Keeps text as the newest copy of this controller, unless the newest one holds the same text;
    // then drops the oldest beyond KeptPerController. Returns the file that holds the text. Throws
    // TUserError with the reason when the copy cannot be written; nothing is left half-written.
    QString Add(const QString& deviceType, const QString& serial, const QByteArray& text,
                const QDateTime& time = QDateTime::currentDateTimeUtc());
    // Newest first; only this controller's when serial is given.
    QList<TBackupEntry> List(const std::optional<QString>& serial = std::nullopt) const;
    // This controller's, newest first.
    QList<TBackupEntry> List(const QString& deviceType, const QString& serial) const;

    // The folder of all copies; "backups" in the user's data folder unless set (tests set their own).
    QString Folder;
    QString FolderPath() const;

    // The folder name of one controller and back: letters and digits stand as they are, any other
    // serial in hex after an "x", so that the name is a file name everywhere and splits again.
    static QString ControllerFolderName(const QString& deviceType, const QString& serial);
    static bool SplitControllerFolderName(const QString& name, QString& deviceType, QString& serial);
};
