#include "common/FileWriteUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QString WriteWholeFile(const QString& file, const QByteArray& data)
{
    // QFileInfo looks through symbolic links: a link to a device is a device here.
    const QFileInfo info(file);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        QFile direct(file);
        if (!direct.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return direct.errorString();
        if (direct.write(data) != data.size())
            return direct.errorString();
        direct.close();
        return direct.error() == QFileDevice::NoError ? QString() : direct.errorString();
    }
    // QSaveFile writes beside the link's target and keeps the target's permissions. Unbuffered: a
    // buffered write that fails only at the flush (a full disk) would still be committed, cut short.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return out.errorString();
    // A write that stops short says why only when it is tried again.
    qsizetype done = 0;
    while (done < data.size()) {
        const qint64 n = out.write(data.constData() + done, data.size() - done);
        if (n <= 0)
            break;
        done += qsizetype(n);
    }
    if (done < data.size() || !out.commit()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        return reason;
    }
    return QString();
}

QString AppendToRegularFile(const QString& file, const QByteArray& data)
{
    const QString notRegular = QStringLiteral("not a regular file");
#ifdef Q_OS_UNIX
    // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader for ever.
    const int fd = ::open(QFile::encodeName(file).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int openError = errno;
        // A FIFO without a reader refuses a non-blocking open (ENXIO): say what it is instead.
        struct stat st = {};
        if (::stat(QFile::encodeName(file).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return notRegular;
        return QString::fromLocal8Bit(std::strerror(openError));
    }
    QString error;
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        error = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(st.st_mode))
        error = notRegular;
    for (qsizetype done = 0; error.isEmpty() && done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = QString::fromLocal8Bit(std::strerror(errno));
        else
            done += n;
    }
    ::close(fd);
    return error;
#else
    const QFileInfo info(file);
    if (info.exists() && !info.isFile())
        return notRegular;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return f.errorString();
    if (f.write(data) != data.size())
        return f.errorString();
    return QString();
#endif
}
