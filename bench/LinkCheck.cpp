// qxr5148-linkcheck PORT [PASSWORD-DIGITS]: identifies a controller, signs in,
// and writes, reads, erases and checks a scratch flash sector. For trying a
// line or the simulator without the configurator's window.
#include "link/Checksums.h"
#include "link/DeviceCommands.h"
#include "link/Nolt.h"
#include "common/UserError.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

constexpr uint32_t ScratchSector = 0x0BF000; // the last sector of the access user area

// Fills up with F to six hex digits and packs two into a byte: "1234" gives 12 34 FF, no digits FF
// FF FF. Digits after the sixth are dropped.
QByteArray PinBytes(const QString& digits)
{
    const QString text = (digits + QStringLiteral("FFFFFF")).left(6);
    return QByteArray::fromHex(text.toLatin1());
}

// The code is read after the request has run: pass it by reference.
bool Step(const char* what, bool ok, const int32_t& code)
{
    std::printf("%-34s %s\n", what, ok ? "ok" : qPrintable(ResultText(code)));
    return ok;
}

} // namespace

// Runs the steps in order and returns 1 at the first that must succeed and does not, 2 when the
// port is missing from the command line.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PORT [ENGINEER-PASSWORD]\n", argv[0]);
        return 2;
    }
    TNolt link;
    link.Port->setPortName(QString::fromLocal8Bit(argv[1]));
    if (!link.Open()) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], qPrintable(link.Port->errorString()));
        return 1;
    }
    try {
        int32_t code = 0;
        QByteArray a;
        bool ok = link.Request(CmdIdentify, AnsIdentify, QByteArray(), a, 5, code);
        if (!Step("identify", ok, code))
            return 1;
        // For information only: an answer that cannot be parsed leaves this line out and the check
        // goes on.
        if (const auto id = ParseIdentify(a))
            std::printf("  device type 0x%04X, firmware %d.%d, keypad %d\n", id->DeviceType, id->VersionMajor,
                        id->VersionMinor, id->KeyboardType);
        // The serial is not passed to Step, so a failure here prints nothing and ends nothing.
        ok = link.Request(CmdReadSerial, AnsReadSerial, QByteArray(), a, 11, code);
        if (const auto s = ParseSerial(a); ok && s)
            std::printf("  serial %s, issued %s\n", s->Serial.constData(), s->IssueDate.constData());
        const QByteArray pin = PinBytes(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
        if (!Step("sign in", link.RequestAck(CmdSignIn, AnsAck, PayloadSignIn(pin), code), code))
            return 1;

        // What the sector held before is lost; the check does not put it back.
        if (!Step("erase scratch sector",
                  link.RequestAck(CmdEraseSector, AnsAck, EncodeAddress(ScratchSector), code), code))
            return 1;
        QByteArray pattern(64, '\0');
        // The values run 3, 10, 17 and on, wrapping at a byte: i = 37 gives 262, stored as 6. As 7
        // is odd, no two of the 64 bytes are equal, so a shifted or repeated byte shows in the
        // comparison.
        for (int i = 0; i < pattern.size(); ++i)
            pattern[i] = char(i * 7 + 3);
        if (!Step("write 64 bytes",
                  link.RequestAck(CmdWriteMemory, AnsAck, PayloadWriteMemory(ScratchSector, pattern), code),
                  code))
            return 1;
        ok = link.Request(CmdReadMemory, AnsReadMemory, PayloadReadMemory(ScratchSector, 64), a, 64, code);
        // Bytes that arrive but differ fail the step as well. The request itself has succeeded
        // then, so code cannot describe the failure and -5 is passed in its place.
        if (!Step("read them back", ok && a == pattern, ok ? -5 : code))
            return 1;
        ok = link.Request(CmdRangeCrc, AnsRangeCrc, PayloadRangeCrc(ScratchSector, 64), a, 2, code);
        // Compared with the checksum of the pattern as it was sent, not of the bytes read back.
        const bool same = ok && ParseRangeCrc(a).value_or(0) == Crc16(pattern);
        if (!Step("controller checksum", same, ok ? -5 : code))
            return 1;
        // Leaves the sector erased. The outcome is printed but does not change the exit status.
        Step("erase scratch sector again",
             link.RequestAck(CmdEraseSector, AnsAck, EncodeAddress(ScratchSector), code), code);
        std::printf("link check passed\n");
        return 0;
    } catch (const TUserError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
