// The link's packet scanner on arbitrary line bytes, delivered in pieces the input chooses.
//
// Input: a sequence of steps, each a control byte c and its operands.
//   c >> 6 == 0 or 1: the next c & 0x3F bytes arrive (a receive notification)
//   c >> 6 == 2:      the same as the extra pass after a timed-out wait (final)
//   c >> 6 == 3:      bit 5 set: DropBytes((c & 0x1F) - 4, true); otherwise a new request is sent:
//                     the held answer is cleared, Awaiting = c & 1, ExpectedCommand = next byte
#include "FuzzSupport.h"

#include "link/Checksums.h"
#include "link/DeviceCommands.h"
#include "link/Nolt.h"

#include <QFile>

namespace {

constexpr int StampLength = 23; // "yyyy-MM-dd hh:mm:ss.zzz"

bool IsWholeIncomingPacket(const QByteArray& a)
{
    if (a.size() < MinPacketSize)
        return false;
    const auto* b = reinterpret_cast<const uint8_t*>(a.constData());
    const int L = b[1];
    return b[0] == PacketStartIn && L >= MinInLength && L <= MaxInLength && a.size() == L + 4 &&
           Crc8(b, 2) == b[2] && Crc8(b + 3, size_t(L)) == b[3 + L];
}

bool IsSubsequence(const QByteArray& part, const QByteArray& whole)
{
    qsizetype j = 0;
    for (qsizetype i = 0; i < whole.size() && j < part.size(); ++i)
        if (whole[i] == part[j])
            ++j;
    return j == part.size();
}

// The foreign bytes the log has received: every line with its line feed given back.
QByteArray LoggedBytes(const QString& logFile)
{
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray logged;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue; // after the last CR LF
        Require(line.size() >= StampLength + 2 && line[StampLength] == '\t' && line.endsWith('\r'),
                "log line is stamp, tab, text, CR LF");
        const QByteArray text = line.mid(StampLength + 1, line.size() - StampLength - 2);
        // A piece of a line too long to hold had no line feed of its own.
        logged += text.size() == MaxTextLine ? text : text + '\n';
    }
    return logged;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString logFile = ScratchPath(QStringLiteral("traffic.log"));
    QFile::remove(logFile);
    TNolt link;
    link.LogFileName = logFile;
    // The bytes as they came, not made UTF-8, so that they can be found among those fed.
    link.LogInUtf8 = false;

    TInputReader in(data, size);
    QByteArray fed;
    qsizetype answered = 0; // bytes of the answers taken
    while (!in.AtEnd()) {
        const uint8_t c = in.Byte();
        const int op = c >> 6;
        if (op == 3) {
            if (c & 0x20) {
                const qsizetype before = link.RxBuffer.size();
                const int count = (c & 0x1F) - 4;
                link.DropBytes(count, true);
                Require(link.RxBuffer.size() == before - qBound(0, qsizetype(count), before),
                        "DropBytes removes min(count, buffered) bytes");
            } else {
                link.Answer.clear();
                link.Awaiting = (c & 1) != 0;
                link.ExpectedCommand = in.Byte();
            }
            continue;
        }
        const bool final = op == 2;
        const QByteArray chunk = in.Bytes(c & 0x3F);
        const bool held = !link.Answer.isEmpty();
        const qsizetype before = link.RxBuffer.size();
        fed += chunk;
        link.ScanReceived(chunk, final);

        if (held) {
            Require(link.RxBuffer.size() == before + chunk.size(), "bytes wait while an answer is held");
        } else if (!link.Answer.isEmpty()) {
            Require(IsWholeIncomingPacket(link.Answer), "the answer is one whole valid incoming packet");
            Require(link.Awaiting, "an answer is taken only while awaiting");
            const uint8_t command = uint8_t(link.Answer[3]);
            Require(command == link.ExpectedCommand || command == AnsStatus,
                    "the answer is the expected command or a status packet");
            Require(fed.contains(link.Answer), "the answer is bytes that came in");
            answered += link.Answer.size();
        } else if (final) {
            Require(link.RxBuffer.size() < MinPacketSize, "a final pass leaves at most 4 bytes");
        } else {
            Require(link.RxBuffer.size() < MaxInLength + 4, "at most one started packet stays buffered");
        }
        Require(fed.endsWith(link.RxBuffer), "the buffer is the newest bytes that came in");
    }

    // Every byte that came in is still buffered, was logged or waits in TextLine as a foreign byte,
    // or was part of a packet (an answer or one nobody waited for), in the order it came.
    const QByteArray foreign = LoggedBytes(logFile) + link.TextLine;
    Require(!link.TextLine.contains('\n'), "TextLine holds no line feed");
    Require(IsSubsequence(foreign, fed), "foreign bytes keep their order");
    const qsizetype packets = fed.size() - link.RxBuffer.size() - foreign.size() - answered;
    Require(packets == 0 || packets >= MinPacketSize, "what is neither buffered nor foreign is packets");
    return 0;
}
