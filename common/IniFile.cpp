#include "common/IniFile.h"

#include "common/FileWriteUnit.h"
#include "common/TextFormat.h"
#include "common/UserError.h"
#include "common/Win1251.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <utility>

namespace {

// In the English interface the platform's own words, "Unable to write to %s".
const char* const WriteErrorText = QT_TRANSLATE_NOOP("IniFile", "Не удалось записать файл %s");
const char* const BadNameText = "Invalid INI entry name [%s] \"%s\" for %s";

const QByteArray LineEnd = QByteArrayLiteral("\r\n");

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

// [begin, end) of raw without leading and trailing blanks.
void TrimRange(const QByteArray& raw, qsizetype& begin, qsizetype& end)
{
    while (begin < end && IsBlank(raw[begin]))
        ++begin;
    while (end > begin && IsBlank(raw[end - 1]))
        --end;
}

enum class TLineKind { Blank, Comment, Header, Key, Other };

struct TParsedLine
{
    TLineKind Kind = TLineKind::Other;
    QByteArray Name;          // section or key name, trimmed
    qsizetype ValueBegin = 0; // trimmed value of a key line; a rewrite keeps the bytes before it
    qsizetype ValueEnd = 0;
};

TParsedLine ParseLine(const QByteArray& raw)
{
    TParsedLine p;
    qsizetype begin = 0, end = raw.size();
    TrimRange(raw, begin, end);
    if (begin == end) {
        p.Kind = TLineKind::Blank;
        return p;
    }
    if (raw[begin] == ';') {
        p.Kind = TLineKind::Comment;
        return p;
    }
    if (raw[begin] == '[') {
        const qsizetype close = raw.lastIndexOf(']', end - 1);
        if (close > begin) {
            qsizetype nb = begin + 1, ne = close;
            TrimRange(raw, nb, ne);
            p.Kind = TLineKind::Header;
            p.Name = raw.mid(nb, ne - nb);
            return p;
        }
    }
    const qsizetype eq = raw.indexOf('=', begin);
    if (eq < 0 || eq >= end)
        return p;
    qsizetype ke = eq;
    qsizetype kb = begin;
    TrimRange(raw, kb, ke);
    p.Kind = TLineKind::Key;
    p.Name = raw.mid(kb, ke - kb);
    qsizetype vb = eq + 1, ve = end;
    TrimRange(raw, vb, ve);
    p.ValueBegin = vb;
    p.ValueEnd = ve;
    return p;
}

// Trims the blanks that reading a line trims, and no others: a no-break space (0xA0) is part of
// a name in the file, so it must be part of the name looked up.
QString TrimBlanks(const QString& name)
{
    qsizetype begin = 0, end = name.size();
    while (begin < end && name[begin].unicode() < 0x80 && IsBlank(char(name[begin].unicode())))
        ++begin;
    while (end > begin && name[end - 1].unicode() < 0x80 && IsBlank(char(name[end - 1].unicode())))
        --end;
    return name.mid(begin, end - begin);
}

QString Fold(const QString& name)
{
    return TrimBlanks(name).toCaseFolded();
}

QString FoldBytes(const QByteArray& name)
{
    return FromWin1251(name).toCaseFolded();
}

// The value as the profile functions give it: trimmed, one pair of
// enclosing quotes removed.
QString ValueOf(const QByteArray& raw)
{
    const TParsedLine p = ParseLine(raw);
    qsizetype b = p.ValueBegin, e = p.ValueEnd;
    if (e - b >= 2 && (raw[b] == '"' || raw[b] == '\'') && raw[e - 1] == raw[b]) {
        ++b;
        --e;
    }
    return FromWin1251(raw.mid(b, e - b));
}

// Splits at CR LF, LF or a lone CR; a line end at the very end makes no extra line. Nothing when
// there would be more than maxLines: a file of line ends alone would cost far more memory as lines.
std::optional<std::vector<QByteArray>> SplitLines(const QByteArray& data, qsizetype maxLines)
{
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = data.size();
    const auto add = [&](QByteArray line) {
        lines.push_back(std::move(line));
        return qsizetype(lines.size()) <= maxLines;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r')
            continue;
        if (!add(data.mid(start, i - start)))
            return std::nullopt;
        if (c == '\r' && i + 1 < n && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n && !add(data.mid(start)))
        return std::nullopt;
    return lines;
}

QByteArray EncodeValue(const QString& value)
{
    QByteArray bytes = ToWin1251(value);
    // A line break would cut the value and start a foreign line.
    bytes.replace('\r', ' ');
    bytes.replace('\n', ' ');
    // Reading trims a value and drops one pair of enclosing quotes: a value
    // that would lose something that way goes inside double quotes, which the
    // reader takes off again, so every value reads back as written.
    if (bytes.isEmpty())
        return bytes;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    const char first = bytes.front();
    const bool quoted = bytes.size() >= 2 && (first == '"' || first == '\'') && bytes.back() == first;
    if (blank(first) || blank(bytes.back()) || quoted)
        bytes = '"' + bytes + '"';
    return bytes;
}

} // namespace

IniFile::IniFile(const QString& fileName) : Name(fileName)
{
    Load();
}

void IniFile::Load()
{
    const QFileInfo info(Name);
    if (!info.exists())
        return;
    State = TReadState::Unreadable;
    QFile file(Name);
    // Not a plain file (a directory, a pipe that would block): nothing to read, nothing to replace.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return;
    if (info.size() > MaxFileSize) {
        State = TReadState::TooLarge;
        return;
    }
    // The size on record may lie (a file still growing, a kernel file): read no more than allowed.
    const QByteArray data = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return;
    Binary = data.contains('\0');
    std::optional<std::vector<QByteArray>> lines;
    if (data.size() <= MaxFileSize)
        lines = SplitLines(data, MaxLines);
    if (!lines) {
        State = TReadState::TooLarge;
        return;
    }
    int headers = 0;
    for (QByteArray& raw : *lines) {
        const TParsedLine p = ParseLine(raw);
        if (p.Kind == TLineKind::Header) {
            if (++headers > MaxSections) {
                Preamble.clear();
                Sections.clear();
                State = TReadState::TooLarge;
                return;
            }
            TSection s;
            s.Header = std::move(raw);
            s.Name = FromWin1251(p.Name);
            s.Folded = s.Name.toCaseFolded();
            Sections.push_back(std::move(s));
            continue;
        }
        if (Sections.empty())
            Preamble.push_back(std::move(raw));
        else
            Sections.back().Lines.push_back(std::move(raw));
    }
    // The first of duplicate sections wins.
    SectionIndex.clear();
    for (int i = 0; i < int(Sections.size()); ++i) {
        TSection& s = Sections[size_t(i)];
        if (!SectionIndex.contains(s.Folded))
            SectionIndex.insert(s.Folded, i);
        IndexKeys(s);
    }
    State = TReadState::Read;
}

void IniFile::IndexKeys(TSection& s) const
{
    s.Keys.clear();
    s.LastKeyLine = -1;
    for (int i = 0; i < int(s.Lines.size()); ++i) {
        const TParsedLine p = ParseLine(s.Lines[size_t(i)]);
        if (p.Kind != TLineKind::Key)
            continue;
        s.LastKeyLine = i;
        const QString folded = FoldBytes(p.Name);
        if (!s.Keys.contains(folded)) // the first of duplicate keys wins
            s.Keys.insert(folded, i);
    }
}

bool IniFile::Exists() const
{
    return QFileInfo(Name).isFile();
}

const IniFile::TSection* IniFile::FindSection(const QString& section) const
{
    const auto it = SectionIndex.constFind(Fold(section));
    return it == SectionIndex.cend() ? nullptr : &Sections[size_t(*it)];
}

IniFile::TSection* IniFile::FindSection(const QString& section)
{
    return const_cast<TSection*>(std::as_const(*this).FindSection(section));
}

const QByteArray* IniFile::FindKey(const QString& section, const QString& key) const
{
    const TSection* s = FindSection(section);
    if (!s)
        return nullptr;
    const auto it = s->Keys.constFind(Fold(key));
    return it == s->Keys.cend() ? nullptr : &s->Lines[size_t(*it)];
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const QByteArray* line = FindKey(section, key);
    return line ? ValueOf(*line) : defaultValue;
}

namespace {

// Decimal with an optional sign, or hexadecimal after "$" or "0x"; a
// hexadecimal value takes all 32 bits ("$FFFFFFFF" is -1).
bool ParseInteger(const QString& text, int& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == n)
        return false;
    uint64_t magnitude = 0;
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        magnitude = magnitude * uint64_t(base) + uint64_t(digit);
        if (magnitude > limit)
            return false;
    }
    const auto bits = uint32_t(magnitude);
    value = int(negative ? 0u - bits : bits);
    return true;
}

} // namespace

int IniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    const QByteArray* line = FindKey(section, key);
    if (!line)
        return defaultValue;
    int value = 0;
    if (ParseInteger(ValueOf(*line), value))
        return value;
    NoteRefused(section, key);
    return defaultValue;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString sectionName = TrimBlanks(section);
    const QString keyName = TrimBlanks(key);
    // Names that would read back as something else are refused rather than
    // written into the file.
    const bool badSection = sectionName.contains(u'\r') || sectionName.contains(u'\n');
    const bool badKey = keyName.contains(u'=') || keyName.contains(u'\r') || keyName.contains(u'\n') ||
                        keyName.startsWith(u';') || keyName.startsWith(u'[');
    if (badSection || badKey)
        throw TUserError(FormatText(QString::fromLatin1(BadNameText), {sectionName, keyName, Name}));

    const QByteArray encoded = EncodeValue(value);
    TSection* s = FindSection(sectionName);
    if (!s) {
        TSection fresh;
        fresh.Header = '[' + ToWin1251(sectionName) + ']';
        fresh.Name = sectionName;
        fresh.Folded = sectionName.toCaseFolded();
        SectionIndex.insert(fresh.Folded, int(Sections.size()));
        Sections.push_back(std::move(fresh));
        s = &Sections.back();
    }
    const QString folded = keyName.toCaseFolded();
    const auto it = s->Keys.constFind(folded);
    if (it != s->Keys.cend()) {
        QByteArray& line = s->Lines[size_t(*it)];
        const QByteArray rewritten = line.left(ParseLine(line).ValueBegin) + encoded;
        if (rewritten != line) {
            line = rewritten;
            Dirty = true;
        }
        return;
    }
    // After the last key line of the section: no key line follows the
    // insertion point, so no index shifts.
    const int at = s->LastKeyLine + 1;
    s->Lines.insert(s->Lines.begin() + at, ToWin1251(keyName) + '=' + encoded);
    s->Keys.insert(folded, at);
    s->LastKeyLine = at;
    Dirty = true;
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::NoteRefused(const QString& section, const QString& key) const
{
    const QString entry = QStringLiteral("[%1] %2").arg(section.trimmed(), key.trimmed());
    if (RefusedSeen.contains(entry.toCaseFolded()))
        return;
    RefusedSeen.insert(entry.toCaseFolded());
    if (Refused.size() < MaxRefusedListed)
        Refused.append(entry);
}

bool IniFile::SectionExists(const QString& section) const
{
    return FindSection(section) != nullptr;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    return FindKey(section, key) != nullptr;
}

QStringList IniFile::ReadSections() const
{
    QStringList names;
    for (int i = 0; i < int(Sections.size()); ++i)
        if (SectionIndex.value(Sections[size_t(i)].Folded, -1) == i)
            names.append(Sections[size_t(i)].Name);
    return names;
}

QStringList IniFile::ReadSectionKeys(const QString& section) const
{
    QStringList keys;
    const TSection* s = FindSection(section);
    if (!s)
        return keys;
    for (int i = 0; i < int(s->Lines.size()); ++i) {
        const TParsedLine p = ParseLine(s->Lines[size_t(i)]);
        if (p.Kind != TLineKind::Key)
            continue;
        const QString name = FromWin1251(p.Name);
        if (s->Keys.value(name.toCaseFolded(), -1) == i)
            keys.append(name);
    }
    return keys;
}

void IniFile::DeleteKey(const QString& section, const QString& key)
{
    TSection* s = FindSection(section);
    if (!s)
        return;
    const auto it = s->Keys.constFind(Fold(key));
    if (it == s->Keys.cend())
        return;
    s->Lines.erase(s->Lines.begin() + *it);
    IndexKeys(*s); // the lines after it moved up; a later duplicate may now be the first
    Dirty = true;
}

QByteArray IniFile::Contents() const
{
    QByteArray out;
    qsizetype size = 0;
    for (const QByteArray& line : Preamble)
        size += line.size() + 2;
    for (const TSection& s : Sections) {
        size += s.Header.size() + 2;
        for (const QByteArray& line : s.Lines)
            size += line.size() + 2;
    }
    out.reserve(size);
    const auto put = [&out](const QByteArray& line) {
        out.append(line);
        out.append(LineEnd);
    };
    for (const QByteArray& line : Preamble)
        put(line);
    for (const TSection& s : Sections) {
        put(s.Header);
        for (const QByteArray& line : s.Lines)
            put(line);
    }
    return out;
}

void IniFile::UpdateFile()
{
    if (!Dirty)
        return;
    const auto fail = [this] {
        return TUserError(FormatText(QCoreApplication::translate("IniFile", WriteErrorText), {Name}));
    };
    // A file that is there but was not read would lose its content.
    if (State == TReadState::Unreadable || State == TReadState::TooLarge)
        throw fail();
    if (!WriteWholeFile(Name, Contents()).isEmpty())
        throw fail();
    Dirty = false;
}
