#include "session/PasswordHoldersUnit.h"

#include "common/TextFormat.h"
#include "common/Utils.h"
#include "editors/TimeSettingsUnit.h"
#include "editors/UserEditorUnit.h"

#include <QCoreApplication>
#include <QHash>

namespace {
constexpr int UserPinOffset = 9; // in the phone user's block 1 record
constexpr int PinBytes = 3;
const char* const NeutralPassword = "0000";

QString Tr(const char* text)
{
    return QCoreApplication::translate("PasswordHolders", text);
}
} // namespace

bool IsNoPassword(const QString& password)
{
    return password.isEmpty() || password == QLatin1String(NeutralPassword);
}

TPasswordHolders CollectPasswordHolders(const QList<TUserEditorFrame*>& users, const TTimeSettingsFrame& misc)
{
    TPasswordHolders holders;
    for (int i = 0; i < users.size(); ++i)
        holders.push_back(
            {i, users[i]->UserName(), DecodePin(users[i]->EncodeUserRecord().mid(UserPinOffset, PinBytes))});
    holders.push_back({EngineerPasswordHolder, QString(), DecodePin(misc.GetEngineerPassword())});
    return holders;
}

std::vector<TPasswordDuplicate> FindPasswordDuplicates(const TPasswordHolders& holders)
{
    std::vector<TPasswordDuplicate> duplicates;
    QHash<QString, size_t> first;
    for (size_t i = 0; i < holders.size(); ++i) {
        if (IsNoPassword(holders[i].Password))
            continue;
        const auto found = first.constFind(holders[i].Password);
        if (found == first.cend())
            first.insert(holders[i].Password, i);
        else
            duplicates.push_back({holders[*found], holders[i]});
    }
    return duplicates;
}

QString PasswordHolderText(const TPasswordHolder& holder)
{
    if (holder.Index == EngineerPasswordHolder)
        return Tr("инженер");
    return FormatText(Tr("пользователь %d «%s»"), {int64_t(holder.Index + 1), holder.Name});
}

QString DuplicatePasswordsQuestion(const std::vector<TPasswordDuplicate>& duplicates)
{
    if (duplicates.empty())
        return QString();
    QStringList lines;
    for (const TPasswordDuplicate& d : duplicates)
        lines << PasswordHolderText(d.First) + Tr(" и ") + PasswordHolderText(d.Second);
    return Tr("Один пароль у нескольких владельцев; контроллер не различит их:") + u'\n' + lines.join(u'\n') +
           u'\n' + u'\n' + Tr("Всё равно отправить в устройство?");
}
