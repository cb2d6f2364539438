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
#include <QStatusBar>
#include <QTranslator>

namespace {
QString TheSettingsFileName;
}

void FixSettingsFileName(const QString& programPath)
{
    if (!TheSettingsFileName.isEmpty())
        return;
    TheSettingsFileName =
        QDir::current().filePath(QFileInfo(programPath).completeBaseName() + QStringLiteral(".ini"));
}

QString SettingsFileName()
{
    return TheSettingsFileName;
}

QString SelectLanguage(QCoreApplication& app)
{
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
        static bool said = false;
        if (!said)
            qWarning("%s", qUtf8Printable(warning));
        said = true;
        return warning;
    }
}

void ShowSettingsWarning(QStatusBar* bar, const QString& warning)
{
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
