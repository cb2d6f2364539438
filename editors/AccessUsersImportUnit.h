#pragma once

#include "office/TextTable.h"
#include "editors/AccessUserRecordUnit.h"

#include <QString>
#include <QStringList>
#include <optional>

// The columns an import reads, found by their titles in any order.
enum class TUserColumn { Name, Department, Phone1, Phone2, Interval1, Interval2, Doors, Days, Card };
constexpr int UserColumnCount = 9;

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

// The users of a table whose first non-empty row holds the titles. A missing column gives what
// "Добавить пользователя" gives a user without a current one; values are read in the forms the export
// writes them. Every row is checked; Records is empty when the table is refused.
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
