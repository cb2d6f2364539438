// How often a skip misses a foreign change: changes of a few bytes at random places and larger
// rewrites of a 4096-byte sector of access users in the simulator's memory, each counted as the
// controller's checksums see it, with one checksum a piece (the CRC-16 of the whole range) and with
// two (and the CRC-16 of its first half). The controller's CRC-16/ARC is linear and starts from 0:
// the checksum of the changed bytes is that of the held bytes XOR that of the change alone, so a
// change is missed exactly when its own checksum over the range is 0, which a table of every byte
// value at every place gives at once. A sample of the changes, and every one counted missed, is then
// poked into the simulator's memory behind the program's back and asked for by the program's own
// check over the line, which must agree with the count. Lines starting with "@bench" are for
// bench/run.
#include "BenchHost.h"
#include "BenchUsers.h"
#include "session/DeviceOperationsUnit.h"
#include "common/UserError.h"
#include "editors/AccessUserRecordUnit.h"
#include "link/Checksums.h"
#include "link/MemoryMap.h"
#include "link/Nolt.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int PieceSize = int(FlashSectorSize);
constexpr int HalfSize = PieceSize / 2;

// A change: byte places in the piece and what they are XORed with.
struct TChange
{
    std::vector<int> At;
    std::vector<uint8_t> By;
};

// The CRC-16 over the whole piece of a zero piece with one byte value at one place; the first
// half's checksum of a place in it is the whole piece's of the place HalfSize further on.
class TSyndromes
{
public:
    TSyndromes() : Table(size_t(PieceSize) * 256)
    {
        for (int v = 0; v < 256; ++v) {
            const uint8_t byte = uint8_t(v);
            uint16_t crc = Crc16(&byte, 1);
            for (int p = PieceSize - 1; p >= 0; --p) {
                Table[size_t(p) * 256 + size_t(v)] = crc;
                const uint8_t zero = 0;
                crc = Crc16(&zero, 1, crc);
            }
        }
    }
    uint16_t Whole(int at, uint8_t by) const { return Table[size_t(at) * 256 + by]; }
    uint16_t FirstHalf(int at, uint8_t by) const { return at < HalfSize ? Whole(at + HalfSize, by) : 0; }

private:
    std::vector<uint16_t> Table;
};

struct TCount
{
    long Trials = 0;
    long MissedOne = 0;          // by the whole piece's checksum
    long MissedTwo = 0;          // by it and the first half's
    long Across = 0;             // changes with bytes in both halves
    std::vector<TChange> Missed; // the first ones missed by one checksum, to ask over the line
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // bench_detection [SCALE]: SCALE times the default number of trials (1).
    const double scale = argc > 1 ? qMax(0.01, atof(argv[1])) : 1.0;
    QRandomGenerator random(5148);
    const TSyndromes syndromes;

    struct TClass
    {
        const char* Name;
        const char* Key;
        long Trials;
        std::function<TChange()> Make;
    };
    const auto randomPlaces = [&](int count) {
        return [&random, count] {
            TChange c;
            for (int i = 0; i < count; ++i) {
                c.At.push_back(int(random.bounded(PieceSize)));
                c.By.push_back(uint8_t(1 + random.bounded(255)));
            }
            return c;
        };
    };
    // A run of random bytes from a place; length bytes of it, starting on a multiple of align.
    const auto rewrite = [&](int length, int align) {
        return [&random, length, align] {
            TChange c;
            const int from = int(random.bounded((PieceSize - length) / align + 1)) * align;
            for (int i = 0; i < length; ++i) {
                c.At.push_back(from + i);
                c.By.push_back(uint8_t(random.bounded(256)));
            }
            return c;
        };
    };
    const TClass classes[] = {
        {"1 byte at a random place", "byte1", long(1e6 * scale), randomPlaces(1)},
        {"2 bytes at random places", "bytes2", long(2e7 * scale), randomPlaces(2)},
        {"3 bytes at random places", "bytes3", long(2e7 * scale), randomPlaces(3)},
        {"8 bytes at random places", "bytes8", long(1e7 * scale), randomPlaces(8)},
        {"a user's name rewritten (32 bytes)", "name", long(4e6 * scale),
         [&] {
             TChange c = rewrite(32, AccessUserRecordSize)();
             for (int& at : c.At)
                 at += RecName;
             return c;
         }},
        {"a user's record rewritten (128 bytes)", "record", long(2e6 * scale),
         rewrite(AccessUserRecordSize, AccessUserRecordSize)},
        {"512 bytes rewritten at a random place", "span512", long(1e6 * scale), rewrite(512, 2)},
        {"the whole piece rewritten (4096 bytes)", "piece", long(4e5 * scale), rewrite(PieceSize, 1)},
    };
    constexpr int KeptMissed = 40;
    std::vector<TCount> counts;
    for (const TClass& k : classes) {
        TCount n;
        for (long t = 0; t < k.Trials; ++t) {
            const TChange c = k.Make();
            uint16_t whole = 0, half = 0;
            bool low = false, high = false, any = false;
            for (size_t i = 0; i < c.At.size(); ++i) {
                if (c.By[i] == 0)
                    continue;
                any = true;
                whole ^= syndromes.Whole(c.At[i], c.By[i]);
                half ^= syndromes.FirstHalf(c.At[i], c.By[i]);
                (c.At[i] < HalfSize ? low : high) = true;
            }
            // Places that met may have cancelled out: a change that leaves every byte is none.
            if (!any)
                continue;
            if (c.At.size() <= 8) {
                // Random places may meet: at most eight, so they are compared pair by pair.
                bool changed = false;
                for (size_t i = 0; i < c.At.size() && !changed; ++i) {
                    uint8_t net = 0;
                    for (size_t j = 0; j < c.At.size(); ++j)
                        net ^= c.At[j] == c.At[i] ? c.By[j] : 0;
                    changed = net != 0;
                }
                if (!changed)
                    continue;
            }
            ++n.Trials;
            n.Across += low && high ? 1 : 0;
            if (whole == 0) {
                ++n.MissedOne;
                n.MissedTwo += half == 0 ? 1 : 0;
                if (n.Missed.size() < size_t(KeptMissed))
                    n.Missed.push_back(c);
            }
        }
        counts.push_back(std::move(n));
    }

    // The same changes behind the program's back, asked for over the line by its own check.
    TControllerSimulator sim;
    const TAccessUserRecordDynArray users = BenchUserList(300);
    sim.Memory().Store(BlockAddress[AccessUserCountBlock], EncodeAccessUserCount(users));
    sim.Memory().Store(BlockAddress[AccessUserRecordsBlock], EncodeAccessUserRecords(users));
    TNolt link;
    link.Port->setPortName(sim.SlavePath());
    link.SetBaudCode(BaudCodeDefault);
    TQuietHost host;
    TDeviceOperations ops(link, host);
    QTemporaryDir imageFolder;
    ops.Image.Folder = imageFolder.path();
    const uint32_t piece = AccessUserAreaStart;
    const QByteArray held = sim.Memory().Read(piece, PieceSize);
    long asked = 0, disagreed = 0;
    try {
        ops.OpenPort();
        ops.SignIn(QByteArray(3, '\xFF'));
        // Whether the program's check with one checksum and with two takes the changed piece for
        // the held one.
        const auto ask = [&](const TChange& c, bool& one, bool& two) {
            QByteArray changed = held;
            for (size_t i = 0; i < c.At.size(); ++i)
                changed[c.At[i]] = char(changed[c.At[i]] ^ char(c.By[i]));
            sim.Memory().Store(piece, changed);
            ops.SetCheckHalves(TDeviceOperations::THalves::Never);
            one = ops.ControllerAgrees(piece, held);
            ops.SetCheckHalves(TDeviceOperations::THalves::Always);
            two = ops.ControllerAgrees(piece, held);
            sim.Memory().Store(piece, held);
            ++asked;
        };
        for (size_t k = 0; k < std::size(classes); ++k) {
            for (const TChange& c : counts[k].Missed) {
                bool one = false, two = false;
                ask(c, one, two);
                // Every one counted missed by one checksum is missed over the line; with two only
                // when its first half's checksum kept too.
                uint16_t half = 0;
                for (size_t i = 0; i < c.At.size(); ++i)
                    half ^= syndromes.FirstHalf(c.At[i], c.By[i]);
                disagreed += (one && two == (half == 0)) ? 0 : 1;
            }
            for (int s = 0; s < 100; ++s) {
                const TChange c = classes[k].Make();
                uint16_t whole = 0, half = 0;
                for (size_t i = 0; i < c.At.size(); ++i) {
                    whole ^= syndromes.Whole(c.At[i], c.By[i]);
                    half ^= syndromes.FirstHalf(c.At[i], c.By[i]);
                }
                bool one = false, two = false;
                ask(c, one, two);
                disagreed += (one == (whole == 0) && two == (whole == 0 && half == 0)) ? 0 : 1;
            }
        }
    } catch (const TUserError& e) {
        std::fprintf(stderr, "the checks over the line failed: %s\n", e.what());
        return 1;
    }
    link.Close();

    std::printf("%-40s %10s %8s %12s %12s\n", "change in a 4096-byte piece", "trials", "across",
                "missed, one", "missed, two");
    for (size_t k = 0; k < std::size(classes); ++k) {
        const TCount& n = counts[k];
        std::printf("%-40s %10ld %7.1f%% %12ld %12ld\n", classes[k].Name, n.Trials,
                    100.0 * double(n.Across) / double(qMax(1L, n.Trials)), n.MissedOne, n.MissedTwo);
        std::printf("@bench detect_%s.trials %ld\n@bench detect_%s.one %ld\n@bench detect_%s.two %ld\n",
                    classes[k].Key, n.Trials, classes[k].Key, n.MissedOne, classes[k].Key, n.MissedTwo);
        std::printf("@bench detect_%s.across %.1f\n", classes[k].Key,
                    100.0 * double(n.Across) / double(qMax(1L, n.Trials)));
    }
    std::printf("one in 65536 is %.2g; %ld changes asked over the line, %ld of them judged otherwise than "
                "counted\n",
                1.0 / 65536, asked, disagreed);
    std::printf("@bench detect.asked %ld\n@bench detect.disagreed %ld\n", asked, disagreed);
    return disagreed == 0 ? 0 : 1;
}
