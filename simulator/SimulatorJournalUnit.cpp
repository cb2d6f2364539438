#include "simulator/SimulatorJournalUnit.h"

#include "link/DeviceCommands.h"

#include <QStringList>

namespace {

// Pads with zeros to at least the given digits but does not cut longer values, so 0x1A with 4
// digits gives "001A".
QString Hex(uint32_t value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString Code(int code)
{
    return QStringLiteral("%1").arg(code, 2, 10, QLatin1Char('0'));
}

// Low byte first: the bytes 34 12 give 0x1234. The casts to uint8_t keep a char of 0x80 or more
// from being sign-extended into the high byte. The caller must make sure that offset + 1 exists.
uint16_t Word(const QByteArray& b, int offset)
{
    return uint16_t(uint8_t(b[offset]) | uint8_t(b[offset + 1]) << 8);
}

} // namespace

QString CommandName(uint8_t command)
{
    switch (command) {
    case CmdIdentify:
        return QStringLiteral("IDENTIFY");
    case CmdReadMemory:
        return QStringLiteral("READ");
    case CmdSetClock:
        return QStringLiteral("CLOCK");
    case CmdWriteMemory:
        return QStringLiteral("WRITE");
    case CmdEraseSector:
        return QStringLiteral("ERASE-SECTOR");
    case CmdEraseRegion:
        return QStringLiteral("ERASE-REGION");
    case CmdRangeCrc:
        return QStringLiteral("CRC");
    case CmdRestart:
        return QStringLiteral("RESTART");
    case CmdReadCard:
        return QStringLiteral("CARD");
    case CmdReadSerial:
        return QStringLiteral("SERIAL");
    case CmdSignIn:
        return QStringLiteral("SIGN-IN");
    case CmdReadLogBounds:
        return QStringLiteral("LOG-BOUNDS");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

QString JournalRequestLine(const TJournalEntry& e)
{
    QStringList words{QStringLiteral(">"), QStringLiteral("CMD=") + Code(e.Command),
                      QStringLiteral("NAME=") + CommandName(e.Command)};
    if (e.Address != TJournalEntry::NoAddress)
        words << QStringLiteral("ADDR=") + Hex(uint32_t(e.Address), 6);
    if (e.Length != TJournalEntry::NoLength)
        words << QStringLiteral("LEN=") + QString::number(e.Length);
    // The payload is shown just for requests without an address; for the others ADDR and LEN stand
    // in for it.
    if (e.Address == TJournalEntry::NoAddress && !e.Data.isEmpty())
        words << QStringLiteral("DATA=") + QString::fromLatin1(e.Data.toHex().toUpper());
    return words.join(u' ');
}

QString JournalAnswerLine(const TJournalEntry& e, const QByteArray& answerData)
{
    // A dropped answer hides its code and data, whatever the entry holds in them.
    if (e.Dropped)
        return QStringLiteral("< DROPPED");
    QStringList words{QStringLiteral("<"), QStringLiteral("ANS=") + Code(e.Answer)};
    if (e.Answer == AnsStatus) {
        words << QStringLiteral("STATUS=") + QString::number(e.Status);
    } else if (e.Answer == AnsRangeCrc && answerData.size() == 2) {
        // The size test protects Word from reading past the end; a checksum answer of another size
        // falls through to the plain LEN word.
        words << QStringLiteral("CRC=") + Hex(Word(answerData, 0), 4);
    } else if (e.Answer == AnsReadLogBounds && answerData.size() == 4) {
        // The position is the second 16-bit word of the four bytes, hence offset 2.
        words << QStringLiteral("POS=") + QString::number(Word(answerData, 2));
    } else if (e.Answer == AnsReadCard) {
        // The first data byte is skipped and the rest is the card, so an answer of one byte or
        // none reads as NOCARD.
        words << (answerData.size() > 1
                      ? QStringLiteral("CARD=") + QString::fromLatin1(answerData.mid(1).toHex().toUpper())
                      : QStringLiteral("NOCARD"));
    } else if (e.Answer != AnsAck) {
        // An acknowledgement ends after its code; the answers not handled above give their data
        // size.
        words << QStringLiteral("LEN=") + QString::number(answerData.size());
    }
    return words.join(u' ');
}

QString JournalJunkLine(int byteCount)
{
    return QStringLiteral("! JUNK LEN=") + QString::number(byteCount);
}
