#include "session/FieldBytesUnit.h"

#include "common/IniFile.h"
#include "session/EditorBlocksUnit.h"

#include <QHash>
#include <QWidget>

namespace {

// Long enough for every text box, and of the characters each kind of box keeps: a name, a phone
// number (with its "+"), a password or a card code each read every byte of their field then.
const char* const LongText = "+1234567890123456789012345678901234567890123456789";

// The changes each byte is tried with: its lowest two bits (a count made shorter either way), its
// highest, all of them.
constexpr char Flips[] = {char(0x01), char(0x02), char(0x80), char(0xFF)};

QString Id(const QString& section, const QString& key)
{
    return section.toLower() + u'\n' + key.toLower();
}

} // namespace

TFieldBytes& TFieldBytes::Instance()
{
    static TFieldBytes map;
    return map;
}

bool TFieldBytes::IsMapped(int block)
{
    return block >= 1 && block <= BlockCount && block != AccessUserCountBlock && block != DoorOpenTimeBlock &&
           block != AccessUserRecordsBlock;
}

void TFieldBytes::Prepare(const QList<int>& wanted)
{
    QList<int> blocksToMap;
    for (const int block : wanted)
        if (IsMapped(block) && !Done[block] && !blocksToMap.contains(block))
            blocksToMap << block;
    if (blocksToMap.isEmpty())
        return;

    QWidget holder;
    const TEditorFrames frames = CreateHiddenEditorFrames(&holder);
    SetSatelLayout(frames, true);
    IniFile project{QString()};
    SaveProjectSections(frames, project);
    for (const QString& section : project.ReadSections())
        for (const QString& key : project.ReadSectionKeys(section)) {
            bool number = false;
            project.ReadString(section, key, QString()).toLongLong(&number);
            if (!number)
                project.WriteString(section, key, QLatin1String(LongText));
        }
    LoadProjectSections(frames, project);
    TBlockSet blocks;
    for (int i = 1; i <= BlockCount; ++i)
        blocks[i] = QByteArray(BlockSize[i], '\0');
    EncodeBlocks(frames, blocks);
    DecodeBlocks(frames, blocks, true);

    QHash<QString, int> index;
    for (int i = 0; i < AllKeys.size(); ++i)
        index.insert(Id(AllKeys[i].Section, AllKeys[i].Key), i);
    const auto changedKeys = [&](const IniFile& before, const IniFile& after, QList<int>& keys) {
        for (const QString& section : before.ReadSections())
            for (const QString& key : before.ReadSectionKeys(section)) {
                if (before.ReadString(section, key, QString()) == after.ReadString(section, key, QString()))
                    continue;
                const QString id = Id(section, key);
                auto found = index.constFind(id);
                if (found == index.cend()) {
                    found = index.insert(id, int(AllKeys.size()));
                    AllKeys.append({section, key});
                }
                if (!keys.contains(*found))
                    keys << *found;
            }
    };
    for (const int block : blocksToMap) {
        QByteArray& bytes = blocks[block];
        ByByte[block].resize(bytes.size());
        IniFile own{QString()};
        SaveBlockSections(frames, block, own);
        for (qsizetype at = 0; at < bytes.size(); ++at) {
            const char kept = bytes[at];
            for (const char flip : Flips) {
                bytes[at] = char(kept ^ flip);
                DecodeBlock(frames, blocks, block);
                IniFile changed{QString()};
                SaveBlockSections(frames, block, changed);
                changedKeys(own, changed, ByByte[block][at]);
            }
            bytes[at] = kept;
        }
        DecodeBlock(frames, blocks, block);
        Done[block] = true;
    }
}

QList<int> TFieldBytes::KeysAt(int block, qsizetype at) const
{
    if (block < 1 || block > BlockCount || at < 0 || at >= ByByte[block].size())
        return {};
    return ByByte[block][at];
}
