#pragma once

#include <QByteArray>
#include <QMap>
#include <cstdint>

// Line and controller faults the simulator can play, so that the configurator's handling of a
// noisy or misbehaving controller can be tried. All off by default.
struct TSimulatorFaults
{
    // A diagnostic text line (sent with CR LF) after every answer, as a controller's own log
    // output appears between its packets. Empty: none.
    QByteArray TextLine;
    // Bytes sent in front of every answer packet.
    QByteArray ForeignBytes;
    // This many random bytes in front of every answer packet, as a noisy line delivers them; they
    // may look like the start of a packet.
    int NoiseLength = 0;
    uint32_t NoiseSeed = 1;
    // Answers leave in pieces of this many bytes (0: whole), FragmentPauseMs apart.
    int FragmentSize = 0;
    int FragmentPauseMs = 20;
    // The answer of every Nth request is lost (0: none); the request itself is carried out.
    int DropEvery = 0;
    // The answer of every Nth request leaves SlowMs late (0: none), and the answers behind it wait,
    // as a controller busy with its flash answers: a late answer can arrive after a repeat.
    int SlowEvery = 0;
    int SlowMs = 0;
    // Every answer leaves this long after its request whatever the answers before it do, as a slow
    // adapter or radio link delivers them (0: at once).
    int AnswerDelayMs = 0;
    // Answers that jump, as over a radio link or a device server across a busy network: each answer
    // leaves JitterLowMs after its request, or, for JitterLatePercent % of them (drawn from
    // JitterSeed), at a time between JitterLowMs and JitterHighMs; each on its own, so a late one
    // can be overtaken by the answer to a repeat. Off while JitterHighMs is 0.
    int JitterLowMs = 0;
    int JitterHighMs = 0;
    int JitterLatePercent = 0;
    uint32_t JitterSeed = 1;
    // Command code -> the error code it is always refused with, without being carried out.
    QMap<uint8_t, uint8_t> ForcedStatus;
    // After this many more requests, the next one is refused once with OnceStatusCode without
    // being carried out (-1: never), as a controller that hits a fault in the middle of a job.
    int OnceStatusAfter = -1;
    uint8_t OnceStatusCode = 0;
    // A memory write that covers this address stores a wrong byte there and still acknowledges,
    // as failing memory does; only the checksum can tell.
    bool CorruptWrites = false;
    uint32_t CorruptWriteAddress = 0;
    // A read that covers this address returns a wrong byte there, while the memory and its
    // checksum stay right, as a line or adapter that garbles a byte unseen by the packet checks.
    // CorruptReadsLeft: how many reads more are garbled (-1: every one).
    bool CorruptReads = false;
    uint32_t CorruptReadAddress = 0;
    int CorruptReadsLeft = -1;
    // Reads stop in front of [ShortReadStart, ShortReadEnd): a read touching the window returns
    // only the bytes before it. Empty when the end is not above the start.
    uint32_t ShortReadStart = 0;
    uint32_t ShortReadEnd = 0;
    // Both directions at this line speed, 10 bits a byte (0: as fast as the pseudo-terminal).
    int BaudRate = 0;
};
