#include "store/BackupStoreUnit.h"

#include "common/FileReadUnit.h"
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
const char* const MsgFolderIsLink = QT_TRANSLATE_NOOP(
    "TBackupStore", "Папка резервных копий %s — символическая ссылка; через неё ничего не записывается.");
const char* const MsgWriteError =
    QT_TRANSLATE_NOOP("TBackupStore", "Не удалось записать резервную копию в файл %s: %s");
const char* const MsgSkipped =
    QT_TRANSLATE_NOOP("TBackupStore", "Пропущено в папке резервных копий: %s (%s).");
const char* const MsgNotRegular = QT_TRANSLATE_NOOP("TBackupStore", "это не обычный файл");
const char* const MsgTooLarge = QT_TRANSLATE_NOOP("TBackupStore", "файл больше %d МБ");

QString Tr(const char* text)
{
    return QCoreApplication::translate("TBackupStore", text);
}

bool Plain(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(),
                                          [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); });
}

// Where nothing stands, not even a link that leads nowhere.
bool IsFree(const QString& path)
{
    const QFileInfo info(path);
    return !info.exists() && !info.isSymLink();
}

// Makes the folder the owner's only, with the ones it needs. One that is there already keeps what it
// is; a link is not followed to change the mode of what it points to, and where links are not
// allowed (inside the backups folder) it is refused.
void MakeOwnFolder(const QString& path, bool linkAllowed)
{
    const QFileInfo info(path);
    bool made = false;
    if (info.isSymLink()) {
        if (!linkAllowed)
            throw TUserError(FormatText(Tr(MsgFolderIsLink), {QDir::toNativeSeparators(path)}));
        made = info.isDir();
    } else if (info.isDir()) {
        made = QFile::setPermissions(path, OwnerOnlyFolder);
    } else {
        made = !info.exists() && QDir().mkpath(info.absolutePath()) && QDir().mkdir(path, OwnerOnlyFolder);
    }
    if (!made)
        throw TUserError(FormatText(Tr(MsgFolderError), {QDir::toNativeSeparators(path)}));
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

// Links, FIFOs and devices too, so that they are said instead of passed over.
QList<TBackupEntry> ListFolder(const QDir& folder, const QString& deviceType, const QString& serial,
                               QStringList* skipped)
{
    QList<TBackupEntry> out;
    for (const QFileInfo& file :
         folder.entryInfoList({QStringLiteral("*") + Suffix}, QDir::Files | QDir::System | QDir::Hidden)) {
        const std::optional<QDateTime> time = TimeOfFile(file.fileName());
        if (!time)
            continue;
        QString why;
        if (file.isSymLink() || !file.isFile())
            why = Tr(MsgNotRegular);
        else if (file.size() > TBackupStore::MaxFileSize)
            why = FormatText(Tr(MsgTooLarge), {int64_t(TBackupStore::MaxFileSize / (1024 * 1024))});
        if (why.isEmpty())
            out.append({*time, deviceType, serial, file.absoluteFilePath(), 0, {}, {}});
        else if (skipped)
            *skipped << FormatText(Tr(MsgSkipped), {QDir::toNativeSeparators(file.absoluteFilePath()), why});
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

QList<TBackupEntry> TBackupStore::List(const QString& deviceType, const QString& serial,
                                       QStringList* skipped) const
{
    const QString folder = QDir(FolderPath()).filePath(ControllerFolderName(deviceType, serial));
    QList<TBackupEntry> out;
    if (QFileInfo(folder).isSymLink()) {
        if (skipped)
            *skipped << FormatText(Tr(MsgSkipped), {QDir::toNativeSeparators(folder), Tr(MsgNotRegular)});
        return out;
    }
    out = ListFolder(QDir(folder), deviceType, serial, skipped);
    NewestFirst(out);
    return out;
}

QList<TBackupEntry> TBackupStore::List(const std::optional<QString>& serial, QStringList* skipped) const
{
    QList<TBackupEntry> out;
    const QDir root(FolderPath());
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        QString type, number;
        if (!SplitControllerFolderName(name, type, number) || (serial && number != *serial))
            continue;
        out += ListFolder(QDir(root.filePath(name)), type, number, skipped);
    }
    NewestFirst(out);
    return out;
}

QString TBackupStore::Add(const QString& deviceType, const QString& serial, const QByteArray& text,
                          const QDateTime& time, QStringList* warnings)
{
    const QList<TBackupEntry> kept = List(deviceType, serial, warnings);
    if (!kept.isEmpty()) {
        QString why;
        const std::optional<QByteArray> newest = ReadRegularFile(kept.constFirst().Path, MaxFileSize, why);
        if (newest && *newest == text)
            return kept.constFirst().Path;
        if (!newest && warnings)
            *warnings << FormatText(Tr(MsgSkipped), {QDir::toNativeSeparators(kept.constFirst().Path), why});
    }

    const QString root = FolderPath();
    const QString folder = QDir(root).filePath(ControllerFolderName(deviceType, serial));
    // The backups folder may be a link the user made; what lies in it is the program's own.
    MakeOwnFolder(root, true);
    MakeOwnFolder(folder, false);

    // Named by the time it was made; two within one millisecond move on to a free name.
    QDateTime stamp = time.toUTC();
    QString path = QDir(folder).filePath(stamp.toString(TimeFormat) + Suffix);
    while (!IsFree(path)) {
        stamp = stamp.addMSecs(1);
        path = QDir(folder).filePath(stamp.toString(TimeFormat) + Suffix);
    }

    QSaveFile file(path);
    QString reason;
    // Unbuffered: a buffered write that fails only at the flush (a full disk) would still be
    // committed, cut short.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !file.setPermissions(OwnerOnlyFile)) {
        reason = file.errorString();
    } else {
        // A write that stops short (a full disk) says why only when it is tried again.
        qsizetype done = 0;
        while (done < text.size()) {
            const qint64 n = file.write(text.constData() + done, text.size() - done);
            if (n <= 0)
                break;
            done += qsizetype(n);
        }
        if (done < text.size() || !file.commit())
            reason = file.errorString();
    }
    if (!reason.isEmpty()) {
        file.cancelWriting();
        throw TUserError(FormatText(Tr(MsgWriteError), {QDir::toNativeSeparators(path), reason}));
    }
    QFile::setPermissions(path, OwnerOnlyFile);

    // The oldest go once the new one is there; the new one stays even among copies dated later.
    QList<TBackupEntry> all = List(deviceType, serial);
    for (qsizetype i = KeptPerController; i < all.size(); ++i)
        if (all[i].Path != path)
            QFile::remove(all[i].Path);
    return path;
}
