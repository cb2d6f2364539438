#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

// Command codes and the answer code each one waits for.
constexpr uint8_t CmdIdentify = 5;
constexpr uint8_t CmdReadMemory = 8;
constexpr uint8_t CmdSetClock = 9;
constexpr uint8_t CmdWriteMemory = 10;
constexpr uint8_t CmdEraseSector = 11;
constexpr uint8_t CmdEraseRegion = 13;
constexpr uint8_t CmdRangeCrc = 15;
constexpr uint8_t CmdRestart = 16;
constexpr uint8_t CmdReadCard = 17;
constexpr uint8_t CmdReadSerial = 18;
constexpr uint8_t CmdSignIn = 19;
constexpr uint8_t CmdReadLogBounds = 20;

constexpr uint8_t AnsAck = 49;
constexpr uint8_t AnsStatus = 50;
constexpr uint8_t AnsIdentify = 51;
constexpr uint8_t AnsReadMemory = 54;
constexpr uint8_t AnsRangeCrc = 55;
constexpr uint8_t AnsReadCard = 56;
constexpr uint8_t AnsReadSerial = 57;
constexpr uint8_t AnsReadLogBounds = 58;

// The answer code that a command's caller waits for.
uint8_t ExpectedAnswer(uint8_t command);

// Result codes of the configurator itself; the controller's are 17..27.
constexpr int32_t ResSuccess = 0;
constexpr int32_t ResUnknown = -1;
constexpr int32_t ResNoAnswer = -2;
constexpr int32_t ResCancelled = -3;
constexpr int32_t ResIncomplete = -4;
constexpr int32_t ResCrcMismatch = -5;
constexpr int32_t ResUnknownFormat = -6;
constexpr int32_t ResBadLogBound = -7;

constexpr int32_t ErrFlashWrite = 17;
constexpr int32_t ErrFirstBlockCrc = 18;
constexpr int32_t ErrDeviceType = 19;
constexpr int32_t ErrOverallCrc = 20;
constexpr int32_t ErrFlashAddress = 21;
constexpr int32_t ErrLongProgPacket = 22;
constexpr int32_t ErrUnknownCommand = 23;
constexpr int32_t ErrLongEeprom = 24;
constexpr int32_t ErrWrongPassword = 27;

// The message for any result code: the link's own texts, the operation codes
// -3..-7, or "Ошибка #%d".
QString ResultText(int32_t code);

// Payload builders. Addresses are 24 bits, numbers little-endian.
QByteArray EncodeAddress(uint32_t address);
QByteArray PayloadReadMemory(uint32_t address, int count);
QByteArray PayloadWriteMemory(uint32_t address, const QByteArray& data);
QByteArray PayloadRangeCrc(uint32_t address, int length);
QByteArray PayloadSetClock(const QDateTime& localTime);
QByteArray PayloadSignIn(const QByteArray& password3);

uint32_t DecodeAddress(const char* bytes);

// Answer parsers: nullopt when the answer is shorter than the command requires.
struct TIdentifyAnswer
{
    uint16_t DeviceType = 0;
    uint8_t VersionMajor = 0;
    uint8_t VersionMinor = 0;
    uint8_t KeyboardType = 0;
};
std::optional<TIdentifyAnswer> ParseIdentify(const QByteArray& answer);

struct TSerialAnswer
{
    QByteArray IssueDate; // 6 characters
    QByteArray Serial;    // up to 5 characters, cut at a zero byte
};
std::optional<TSerialAnswer> ParseSerial(const QByteArray& answer);

std::optional<uint16_t> ParseRangeCrc(const QByteArray& answer);
std::optional<uint16_t> ParseLogBounds(const QByteArray& answer);

enum class TCardState { NoCard, Card, Incomplete };
struct TCardAnswer
{
    TCardState State = TCardState::Incomplete;
    QByteArray Code; // 6 bytes when State is Card
};
TCardAnswer ParseReadCard(const QByteArray& answer);
