#include "link/DeviceCommands.h"

#include "link/Nolt.h"
#include "common/TextFormat.h"

#include <QCoreApplication>

uint8_t ExpectedAnswer(uint8_t command)
{
    switch (command) {
    case CmdIdentify:
        return AnsIdentify;
    case CmdReadMemory:
        return AnsReadMemory;
    case CmdRangeCrc:
        return AnsRangeCrc;
    case CmdReadCard:
        return AnsReadCard;
    case CmdReadSerial:
        return AnsReadSerial;
    case CmdReadLogBounds:
        return AnsReadLogBounds;
    default:
        return AnsAck;
    }
}

QString ResultText(int32_t code)
{
    switch (code) {
    case ResCancelled:
        return QCoreApplication::translate("ResultText", "Операция прервана пользователем");
    case ResIncomplete:
        return QCoreApplication::translate("ResultText", "Получен неполный пакет");
    case ResCrcMismatch:
        return QCoreApplication::translate("ResultText", "Не совпадает CRC");
    case ResUnknownFormat:
        return QCoreApplication::translate("ResultText", "Получен пакет в неизвестном формате");
    case ResBadLogBound:
        return QCoreApplication::translate("ResultText", "Неправильная граница журнала");
    default:
        break;
    }
    const QString text = LinkResultText(code);
    if (!text.isEmpty())
        return text;
    return FormatText(QCoreApplication::translate("ResultText", "Ошибка #%d"), {int64_t(code)});
}

QByteArray EncodeAddress(uint32_t address)
{
    QByteArray a(3, '\0');
    a[0] = char(address & 0xFF);
    a[1] = char((address >> 8) & 0xFF);
    a[2] = char((address >> 16) & 0xFF);
    return a;
}

uint32_t DecodeAddress(const char* b)
{
    return uint32_t(uint8_t(b[0])) | uint32_t(uint8_t(b[1])) << 8 | uint32_t(uint8_t(b[2])) << 16;
}

QByteArray PayloadReadMemory(uint32_t address, int count)
{
    return EncodeAddress(address) + char(uint8_t(count));
}

QByteArray PayloadWriteMemory(uint32_t address, const QByteArray& data)
{
    return EncodeAddress(address) + data;
}

QByteArray PayloadRangeCrc(uint32_t address, int length)
{
    QByteArray p = EncodeAddress(address);
    p += char(length & 0xFF);
    p += char((length >> 8) & 0xFF);
    return p;
}

QByteArray PayloadSetClock(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime tm = t.time();
    QByteArray p;
    p += char(tm.second());
    p += char(tm.minute());
    p += char(tm.hour());
    p += char(d.dayOfWeek()); // Qt counts 1 = Monday .. 7 = Sunday, as the controller does
    p += char(d.day());
    p += char(d.month());
    p += char(d.year() - 2000);
    return p;
}

QByteArray PayloadSignIn(const QByteArray& password3)
{
    return password3.left(3);
}

std::optional<TIdentifyAnswer> ParseIdentify(const QByteArray& a)
{
    if (a.size() < 5)
        return std::nullopt;
    TIdentifyAnswer r;
    r.DeviceType = uint16_t(uint8_t(a[0]) | uint8_t(a[1]) << 8);
    r.VersionMajor = uint8_t(a[2]);
    r.VersionMinor = uint8_t(a[3]);
    r.KeyboardType = uint8_t(a[4]);
    return r;
}

std::optional<TSerialAnswer> ParseSerial(const QByteArray& a)
{
    if (a.size() < 11)
        return std::nullopt;
    TSerialAnswer r;
    r.IssueDate = a.left(6);
    r.Serial = a.mid(6, 5);
    const int zero = int(r.Serial.indexOf('\0'));
    if (zero >= 0)
        r.Serial.truncate(zero);
    return r;
}

std::optional<uint16_t> ParseRangeCrc(const QByteArray& a)
{
    if (a.size() < 2)
        return std::nullopt;
    return uint16_t(uint8_t(a[0]) | uint8_t(a[1]) << 8);
}

std::optional<uint16_t> ParseLogBounds(const QByteArray& a)
{
    if (a.size() < 4)
        return std::nullopt;
    return uint16_t(uint8_t(a[2]) | uint8_t(a[3]) << 8);
}

TCardAnswer ParseReadCard(const QByteArray& a)
{
    TCardAnswer r;
    if (a.size() == 1) {
        r.State = TCardState::NoCard;
    } else if (a.size() >= 7 && uint8_t(a[0]) == 6) {
        r.State = TCardState::Card;
        r.Code = a.mid(1, 6);
    }
    return r;
}
