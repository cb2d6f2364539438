#pragma once

#include "link/MemoryMap.h"

#include <QList>
#include <QString>
#include <array>

// A key of the project file, as its sections name it.
struct TProjectKey
{
    QString Section;
    QString Key;
};

// Which project keys the editors read each byte of the configuration blocks into, so that bytes an
// upload would change can be told by the field they belong to. Blocks 22 to 24, the access users,
// are not mapped: their count, door open time and records are compared by their own rules.
//
// Found from the editors themselves, in editors that nobody sees: a project whose every text is
// long (so that a name or a number reads all its bytes) is encoded, and each byte is changed in turn
// (its lowest bits, its highest, all of them) and decoded again with the keypad layout that shows
// every value; the keys whose values change read that byte. A block is mapped the first time it is
// asked for, and kept for the program's run.
class TFieldBytes
{
public:
    static TFieldBytes& Instance();

    // Maps the blocks not mapped yet, at once.
    void Prepare(const QList<int>& blocks);
    // The keys (indexes into Keys) that byte at of block is read into; empty when no field shows it.
    // The block must have been prepared.
    QList<int> KeysAt(int block, qsizetype at) const;
    const QList<TProjectKey>& Keys() const { return AllKeys; }

    static bool IsMapped(int block);

private:
    TFieldBytes() = default;

    QList<TProjectKey> AllKeys;
    std::array<bool, BlockCount + 1> Done = {};
    std::array<QList<QList<int>>, BlockCount + 1> ByByte;
};
