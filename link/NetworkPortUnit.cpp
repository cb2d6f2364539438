#include "link/NetworkPortUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

namespace {

const QLatin1String RawScheme("socket://");
const QLatin1String Rfc2217Scheme("rfc2217://");

QString Tr(const char* text)
{
    return QCoreApplication::translate("TNetworkPort", text);
}

} // namespace

QString TNetworkAddress::Url() const
{
    const QString host = Host.contains(u':') ? u'[' + Host + u']' : Host;
    return (Protocol == TNetworkProtocol::Rfc2217 ? Rfc2217Scheme : RawScheme) + host + u':' +
           QString::number(Port);
}

bool IsNetworkPortName(const QString& name)
{
    const QString n = name.trimmed();
    return n.startsWith(RawScheme, Qt::CaseInsensitive) || n.startsWith(Rfc2217Scheme, Qt::CaseInsensitive);
}

std::optional<TNetworkAddress> ParseNetworkPort(const QString& name)
{
    const QString n = name.trimmed();
    TNetworkAddress a;
    QString rest;
    if (n.startsWith(RawScheme, Qt::CaseInsensitive)) {
        rest = n.mid(RawScheme.size());
    } else if (n.startsWith(Rfc2217Scheme, Qt::CaseInsensitive)) {
        a.Protocol = TNetworkProtocol::Rfc2217;
        rest = n.mid(Rfc2217Scheme.size());
    } else {
        return std::nullopt;
    }
    // A host name or IPv4 address, or an IPv6 address in brackets; then the TCP port.
    static const QRegularExpression form(QStringLiteral(
        "^(?:\\[([0-9A-Fa-f:.]+)\\]|([A-Za-z0-9](?:[A-Za-z0-9._-]*[A-Za-z0-9])?)):([0-9]{1,5})$"));
    const QRegularExpressionMatch m = form.match(rest);
    if (!m.hasMatch())
        return std::nullopt;
    a.Host = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    if (!m.captured(1).isEmpty() && QHostAddress(a.Host).protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    const int port = m.captured(3).toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    a.Port = quint16(port);
    return a;
}

QString NetworkPortSyntaxError(const QString& name)
{
    return Tr("Неверный адрес сетевого порта «%1»: нужен вид socket://АДРЕС:ПОРТ или rfc2217://АДРЕС:ПОРТ "
              "(порт от 1 до 65535).")
        .arg(name.trimmed());
}

TNetworkPort::TNetworkPort(QObject* parent) : QObject(parent) {}

TNetworkPort::~TNetworkPort()
{
    Close();
}

bool TNetworkPort::Open(const QString& name, const TComPortLine& line, const std::function<bool()>& stop)
{
    Close();
    Error.clear();
    LostWhileOpen = false;
    const std::optional<TNetworkAddress> address = ParseNetworkPort(name);
    if (!address) {
        Error = NetworkPortSyntaxError(name);
        return false;
    }
    Address = *address;
    Socket = new QTcpSocket(this);
    int socketError = -1;
    connect(Socket, &QAbstractSocket::errorOccurred, this,
            [&socketError](QAbstractSocket::SocketError e) { socketError = int(e); });
    Socket->connectToHost(Address.Host, Address.Port);
    WaitFor([&] { return !Socket || Socket->state() == QAbstractSocket::ConnectedState || socketError >= 0; },
            NetworkConnectMs, stop);
    const bool connected = Socket && Socket->state() == QAbstractSocket::ConnectedState;
    if (Socket)
        disconnect(Socket, &QAbstractSocket::errorOccurred, this, nullptr);
    if (!connected || stop()) {
        Error = stop() ? Tr("Подключение к %1 прервано.").arg(Address.Url()) : FailureText(socketError);
        Close();
        return false;
    }
    // Requests are short and each waits for its answer: nothing to gain by holding them back.
    Socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Connected = true;
    connect(Socket, &QTcpSocket::readyRead, this, &TNetworkPort::OnReadyRead);
    connect(Socket, &QTcpSocket::disconnected, this, &TNetworkPort::OnDisconnected);
    if (Address.Protocol == TNetworkProtocol::Rfc2217) {
        Control = std::make_unique<TComPortControl>();
        Control->Start(line);
        Socket->write(Control->TakeOutgoing());
        Feed(Socket->readAll());
        WaitFor([this] { return !Control || Control->LineSettled(); }, ComPortSettleMs, stop);
        if (Control && Control->LineSettled())
            WaitFor([this] { return !Control || Control->ModemLinesSettled(); }, ModemLinesSettleMs, stop);
        if (!IsOpen() || stop()) {
            if (!LostWhileOpen)
                Error = Tr("Подключение к %1 прервано.").arg(Address.Url());
            Close();
            return false;
        }
        const QStringList notTaken = Control->NotTaken();
        if (!notTaken.isEmpty())
            NoteOnce(Tr("Сервер портов %1 не подтвердил настройки: %2; связь идёт с его настройками.")
                         .arg(Address.Url(), notTaken.join(QStringLiteral(", "))));
    }
    return true;
}

void TNetworkPort::Close()
{
    Connected = false;
    Control.reset();
    Received.clear();
    if (!Socket)
        return;
    QTcpSocket* s = std::exchange(Socket, nullptr);
    s->disconnect(this);
    s->abort();
    // It may be in one of its own signals.
    s->deleteLater();
}

bool TNetworkPort::IsOpen() const
{
    return Connected && Socket && Socket->state() == QAbstractSocket::ConnectedState;
}

bool TNetworkPort::Write(const QByteArray& data)
{
    if (!IsOpen()) {
        Error = LostWhileOpen ? Error
                              : Tr("Не удалось передать данные в порт %1: порт закрыт").arg(Address.Url());
        return false;
    }
    QByteArray bytes = data;
    if (Control) {
        Control->Send(data);
        bytes = Control->TakeOutgoing();
    }
    if (Socket->write(bytes) != bytes.size()) {
        Error = Tr("Не удалось передать данные в порт %1: %2").arg(Address.Url(), Socket->errorString());
        return false;
    }
    Socket->flush();
    return true;
}

QByteArray TNetworkPort::ReadAll()
{
    // What the system holds already is read now rather than at the next turn of the event loop.
    if (Socket && Socket->bytesAvailable() == 0 && IsOpen())
        Socket->waitForReadyRead(0);
    if (Socket)
        Feed(Socket->readAll());
    return std::exchange(Received, QByteArray());
}

void TNetworkPort::OnReadyRead()
{
    if (!Socket)
        return;
    Feed(Socket->readAll());
    if (!Received.isEmpty())
        emit ReadyRead();
}

void TNetworkPort::OnDisconnected()
{
    if (!Connected)
        return;
    LostWhileOpen = true;
    Error = Tr("Связь с устройством через сетевой порт %1 потеряна: соединение закрыто сервером портов или "
               "сетью. Проверьте подключение и повторите операцию.")
                .arg(Address.Url());
    const QByteArray rest = Socket ? Socket->readAll() : QByteArray();
    Feed(rest);
    const QByteArray kept = Received;
    Close();
    Received = kept;
}

void TNetworkPort::Feed(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    if (!Control) {
        Received += bytes;
        return;
    }
    Control->Receive(bytes, Received);
    // The protocol's own answers to the server's questions.
    const QByteArray answers = Control->TakeOutgoing();
    if (!answers.isEmpty() && Socket)
        Socket->write(answers);
}

void TNetworkPort::WaitFor(const std::function<bool()>& done, int ms, const std::function<bool()>& stop)
{
    QElapsedTimer clock;
    clock.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    while (!done() && !(stop && stop()) && clock.elapsed() < ms) {
        if (!deadline.isActive())
            deadline.start(int(qMax<qint64>(1, ms - clock.elapsed())));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

QString TNetworkPort::FailureText(int socketError) const
{
    const QString url = Address.Url();
    switch (socketError) {
    case QAbstractSocket::HostNotFoundError:
        return Tr("Не удалось подключиться к %1: узел «%2» не найден. Проверьте имя или адрес сервера "
                  "портов.")
            .arg(url, Address.Host);
    case QAbstractSocket::ConnectionRefusedError:
        return Tr("Не удалось подключиться к %1: узел %2 не принимает соединения на порту %3. Проверьте "
                  "номер "
                  "порта и что сервер портов запущен.")
            .arg(url, Address.Host)
            .arg(Address.Port);
    case -1:
    case QAbstractSocket::SocketTimeoutError:
        return Tr("Не удалось подключиться к %1: узел %2 не ответил за %3 с. Проверьте адрес, сеть и сервер "
                  "портов.")
            .arg(url, Address.Host)
            .arg(NetworkConnectMs / 1000);
    default:
        return Tr("Не удалось подключиться к %1: %2").arg(url, Socket ? Socket->errorString() : QString());
    }
}

void TNetworkPort::NoteOnce(const QString& text)
{
    if (Noted.contains(text))
        return;
    Noted.insert(text);
    if (Note)
        Note(text);
}
