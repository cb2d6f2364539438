#include "common/FileReadUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char* const MsgNotRegular = QT_TRANSLATE_NOOP("FileRead", "это не обычный файл");
const char* const MsgTooLarge = QT_TRANSLATE_NOOP("FileRead", "файл больше %1 байт");

QString Tr(const char* text)
{
    return QCoreApplication::translate("FileRead", text);
}

} // namespace

std::optional<QByteArray> ReadRegularFile(const QString& file, qint64 maxSize, QString& error)
{
#ifdef Q_OS_UNIX
    // O_NOFOLLOW: a link is not followed; O_NONBLOCK: a FIFO does not wait for a writer.
    const int fd = ::open(QFile::encodeName(file).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ELOOP ? Tr(MsgNotRegular) : QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    std::optional<QByteArray> data;
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        error = Tr(MsgNotRegular);
    } else if (st.st_size > maxSize) {
        error = Tr(MsgTooLarge).arg(maxSize);
    } else {
        // The size on record may lie (a file still growing): no more than allowed is read.
        QByteArray bytes;
        bytes.reserve(qsizetype(st.st_size) + 1);
        char chunk[65536];
        while (error.isEmpty() && bytes.size() <= maxSize) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error = QString::fromLocal8Bit(std::strerror(errno));
            else if (n == 0)
                break;
            else
                bytes.append(chunk, qsizetype(n));
        }
        if (error.isEmpty() && bytes.size() > maxSize)
            error = Tr(MsgTooLarge).arg(maxSize);
        else if (error.isEmpty())
            data = bytes;
    }
    ::close(fd);
    return data;
#else
    const QFileInfo info(file);
    if (info.isSymLink() || !info.isFile()) {
        error = Tr(MsgNotRegular);
        return std::nullopt;
    }
    if (info.size() > maxSize) {
        error = Tr(MsgTooLarge).arg(maxSize);
        return std::nullopt;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = f.read(maxSize + 1);
    if (f.error() != QFileDevice::NoError) {
        error = f.errorString();
        return std::nullopt;
    }
    if (bytes.size() > maxSize) {
        error = Tr(MsgTooLarge).arg(maxSize);
        return std::nullopt;
    }
    return bytes;
#endif
}
