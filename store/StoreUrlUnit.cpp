#include "store/StoreUrlUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"

#include <QCoreApplication>
#include <QUrl>
#include <QUrlQuery>

namespace {

const char* const MsgNotUrl = QT_TRANSLATE_NOOP(
    "TStoreUrl", "Адрес хранилища «%s» не понят: нужен вид postgresql://пользователь@сервер:5432/база.");
const char* const MsgPassword =
    QT_TRANSLATE_NOOP("TStoreUrl", "Адрес хранилища %s содержит пароль. Пароль не хранится в настройках и не "
                                   "передаётся в командной строке: укажите его в файле ~/.pgpass или в "
                                   "переменной окружения PGPASSWORD.");
const char* const MsgOption =
    QT_TRANSLATE_NOOP("TStoreUrl", "Адрес хранилища %s: параметр «%s» не поддерживается (допустимы: %s).");
const char* const MsgValue =
    QT_TRANSLATE_NOOP("TStoreUrl", "Адрес хранилища %s: недопустимое значение «%s».");

QString Tr(const char* text)
{
    return QCoreApplication::translate("TStoreUrl", text);
}

const QStringList SslModes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                              QStringLiteral("prefer"),    QStringLiteral("require"),
                              QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

// Waits of the program's own unless the URL says otherwise: a server that cannot be reached is told
// within seconds, and one that goes away in the middle of a job within a minute.
const QList<QPair<QString, QString>> Defaults = {
    {QStringLiteral("connect_timeout"), QStringLiteral("10")},
    {QStringLiteral("keepalives"), QStringLiteral("1")},
    {QStringLiteral("keepalives_idle"), QStringLiteral("20")},
    {QStringLiteral("keepalives_interval"), QStringLiteral("5")},
    {QStringLiteral("keepalives_count"), QStringLiteral("3")},
    {QStringLiteral("tcp_user_timeout"), QStringLiteral("60000")},
    {QStringLiteral("application_name"), QStringLiteral("qxr5148-config")},
};

// A libpq connection setting's value: quoted, with its backslashes and quotes escaped.
QString Quoted(const QString& value)
{
    QString out = value;
    out.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + out + u'\'';
}

// The text as a message may show it: what could be a password (after the user's name, or a
// password= setting) is left out.
QString Masked(const QString& text)
{
    QString out = text.left(300);
    const qsizetype start = out.indexOf(QLatin1String("://"));
    const qsizetype at = out.lastIndexOf(u'@');
    if (start >= 0 && at > start) {
        const qsizetype colon = out.indexOf(u':', start + 3);
        if (colon >= 0 && colon < at)
            out.replace(colon + 1, at - colon - 1, QStringLiteral("***"));
    }
    const qsizetype setting = out.indexOf(QLatin1String("password="), 0, Qt::CaseInsensitive);
    if (setting >= 0) {
        const qsizetype end = out.indexOf(u'&', setting);
        out.replace(setting + 9, (end < 0 ? out.size() : end) - setting - 9, QStringLiteral("***"));
    }
    return out;
}

} // namespace

const QStringList TStoreUrl::Options = {QStringLiteral("sslmode"),        QStringLiteral("sslrootcert"),
                                        QStringLiteral("sslcert"),        QStringLiteral("sslkey"),
                                        QStringLiteral("sslcrl"),         QStringLiteral("passfile"),
                                        QStringLiteral("connect_timeout")};

bool TStoreUrl::NamesServer(const QString& text)
{
    const QString t = text.trimmed();
    return !t.isEmpty() && t.compare(QLatin1String("local"), Qt::CaseInsensitive) != 0;
}

TStoreUrl TStoreUrl::Parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"postgresql" && scheme != u"postgres") || url.host().isEmpty())
        throw TUserError(FormatText(Tr(MsgNotUrl), {Masked(trimmed)}));

    TStoreUrl out;
    out.User = url.userName(QUrl::FullyDecoded);
    out.Host = url.host(QUrl::FullyDecoded);
    out.Port = url.port(DefaultPort);
    out.Database = url.path(QUrl::FullyDecoded);
    if (out.Database.startsWith(u'/'))
        out.Database.remove(0, 1);
    if (out.Database.isEmpty() || out.Database.contains(u'/') || out.Port <= 0 || url.hasFragment())
        throw TUserError(FormatText(Tr(MsgNotUrl), {out.Text()}));

    const QUrlQuery query(url);
    bool password = !url.password().isEmpty();
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            password = true;
        else
            out.Settings.append({key, value});
    }
    // The message names the URL without what could be the password.
    if (password)
        throw TUserError(FormatText(Tr(MsgPassword), {out.Text()}));
    for (const auto& [key, value] : out.Settings) {
        if (!Options.contains(key))
            throw TUserError(
                FormatText(Tr(MsgOption), {out.Text(), key, Options.join(QStringLiteral(", "))}));
        bool number = false;
        const int seconds = value.toInt(&number);
        // A ';' would split the setting in two on its way through the driver.
        if (value.isEmpty() || value.contains(u';') || (key == u"sslmode" && !SslModes.contains(value)) ||
            (key == u"connect_timeout" && (!number || seconds < 1 || seconds > 3600)))
            throw TUserError(FormatText(Tr(MsgValue), {out.Text(), key + u'=' + value}));
    }
    return out;
}

QString TStoreUrl::Text() const
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(User);
    url.setHost(Host);
    url.setPort(Port);
    url.setPath(u'/' + Database);
    if (!Settings.isEmpty()) {
        QUrlQuery query;
        for (const auto& [key, value] : Settings)
            if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) != 0)
                query.addQueryItem(key, value);
        url.setQuery(query);
    }
    return url.toString(QUrl::DecodeReserved);
}

QString TStoreUrl::Server() const
{
    return (Host.contains(u':') ? u'[' + Host + u']' : Host) + u':' + QString::number(Port);
}

QString TStoreUrl::ConnectOptions() const
{
    QStringList parts;
    for (const auto& setting : Defaults)
        if (std::none_of(Settings.cbegin(), Settings.cend(),
                         [&](const auto& s) { return s.first == setting.first; }))
            parts.append(setting.first + u'=' + Quoted(setting.second));
    for (const auto& [key, value] : Settings)
        parts.append(key + u'=' + Quoted(value));
    return parts.join(u';');
}
