#include "session/ProjectFileUnit.h"

#include "common/IniFile.h"
#include "common/TextFormat.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// The sections a project's editors write, by name; numbered ones with any number.
const QRegularExpression& ProjectSection()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:General|Miscelaneous|GPRS|EventLog|Relays|"
                       "(?:AccessPoint|AccessUser|User|Keychain|Z|Relay)[0-9]+)$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

QString NotAProjectText(const IniFile& ini)
{
    bool project = !ini.HeldNul();
    if (project) {
        const QStringList sections = ini.ReadSections();
        project = std::any_of(sections.cbegin(), sections.cend(),
                              [](const QString& name) { return ProjectSection().match(name).hasMatch(); });
    }
    if (project)
        return QString();
    return FormatText(QCoreApplication::translate("TfrmMain", "Файл %s не является файлом проекта. Проект "
                                                              "не загружен, открытый проект не изменён."),
                      {ini.FileName()});
}

void RefuseUnreadProject(const IniFile& ini, bool save)
{
    const QString name = ini.FileName();
    switch (ini.ReadState()) {
    case IniFile::TReadState::Read:
        return;
    case IniFile::TReadState::Missing:
        if (save)
            return;
        throw TProjectNotRead(FormatText(
            QCoreApplication::translate(
                "TfrmMain", "Файл проекта %s не найден. Проект не загружен, открытый проект не изменён."),
            {name}));
    case IniFile::TReadState::Unreadable:
        throw TProjectNotRead(FormatText(
            save ? QCoreApplication::translate(
                       "TfrmMain",
                       "Не удалось прочитать файл %s, поэтому проект в него не сохранён. Файл не изменён.")
                 : QCoreApplication::translate("TfrmMain", "Не удалось прочитать файл проекта %s. Проект не "
                                                           "загружен, открытый проект не изменён."),
            {name}));
    case IniFile::TReadState::TooLarge:
        throw TProjectNotRead(FormatText(
            save ? QCoreApplication::translate(
                       "TfrmMain", "Файл %s слишком велик для проекта (больше %d байт, %d строк или %d "
                                   "разделов), поэтому проект в него не сохранён. Файл не изменён.")
                 : QCoreApplication::translate(
                       "TfrmMain", "Файл %s слишком велик для проекта (больше %d байт, %d строк или %d "
                                   "разделов). Проект не загружен, открытый проект не изменён."),
            {name, int64_t(IniFile::MaxFileSize), int64_t(IniFile::MaxLines),
             int64_t(IniFile::MaxSections)}));
    }
}
