#include "BoxAnswerer.h"
#include "PostgresGuard.h"
#include "app/BackupsDialogUnit.h"
#include "app/MainUnit.h"
#include "app/StartupUnit.h"
#include "app/StoreDialogUnit.h"
#include "editors/AllZonesEditorUnit.h"
#include "editors/ZoneEditorUnit.h"
#include "eventlog/EventLogFrameUnit.h"
#include "simulator/ControllerSimulatorUnit.h"
#include "store/ServerBackupsUnit.h"
#include "store/StoreDatabaseUnit.h"
#include "store/StoreSchemaUnit.h"
#include <QSpinBox>

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

// The window with the company's server: the backups dialog lists the server's backups with who
// made each one and opens them, the status line says what waits while the server is away, and
// "Хранилище..." sends it.
class TestStoreWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir Dir;
    std::unique_ptr<TPostgresGuard> Server;

    struct TWindow
    {
        TControllerSimulator Sim;
        QTemporaryDir Folders;
        TfrmMain W{{Sim.SlavePath()}};
        explicit TWindow(const QString& url)
        {
            W.Operations().Image.Folder = Folders.filePath(QStringLiteral("images"));
            W.Session().Backups.Folder = Folders.filePath(QStringLiteral("backups"));
            W.Operations().Archive.FileName = Folders.filePath(QStringLiteral("events.sqlite"));
            W.Session().Company.SetUrl(url);
            W.Session().Company.OutboxFile = Folders.filePath(QStringLiteral("outbox.sqlite"));
            W.Session().Company.BackupCacheFolder = Folders.filePath(QStringLiteral("server-backups"));
            W.Session().Company.RetryAfterMs = 0;
        }
        QString Upload(QStringList* boxes = nullptr)
        {
            TBoxAnswerer answerer(QMessageBox::Ok);
            QTest::mouseClick(W.btnUpload, Qt::LeftButton);
            if (boxes)
                *boxes = answerer.Texts;
            return W.lblStatus->text();
        }
    };
    static QString Done() { return QStringLiteral("Операция выполнена успешно"); }

private slots:
    void initTestCase()
    {
        if (!TPostgresGuard::Available())
            QSKIP("PostgreSQL 15 (Debian's postgresql) or Qt's driver (libqt6sql6-psql) is not installed");
        QVERIFY(QDir::setCurrent(Dir.path()));
        FixSettingsFileName(Dir.filePath(QStringLiteral("qxr5148-config")));
        Server = std::make_unique<TPostgresGuard>();
        QVERIFY2(Server->Failure.isEmpty(), qPrintable(Server->Failure));
        qputenv("PGPASSWORD", TPostgresGuard::OwnerPassword);
    }
    void cleanupTestCase() { Server.reset(); }

    void backupsOfTheCompany()
    {
        const QString url = Server->NewDatabase();
        TWindow t(url);
        t.W.Zones()->ZoneEditor(1)->NameEdit()->setText(QStringLiteral("Первый"));
        QCOMPARE(t.Upload(), Done());
        t.W.Zones()->ZoneEditor(1)->NameEdit()->setText(QStringLiteral("Второй"));
        QStringList boxes;
        QCOMPARE(t.Upload(&boxes), Done());
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'\n'))); // nothing to say online
        // A colleague's backup of the same controller, made on another computer.
        {
            TStoreDatabase db(TStoreUrl::Parse(url));
            db.Schema = &TStoreSchema::Server();
            const TBackupEntry own = t.W.Session().Backups.List().constFirst();
            TServerBackups(db).Add(own.DeviceType, own.Serial, "[Z2]\r\nName=Colleague\r\n",
                                   QDateTime::currentDateTimeUtc().addSecs(60), QStringLiteral("laptop-2"));
        }
        int shown = 0;
        t.W.BackupsDialogShown = [&](TfrmBackups& d) {
            ++shown;
            QCOMPARE(d.lvBackups->topLevelItemCount(), 3); // before each upload, and the colleague's
            QVERIFY(d.lvBackups->topLevelItem(0)->text(4).contains(QStringLiteral("laptop-2")));
            QVERIFY(d.lvBackups->topLevelItem(0)->text(4).contains(QLatin1String(TPostgresGuard::Owner)));
            QVERIFY(d.lvBackups->topLevelItem(1)->text(3).contains(QStringLiteral("№")));
            d.lvBackups->setCurrentItem(d.lvBackups->topLevelItem(0));
            d.btnOpen->click();
        };
        TBoxAnswerer discard(QMessageBox::Discard);
        t.W.ShowBackups();
        QCOMPARE(shown, 1);
        // The colleague's backup, brought from the server, is in the window; its copy is the owner's only.
        QCOMPARE(t.W.Zones()->ZoneEditor(1)->NameEdit()->text(), QStringLiteral("Colleague"));
        const QFileInfoList copies =
            QDir(t.Folders.filePath(QStringLiteral("server-backups"))).entryInfoList(QDir::Files);
        QCOMPARE(copies.size(), 1);
        QVERIFY(!(copies.front().permissions() & (QFile::ReadGroup | QFile::ReadOther)));
    }

    // The server goes away: the reading completes, says so once, the status line counts what
    // waits; back again, "Хранилище..." sends it and the status line says nothing.
    void offlineAndBack()
    {
        const QString url = Server->NewDatabase();
        TWindow t(url);
        t.Sim.Memory().FillEventLog(40, QDateTime::currentDateTime());
        Server->Stop();
        TBoxAnswerer answerer(QMessageBox::Ok);
        t.W.EventLog()->seEventCount->setValue(40);
        QTest::mouseClick(t.W.btnRead, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!t.W.lblStore->isHidden(), 60000);
        QVERIFY2(t.W.lblStore->text().contains(QStringLiteral("недоступен")),
                 qPrintable(t.W.lblStore->text()));
        QCOMPARE(answerer.Texts.filter(QStringLiteral("Программа работает без сервера")).size(), 1);
        // A second reading says nothing new: the status line holds it.
        QTest::mouseClick(t.W.btnRead, Qt::LeftButton);
        QCOMPARE(answerer.Texts.filter(QStringLiteral("Программа работает без сервера")).size(), 1);

        Server->Start();
        QVERIFY2(Server->Failure.isEmpty(), qPrintable(Server->Failure));
        int shown = 0;
        t.W.StoreDialogShown = [&](TfrmStore& d) {
            ++shown;
            QVERIFY2(d.lblState->text().contains(QLatin1String(TPostgresGuard::Owner)),
                     qPrintable(d.lblState->text()));
            d.btnPush->click();
            QVERIFY2(d.lblResult->text().contains(QStringLiteral("Отправлено")),
                     qPrintable(d.lblResult->text()));
        };
        QTest::mouseClick(t.W.btnStore, Qt::LeftButton);
        QCOMPARE(shown, 1);
        QVERIFY(t.W.lblStore->isHidden());
        TEventArchive company;
        company.Server = TStoreUrl::Parse(url);
        const auto events = company.Query(0x5155, t.Sim.Identity().Serial);
        QVERIFY(events);
        QCOMPARE(int(events->size()), 40);
    }
};

QTEST_MAIN(TestStoreWindow)
#include "tst_storewindow.moc"
