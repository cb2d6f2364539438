#include "common/FileWriteUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whatever is waiting at a descriptor opened without blocking; empty when nothing came.
QByteArray Pending(int fd)
{
    QByteArray got;
    char buffer[256];
    // Stops at end of file (0) as well as at an error (-1), which is what a non-blocking
    // descriptor returns when nothing is waiting.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    return got;
}

// A file that cannot be opened yields a marker text, so a comparison fails visibly and is not
// mistaken for an empty file.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Closes the descriptor however the test ends.
struct TFd
{
    // -1 means no descriptor is held, and the destructor then closes nothing.
    int Fd = -1;
    ~TFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

} // namespace

class TestFileWrite : public QObject
{
    Q_OBJECT
    QTemporaryDir Dir;

private slots:
    // A disk that takes no more (a file size limit here) keeps the file as it was and says why in
    // the system's words, however much of the new content would have fitted.
    void fullDiskKeepsTheFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("within one buffer") << 10000;
        QTest::newRow("beyond it") << 200000;
    }
    void fullDiskKeepsTheFile()
    {
        QFETCH(int, size);
        const QString file = Dir.filePath(QStringLiteral("full-%1.nlt").arg(size));
        QVERIFY(WriteWholeFile(file, "old").isEmpty());
        rlimit limit{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &limit) == 0);
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit full{4096, limit.rlim_max};
        QVERIFY(setrlimit(RLIMIT_FSIZE, &full) == 0);
        const QString reason = WriteWholeFile(file, QByteArray(size, 'x'));
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, handler);
        QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(FileBytes(file), QByteArray("old"));
        QCOMPARE(QDir(Dir.path()).entryList({QFileInfo(file).fileName() + u'*'}, QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(file).fileName()});
    }

    // A regular file, new or through a link, gets the lines one after the other.
    void appendToRegularFile()
    {
        const QString file = Dir.filePath(QStringLiteral("traffic.log"));
        QCOMPARE(AppendToRegularFile(file, "one\r\n"), QString());
        QCOMPARE(AppendToRegularFile(file, "two\r\n"), QString());
        const QString link = Dir.filePath(QStringLiteral("link.log"));
        // The link is made at the second path and points to the first, so the third line must land
        // in the original file.
        QVERIFY(QFile::link(file, link));
        QCOMPARE(AppendToRegularFile(link, "three\r\n"), QString());
        QCOMPARE(FileBytes(file), QByteArray("one\r\ntwo\r\nthree\r\n"));
    }

    // Anything else in the log's place is refused at once and gets nothing: a FIFO that has a reader,
    // a terminal, /dev/null, a folder, a missing folder.
    void refuseWhatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error"); // empty: any
        // These kinds must give exactly this text; the missing folder below may fail with another
        // message.
        for (const char* kind : {"fifo with a reader", "fifo without one", "terminal", "/dev/null", "folder"})
            QTest::newRow(kind) << QString::fromLatin1(kind) << QStringLiteral("not a regular file");
        QTest::newRow("missing folder") << QStringLiteral("missing folder") << QString();
    }
    void refuseWhatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        // Makes a file name of the kind: "fifo with a reader" becomes "log-fifo-with-a-reader".
        // The terminal, /dev/null and missing folder rows replace it below.
        QString target =
            Dir.filePath(QStringLiteral("log-") + QString(kind).replace(u' ', u'-').remove(u'/'));
        // Declared outside the branches so that the reading end stays open during the append and
        // the check after it. The test macros return early on failure, and the destructor still
        // closes it.
        TFd reader;
        if (kind.startsWith(QLatin1String("fifo"))) {
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
            if (kind == QLatin1String("fifo with a reader")) {
                // Without O_NONBLOCK this open would wait for a writer and the test would hang.
                reader.Fd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_NONBLOCK);
                QVERIFY(reader.Fd >= 0);
            }
        } else if (kind == QLatin1String("terminal")) {
            // The test holds the master side of a pseudo-terminal and gives the slave's path to
            // the function, so written bytes would arrive here. O_NOCTTY keeps it from becoming
            // the controlling terminal; grantpt and unlockpt must come before the slave is opened.
            reader.Fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
            QVERIFY(reader.Fd >= 0);
            QVERIFY(::grantpt(reader.Fd) == 0 && ::unlockpt(reader.Fd) == 0);
            target = QFile::decodeName(::ptsname(reader.Fd));
        } else if (kind == QLatin1String("/dev/null")) {
            target = kind;
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(target));
        } else {
            target = Dir.filePath(QStringLiteral("no-such-folder/traffic.log"));
        }
        // For the FIFO without a reader, a plain blocking open for writing would wait here for
        // good.
        const QString got = AppendToRegularFile(target, "2026-01-01 00:00:00.000 line\r\n");
        QVERIFY2(!got.isEmpty(), qPrintable(kind));
        if (!error.isEmpty())
            QCOMPARE(got, error);
        // Applies to the FIFO with a reader and the terminal, the two kinds that leave a
        // descriptor open.
        if (reader.Fd >= 0)
            QCOMPARE(Pending(reader.Fd), QByteArray());
        // The refused append must not have created the parent folder on its way.
        QVERIFY(!QFile::exists(Dir.filePath(QStringLiteral("no-such-folder"))));
    }
};

QTEST_GUILESS_MAIN(TestFileWrite)
#include "tst_filewrite.moc"
