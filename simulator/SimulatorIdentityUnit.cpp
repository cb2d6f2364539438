/*
 * Turns the simulated controller's identity into answer bytes, and typed texts into the stored
 * forms of serial, issue date and password. The text functions refuse bad input with TUserError,
 * while the two encoders check nothing and instead bring whatever the identity holds to a fixed
 * answer length. No function keeps state, so they can be called in any order.
 */
#include "simulator/SimulatorIdentityUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "simulator/SimulatorMemoryUnit.h"

#include <QCoreApplication>

namespace {

constexpr int PasswordDigits = 2 * TSimulatorMemory::EngineerPasswordSize;
// No digit has this value, so "12" (12 FF FF) stays distinct from "1200" (12 00 FF).
constexpr uint8_t UnusedNibble = 0xF;

bool IsPrintableAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

} // namespace

QByteArray EncodeIdentifyAnswer(const TSimulatorIdentity& identity)
{
    QByteArray a;
    a += char(identity.DeviceType & 0xFF);
    a += char(identity.DeviceType >> 8);
    a += char(identity.VersionMajor);
    a += char(identity.VersionMinor);
    a += char(identity.KeyboardType);
    return a;
}

QByteArray EncodeSerialAnswer(const TSimulatorIdentity& identity)
{
    QByteArray date = identity.IssueDate.left(TSimulatorIdentity::IssueDateSize);
    // Identity fields can be set without the checked functions, so both are cut or filled here:
    // the date with the character 0, the serial with zero bytes. The answer is thus 11 bytes in
    // every case.
    date.resize(TSimulatorIdentity::IssueDateSize, '0');
    QByteArray serial = identity.Serial.left(TSimulatorIdentity::SerialSize);
    serial.resize(TSimulatorIdentity::SerialSize, '\0');
    return date + serial;
}

QByteArray SerialFromText(const QString& text)
{
    if (text.size() > TSimulatorIdentity::SerialSize || !IsPrintableAscii(text)) {
        throw TUserError(
            FormatText(QCoreApplication::translate(
                           "Simulator", "Serial number \"%s\": up to 5 Latin letters or digits expected."),
                       {text}));
    }
    // Printable ASCII takes one byte a character, so the size checked above is also the byte
    // count.
    return text.toLatin1();
}

QByteArray IssueDateFromText(const QString& text)
{
    if (text.size() != TSimulatorIdentity::IssueDateSize || !IsPrintableAscii(text)) {
        throw TUserError(
            FormatText(QCoreApplication::translate(
                           "Simulator", "Issue date \"%s\": 6 characters expected, such as 211025."),
                       {text}));
    }
    return text.toLatin1();
}

QByteArray PasswordFromDigits(const QString& digits)
{
    bool valid = digits.size() <= PasswordDigits;
    // Compared with the ASCII range because QChar::isDigit would also accept digits of other
    // scripts.
    for (const QChar c : digits)
        valid = valid && c >= u'0' && c <= u'9';
    if (!valid) {
        throw TUserError(FormatText(
            QCoreApplication::translate("Simulator", "Engineer password \"%s\": up to 6 digits expected."),
            {digits}));
    }
    // The controller's own reading of the field, not the configurator's codec: the two must agree
    // because both follow the field's layout, not because they share code.
    QByteArray bytes(TSimulatorMemory::EngineerPasswordSize, char(TSimulatorMemory::Blank));
    // Goes over all six nibbles, not just the typed digits, so the rest become 0xF: "123" gives 12
    // 3F FF.
    for (int i = 0; i < PasswordDigits; ++i) {
        const uint8_t nibble = i < digits.size() ? uint8_t(digits[i].unicode() - u'0') : UnusedNibble;
        uint8_t& b = reinterpret_cast<uint8_t&>(bytes[i / 2]);
        b = i % 2 == 0 ? uint8_t(nibble << 4 | (b & 0x0F)) : uint8_t((b & 0xF0) | nibble);
    }
    return bytes;
}
