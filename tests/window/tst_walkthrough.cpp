#include "TestLanguage.h"
#include "BoxAnswerer.h"
#include "app/BackupCheckBoxUnit.h"
#include "app/BackupsDialogUnit.h"
#include "app/CompareDialogUnit.h"
#include "app/FullUploadUnit.h"
#include "app/MainUnit.h"
#include "app/StartupUnit.h"
#include "common/IniFile.h"
#include "common/UserError.h"
#include "editors/AccessUserRecordUnit.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AllZonesEditorUnit.h"
#include "editors/EnrollCardUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "editors/UserEditorUnit.h"
#include "editors/ZoneEditorUnit.h"
#include "eventlog/EventLogFrameUnit.h"
#include "simulator/ControllerSimulatorUnit.h"
#include "simulator/SimulatorEventsUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <memory>

// What an installer meets on the way through the window: a blank controller, the questions and
// texts of the jobs.
class TestWalkthrough : public QObject
{
    Q_OBJECT
private:
    // Also the working directory of the run. Files written by one test stay here for the later
    // ones until the test object is destroyed.
    QTemporaryDir Dir;
    TTestLanguage Languages;

    void Language(bool english) { Languages.Set(english); }

    // The check boxes and lists of the page shown that cannot be seen whole without scrolling
    // sideways.
    static QStringList CutControls(TfrmMain& w)
    {
        QStringList cut;
        QWidget* page = w.tabEditors->currentWidget();
        QList<QWidget*> controls;
        for (QCheckBox* b : page->findChildren<QCheckBox*>())
            controls << b;
        for (QComboBox* c : page->findChildren<QComboBox*>())
            controls << c;
        for (QWidget* c : controls)
            if (c->isVisible() && c->visibleRegion().boundingRect().width() != c->width())
                cut << c->objectName() + QStringLiteral(" ") +
                           (qobject_cast<QCheckBox*>(c) ? qobject_cast<QCheckBox*>(c)->text() : QString());
        return cut;
    }

    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        // Opening for writing truncates, so a name can be used again with other contents. A short
        // write is as fatal as a failed open: QVERIFY cannot be used in a function that returns a
        // value.
        QFile f(Dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
        // The file is flushed and closed when f goes out of scope, so the caller gets the path of
        // a complete file.
        return f.fileName();
    }

    static QPushButton* ImportButton(TfrmMain& w)
    {
        return w.AccessUsers()->findChild<QPushButton*>(QStringLiteral("btnImport"));
    }

    static TAccessUserRecordDynArray Listed(int count)
    {
        // Equal counts give equal lists, which lets a test compare Records() with a fresh
        // Listed(). Names count from 1: index 4 is "Сотрудник 5".
        auto records = TAccessUserRecordDynArray(size_t(count));
        for (int i = 0; i < count; ++i)
            SetRecordName(records[size_t(i)], QStringLiteral("Сотрудник %1").arg(i + 1));
        return records;
    }

    static void RunJob(TfrmMain& w, QPushButton* button)
    {
        // The job may go on after the click returns, so the wait keeps the event loop turning
        // until the window reports no operation, for up to a minute.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning(), 60000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        QVERIFY(QDir::setCurrent(Dir.path()));
        // Must come before the first window is built, so that the settings used are those in the
        // temporary folder.
        FixSettingsFileName(Dir.filePath(QStringLiteral("qxr5148-config")));
    }

    // Runs before each test and each data row, so both rows of smallScreen start without saved
    // settings. A missing file does no harm here.
    void init() { QFile::remove(SettingsFileName()); }

    // Erased memory reads as empty fields, and putting those back asks nothing: there is no old
    // value to lose.
    void blankControllerShowsEmptyFieldsAndAsksNothing()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        w.show();
        TBoxAnswerer boxes;
        RunJob(w, w.btnDownload);
        QVERIFY2(boxes.Texts.isEmpty(), qPrintable(boxes.Texts.join(QLatin1Char('\n'))));
        // A byte of 0xFF, usual in erased memory, is "я" in Windows-1251, so two in a row betray
        // raw memory shown as text. The search covers the edits of all pages, not just the page
        // shown.
        QStringList filled;
        for (QLineEdit* e : w.findChildren<QLineEdit*>())
            if (e->text().contains(QStringLiteral("яя")) || e->text().contains(QStringLiteral("??")))
                filled << e->objectName() + QStringLiteral(": ") + e->text();
        QVERIFY2(filled.isEmpty(), qPrintable(filled.join(QLatin1Char('\n'))));

        // Sends back what was just read. The same answerer goes on collecting, so the check after
        // this covers both jobs.
        RunJob(w, w.btnUpload);
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
        QVERIFY2(boxes.Texts.isEmpty(), qPrintable(boxes.Texts.join(QLatin1Char('\n'))));
    }

    // "Взять значения устройства" in the compare dialog: the status says what was done, and the
    // installer stays on the user he had selected. The edit is given up when asked.
    void takingTheControllersValuesKeepsThePlace()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        w.show();
        w.AccessUsers()->SetRecords(Listed(6));
        TBoxAnswerer boxes(QMessageBox::Discard);
        RunJob(w, w.btnUpload);
        TAccessUserRecordDynArray changed = Listed(6);
        SetRecordName(changed[4], QStringLiteral("Другое имя"));
        w.AccessUsers()->SetRecords(changed);
        w.AccessUsers()->SelectRows(4, 4);
        QCOMPARE(w.AccessUsers()->CurrentUser(), 4);

        bool taken = false;
        QTimer take;
        connect(&take, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<TfrmCompare*>(QApplication::activeModalWidget())) {
                dialog->btnTakeController->click();
                taken = true;
            }
        });
        take.start(20);
        RunJob(w, w.btnCompare);
        QTRY_VERIFY(taken);
        QCOMPARE(w.AccessUsers()->Records(), Listed(6));
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Значения устройства взяты в проект"));
        QCOMPARE(w.AccessUsers()->SelectedRows(), std::make_pair(4, 4));
        QCOMPARE(w.AccessUsers()->CurrentUser(), 4);
        QCOMPARE(boxes.Texts.size(), 1);
        QVERIFY2(boxes.Texts[0].contains(QStringLiteral("Сохранить изменения?")), qPrintable(boxes.Texts[0]));
    }

    // A download and taking the controller's values in the compare put the controller's values in
    // place of the editors': with unsaved edits both ask first, and "Cancel" keeps the edits.
    void replacingUnsavedEditsAsksFirst_data()
    {
        QTest::addColumn<bool>("download"); // or the compare's "take the controller's values"
        QTest::newRow("download") << true;
        QTest::newRow("take the controller's values") << false;
    }
    void replacingUnsavedEditsAsksFirst()
    {
        QFETCH(bool, download);
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        w.show();
        {
            TBoxAnswerer boxes;
            RunJob(w, w.btnUpload);
        }
        w.SetProjectName(Dir.filePath(QStringLiteral("edited.nlt")));
        w.SaveProject();
        w.Zones()->ZoneEditor(0)->NameEdit()->setText(QStringLiteral("Не сохранено"));
        QVERIFY(w.ProjectModified());
        w.DifferencesViewer = [](const QList<TDifference>&, bool) { return TCompareChoice::TakeController; };
        QPushButton* button = download ? w.btnDownload : w.btnCompare;
        for (const QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Discard}) {
            TBoxAnswerer asked(answer);
            RunJob(w, button);
            QCOMPARE(asked.Texts.size(), 1);
            QVERIFY2(asked.Texts[0].contains(QStringLiteral("edited.nlt")), qPrintable(asked.Texts[0]));
            QCOMPARE(w.Zones()->ZoneName(0),
                     answer == QMessageBox::Cancel ? QStringLiteral("Не сохранено") : QString());
        }
    }

    // A blank controller holds no SMS centre and no balance request: the questions before an upload
    // say so instead of showing nothing.
    void blankControllersOldValuesAreNotSet()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        w.show();
        w.TimeSettings()
            ->findChild<QLineEdit*>(QStringLiteral("edPhoneNumber"))
            ->setText(QStringLiteral("+79001234567"));
        w.TimeSettings()
            ->findChild<QLineEdit*>(QStringLiteral("edBalanceRequest"))
            ->setText(QStringLiteral("*100#"));
        TBoxAnswerer boxes;
        RunJob(w, w.btnUpload);
        QCOMPARE(boxes.Texts.size(), 2);
        for (const QString& text : boxes.Texts)
            QVERIFY2(text.contains(QStringLiteral("Старое значение: не задано\r\n")), qPrintable(text));
        QVERIFY(boxes.Texts[0].contains(QStringLiteral("+79001234567")));
        QVERIFY(boxes.Texts[1].contains(QStringLiteral("*100#")));
    }

    // One bar per job that only grows, and a percentage beside it that does too: through the backup
    // read before an upload and the upload, through a download whose maximum grows with the access
    // users' count.
    void progressOnlyGrows()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        w.show();
        TBoxAnswerer boxes;
        boxes.UnsavedAnswer = QMessageBox::Discard;
        w.AccessUsers()->SetRecords(Listed(300));
        w.cbFullUpload->setChecked(true);
        RunJob(w, w.btnUpload);
        QList<int> bars, percents;
        connect(w.pbUploading, &QProgressBar::valueChanged, this,
                [&](int value) { bars << value * 1000 / qMax(1, w.pbUploading->maximum()); });
        connect(&sim, &TControllerSimulator::RequestHandled, this, [&] {
            static const QRegularExpression percent(QStringLiteral("(\\d+) %"));
            if (const QRegularExpressionMatch m = percent.match(w.lblProgress->text()); m.hasMatch())
                percents << m.captured(1).toInt();
        });
        const auto growing = [](const QList<int>& values) {
            return std::is_sorted(values.cbegin(), values.cend()) && values.size() > 10;
        };
        for (QPushButton* job : {w.btnUpload, w.btnDownload}) {
            w.AccessUsers()->SetRecords(Listed(job == w.btnUpload ? 200 : 100));
            w.cbBackupBeforeUpload->setChecked(true);
            bars.clear();
            percents.clear();
            RunJob(w, job);
            QVERIFY2(w.lblStatus->text().startsWith(QStringLiteral("Операция выполнена успешно")),
                     qPrintable(w.lblStatus->text()));
            bars.removeFirst(); // the bar emptied for the job
            QVERIFY2(growing(bars), qPrintable(job->objectName()));
            QVERIFY2(growing(percents), qPrintable(job->objectName()));
        }
    }

    // Every code without a text of its own reads the same way, by its number.
    void eventCodesWithoutTextShowTheirNumber()
    {
        TControllerSimulator sim;
        const QDateTime time(QDate(2026, 12, 1), QTime(12, 0));
        const int codes[] = {7, 61, 128, 200};
        // Fills slots 0 to 3, and the log position of 4 below matches the four records stored. The
        // window is then told to read the same number.
        for (int i = 0; i < 4; ++i)
            sim.Memory().Store(sim.Memory().EventSlotAddress(i), MakeEventRecord(uint8_t(codes[i]), time, 0));
        sim.Memory().SetLogPosition(4);
        TfrmMain w({sim.SlavePath()});
        w.show();
        w.EventLog()->SetEventCount(4);
        TBoxAnswerer boxes;
        RunJob(w, w.btnRead);
        QCOMPARE(w.EventLog()->EventRowCount(), 4);
        QStringList events;
        const QAbstractItemModel* model = w.EventLog()->sgEvents->model();
        for (int row = 0; row < model->rowCount(); ++row)
            events << model->index(row, 2).data().toString();
        // Sorting frees the check from the order of the rows. The order is that of text, so 61
        // comes after 200.
        events.sort();
        QCOMPARE(events, (QStringList{"Нет сети 220в", "Событие 128", "Событие 200", "Событие 61"}));
    }

    void smallScreen_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Russian") << false;
        QTest::newRow("English") << true;
    }

    // On a 1024x768 screen the phone users' and the zones' pages show every box whole, and the Open
    // dialog's file types are in the language of the window.
    void smallScreen()
    {
        QFETCH(bool, english);
        Language(english);
        {
            TfrmMain w;
            // The screen less the room of a panel and the title bar.
            w.resize(1024, 688);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            for (QWidget* editor : {static_cast<QWidget*>(w.Users()[0]), static_cast<QWidget*>(w.Zones())}) {
                int index = -1;
                for (int i = 0; i < w.tabEditors->count(); ++i)
                    if (w.tabEditors->widget(i)->isAncestorOf(editor))
                        index = i;
                QVERIFY(index >= 0);
                w.tabEditors->setCurrentIndex(index);
                QCoreApplication::processEvents();
                const QStringList cut = CutControls(w);
                QVERIFY2(cut.isEmpty(), qPrintable(w.tabEditors->tabText(index) + QStringLiteral(": ") +
                                                   cut.join(QStringLiteral(", "))));
            }

            QStringList filters;
            QTimer look;
            connect(&look, &QTimer::timeout, this, [&] {
                if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                    filters = dialog->nameFilters();
                    dialog->reject();
                }
            });
            look.start(20);
            QTest::mouseClick(w.btnLoadProject, Qt::LeftButton);
            QTRY_VERIFY(!filters.isEmpty());
            QCOMPARE(filters.value(0), english ? QStringLiteral("NOLT project files (*.nlt)")
                                               : QStringLiteral("Файлы проектов NOLT (*.nlt)"));
        }
        Language(false);
    }

    // On a 1024x768 screen the texts the window shows stand whole: every tab caption, the event log's
    // lists (an archive chosen in "Показать:", "Все пользователи"), its event column where the grid
    // has the room, the backups dialog's file names.
    void textsWholeOnASmallScreen_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Russian") << false;
        QTest::newRow("English") << true;
    }
    void textsWholeOnASmallScreen()
    {
        QFETCH(bool, english);
        Language(english);
        const auto comboCut = [](QComboBox* box) {
            QStyleOptionComboBox option;
            option.initFrom(box);
            option.editable = box->isEditable();
            option.currentText = box->currentText();
            const int room =
                box->style()
                    ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
                    .width();
            return box->fontMetrics().horizontalAdvance(box->currentText()) > room
                       ? box->objectName() + QStringLiteral(": ") + box->currentText()
                       : QString();
        };
        {
            TControllerSimulator sim;
            const QDateTime time(QDate(2026, 12, 1), QTime(12, 0));
            for (int i = 0; i < 3; ++i)
                sim.Memory().Store(sim.Memory().EventSlotAddress(i), MakeEventRecord(41, time.addSecs(i), 0));
            sim.Memory().SetLogPosition(3);
            // An archive note may come with the reading (another test's unit with the same serial).
            TBoxAnswerer boxes;
            TfrmMain w({sim.SlavePath()});
            w.resize(1024, 688);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            const QTabBar* bar = w.tabEditors->tabBar();
            w.tabEditors->setCurrentIndex(0);
            QCoreApplication::processEvents();
            QVERIFY2(bar->tabRect(bar->count() - 1).right() < bar->width(),
                     qPrintable(QStringLiteral("%1 of %2")
                                    .arg(bar->tabRect(bar->count() - 1).right())
                                    .arg(bar->width())));

            w.tabEditors->setCurrentIndex(w.tabEditors->count() - 1);
            w.EventLog()->SetEventCount(3);
            RunJob(w, w.btnRead);
            QComboBox* source = w.EventLog()->cbSource;
            source->setCurrentIndex(source->count() - 1);
            QCoreApplication::processEvents();
            QVERIFY(source->currentText().contains(QStringLiteral("12345")));
            QStringList cut;
            for (QComboBox* box : w.EventLog()->findChildren<QComboBox*>())
                if (box->isVisible())
                    if (const QString c = comboCut(box); !c.isEmpty())
                        cut << c;
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
            // The grid is wide enough for the event's text: its column shows it whole.
            const QTableView* grid = w.EventLog()->sgEvents;
            const QString event = grid->model()->index(0, 2).data().toString();
            QVERIFY(event.size() > 20);
            QVERIFY2(grid->columnWidth(2) > grid->fontMetrics().horizontalAdvance(event),
                     qPrintable(QStringLiteral("%1 for %2").arg(grid->columnWidth(2)).arg(event)));

            w.cbBackupBeforeUpload->setChecked(true);
            RunJob(w, w.btnUpload);
            QString file;
            w.BackupsDialogShown = [&](TfrmBackups& dialog) {
                dialog.show();
                QVERIFY(QTest::qWaitForWindowExposed(&dialog));
                const QTreeWidgetItem* item = dialog.lvBackups->topLevelItem(0);
                file = item->text(3);
                const int room = dialog.lvBackups->columnWidth(3);
                QVERIFY2(dialog.lvBackups->fontMetrics().horizontalAdvance(file) < room - 8,
                         qPrintable(QStringLiteral("%1 in %2").arg(file).arg(room)));
            };
            w.ShowBackups();
            QVERIFY2(file.endsWith(QStringLiteral(".nlt")), qPrintable(file));
        }
        Language(false);
    }

    // A file that cannot be written is named in the words of the window's language.
    void writeFailureInTheWindowsLanguage()
    {
        // A folder in the place of the file makes the write fail whatever the user's rights, which
        // a read-only file would not do for root.
        const QString folder = Dir.filePath(QStringLiteral("a folder.nlt"));
        QVERIFY(QDir().mkpath(folder));
        for (const bool english : {false, true}) {
            Language(english);
            IniFile ini(folder);
            ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
            // Stays empty if UpdateFile does not throw, and the comparison below then fails.
            QString message;
            try {
                ini.UpdateFile();
            } catch (const TUserError& e) {
                message = e.message();
            }
            QCOMPARE(message, (english ? QStringLiteral("Unable to write to ")
                                       : QStringLiteral("Не удалось записать файл ")) +
                                  folder);
        }
        Language(false);
    }

    // The card prompt and its button stand in the middle of the room above the status line.
    void enrolmentDialogHasNoEmptyHalf()
    {
        TfrmEnrollCard dialog{TCardEnrolment()};
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const int above = dialog.lblPrompt->geometry().top();
        const int below = dialog.sbReader->geometry().top() - dialog.btCancel->geometry().bottom();
        QVERIFY2(qAbs(above - below) <= 12,
                 qPrintable(QStringLiteral("%1 above, %2 below").arg(above).arg(below)));
    }

    // An import that would replace a list asks first; "Cancel" keeps the list, and a file of titles
    // alone replaces nothing.
    void importAsksBeforeReplacingAList()
    {
        TfrmMain w;
        w.show();
        w.AccessUsers()->SetRecords(Listed(3));
        QString file = WriteFile(QStringLiteral("two.csv"), "Имя пользователя\nАнна\nБорис\n");
        // Takes the place of the file dialog. It holds file by reference, so assigning a new path
        // to file changes what the next click imports.
        w.ImportFileChooser = [&] { return file; };
        {
            // Lives in its own block, so that it is gone before the second answerer is made.
            TBoxAnswerer cancel(QMessageBox::Cancel);
            QTest::mouseClick(ImportButton(w), Qt::LeftButton);
            QTRY_COMPARE(cancel.Texts.size(), 1);
            // The question must give both sizes: 3 users in the list and 2 in the file, whose
            // title line is not counted.
            QVERIFY2(cancel.Texts[0].contains(QStringLiteral("Пользователей в списке: 3")) &&
                         cancel.Texts[0].contains(QStringLiteral("two.csv (2)")),
                     qPrintable(cancel.Texts[0]));
            QCOMPARE(w.AccessUsers()->Records(), Listed(3));
            QCOMPARE(w.lblStatus->text(), QStringLiteral("Импорт отменён, список пользователей не изменён."));
        }
        TBoxAnswerer boxes;
        file = WriteFile(QStringLiteral("titles.csv"), "Имя пользователя;Код карты\r\n");
        QTest::mouseClick(ImportButton(w), Qt::LeftButton);
        QTRY_COMPARE(boxes.Texts.size(), 1);
        QVERIFY2(boxes.Texts[0].contains(QStringLiteral("в файле нет ни одного пользователя")),
                 qPrintable(boxes.Texts[0]));
        QCOMPARE(w.AccessUsers()->Records(), Listed(3));

        // Appending asks nothing.
        file = WriteFile(QStringLiteral("two.csv"), "Имя пользователя\nАнна\nБорис\n");
        w.AccessUsers()->findChild<QCheckBox*>(QStringLiteral("cbImportAppend"))->setChecked(true);
        QTest::mouseClick(ImportButton(w), Qt::LeftButton);
        // The 3 users kept so far and the 2 from the file make 5. The count of boxes stays at 1,
        // the message about the titles.
        QTRY_COMPARE(int(w.AccessUsers()->Records().size()), 5);
        QCOMPARE(boxes.Texts.size(), 1);
    }
};

// Supplies main() with a QApplication. The moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(TestWalkthrough)
#include "tst_walkthrough.moc"
