#pragma once

#include <QList>
#include <QString>
#include <vector>

class TTimeSettingsFrame;
class TUserEditorFrame;

// Everyone the controller knows by a password typed at the keypad: the phone users and the engineer.
// Two of them with one password cannot be told apart.
struct TPasswordHolder
{
    int Index = 0;    // from 0 for a phone user; EngineerPasswordHolder for the engineer
    QString Name;     // the phone user's name
    QString Password; // as the upload writes it: digits, empty for none
    bool operator==(const TPasswordHolder&) const = default;
};
constexpr int EngineerPasswordHolder = -1;
using TPasswordHolders = std::vector<TPasswordHolder>;

struct TPasswordDuplicate
{
    TPasswordHolder First;
    TPasswordHolder Second;
};

// No password (an empty box, a blank controller's) and the neutral "0000" are nobody's.
bool IsNoPassword(const QString& password);
// The phone users in order, then the engineer, with the passwords their editors would upload.
TPasswordHolders CollectPasswordHolders(const QList<TUserEditorFrame*>& users,
                                        const TTimeSettingsFrame& misc);
// Each later holder of a password paired with its first holder, in holder order.
std::vector<TPasswordDuplicate> FindPasswordDuplicates(const TPasswordHolders& holders);
// "пользователь 3 «Иванов»", "инженер".
QString PasswordHolderText(const TPasswordHolder& holder);
// The question before an upload, naming both holders of each password (never the password itself);
// empty when there are no duplicates.
QString DuplicatePasswordsQuestion(const std::vector<TPasswordDuplicate>& duplicates);
