#pragma once

#include "editors/AccessUserRecordUnit.h"
#include "office/TextTable.h"

#include <QString>
#include <QStringList>
#include <optional>

// The columns an import reads, found by their titles in any order; the flags in the order of
// UsersSheetFlags.
enum class TUserColumn {
    Name,
    Department,
    Phone1,
    Phone2,
    Interval1,
    Interval2,
    Doors,
    Days,
    Card,
    ReportPhone1,
    ReportPhone2,
    ReportSecurity,
    Siren,
    CallAccess,
    StatusNotice
};
constexpr int UserColumnCount = 15;
// The titles may follow a caption: they are looked for in this many filled rows from the top.
constexpr int TitleRowsLooked = 10;

// The column a title stands for: the export's titles in Russian or in English, compared without
// regard to case and blanks.
std::optional<TUserColumn> UserColumnOfTitle(const QString& title);

// The largest spreadsheet or text file an import reads.
constexpr qint64 UsersImportMaxFileSize = 32 * 1024 * 1024;

struct TUsersImport
{
    TAccessUserRecordDynArray Records; // the list as it will be: the existing users first when appending
    int FirstImported = 0;             // index in Records of the first imported user
    QStringList Errors;                // "строка N: ..."; any refuses the whole file
    QStringList Warnings;              // values that were shortened or are unusual
    // Asked before the list is taken (empty: nothing to ask): card codes from number cells, whose
    // typed form the file no longer holds. A script that does not answer it takes nothing.
    QString Question;
    bool Refused() const { return !Errors.isEmpty(); }
    int ImportedCount() const { return int(Records.size()) - FirstImported; }
};

// The users of a table whose titles are in the first filled row that holds any (among the first
// TitleRowsLooked). A missing column gives what "Добавить пользователя" gives a user without a current
// one; values are read in the forms the export writes them. A row with nothing in the list's columns
// is no user. Every row is checked; Records is empty when the table is refused.
TUsersImport ImportUsersTable(const TTextTable& table, const TAccessUserRecordDynArray& existing,
                              bool append);

// The table of an .xlsx (its first sheet; found by its content) or of a delimited text file (";" or
// ",", UTF-8 or Windows-1251). Throws TUserError when the file cannot be read.
TTextTable ReadUsersFile(const QString& file);

TUsersImport ImportUsersFile(const QString& file, const TAccessUserRecordDynArray& existing, bool append);

// The message of a refused file: what is wrong, row by row, the first maxLines of them.
QString ImportRefusedText(const QString& file, const TUsersImport& import, int maxLines = 30);
// What an import did: one line for the status, and the box that tells of a refusal or of warnings
// (empty when there is nothing to tell).
struct TImportReport
{
    QString Status;
    QString Message;
};
TImportReport ImportReport(const QString& file, const TUsersImport& import, int maxLines = 30);
// The question before an import replaces a list that is not empty, and the status when the installer
// keeps the list.
QString ReplaceUsersQuestion(const QString& file, int listed, int imported);
QString ImportCancelledText();
// Lines as a message, the first maxLines of them and a count of the rest.
QString ListedLines(const QStringList& lines, int maxLines);
// Row numbers in ascending order as a message shows them: runs as ranges ("2–291"), the first
// maxItems items and a count of the rows left.
QString RowList(const QList<int>& numbers, int maxItems = 10);
// A value as a message quotes it: a long one cut, with its length.
QString ShownValue(const QString& value);
