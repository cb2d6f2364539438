#include "session/ChangeSignalUnit.h"

#include "link/MemoryMap.h"

namespace {

constexpr int EventCodeOffset = 3;
constexpr int PhoneUsersBlock = 1;
constexpr int KeychainsBlock = 20;

} // namespace

QSet<int> BlocksChangedByEvents(QByteArrayView records)
{
    QSet<int> blocks;
    for (qsizetype at = 0; at + EventRecordSize <= records.size(); at += EventRecordSize) {
        switch (uint8_t(records[at + EventCodeOffset])) {
        case 23: // a phone user's password changed
        case 24: // a phone user's card code changed
        case 37: // a phone user started programming
            blocks.insert(PhoneUsersBlock);
            break;
        case 38: // the engineer started programming
        case 41: // the engineer's code entered at the keypad
            for (int b = 1; b <= BlockCount; ++b)
                blocks.insert(b);
            break;
        case 59: // a card holder added to a list
        case 60: // a card holder removed from it
            blocks.insert(KeychainsBlock);
            blocks.insert(AccessUserCountBlock);
            blocks.insert(AccessUserRecordsBlock);
            break;
        default:
            break;
        }
    }
    return blocks;
}
