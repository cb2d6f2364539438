#include "session/CardHoldersUnit.h"

#include "common/TextFormat.h"
#include "common/Utils.h"
#include "editors/AccessUsersImportUnit.h"
#include "editors/AllKeychainsEditorUnit.h"
#include "editors/UserEditorUnit.h"

#include <QCoreApplication>
#include <QHash>

namespace {
constexpr int UserCardOffset = 12; // in the phone user's block 1 record

QString Tr(const char* text)
{
    return QCoreApplication::translate("CardHolders", text);
}

bool AllOf(QStringView text, QChar ch)
{
    return std::all_of(text.begin(), text.end(), [ch](QChar c) { return c == ch; });
}

// The form the holder's own editor shows: ten digits for an access user, twelve for the others.
QString ShownCard(const TCardHolder& holder)
{
    return holder.Kind == TCardHolderKind::AccessUser ? holder.Card.right(CardDisplayDigits) : holder.Card;
}
} // namespace

bool IsNoCard(const QString& card)
{
    // An access user's code has its leading zero byte in front: "00" and ten "F" is a blank record.
    return AllOf(card, u'0') || AllOf(card, u'F') ||
           (card.startsWith(QLatin1String("00")) && AllOf(QStringView(card).mid(2), u'F'));
}

TCardHolder PhoneUserCardHolder(int index, const QString& name, const QByteArray& card6)
{
    return {TCardHolderKind::PhoneUser, index, name, CardToHex(card6)};
}

TCardHolder KeychainCardHolder(int index, const QString& ownerText, const QByteArray& card6)
{
    return {TCardHolderKind::Keychain, index, ownerText, CardToHex(card6)};
}

TCardHolders AccessUserCardHolders(const TAccessUserRecordDynArray& records)
{
    TCardHolders holders;
    holders.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        holders.push_back({TCardHolderKind::AccessUser, int(i), RecordName(records[i]),
                           CodeToCardText(RecordCard(records[i]))});
    return holders;
}

TCardHolders CollectCardHolders(const QList<TUserEditorFrame*>& users,
                                const TAllKeychainsEditorFrame& keychains,
                                const TAccessUserRecordDynArray& accessUsers)
{
    TCardHolders holders;
    for (int i = 0; i < users.size(); ++i)
        holders.push_back(PhoneUserCardHolder(i, users[i]->UserName(),
                                              users[i]->EncodeUserRecord().mid(UserCardOffset, CardSize)));
    for (int i = 0; i < KeychainCount; ++i)
        if (const TKeyChainEditorFrame* editor = keychains.KeychainEditor(i))
            holders.push_back(
                KeychainCardHolder(i, editor->OwnerText(), editor->EncodeKeychain().left(CardSize)));
    const TCardHolders access = AccessUserCardHolders(accessUsers);
    holders.insert(holders.end(), access.begin(), access.end());
    return holders;
}

std::vector<TCardDuplicate> FindCardDuplicates(const TCardHolders& holders)
{
    std::vector<TCardDuplicate> duplicates;
    QHash<QString, size_t> first;
    first.reserve(qsizetype(holders.size()));
    for (size_t i = 0; i < holders.size(); ++i) {
        const TCardHolder& holder = holders[i];
        if (IsNoCard(holder.Card))
            continue;
        const auto found = first.constFind(holder.Card);
        if (found == first.cend())
            first.insert(holder.Card, i);
        else
            duplicates.push_back({holders[*found], holder});
    }
    return duplicates;
}

QStringList ImportedCardDuplicates(const TCardHolders& holders, int firstImported)
{
    QStringList warnings;
    for (const TCardDuplicate& d : FindCardDuplicates(holders))
        if (d.Second.Kind == TCardHolderKind::AccessUser && d.Second.Index >= firstImported)
            warnings << CardDuplicateText(d);
    return warnings;
}

std::optional<TCardHolder> OtherCardHolder(const TCardHolders& holders, TCardHolderKind kind, int index)
{
    const auto self = std::find_if(holders.begin(), holders.end(),
                                   [&](const TCardHolder& h) { return h.Kind == kind && h.Index == index; });
    if (self == holders.end() || IsNoCard(self->Card))
        return std::nullopt;
    for (const TCardHolder& h : holders)
        if (h.Card == self->Card && !(h.Kind == kind && h.Index == index))
            return h;
    return std::nullopt;
}

QString CardHolderText(const TCardHolder& holder)
{
    const int64_t number = holder.Index + 1;
    switch (holder.Kind) {
    case TCardHolderKind::PhoneUser:
        return FormatText(Tr("пользователь %d «%s»"), {number, holder.Name});
    case TCardHolderKind::Keychain:
        return holder.Name.isEmpty() ? FormatText(Tr("брелок %d"), {number})
                                     : FormatText(Tr("брелок %d (владелец %s)"), {number, holder.Name});
    case TCardHolderKind::AccessUser:
        break;
    }
    return FormatText(Tr("пользователь доступа %d «%s»"), {number, holder.Name});
}

QString CardDuplicateText(const TCardDuplicate& duplicate)
{
    return FormatText(Tr("код %s: %s и %s"), {ShownCard(duplicate.Second), CardHolderText(duplicate.First),
                                              CardHolderText(duplicate.Second)});
}

QString CardInUseText(const TCardHolder& other)
{
    return FormatText(
        Tr("Введенный код совпадает с кодом, который уже есть: %s. Пожалуйста, введите другой код"),
        {CardHolderText(other)});
}

QString DuplicateCardsQuestion(const std::vector<TCardDuplicate>& duplicates, int maxLines)
{
    if (duplicates.empty())
        return QString();
    QStringList lines;
    for (const TCardDuplicate& d : duplicates)
        lines << CardDuplicateText(d);
    return FormatText(Tr("Одна карта у нескольких держателей (%d); контроллер узнает по ней только первого:"),
                      {int64_t(duplicates.size())}) +
           u'\n' + ListedLines(lines, maxLines) + u'\n' + u'\n' + Tr("Всё равно отправить в устройство?");
}
