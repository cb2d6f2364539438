/*
 * Keeps copies of controller configurations on disk and drops the oldest. Folder and file names
 * are the only index: a folder name encodes device type and serial, a file name encodes the time,
 * and both listings rebuild their entries from those names. Add relies on such a listing twice,
 * before writing to find the newest copy and afterwards to decide what to delete.
 */
#include "store/BackupStoreUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

namespace {

// Dashes stand in for the colons that Windows forbids in file names: 07:08:09.010 gives
// T07-08-09.010Z. Add and TimeOfFile share this format, so changing it hides the copies already
// kept.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd'T'HH-mm-ss.zzz'Z'");
const QString Suffix = QStringLiteral(".nlt");
constexpr QFile::Permissions OwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
constexpr QFile::Permissions OwnerOnlyFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

const char* const MsgFolderError =
    QT_TRANSLATE_NOOP("TBackupStore", "Не удалось создать папку резервных копий %s.");
const char* const MsgWriteError =
    QT_TRANSLATE_NOOP("TBackupStore", "Не удалось записать резервную копию в файл %s: %s");

QString Tr(const char* text)
{
    return QCoreApplication::translate("TBackupStore", text);
}

bool Plain(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(),
                                          [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); });
}

// Makes the folder, and the ones it needs, the owner's only.
bool MakeOwnFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, OwnerOnlyFolder);
}

std::optional<QDateTime> TimeOfFile(const QString& fileName)
{
    if (!fileName.endsWith(Suffix))
        return std::nullopt;
    QDateTime time = QDateTime::fromString(fileName.chopped(Suffix.size()), TimeFormat);
    if (!time.isValid())
        return std::nullopt;
    // The Z is literal text to the parser, which yields local time; this marks the value as UTC
    // without converting it.
    time.setTimeSpec(Qt::UTC);
    return time;
}

QList<TBackupEntry> ListFolder(const QDir& folder, const QString& deviceType, const QString& serial)
{
    QList<TBackupEntry> out;
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*") + Suffix}, QDir::Files)) {
        if (const std::optional<QDateTime> time = TimeOfFile(file.fileName()))
            out.append({*time, deviceType, serial, file.absoluteFilePath()});
    }
    return out;
}

void NewestFirst(QList<TBackupEntry>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const TBackupEntry& a, const TBackupEntry& b) {
        return a.Time != b.Time ? a.Time > b.Time : a.Path > b.Path;
    });
}

} // namespace

QString TBackupStore::FolderPath() const
{
    if (!Folder.isEmpty())
        return Folder;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("backups"));
}

namespace {

// As it is when it is letters and digits (and dashes, where allowed) and cannot pass for the hex
// form; otherwise "x" and the hex of its UTF-8.
QString EncodePart(const QString& part, bool dashes)
{
    const QString letters = dashes ? QString(part).remove(u'-') : part;
    if (Plain(letters) && !part.startsWith(u'x', Qt::CaseInsensitive) && !part.startsWith(u'-'))
        return part;
    // An empty part gives a lone "x", and "A 7" gives "x412037". A part that begins with x or X
    // also lands here, so "x1" becomes "x7831" and is not mistaken for hex.
    return QStringLiteral("x") + QString::fromLatin1(part.toUtf8().toHex());
}

bool DecodePart(const QString& part, bool dashes, QString& out)
{
    if (part.startsWith(u'x')) {
        const QByteArray hex = part.mid(1).toLatin1();
        const QByteArray bytes = QByteArray::fromHex(hex);
        // fromHex skips characters that are not hex digits, so encoding the result again and
        // comparing is what exposes a malformed name.
        if (bytes.toHex() != hex.toLower() || hex.size() % 2 != 0)
            return false;
        out = QString::fromUtf8(bytes);
        return true;
    }
    out = part;
    return Plain(dashes ? QString(part).remove(u'-') : part);
}

} // namespace

QString TBackupStore::ControllerFolderName(const QString& deviceType, const QString& serial)
{
    return EncodePart(deviceType, true) + u'-' + EncodePart(serial, false);
}

bool TBackupStore::SplitControllerFolderName(const QString& name, QString& deviceType, QString& serial)
{
    // The encoded serial holds no dash, so the last one is the separator: "QX-5-A12" splits into
    // "QX-5" and "A12".
    const qsizetype dash = name.lastIndexOf(u'-');
    if (dash <= 0 || dash == name.size() - 1)
        return false;
    return DecodePart(name.left(dash), true, deviceType) && DecodePart(name.mid(dash + 1), false, serial);
}

QList<TBackupEntry> TBackupStore::List(const QString& deviceType, const QString& serial) const
{
    QList<TBackupEntry> out = ListFolder(
        QDir(QDir(FolderPath()).filePath(ControllerFolderName(deviceType, serial))), deviceType, serial);
    NewestFirst(out);
    return out;
}

QList<TBackupEntry> TBackupStore::List(const std::optional<QString>& serial) const
{
    QList<TBackupEntry> out;
    const QDir root(FolderPath());
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QString type, number;
        // Folders whose names do not decode are passed over. The serial alone is compared, so
        // copies of different device types with that serial appear together.
        if (!SplitControllerFolderName(name, type, number) || (serial && number != *serial))
            continue;
        out += ListFolder(QDir(root.filePath(name)), type, number);
    }
    NewestFirst(out);
    return out;
}

QString TBackupStore::Add(const QString& deviceType, const QString& serial, const QByteArray& text,
                          const QDateTime& time)
{
    const QList<TBackupEntry> kept = List(deviceType, serial);
    if (!kept.isEmpty()) {
        QFile newest(kept.constFirst().Path);
        // Only the newest copy is compared; text equal to an older one is stored again. If the
        // newest cannot be read, a new copy is written.
        if (newest.open(QIODevice::ReadOnly) && newest.readAll() == text)
            return kept.constFirst().Path;
    }

    const QString root = FolderPath();
    const QString folder = QDir(root).filePath(ControllerFolderName(deviceType, serial));
    if (!MakeOwnFolder(root) || !MakeOwnFolder(folder))
        throw TUserError(FormatText(Tr(MsgFolderError), {QDir::toNativeSeparators(folder)}));

    // Two copies within one millisecond, or a clock that went back: the name moves on.
    QDateTime stamp = time.toUTC();
    // A newest copy at .500 and a clock at .200 give .501, so the new copy lists first and the
    // pruning below does not take it for an old one.
    if (!kept.isEmpty() && stamp <= kept.constFirst().Time)
        stamp = kept.constFirst().Time.addMSecs(1);
    QString path = QDir(folder).filePath(stamp.toString(TimeFormat) + Suffix);
    while (QFileInfo::exists(path)) {
        stamp = stamp.addMSecs(1);
        path = QDir(folder).filePath(stamp.toString(TimeFormat) + Suffix);
    }

    QSaveFile file(path);
    // Permissions are narrowed before the text goes in. QSaveFile writes to a temporary file, and
    // the final name gets the new text only at commit.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(OwnerOnlyFile) ||
        file.write(text) != text.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw TUserError(FormatText(Tr(MsgWriteError), {QDir::toNativeSeparators(path), reason}));
    }
    QFile::setPermissions(path, OwnerOnlyFile);

    // The oldest go once the new one is there.
    QList<TBackupEntry> all = List(deviceType, serial);
    // The list is newest first, so with 21 copies only index 20 goes. A failed removal is ignored
    // and tried again by the next Add that writes a copy.
    for (qsizetype i = KeptPerController; i < all.size(); ++i)
        QFile::remove(all[i].Path);
    return path;
}
