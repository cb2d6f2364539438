#include "session/ArchivedControllerUnit.h"

#include "session/DeviceOperationsUnit.h"
#include "common/TextFormat.h"
#include "common/UserError.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

namespace {

const char* const MsgNoController =
    QT_TRANSLATE_NOOP("EventsCommand", "В архиве нет событий контроллера с серийным номером %s (%s).");
const char* const MsgNoControllerOfType = QT_TRANSLATE_NOOP(
    "EventsCommand",
    "В архиве нет событий контроллера %s с серийным номером %s; под этим номером в нём: %s.");
const char* const MsgSeveralTypes = QT_TRANSLATE_NOOP(
    "EventsCommand", "В архиве события контроллеров разных типов с серийным номером %s: %s. Укажите тип: "
                     "--type ТИП.");

QString Tr(const char* text)
{
    return QCoreApplication::translate("EventsCommand", text);
}

bool NamesType(const QString& text, uint16_t deviceType)
{
    const QString t = text.trimmed();
    if (t.compare(ArchivedTypeName(deviceType), Qt::CaseInsensitive) == 0)
        return true;
    const QString hex = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2) : t;
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    return ok && hex.size() == 4 && value == deviceType;
}

} // namespace

QString ArchivedTypeName(uint16_t deviceType)
{
    const QString name = DeviceTypeName(deviceType);
    return name.isEmpty() ? QStringLiteral("0x%1").arg(deviceType, 4, 16, QLatin1Char('0')).toUpper() : name;
}

TArchivedController ChooseArchivedController(const std::vector<TArchivedController>& archived,
                                             const QByteArray& serial, const QString& type,
                                             const QString& archivePath)
{
    std::vector<TArchivedController> same;
    QStringList types;
    for (const TArchivedController& c : archived)
        if (c.Serial == serial) {
            same.push_back(c);
            types << ArchivedTypeName(c.DeviceType);
        }
    const QString number = QString::fromLatin1(serial);
    if (same.empty())
        throw TUserError(FormatText(Tr(MsgNoController), {number, QDir::toNativeSeparators(archivePath)}));
    if (type.isEmpty()) {
        if (same.size() > 1)
            throw TUserError(FormatText(Tr(MsgSeveralTypes), {number, types.join(QStringLiteral(", "))}));
        return same.front();
    }
    for (const TArchivedController& c : same)
        if (NamesType(type, c.DeviceType))
            return c;
    throw TUserError(FormatText(Tr(MsgNoControllerOfType), {type, number, types.join(QStringLiteral(", "))}));
}
