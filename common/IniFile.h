#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// An INI file with the semantics of the Windows profile functions that the
// project and settings files were written with: section and key names are
// compared without regard to case, values are trimmed (and lose one pair of
// enclosing quotes), the first of duplicate keys wins, a written key replaces
// its line or is appended at the end of its section, a new section is appended
// at the end of the file, and every other line stays byte for byte as it was.
// Lines are written with CR LF, text as Windows-1251.
//
// The file is read once when the object is created and written by UpdateFile
// through WriteWholeFile, so a failed save never leaves a half-written file.
class IniFile
{
public:
    // The biggest file this program writes, a project with 2048 access users,
    // is about 0.7 MB in 35 000 lines and 2 100 sections. A file beyond
    // these bounds is none of its files; reading it would cost time and memory
    // out of all proportion, so it is neither read nor ever overwritten.
    static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;
    static constexpr int MaxLines = 262144;
    static constexpr int MaxSections = 16384;

    enum class TReadState {
        Missing,    // no file: reads as empty, a save creates it
        Read,       // read whole
        Unreadable, // there, but not a plain file or not readable
        TooLarge    // beyond MaxFileSize, MaxLines or MaxSections
    };

    // Reads the file if it exists; a missing file is an empty one. A file that
    // is there but is Unreadable or TooLarge reads as empty too, and UpdateFile
    // refuses to replace it.
    explicit IniFile(const QString& fileName);

    const QString& FileName() const { return Name; }
    bool Exists() const; // the file is on disk
    TReadState ReadState() const { return State; }
    // The file held a NUL byte, which no text file holds.
    bool HeldNul() const { return Binary; }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal, or hexadecimal with "0x" or "$"; anything else gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // An integer, non-zero for true; anything else gives the default.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    // Line breaks in a value become blanks. A name that could not be read
    // back (a key with "=" or starting with ";" or "[", a line break in
    // either name) throws TUserError and changes nothing.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value); // "1" or "0"

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSections() const;
    QStringList ReadSectionKeys(const QString& section) const;
    void DeleteKey(const QString& section, const QString& key);

    // A value that is there but cannot be taken (not a number, out of range)
    // is noted by the one who refuses it, so a loader can say which defaults
    // stood in. ReadInteger and ReadBool note a value that is not a number.
    void NoteRefused(const QString& section, const QString& key) const;
    int RefusedCount() const { return int(RefusedSeen.size()); }
    // "[section] key" of the first MaxRefusedListed refusals, in reading order.
    const QStringList& RefusedValues() const { return Refused; }
    static constexpr int MaxRefusedListed = 10;

    bool Modified() const { return Dirty; }
    // The file's text as UpdateFile would write it.
    QByteArray Text() const { return Contents(); }
    // Writes the file if anything was written since it was read or last
    // saved. Throws TUserError "Не удалось записать файл %s" on failure; the old
    // file then stays as it was.
    void UpdateFile();

private:
    // The lines of one section: its header line and the lines after it up to
    // the next header. Line indices are within Lines.
    struct TSection
    {
        QByteArray Header; // the header line as read
        QString Name;      // as spelled in the file
        QString Folded;    // case-folded name, the lookup key
        std::vector<QByteArray> Lines;
        QHash<QString, int> Keys; // case-folded key name -> line of its first occurrence
        int LastKeyLine = -1;     // where a new key goes after; -1: right after the header
    };
    const TSection* FindSection(const QString& section) const;
    TSection* FindSection(const QString& section);
    const QByteArray* FindKey(const QString& section, const QString& key) const; // the key's line, or null
    void IndexKeys(TSection& s) const;
    void Load();
    QByteArray Contents() const;

    QString Name;
    std::vector<QByteArray> Preamble; // lines before the first header: kept, never looked up
    std::vector<TSection> Sections;
    QHash<QString, int> SectionIndex; // case-folded name -> first section of that name
    TReadState State = TReadState::Missing;
    bool Binary = false;
    bool Dirty = false;
    // Noted by const readers: the bookkeeping of a read, not the file's content.
    mutable QStringList Refused;
    mutable QSet<QString> RefusedSeen;
};
