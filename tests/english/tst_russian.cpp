#include "ShownTexts.h"
#include "app/ErrorDisplayUnit.h"
#include "app/MainUnit.h"
#include "app/StartupUnit.h"
#include "editors/TimeSettingsUnit.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace ShownTextsWalk;

namespace {

// The words of Qt's standard buttons and file dialogs that stay English without Qt's translations.
// "OK" is left out: the Russian interface writes it so too.
const QRegularExpression& EnglishWords()
{
    // Built once and shared by all calls. Matching is case-sensitive and bound to whole words, so
    // "No" is found in "No to All" but not in "Note".
    static const QRegularExpression words(
        QStringLiteral("\\b(Cancel|Yes|No|Save|Discard|Don't Save|Close|Open|Apply|Abort|Retry|Ignore|Help|"
                       "Reset|Restore Defaults|Yes to All|No to All|Save All|Look in|File name|Files of type|"
                       "Choose|Back|Forward|Parent Directory|Create New Folder|List View|Detail View|"
                       "already exists|replace it)\\b"));
    return words;
}

// Fails with every text that holds one of the English words, one a line.
void VerifyRussian(const QList<TShownText>& texts)
{
    QStringList offending;
    // The ampersand marks a shortcut letter and can stand inside a word: "C&lose" would not match
    // until it becomes "Close". A copy is stripped, so the report shows the original text.
    for (const TShownText& t : texts)
        if (EnglishWords().match(QString(t.Text).remove(QLatin1Char('&'))).hasMatch())
            offending << QStringLiteral("%1: \"%2\"").arg(t.Where, t.Text);
    offending.removeDuplicates();
    if (!offending.isEmpty())
        QFAIL(qPrintable(QStringLiteral("%1 English texts:\n").arg(offending.size()) +
                         offending.join(QLatin1Char('\n'))));
}

// Runs open, which shows a modal dialog; takes the texts of that dialog and closes it.
QList<TShownText> ModalTexts(const std::function<void()>& open)
{
    QList<TShownText> texts;
    bool seen = false;
    QTimer poll;
    // open() does not return while the dialog is up, but the dialog's event loop still delivers
    // timer ticks. Ticks that come before a dialog is active do nothing, and the next one tries
    // again 20 ms later.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || seen)
            return;
        // The texts must be taken before done(), which ends the dialog's loop and lets open()
        // return, after which the dialog may be gone.
        seen = true;
        texts = ShownTexts(dialog);
        dialog->done(QDialog::Rejected);
    });
    poll.start(20);
    open();
    // A real dialog yields at least five entries, its common widget properties alone, so a single
    // entry tells that none was seen.
    if (!seen)
        texts.append({QStringLiteral("no dialog"), QString()});
    return texts;
}

} // namespace

class TestRussian : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir Dir;

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        QVERIFY(QDir::setCurrent(Dir.path()));
        FixSettingsFileName(Dir.filePath(QStringLiteral("qxr5148-config")));
        // No settings file is written to the fresh directory, so this is the choice made without a
        // stored locale.
        QCOMPARE(SelectLanguage(*QCoreApplication::instance()), QStringLiteral("EXE"));
    }

    // Without Qt's Russian texts every walk below would find English.
    void qtTranslationsLoaded()
    {
        // Button captions and file dialog texts come from different translation contexts, so one
        // of each is tried. The second is tested only for Cyrillic letters, not for its exact
        // wording.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
        QVERIFY(HasCyrillic(
            QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")));
    }

    void messageBoxes_data()
    {
        // The flags travel as a plain int, a type the test table knows, and are turned back into
        // StandardButtons in the test.
        QTest::addColumn<int>("buttons");
        QTest::newRow("confirmation") << int(QMessageBox::Ok | QMessageBox::Cancel);
        QTest::newRow("question") << int(QMessageBox::Yes | QMessageBox::No);
        QTest::newRow("every button")
            << int(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Close | QMessageBox::Apply |
                   QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Help |
                   QMessageBox::Reset | QMessageBox::RestoreDefaults | QMessageBox::YesToAll |
                   QMessageBox::NoToAll | QMessageBox::SaveAll);
    }

    void messageBoxes()
    {
        QFETCH(int, buttons);
        const QList<TShownText> texts = ModalTexts([&] {
            QMessageBox::warning(nullptr, AppTitle(), QStringLiteral("Текст"),
                                 QMessageBox::StandardButtons(buttons));
        });
        // Rules out the lone "no dialog" entry, which holds no English word and would pass the
        // next check.
        QVERIFY(texts.size() > 1);
        VerifyRussian(texts);
    }

    void windowBoxes()
    {
        TfrmMain window;
        window.show();
        QTRY_VERIFY(!window.windowTitle().isEmpty());
        // The error box, the unsaved changes question and both project file dialogs.
        VerifyRussian(ModalTexts([&] { ShowErrorBox(&window, QStringLiteral("Ошибка")); }));
        window.TimeSettings()
            ->findChild<QLineEdit*>(QStringLiteral("edPassword"))
            ->setText(QStringLiteral("4321"));
        QVERIFY(window.ProjectModified());
        VerifyRussian(ModalTexts([&] { QVERIFY(!window.ResolveUnsavedChanges()); }));
        VerifyRussian(ModalTexts([&] { window.btnSaveProjectClick(); }));
        // Saved, the load asks nothing before its dialog.
        window.SetProjectName(Dir.filePath(QStringLiteral("saved.nlt")));
        window.SaveProject();
        QVERIFY(!window.ProjectModified());
        VerifyRussian(ModalTexts([&] { window.btnLoadProjectClick(); }));
    }
};

QTEST_MAIN(TestRussian)
#include "tst_russian.moc"
