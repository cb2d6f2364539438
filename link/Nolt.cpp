#include "link/Nolt.h"

#include "link/Checksums.h"
#include "link/DeviceCommands.h"
#include "common/FileWriteUnit.h"
#include "common/IniFile.h"
#include "link/NetworkPortUnit.h"
#include "common/TextFormat.h"
#include "common/UserError.h"
#include "common/Win1251.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <termios.h>
#endif
#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#endif

#include <algorithm>
#include <cmath>

namespace {

// The controller answers the same read or checksum request alike, and never refuses one that it
// has answered: the answers that repeats of it still owe have the bytes of the one that came.
bool AnswersAlike(uint8_t code)
{
    return code == AnsReadMemory || code == AnsRangeCrc;
}

const char* const PortSection = "ComPort";

const char* const BaudTexts[BaudCodeCount] = {"Custom", "110",    "300",    "600",   "1200",  "2400",
                                              "4800",   "9600",   "14400",  "19200", "38400", "56000",
                                              "57600",  "115200", "128000", "256000"};

struct TNamedValue
{
    const char* Text;
    int Value;
};

const TNamedValue StopBitTexts[] = {
    {"1", QSerialPort::OneStop}, {"1.5", QSerialPort::OneAndHalfStop}, {"2", QSerialPort::TwoStop}};
const TNamedValue DataBitTexts[] = {{"5", QSerialPort::Data5},
                                    {"6", QSerialPort::Data6},
                                    {"7", QSerialPort::Data7},
                                    {"8", QSerialPort::Data8}};
const TNamedValue ParityTexts[] = {{"None", QSerialPort::NoParity},
                                   {"Odd", QSerialPort::OddParity},
                                   {"Even", QSerialPort::EvenParity},
                                   {"Mark", QSerialPort::MarkParity},
                                   {"Space", QSerialPort::SpaceParity}};
const TNamedValue FlowTexts[] = {{"Hardware", QSerialPort::HardwareControl},
                                 {"Software", QSerialPort::SoftwareControl},
                                 {"None", QSerialPort::NoFlowControl}};

template <size_t N> const char* TextOf(const TNamedValue (&table)[N], int value, const char* fallback)
{
    for (const auto& e : table)
        if (e.Value == value)
            return e.Text;
    return fallback;
}

template <size_t N> bool ValueOf(const TNamedValue (&table)[N], const QString& text, int& value)
{
    for (const auto& e : table)
        if (text.compare(QLatin1String(e.Text), Qt::CaseInsensitive) == 0) {
            value = e.Value;
            return true;
        }
    return false;
}

} // namespace

QByteArray BuildPacket(uint8_t start, uint8_t command, const QByteArray& payload)
{
    QByteArray p;
    p.reserve(int(payload.size()) + 5);
    p += char(start);
    p += char(uint8_t(payload.size() + 1));
    p += char(Crc8(reinterpret_cast<const uint8_t*>(p.constData()), 2));
    p += char(command);
    p += payload;
    p += char(Crc8(reinterpret_cast<const uint8_t*>(p.constData()) + 3, size_t(payload.size() + 1)));
    return p;
}

QString LinkResultText(int32_t code)
{
    switch (code) {
    case 0:
        return QCoreApplication::translate("ResultText", "Операция выполнена успешно");
    case -1:
        return QCoreApplication::translate("ResultText", "Неизвестная ошибка");
    case -2:
        return QCoreApplication::translate("ResultText", "Устройство не ответило вовремя");
    case 17:
        return QCoreApplication::translate("ResultText", "Ошибка записи флэш-памяти");
    case 18:
        return QCoreApplication::translate("ResultText", "Не совпадает CRC первого блока");
    case 19:
        return QCoreApplication::translate("ResultText", "Не совпадает тип устройства");
    case 20:
        return QCoreApplication::translate("ResultText", "Не совпадает общая CRC");
    case 21:
        return QCoreApplication::translate("ResultText", "Указан неверный адрес флэш-памяти");
    case 22:
        return QStringLiteral("ERROR_LONG_PROG_PACK");
    case 23:
        return QStringLiteral("ERROR_CMD");
    case 24:
        return QStringLiteral("ERROR_LONG_EEPR");
    case 27:
        return QCoreApplication::translate("ResultText", "Неверный пароль инженера");
    default:
        return QString();
    }
}

const char* BaudCodeText(int code)
{
    return code >= 0 && code < BaudCodeCount ? BaudTexts[code] : BaudTexts[BaudCodeDefault];
}

int BaudCodeRate(int code)
{
    if (code <= BaudCodeCustom || code >= BaudCodeCount)
        return 0;
    return QByteArray(BaudTexts[code]).toInt();
}

int BaudCodeFromText(const QString& text)
{
    for (int i = 0; i < BaudCodeCount; ++i)
        if (text.trimmed().compare(QLatin1String(BaudTexts[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TNolt::TNolt(QObject* parent, int attemptMs, int attempts)
    : QObject(parent), Port(new QSerialPort(this)), Net(new TNetworkPort(this)), AttemptTimeout(attemptMs),
      AttemptCount(attempts)
{
    Port->setObjectName(QString::fromLatin1(PortSection));
    Port->setPortName(QStringLiteral("COM1"));
    SetBaudCode(BaudCodeDefault);
    Port->setDataBits(QSerialPort::Data8);
    Port->setParity(QSerialPort::NoParity);
    Port->setStopBits(QSerialPort::OneStop);
    Port->setFlowControl(QSerialPort::NoFlowControl);
    connect(Port, &QSerialPort::readyRead, this, &TNolt::ReceiveBytes);
    connect(Port, &QSerialPort::errorOccurred, this, &TNolt::OnPortError);
    connect(Net, &TNetworkPort::ReadyRead, this, &TNolt::ReceiveNetworkBytes);
    Net->Note = [this](const QString& text) { LogLine(ToWin1251(text)); };
    RestTimer.setSingleShot(true);
    RestTimer.setTimerType(Qt::PreciseTimer);
    connect(&RestTimer, &QTimer::timeout, this, &TNolt::ResumeReading);
    LinkClock.start();
}

TNolt::~TNolt()
{
    Cancel();
}

void TNolt::SetBaudCode(int code)
{
    if (code < 0 || code >= BaudCodeCount)
        code = BaudCodeDefault;
    BaudRateCode = code;
    Port->setBaudRate(code == BaudCodeCustom ? CustomRate : BaudCodeRate(code));
}

void TNolt::SetCustomBaudRate(int rate)
{
    if (rate <= 0)
        return;
    CustomRate = rate;
    if (BaudRateCode == BaudCodeCustom)
        Port->setBaudRate(rate);
}

void TNolt::LoadSettings(const IniFile& ini)
{
    const QString s = QString::fromLatin1(PortSection);
    const QString port = ini.ReadString(s, QStringLiteral("Port"), QString());
    if (!port.isEmpty())
        Port->setPortName(port);
    const int custom = ini.ReadInteger(s, QStringLiteral("CustomBaudRate"), 0);
    if (custom > 0)
        CustomRate = custom;
    const int code = BaudCodeFromText(ini.ReadString(s, QStringLiteral("BaudRate"), QString()));
    if (code >= 0)
        SetBaudCode(code);
    int v = 0;
    if (ValueOf(StopBitTexts, ini.ReadString(s, QStringLiteral("StopBits"), QString()), v))
        Port->setStopBits(QSerialPort::StopBits(v));
    if (ValueOf(DataBitTexts, ini.ReadString(s, QStringLiteral("DataBits"), QString()), v))
        Port->setDataBits(QSerialPort::DataBits(v));
    if (ValueOf(ParityTexts, ini.ReadString(s, QStringLiteral("Parity"), QString()), v))
        Port->setParity(QSerialPort::Parity(v));
    // "Custom" leaves the individual switches as they are.
    if (ValueOf(FlowTexts, ini.ReadString(s, QStringLiteral("FlowControl"), QString()), v))
        Port->setFlowControl(QSerialPort::FlowControl(v));
}

void TNolt::StoreSettings(IniFile& ini) const
{
    const QString s = QString::fromLatin1(PortSection);
    ini.WriteString(s, QStringLiteral("Port"), Port->portName());
    ini.WriteString(s, QStringLiteral("BaudRate"), QString::fromLatin1(BaudCodeText(BaudRateCode)));
    if (BaudRateCode == BaudCodeCustom)
        ini.WriteInteger(s, QStringLiteral("CustomBaudRate"), CustomRate);
    ini.WriteString(s, QStringLiteral("StopBits"),
                    QString::fromLatin1(TextOf(StopBitTexts, Port->stopBits(), "1")));
    ini.WriteString(s, QStringLiteral("DataBits"),
                    QString::fromLatin1(TextOf(DataBitTexts, Port->dataBits(), "8")));
    ini.WriteString(s, QStringLiteral("Parity"),
                    QString::fromLatin1(TextOf(ParityTexts, Port->parity(), "None")));
    ini.WriteString(s, QStringLiteral("FlowControl"),
                    QString::fromLatin1(TextOf(FlowTexts, Port->flowControl(), "None")));
}

bool TNolt::Open()
{
    LastPortError.clear();
    PortLost = false;
    Trickling = false;  // another device may deliver otherwise
    ForgetAnswerTime(); // and answer at another pace
    NetworkFailure.clear();
    if (IsOpen())
        return true;
    OnNetwork = IsNetworkPortName(Port->portName());
    if (OnNetwork)
        return OpenNetwork();
    WakeThreshold = 0; // unknown: a port opens with the driver's own settings
    if (!Port->open(QIODevice::ReadWrite))
        return false;
    // DTR and RTS stay low unless the handshake drives RTS.
    Port->setDataTerminalReady(false);
    if (Port->flowControl() != QSerialPort::HardwareControl)
        Port->setRequestToSend(false);
    return true;
}

bool TNolt::OpenNetwork()
{
    TComPortLine line;
    line.BaudRate = quint32(qMax(0, Port->baudRate()));
    line.DataSize = uint8_t(Port->dataBits());
    switch (Port->parity()) {
    case QSerialPort::OddParity:
        line.Parity = ComPortParityOdd;
        break;
    case QSerialPort::EvenParity:
        line.Parity = ComPortParityEven;
        break;
    case QSerialPort::MarkParity:
        line.Parity = ComPortParityMark;
        break;
    case QSerialPort::SpaceParity:
        line.Parity = ComPortParitySpace;
        break;
    default:
        line.Parity = ComPortParityNone;
        break;
    }
    line.StopSize = Port->stopBits() == QSerialPort::TwoStop          ? ComPortStopTwo
                    : Port->stopBits() == QSerialPort::OneAndHalfStop ? ComPortStopOneAndHalf
                                                                      : ComPortStopOne;
    line.Flow = Port->flowControl() == QSerialPort::HardwareControl   ? ComPortFlowHardware
                : Port->flowControl() == QSerialPort::SoftwareControl ? ComPortFlowXonXoff
                                                                      : ComPortFlowNone;
    // A click on the operation's cancel stops the wait for the connection.
    Cancelled = false;
    if (Net->Open(Port->portName(), line, [this] { return Cancelled; }))
        return true;
    NetworkFailure = Net->ErrorText();
    return false;
}

void TNolt::Close()
{
    Owed = 0;
    PendingSample = -1;
    // Answers still on their way may come after the port opens again: they stay counted.
    ResumeReading();
    if (Port->isOpen())
        Port->close();
    Net->Close();
}

bool TNolt::IsOpen() const
{
    return OnNetwork ? Net->IsOpen() : Port->isOpen();
}

bool TNolt::PortHungUp() const
{
#ifdef Q_OS_UNIX
    // A tty whose device went away (adapter unplugged, the far end of a
    // pseudo-terminal closed) is hung up: reads find nothing, forever.
    pollfd p{int(Port->handle()), POLLIN, 0};
    return Port->isOpen() && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return false;
#endif
}

void TNolt::OnPortError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
        return;
    LastPortError = Port->errorString();
    // A vanished device cannot be used any more: close it so the next send
    // reports the loss at once instead of waiting out every attempt, and the
    // hung-up port does not wake the wait again and again.
    const bool lost = error == QSerialPort::ResourceError ||
                      ((error == QSerialPort::ReadError || error == QSerialPort::WriteError) && PortHungUp());
    if (lost && Port->isOpen()) {
        PortLost = true;
        ResumeReading();
        Port->close();
    }
}

void TNolt::SendPacket(uint8_t command, uint8_t expectedAnswer, const QByteArray& payload)
{
    Q_ASSERT_X(payload.size() <= MaxOutPayload, "common/Nolt", "payload longer than 68 bytes");
    const QByteArray packet = BuildPacket(PacketStartOut, command, payload);
    Awaiting = true;
    ExpectedCommand = expectedAnswer;
    Answer.clear();
    const QString name = Port->portName();
    if (OnNetwork) {
        if (!Net->Write(packet)) {
            Awaiting = false;
            throw TUserError(Net->ErrorText());
        }
        return;
    }
    if (!Port->isOpen()) {
        Awaiting = false;
        if (PortLost) {
            throw TUserError(
                FormatText(QCoreApplication::translate(
                               "TNolt", "Связь с устройством через порт %s потеряна: устройство выключено "
                                        "или отсоединено (кабель, USB-адаптер). Проверьте подключение и "
                                        "повторите операцию."),
                           {name}));
        }
        const QString reason =
            LastPortError.isEmpty() ? QCoreApplication::translate("TNolt", "порт закрыт") : LastPortError;
        throw TUserError(
            FormatText(QCoreApplication::translate("TNolt", "Не удалось передать данные в порт %s: %s"),
                       {name, reason}));
    }
    if (Port->write(packet) != packet.size()) {
        Awaiting = false;
        throw TUserError(
            FormatText(QCoreApplication::translate("TNolt", "Не удалось передать данные в порт %s: %s"),
                       {name, Port->errorString()}));
    }
    // Out now rather than at the next turn of the event loop; the answer is at
    // least one whole packet.
    Port->flush();
    WakeAfter(MinPacketSize);
    // On a line that hands over its bytes one by one, the answer cannot be complete before the
    // request and the answer the caller expects have crossed it.
    if (Trickling)
        RestWhileArriving(int(packet.size()) + ExpectedAnswerSize);
}

void TNolt::ReceiveBytes()
{
    const QByteArray bytes = Port->readAll();
    ScanReceived(bytes, false);
}

void TNolt::ReceiveNetworkBytes()
{
    ScanReceived(Net->ReadAll(), false);
}

void TNolt::ScanReceived(const QByteArray& bytes, bool final)
{
    RxBuffer += bytes;
    if (!Answer.isEmpty())
        return;
    const bool first = RxBuffer.size() == bytes.size() && Awaiting && !final;
    PacketRest = 0;
    const int missing = ScanPackets(final);
    // Whether this line delivers an answer in pieces or at once decides whether resting pays.
    if (first && !bytes.isEmpty())
        Trickling = PacketRest > 0;
    // Once the answer is held, nothing needs waking until the next send.
    if (Answer.isEmpty()) {
        WakeAfter(missing);
        if (PacketRest > 0 && Awaiting)
            RestWhileArriving(PacketRest);
    }
}

QSocketNotifier* TNolt::PortReadNotifier() const
{
    for (QSocketNotifier* n : Port->findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly))
        if (n->type() == QSocketNotifier::Read)
            return n;
    return nullptr;
}

void TNolt::RestWhileArriving(int bytes)
{
    // The kernel wakes a thread that watches a tty at every byte it receives,
    // whatever the wake-up threshold; an adapter that hands over its bytes one
    // by one would wake it some sixty times for one answer. The length of the
    // rest of the packet is known, and so is its time on the line: stop
    // watching the port for most of that time. The event loop goes on.
    const int baud = Port->baudRate();
    if (baud <= 0 || RestTimer.isActive())
        return;
    // A start bit, the data bits, the parity bit, the stop bits (one and a half count as one).
    const int frameBits = 1 + int(Port->dataBits()) + (Port->parity() == QSerialPort::NoParity ? 0 : 1) +
                          (Port->stopBits() == QSerialPort::TwoStop ? 2 : 1);
    // Whole milliseconds, rounded down: the timer wakes us no later than the last byte comes.
    const int restMs = int(int64_t(bytes) * frameBits * 1000 / baud);
    if (restMs < MinRestMs)
        return;
    QSocketNotifier* n = PortReadNotifier();
    if (!n || !n->isEnabled())
        return;
    n->setEnabled(false);
    RestingNotifier = n;
    RestTimer.start(restMs);
}

void TNolt::ResumeReading()
{
    RestTimer.stop();
    // A closed port's notifier is on its way out; it must not watch a closed handle.
    if (RestingNotifier && Port->isOpen())
        RestingNotifier->setEnabled(true);
    RestingNotifier = nullptr;
}

int TNolt::ScanPackets(bool final)
{
    int i = 0;
    while (RxBuffer.size() >= i + 5) {
        const auto* b = reinterpret_cast<const uint8_t*>(RxBuffer.constData());
        const int L = b[i + 1];
        if (b[i] != PacketStartIn || L < MinInLength || L > MaxInLength || Crc8(b + i, 2) != b[i + 2]) {
            ++i;
            continue;
        }
        if (RxBuffer.size() < i + L + 4) {
            if (!final) {
                DropBytes(i, true);
                PacketRest = L + 4 - int(RxBuffer.size());
                return PacketRest; // the rest of this packet
            }
            ++i;
            continue;
        }
        if (Crc8(b + i + 3, size_t(L)) != b[i + 3 + L]) {
            ++i;
            continue;
        }
        DropBytes(i, true);
        const uint8_t command = uint8_t(RxBuffer[3]);
        if (Awaiting && (command == ExpectedCommand || command == AnsStatus)) {
            Answer = RxBuffer.left(L + 4);
            RxBuffer.remove(0, L + 4);
            return 0;
        }
        TakeStale(RxBuffer.left(L + 4), false); // one of the answers that may still come
        RxBuffer.remove(0, L + 4);
        i = 0;
    }
    DropBytes(i, true);
    return MinPacketSize - int(RxBuffer.size()); // what the shortest packet still lacks
}

void TNolt::WakeAfter(int bytes)
{
#ifdef Q_OS_LINUX
    // A tty in raw mode reports itself readable only once VMIN bytes are
    // waiting. While the rest of a packet whose header has come is on its way,
    // that saves a wake-up for every byte the line delivers on its own.
    bytes = qBound(1, bytes, 255);
    if (bytes == WakeThreshold || !Port->isOpen())
        return;
    termios t{};
    const int fd = int(Port->handle());
    if (tcgetattr(fd, &t) != 0)
        return;
    t.c_cc[VMIN] = cc_t(bytes);
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) == 0)
        WakeThreshold = bytes;
#else
    Q_UNUSED(bytes);
#endif
}

void TNolt::DrainPort()
{
    ResumeReading();
    // Bytes held back by the wake-up threshold are still in the driver.
    if (WakeThreshold <= 1)
        return;
    WakeAfter(1);
    if (Port->isOpen())
        Port->waitForReadyRead(0);
}

void TNolt::DropBytes(int count, bool log)
{
    count = qMin(count, int(RxBuffer.size()));
    if (count <= 0)
        return;
    if (log) {
        TextLine += RxBuffer.left(count);
        int lf;
        while ((lf = int(TextLine.indexOf('\n'))) >= 0) {
            LogLine(TextLine.left(lf));
            TextLine.remove(0, lf + 1);
        }
        // Noise never ends its line: log it in pieces rather than hold it all.
        while (TextLine.size() >= MaxTextLine) {
            LogLine(TextLine.left(MaxTextLine));
            TextLine.remove(0, MaxTextLine);
        }
    }
    RxBuffer.remove(0, count);
}

void TNolt::LogLine(const QByteArray& text)
{
    if (LogFileName.isEmpty())
        return;
    const QByteArray stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
    const QString error = AppendToRegularFile(LogFileName, stamp + text + "\r\n");
    // The log is a diagnostic aid: a full disk, a read-only folder or a FIFO in its
    // place must not stop the installer's work. Say so once.
    if (!error.isEmpty() && !LogWarned) {
        qWarning("Cannot write the traffic log %s: %s", qPrintable(LogFileName), qPrintable(error));
        LogWarned = true;
    }
}

void TNolt::WaitUntil(const QElapsedTimer& clock, qint64 limitMs)
{
    // The deadline timer's event, received bytes, a click that cancels or
    // closes the port: each ends one pass of the event dispatcher, so the
    // conditions are looked at after every event without waking the loop.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    while (Answer.isEmpty() && !Cancelled && IsOpen() && clock.elapsed() < limitMs) {
        // A timer may fire a fraction of a millisecond before the clock has moved on.
        if (!deadline.isActive())
            deadline.start(int(qMax<qint64>(1, limitMs - clock.elapsed())));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ResumeReading();
}

double TNolt::Slack() const
{
    // The variation as TCP counts it, but at least a quarter of the answer time and a twentieth of
    // an attempt: a scheduler's hiccup is no reason to repeat a request.
    return std::max({AttemptTimeout / 20.0, Srtt / 4, 4 * RttVar});
}

int TNolt::AttemptTimeoutNow() const
{
    if (!TimeKnown)
        return AttemptTimeout;
    const double rto =
        std::clamp(Srtt + Slack(), double(AttemptTimeout), double(AttemptTimeout) * MaxAttemptFactor);
    return int(std::ceil(rto));
}

void TNolt::AddSample(double ms)
{
    if (!TimeKnown) {
        Srtt = ms;
        RttVar = ms / 2;
        TimeKnown = true;
        return;
    }
    RttVar = 0.75 * RttVar + 0.25 * std::fabs(Srtt - ms);
    Srtt = 0.875 * Srtt + 0.125 * ms;
}

void TNolt::ForgetAnswerTime()
{
    TimeKnown = false;
    Srtt = 0;
    RttVar = 0;
    Owed = 0;
    PendingSample = -1;
}

void TNolt::NoteAnswer(uint8_t expectedAnswer, const QList<qint64>& sends, qint64 at)
{
    if (sends.size() == 1) {
        AddSample(double(at - sends[0])); // nothing else was owed: this is its answer
        return;
    }
    // The controller answers in order, so the first answer after repeats belongs to the first
    // send, unless the known answer time says that it is the answer to a later one and the sends
    // before that were lost. Whatever answers the other sends still owe, the next request must not
    // take for its own: also those of the sends that seem lost, which a controller that was only
    // busy for a while sends in a burst.
    int first = 0;
    bool sure = false;
    if (TimeKnown) {
        const double slack = Slack();
        for (int k = 0; k < sends.size() && !sure; ++k) {
            const double t = double(at - sends[k]);
            if (t >= Srtt - slack && t <= Srtt + slack) {
                first = k;
                sure = true;
            }
        }
    }
    const double answerMs = double(at - sends[first]);
    Owed = int(sends.size()) - 1;
    OwedCode = expectedAnswer;
    OwedSince = at;
    OwedPacket = Answer;
    AddStale(Answer, uint8_t(Answer[3]), Owed, sends.last() + LongestAnswerMs(), int(Answer.size()));
    const double maxMs = double(AttemptTimeout) * MaxAttemptFactor;
    if (sure) {
        OwedWaitMs = qint64(std::ceil(Srtt + Slack()));
        PendingSample = -1;
    } else {
        // An answer time seen once: allow twice as much for the answers behind it.
        const double known = TimeKnown ? Srtt + Slack() : 0;
        OwedWaitMs = qint64(std::ceil(std::min(maxMs, std::max(known, 2 * answerMs))));
        PendingSample = answerMs;
    }
}

void TNolt::SettleOwed()
{
    if (Owed <= 0)
        return;
    // Nothing waits for the owed answers: they are discarded as they come and counted off.
    Awaiting = false;
    Answer.clear();
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    ScanReceived(QByteArray(), false);
    int left = StaleCount(OwedPacket);
    qint64 until = OwedSince + OwedWaitMs;
    while (left > 0 && !Cancelled && IsOpen() && LinkClock.elapsed() < until) {
        if (!deadline.isActive())
            deadline.start(int(qMax<qint64>(1, until - LinkClock.elapsed())));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (const int now = StaleCount(OwedPacket); now < left) {
            left = now;
            until = LinkClock.elapsed() + OwedWaitMs;
            deadline.stop();
        }
    }
    ResumeReading();
    // Every send answered: the order is certain, and so is the answer time of the first. The
    // rest may still come, later than this wait allowed for: they stay counted.
    if (left == 0 && PendingSample >= 0)
        AddSample(PendingSample);
    Owed = 0;
    PendingSample = -1;
}

int TNolt::StaleCount(const QByteArray& packet) const
{
    int n = 0;
    for (const TStale& e : Stale)
        if (e.Packet == packet)
            n += e.Count;
    return n;
}

void TNolt::AddStale(const QByteArray& packet, uint8_t code, int count, qint64 until, int size)
{
    if (count <= 0)
        return;
    for (TStale& e : Stale)
        if (e.Code == code && e.Packet == packet && e.Size == size) {
            e.Count += count;
            e.Until = std::max(e.Until, until);
            return;
        }
    Stale.append({packet, code, count, until, size});
}

// Counts off one answer that may still come and matches packet (its own bytes, or unknown ones
// of at least its length unless exactOnly); false when there is none.
bool TNolt::TakeStale(const QByteArray& packet, bool exactOnly)
{
    if (Stale.isEmpty())
        return false;
    if (packet.isEmpty()) { // any one
        if (--Stale[0].Count <= 0)
            Stale.removeAt(0);
        return true;
    }
    if (packet.size() < 4)
        return false;
    const uint8_t code = uint8_t(packet[3]);
    qsizetype found = -1;
    for (qsizetype i = 0; i < Stale.size() && found < 0; ++i)
        if (Stale[i].Code == code && Stale[i].Packet == packet)
            found = i;
    for (qsizetype i = 0; i < Stale.size() && found < 0 && !exactOnly; ++i)
        if (Stale[i].Code == code && Stale[i].Packet.isEmpty() && packet.size() <= Stale[i].Size)
            found = i;
    if (found < 0)
        return false;
    if (--Stale[found].Count <= 0)
        Stale.removeAt(found);
    return true;
}

void TNolt::DropExpiredStale()
{
    const qint64 now = LinkClock.elapsed();
    Stale.removeIf([now](const TStale& s) { return s.Until <= now; });
}

bool TNolt::RefusalMayBeStale()
{
    DropExpiredStale();
    return std::any_of(Stale.begin(), Stale.end(),
                       [](const TStale& s) { return s.Packet.isEmpty() || !AnswersAlike(s.Code); });
}

bool TNolt::UnknownStaleMayCome(uint8_t answerCode)
{
    DropExpiredStale();
    return std::any_of(Stale.begin(), Stale.end(),
                       [answerCode](const TStale& s) { return s.Code == answerCode && s.Packet.isEmpty(); });
}

bool TNolt::AnswerMayBeStale(uint8_t answerCode, QByteArrayView data)
{
    DropExpiredStale();
    if (Stale.isEmpty())
        return false;
    const QByteArray packet = BuildPacket(PacketStartIn, answerCode, data.toByteArray());
    return std::any_of(Stale.begin(), Stale.end(), [&](const TStale& s) {
        return s.Code == answerCode && (s.Packet.isEmpty() ? packet.size() <= s.Size : s.Packet == packet);
    });
}

bool TNolt::AnswerLengthMayBeStale(uint8_t answerCode, int dataLength)
{
    DropExpiredStale();
    const int size = MinPacketSize + dataLength;
    return std::any_of(Stale.begin(), Stale.end(), [&](const TStale& s) {
        return s.Code == answerCode && (s.Packet.isEmpty() ? size <= s.Size : s.Packet.size() == size);
    });
}

bool TNolt::StaleMayCome(uint8_t answerCode)
{
    DropExpiredStale();
    return std::any_of(Stale.begin(), Stale.end(),
                       [answerCode](const TStale& s) { return answerCode == 0 || s.Code == answerCode; });
}

void TNolt::SettleStale(uint8_t answerCode)
{
    // Nothing waits for them: every one that comes is discarded and counted off on the way.
    Awaiting = false;
    Answer.clear();
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    ScanReceived(QByteArray(), false);
    if (StaleMayCome(answerCode))
        ++StaleWaits;
    while (StaleMayCome(answerCode) && !Cancelled && IsOpen()) {
        if (!deadline.isActive()) {
            qint64 until = 0;
            for (const TStale& s : Stale)
                if (answerCode == 0 || s.Code == answerCode)
                    until = s.Until;
            deadline.start(int(qMax<qint64>(1, until - LinkClock.elapsed())));
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ResumeReading();
}

void TNolt::DiscardArrived()
{
    // Whatever has come before a request is sent is no answer to it.
    Answer.clear();
    if (OnNetwork) {
        Awaiting = false;
        ScanReceived(Net->ReadAll(), false);
        return;
    }
    if (!Port->isOpen())
        return;
    ResumeReading();
#ifdef Q_OS_UNIX
    int waiting = 0;
    if (::ioctl(int(Port->handle()), FIONREAD, &waiting) == 0 && waiting > 0) {
        WakeAfter(1);
        Port->waitForReadyRead(0);
    }
#endif
    Awaiting = false;
    ScanReceived(Port->readAll(), false);
}

bool TNolt::Request(uint8_t command, uint8_t expectedAnswer, const uint8_t* payload, int payloadLength,
                    uint8_t* answerBuffer, int& answerLength, int32_t& resultCode)
{
    const QByteArray data = QByteArray(reinterpret_cast<const char*>(payload), payload ? payloadLength : 0);
    Cancelled = false;
    resultCode = 0;
    int attemptsLeft = AttemptCount;
    bool ok = false;
    ExpectedAnswerSize = MinPacketSize + qBound(0, answerLength, MaxInLength - 1);
    const auto expectNothing = qScopeGuard([this] { ExpectedAnswerSize = MinPacketSize; });
    SettleOwed();
    DiscardArrived();
    const int timeout = AttemptTimeoutNow();
    QList<qint64> sends;
    // Per answer's bytes: how many copies earlier sends still owed when it first came, how many came.
    struct TSeen
    {
        int Owed = 0;
        int Came = 0;
    };
    QHash<QByteArray, TSeen> seenAnswers;
    while (!Cancelled) {
        SendPacket(command, expectedAnswer, data);
        sends.append(LinkClock.elapsed());
        Sends = int(sends.size());
        WaitUntil(LinkClock, sends.last() + timeout);
        if (Answer.isEmpty())
            DrainPort();
        if (Answer.isEmpty())
            ScanReceived(QByteArray(), true);
        Awaiting = false;
        if (!Answer.isEmpty() && uint8_t(Answer[3]) == AnsStatus && RefusalMayBeStale()) {
            // Every request takes a refusal, and a repeat of a command that cannot be repeated
            // (a restart) is refused: it may be an earlier send's. Ask again once none can come.
            ++Uncertain;
            TakeStale(Answer, false) || TakeStale(QByteArray(), false);
            Answer.clear();
            SettleStale(0);
            if (--attemptsLeft <= 0)
                break;
            continue;
        }
        if (!Answer.isEmpty()) {
            const auto* a = reinterpret_cast<const uint8_t*>(Answer.constData());
            // An earlier send's answer with these bytes may still come: this may be that one, and
            // then every send of this request is still to be answered, with bytes nobody knows.
            StaleMayCome(a[3]);
            if (AnswersAlike(a[3]) && !UnknownStaleMayCome(a[3])) {
                // The controller answers the same read or checksum request alike. Once more
                // answers with these bytes have come than earlier sends may still send, one of
                // them is this request's, and so are these bytes; what its sends still owe has
                // them too. Asking again costs a round trip where waiting until no earlier answer
                // can come would cost up to the longest attempt.
                TSeen& seen = seenAnswers[Answer];
                if (seen.Came++ == 0)
                    seen.Owed = StaleCount(Answer);
                if (seen.Came <= seen.Owed && seen.Owed <= MaxAskedAgain) {
                    TakeStale(Answer, true);
                    Answer.clear();
                    continue;
                }
            }
            if (TakeStale(Answer, false)) {
                ++Uncertain;
                AddStale(QByteArray(), a[3], int(sends.size()), sends.last() + LongestAnswerMs(),
                         ExpectedAnswerSize);
            } else {
                NoteAnswer(expectedAnswer, sends, LinkClock.elapsed());
            }
            const int L = a[1];
            if (a[3] == AnsStatus) {
                resultCode = L > 1 ? a[4] : -1;
            } else {
                answerLength = qMin(answerLength, L - 1);
                if (answerLength > 0)
                    memcpy(answerBuffer, a + 4, size_t(answerLength));
                ok = true;
            }
            break;
        }
        if (--attemptsLeft <= 0) {
            // Unanswered sends may still be answered, with bytes nobody knows.
            AddStale(QByteArray(), expectedAnswer, int(sends.size()), sends.last() + LongestAnswerMs(),
                     ExpectedAnswerSize);
            break;
        }
    }
    if (!ok && resultCode == 0)
        resultCode = -2;
    return ok;
}

bool TNolt::RequestAck(uint8_t command, uint8_t expectedAnswer, const uint8_t* payload, int payloadLength,
                       int32_t& resultCode)
{
    int length = 0;
    return Request(command, expectedAnswer, payload, payloadLength, nullptr, length, resultCode);
}

bool TNolt::Request(uint8_t command, uint8_t expectedAnswer, const QByteArray& payload, QByteArray& answer,
                    int capacity, int32_t& resultCode)
{
    answer.resize(qMax(0, capacity));
    int length = int(answer.size());
    const bool ok =
        Request(command, expectedAnswer, reinterpret_cast<const uint8_t*>(payload.constData()),
                int(payload.size()), reinterpret_cast<uint8_t*>(answer.data()), length, resultCode);
    answer.resize(ok ? length : 0);
    return ok;
}

bool TNolt::RequestAck(uint8_t command, uint8_t expectedAnswer, const QByteArray& payload,
                       int32_t& resultCode)
{
    return RequestAck(command, expectedAnswer, reinterpret_cast<const uint8_t*>(payload.constData()),
                      int(payload.size()), resultCode);
}

void TNolt::Cancel()
{
    Cancelled = true;
}
