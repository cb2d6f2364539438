#pragma once

#include "editors/AccessUserRecordUnit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

class TAllKeychainsEditorFrame;
class TUserEditorFrame;

// Everyone the controller knows by a card: the phone users, the additional keychains and the access
// users. Two of them must not hold one card: the controller would take the first it finds.
enum class TCardHolderKind { PhoneUser, Keychain, AccessUser };

struct TCardHolder
{
    TCardHolderKind Kind = TCardHolderKind::PhoneUser;
    int Index = 0; // from 0, within its kind
    QString Name;  // the user's name; for a keychain its owner's list text, empty without an owner
    QString Card;  // 12 upper-case hexadecimal digits, as the controller compares the code bytes
    bool operator==(const TCardHolder&) const = default;
};
using TCardHolders = std::vector<TCardHolder>;

struct TCardDuplicate
{
    TCardHolder First;
    TCardHolder Second;
};

// No card at all: a box that was never filled (all "F") or left empty (all "0").
bool IsNoCard(const QString& card);

TCardHolder PhoneUserCardHolder(int index, const QString& name, const QByteArray& card6);
TCardHolder KeychainCardHolder(int index, const QString& ownerText, const QByteArray& card6);
// One holder per record, Index the record's row.
TCardHolders AccessUserCardHolders(const TAccessUserRecordDynArray& records);
// The holders of the window's editors, phone users first, then keychains, then access users.
TCardHolders CollectCardHolders(const QList<TUserEditorFrame*>& users,
                                const TAllKeychainsEditorFrame& keychains,
                                const TAccessUserRecordDynArray& accessUsers);

// Each later holder of a card paired with its first holder, in holder order; holders without a card
// take no part.
std::vector<TCardDuplicate> FindCardDuplicates(const TCardHolders& holders);
// The duplicates that an import brought: those whose later holder is an access user from index
// firstImported on, as warnings.
QStringList ImportedCardDuplicates(const TCardHolders& holders, int firstImported);
// The first holder other than the one of kind and index that holds its card; nullopt when none does,
// or when it holds no card.
std::optional<TCardHolder> OtherCardHolder(const TCardHolders& holders, TCardHolderKind kind, int index);

// "пользователь 3 «Иванов»", "брелок 5 (владелец 2. Петров)", "пользователь доступа 12 «Сидоров»".
QString CardHolderText(const TCardHolder& holder);
// "код 0012345678: пользователь доступа 1 «А» и брелок 2"
QString CardDuplicateText(const TCardDuplicate& duplicate);
// The error of a typed or enrolled code that another holder has.
QString CardInUseText(const TCardHolder& other);
// The question before an upload; empty when there are no duplicates.
QString DuplicateCardsQuestion(const std::vector<TCardDuplicate>& duplicates, int maxLines = 30);
