#include "app/StartupUnit.h"

#include "common/IniFile.h"
#include "common/TextFormat.h"
#include "common/UserError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTranslator>

namespace {
QString TheSettingsFileName;

// Permissions do not tell (access lists on Windows, root on Unix): a file made and removed does.
bool CanWriteIn(const QString& folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".qxr5148-XXXXXX")));
    return probe.open();
}
} // namespace

QString SettingsFileNameFor(const QString& programPath, const QString& startFolder)
{
    const QString program = QFileInfo(programPath).completeBaseName();
    const QString name = program + QStringLiteral(".ini");
    if (CanWriteIn(startFolder))
        return QDir(startFolder).filePath(name);
    // What QStandardPaths::AppConfigLocation names once the application is named after the program.
    const QString user =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(program);
    // Where even that cannot be made, the start folder stays and the status line says so.
    return QDir().mkpath(user) ? QDir(user).filePath(name) : QDir(startFolder).filePath(name);
}

void FixSettingsFileName(const QString& programPath)
{
    if (!TheSettingsFileName.isEmpty())
        return;
    TheSettingsFileName = SettingsFileNameFor(programPath, QDir::currentPath());
}

QString SettingsFileName()
{
    return TheSettingsFileName;
}

QString SettingsFolder()
{
    return TheSettingsFileName.isEmpty() ? QDir::currentPath()
                                         : QFileInfo(TheSettingsFileName).absolutePath();
}

QString SelectLanguage(QCoreApplication& app)
{
    // Stays so when the file or the key is missing or holds another value than "ENU".
    QString choice = QStringLiteral("EXE");
    if (QFileInfo::exists(SettingsFileName())) {
        const IniFile ini(SettingsFileName());
        if (ini.ReadString(QStringLiteral("General"), QStringLiteral("Locale"), QStringLiteral("EXE")) ==
            QLatin1String(LocaleEnglish))
            choice = QString::fromLatin1(LocaleEnglish);
    }
    const bool english = choice == QLatin1String(LocaleEnglish);
    QLocale::setDefault(QLocale(english ? QLocale::English : QLocale::Russian,
                                english ? QLocale::UnitedStates : QLocale::Russia));
    // Qt does not take over an installed translator, so it has to live as long as the application,
    // here its parent.
    auto* own = new QTranslator(&app);
    if (english && own->load(QStringLiteral(":/i18n/qxr5148_en.qm")))
        app.installTranslator(own);
    // Qt's own texts (the boxes' buttons, the file dialogs) in Russian; the English interface
    // needs none, Qt's texts are English.
    if (!english) {
        auto* qt = new QTranslator(&app);
        if (qt->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            app.installTranslator(qt);
        else
            delete qt;
    }
    return choice;
}

QString UpdateSettingsFile(IniFile& ini)
{
    try {
        ini.UpdateFile();
        return QString();
    } catch (const TUserError& e) {
        const QString warning =
            FormatText(QCoreApplication::translate("TfrmMain", "Настройки не сохранены: %s"), {e.message()});
        // Static, so standard error gets one line in a run, while each failing call still returns
        // its text.
        static bool said = false;
        if (!said)
            qWarning("%s", qUtf8Printable(warning));
        said = true;
        return warning;
    }
}

void ShowSettingsWarning(QStatusBar* bar, const QString& warning)
{
    // Found by its name, so a second warning reuses the label; an empty one blanks it.
    auto* label = bar->findChild<QLabel*>(QStringLiteral("lblSettingsWarning"));
    if (!label) {
        label = new QLabel;
        label->setObjectName(QStringLiteral("lblSettingsWarning"));
        bar->addPermanentWidget(label);
    }
    label->setText(warning);
    label->setToolTip(warning);
}

QString SettingsUnreadText(const QString& file)
{
    return FormatText(
        QCoreApplication::translate("TfrmMain",
                                    "Не удалось прочитать файл настроек %s; программа запущена с настройками "
                                    "по умолчанию. Пока файл не исправлен или не удалён, записать в него "
                                    "настройки нельзя."),
        {file});
}
