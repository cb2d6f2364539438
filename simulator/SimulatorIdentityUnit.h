#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Who the simulated controller says it is.
struct TSimulatorIdentity
{
    static constexpr int SerialSize = 5;
    static constexpr int IssueDateSize = 6;

    uint16_t DeviceType = 0x5155; // QXR5148-1
    uint8_t VersionMajor = 2;
    uint8_t VersionMinor = 7;
    uint8_t KeyboardType = 1;        // PARADOX
    QByteArray Serial = "12345";     // up to 5 characters
    QByteArray IssueDate = "211025"; // 6 characters, day month year
};

// Answer data of the identification command: type (LE), version major, minor, keyboard type.
QByteArray EncodeIdentifyAnswer(const TSimulatorIdentity& identity);
// Answer data of the serial command: the issue date, then the serial padded with zero bytes.
QByteArray EncodeSerialAnswer(const TSimulatorIdentity& identity);

// Checked forms of the settable texts; TUserError when a text cannot be sent as it is.
QByteArray SerialFromText(const QString& text);    // 0..5 printable ASCII characters
QByteArray IssueDateFromText(const QString& text); // exactly 6 printable ASCII characters

// The engineer password as its 3 bytes in memory: the digits as hex nibbles, first digit high,
// unused nibbles 0xF ("" gives FF FF FF, "1234" gives 12 34 FF). TUserError unless 0..6 digits.
QByteArray PasswordFromDigits(const QString& digits);
