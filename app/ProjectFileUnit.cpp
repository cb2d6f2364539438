/*
 * Tells a project from any other INI file by its section names alone, without looking at keys or
 * values, and words the refusal.
 */
#include "app/ProjectFileUnit.h"

#include "common/IniFile.h"
#include "common/TextFormat.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// The sections a project's editors write, by name; numbered ones with any number.
const QRegularExpression& ProjectSection()
{
    // Anchored at both ends, and a numbered name needs at least one digit: "Relay12" and "relays"
    // match, "Relay" and "User1a" do not. Static, so the pattern is built once.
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
        // One known section is enough; an empty list gives false, so a file without sections is
        // refused.
        project = std::any_of(sections.cbegin(), sections.cend(),
                              [](const QString& name) { return ProjectSection().match(name).hasMatch(); });
    }
    if (project)
        return QString();
    return FormatText(QCoreApplication::translate("TfrmMain", "Файл %s не является файлом проекта. Проект "
                                                              "не загружен, открытый проект не изменён."),
                      {ini.FileName()});
}
