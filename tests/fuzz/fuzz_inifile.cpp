// IniFile on arbitrary file bytes: read everything, write one key, save, read again.
//
// Input: a selector byte; the section, the key and the value to write, each a length byte and that
// many bytes; then the file.
//   selector bit 0: write into an existing section (chosen by selector >> 2) instead of the named one
//   selector bit 1: replace an existing key of that section instead of the named one
// Names and values are Windows-1251 bytes, so that every character can be stored.
#include "FuzzSupport.h"

#include "common/IniFile.h"
#include "common/UserError.h"
#include "common/Win1251.h"

#include <QFile>
#include <vector>

namespace {

struct TEntry
{
    QString Section;
    QString Key;
    QString Value;
};

// Lines as the file holds them: CR LF, LF and a lone CR end a line.
std::vector<QByteArray> FileLines(const QByteArray& data)
{
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] != '\n' && data[i] != '\r')
            continue;
        lines.push_back(data.mid(start, i - start));
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < data.size())
        lines.push_back(data.mid(start));
    return lines;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    Require(f.open(QIODevice::ReadOnly), "the saved file can be read");
    return f.readAll();
}

// Names as the file compares them: without case, without the ASCII blanks around them.
QString Folded(const QString& name)
{
    qsizetype b = 0, e = name.size();
    const auto blank = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (b < e && blank(name[b]))
        ++b;
    while (e > b && blank(name[e - 1]))
        --e;
    return name.mid(b, e - b).toCaseFolded();
}

bool SameName(const QString& a, const QString& b)
{
    return Folded(a) == Folded(b);
}

// The new file is the old one with one line replaced, one line inserted, or a section of one key
// appended.
bool OneLineChanged(const std::vector<QByteArray>& before, const std::vector<QByteArray>& after)
{
    if (after.size() == before.size()) {
        int differing = 0;
        for (size_t i = 0; i < before.size(); ++i)
            differing += before[i] != after[i];
        return differing == 1;
    }
    if (after.size() == before.size() + 1) {
        size_t i = 0;
        while (i < before.size() && before[i] == after[i])
            ++i;
        for (; i < before.size(); ++i)
            if (before[i] != after[i + 1])
                return false;
        return true;
    }
    if (after.size() == before.size() + 2) {
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i] != after[i])
                return false;
        return after[before.size()].startsWith('[');
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TInputReader in(data, size);
    const uint8_t selector = in.Byte();
    QString section = FromWin1251(in.Bytes(in.Byte()));
    QString key = FromWin1251(in.Bytes(in.Byte()));
    const QString value = FromWin1251(in.Bytes(in.Byte()));
    const QByteArray file = in.Rest();

    const QString path = ScratchPath(QStringLiteral("fuzz.ini"));
    {
        QFile f(path);
        Require(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "scratch file");
        Require(f.write(file) == file.size(), "scratch file written");
    }

    IniFile ini(path);
    std::vector<TEntry> entries;
    const QStringList sections = ini.ReadSections();
    for (const QString& s : sections) {
        Require(ini.SectionExists(s), "a listed section exists");
        Require(sections.count(s) == 1, "a section is listed once");
        const QStringList keys = ini.ReadSectionKeys(s);
        for (const QString& k : keys) {
            Require(ini.ValueExists(s, k), "a listed key exists");
            Require(keys.count(k) == 1, "a key is listed once");
            entries.push_back({s, k, ini.ReadString(s, k, QString())});
            const int n = ini.ReadInteger(s, k, 7);
            Require(ini.ReadInteger(s, k, -7) == n || n == 7, "a number reads the same every time");
            ini.ReadBool(s, k, false);
        }
    }
    Require(!ini.Modified(), "reading changes nothing");

    // Where to write.
    if ((selector & 1) && !sections.isEmpty()) {
        section = sections[(selector >> 2) % sections.size()];
        const QStringList keys = ini.ReadSectionKeys(section);
        if ((selector & 2) && !keys.isEmpty())
            key = keys[(selector >> 2) % keys.size()];
    }
    try {
        ini.WriteString(section, key, value);
    } catch (const TUserError&) {
        const QString k = Folded(key);
        Require(section.contains(u'\r') || section.contains(u'\n') || k.contains(u'=') || k.contains(u'\r') ||
                    k.contains(u'\n') || k.startsWith(u';') || k.startsWith(u'['),
                "only a name that could not be read back is refused");
        Require(!ini.Modified(), "a refused write changes nothing");
        return 0;
    }
    Require(ini.ReadString(section, key, QString()) ==
                QString(value).replace(u'\r', u' ').replace(u'\n', u' '),
            "the written value reads back before the save");
    const bool modified = ini.Modified();
    try {
        ini.UpdateFile();
    } catch (const TUserError&) {
        Require(false, "a save into the scratch folder succeeds");
    }
    const QByteArray saved = ReadAll(path);
    if (!modified) {
        Require(saved == file, "a write that changed nothing leaves the file alone");
        return 0;
    }
    Require(OneLineChanged(FileLines(file), FileLines(saved)), "one line of the file changes");

    const IniFile again(path);
    Require(again.ReadString(section, key, QStringLiteral("<missing>")) ==
                QString(value).replace(u'\r', u' ').replace(u'\n', u' '),
            "the written value reads back from the file");
    for (const TEntry& e : entries) {
        if (SameName(e.Section, section) && SameName(e.Key, key))
            continue;
        Require(again.ReadString(e.Section, e.Key, QStringLiteral("<missing>")) == e.Value,
                "every other key keeps its value");
    }
    return 0;
}
