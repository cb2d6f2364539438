#include "app/EventArchiveViewUnit.h"
#include "eventlog/EventLogFrameUnit.h"
#include "simulator/SimulatorEventsUnit.h"
#include "store/EventArchiveUnit.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

std::vector<TRingRecord> Reading(int count, int day)
{
    std::vector<TRingRecord> records;
    for (int i = 0; i < count; ++i)
        records.push_back(
            {i, MakeEventRecord(16, QDateTime(QDate(2026, 12, day), QTime(8, i), Qt::UTC), uint32_t(i))});
    return records;
}

} // namespace

// The event log tab's "Показать:" list over the event archive: the archive picked there is shown,
// and one that cannot be shown is said, with the last reading shown in its place.
class TestArchiveView : public QObject
{
    Q_OBJECT
private slots:
    void archiveThatCannotBeShown_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("none") << "";
        QTest::newRow("damaged") << "damaged";
        QTest::newRow("locked by another program") << "locked";
        QTest::newRow("removed") << "removed";
        QTest::newRow("the controller no longer in it") << "replaced";
    }
    void archiveThatCannotBeShown()
    {
        QFETCH(QString, fault);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("events.sqlite"));
        TEventArchive archive;
        archive.FileName = file;
        archive.BusyTimeoutMs = 100;
        archive.Add(0x5155, "AB123", Reading(30, 1));
        archive.Add(0x5155, "CD456", Reading(20, 2)); // read last: first in the list
        TEventLogFrame frame;
        frame.Describe = [](const QByteArray&) { return QStringList{QStringLiteral("событие")}; };
        QStringList warnings;
        TEventArchiveView view(frame, archive, [&](const QString& text) { warnings << text; });
        view.Refresh();
        QCOMPARE(frame.cbSource->count(), 3);
        QByteArray reading;
        for (const TRingRecord& r : Reading(5, 3))
            reading += r.Bytes;
        frame.ShowEvents(reading);

        QSqlDatabase other;
        archive.Close();
        if (fault == u"damaged") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.write(QByteArray(100, 'x')); // the header
        } else if (fault == u"locked") {
            other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(file);
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
            QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QVERIFY(q.exec(QStringLiteral("DELETE FROM events")));
        } else if (fault == u"removed") {
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(file + QLatin1String(suffix));
        } else if (fault == u"replaced") {
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(file + QLatin1String(suffix));
            // Another database in its place: its second controller is another one.
            archive.Add(0x5155, "EF789", Reading(10, 4));
            archive.Add(0x5155, "GH012", Reading(15, 5));
        }
        frame.cbSource->setCurrentIndex(2); // AB123
        if (fault.isEmpty()) {
            QCOMPARE(warnings, QStringList());
            QCOMPARE(frame.ShownArchive(), 1);
            QCOMPARE(frame.EventRowCount(), 30);
        } else {
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings[0].startsWith(
                         QStringLiteral("Архив контроллера AB123 не показан, показано последнее чтение.")),
                     qPrintable(warnings[0]));
            QVERIFY2(warnings[0].contains(QDir::toNativeSeparators(file)), qPrintable(warnings[0]));
            QCOMPARE(frame.ShownArchive(), -1);
            QCOMPARE(frame.cbSource->currentIndex(), 0);
            QCOMPARE(frame.EventRowCount(), 5);
        }
        if (other.isValid()) {
            QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
            other.close();
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        }
    }
};

QTEST_MAIN(TestArchiveView)
#include "tst_archiveview.moc"
