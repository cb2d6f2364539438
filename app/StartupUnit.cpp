#include "app/StartupUnit.h"

#include "common/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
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
