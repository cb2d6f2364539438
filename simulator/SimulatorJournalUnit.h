#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// One request the simulator received and what it did with it.
struct TJournalEntry
{
    static constexpr int64_t NoAddress = -1;
    static constexpr int NoLength = -1;

    uint8_t Command = 0;
    QByteArray Data;             // the request's payload
    int64_t Address = NoAddress; // memory commands only
    int Length = NoLength;       // read count, write data bytes or checksum length
    uint8_t Answer = 0;          // answer command code sent back (50 for a status)
    int Status = 0;              // the error code of a status answer, 0 otherwise
    int AnswerLength = 0;        // data bytes of the answer
    bool Dropped = false;        // the answer was not sent (fault)
};

// Readable names of the commands ("READ", "WRITE", ...; "UNKNOWN" for other codes).
QString CommandName(uint8_t command);

// The journal's lines, "KEY=VALUE" words after a direction mark; command and answer codes in
// decimal, addresses and checksums in hex:
//   > CMD=08 NAME=READ ADDR=FF0100 LEN=64
//   < ANS=54 LEN=64
//   < ANS=50 STATUS=27
//   < DROPPED
//   ! JUNK LEN=5
QString JournalRequestLine(const TJournalEntry& entry);
// answerData: the answer's data bytes (checksum and log position answers show their values).
QString JournalAnswerLine(const TJournalEntry& entry, const QByteArray& answerData);
QString JournalJunkLine(int byteCount);
