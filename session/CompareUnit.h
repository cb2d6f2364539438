#pragma once

#include "session/EditorBlocksUnit.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

class IniFile;
class QWidget;

// One value that an upload of the project would change in the controller, in the project file's
// terms. A key that only one side has (an access user beyond the other side's count) is empty
// on the other.
struct TDifference
{
    QString Section;
    QString Key;
    QString ProjectValue;
    QString ControllerValue;
    bool operator==(const TDifference&) const = default;
};

// Where the installer finds a project key: the tab's caption and the field's, as the tab shows them
// ("Зоны", "Z3 — Имя").
struct TFieldCaption
{
    QString Tab;
    QString Field;
};
TFieldCaption FieldCaption(const QString& section, const QString& key);
// "Зоны — Z3 — Имя".
QString FieldCaptionText(const QString& section, const QString& key);

// The values of two project texts that differ, key by key in the project file's order; the keys
// that only the controller's text has come after the project's.
QList<TDifference> CompareProjects(const IniFile& project, const IniFile& controller);

// Compares the blocks an upload of the project would write with the blocks the controller holds.
// Both go through one set of editors that nobody sees, decoded as a download decodes them (with the
// keypad layout that shows every value) and written as project sections, so that a value the
// controller cannot hold compares as the upload would write it. Bytes that differ where the editors
// show no difference (bits no field holds) come as a row of their own per block, section
// "Block" + the number, key the offset of the first differing byte. The record bytes no field shows
// come as a row per access user (key "Reserved"); leftovers, the ranges [from, to) of the access-user
// area beyond both sides' records that the controller holds non-blank, as rows of section
// "AccessUsers", key the record numbers.
class TBlockComparer
{
public:
    TBlockComparer();
    ~TBlockComparer();
    TBlockComparer(const TBlockComparer&) = delete;
    TBlockComparer& operator=(const TBlockComparer&) = delete;

    QList<TDifference> Compare(const TBlockSet& project, const TBlockSet& controller,
                               const QList<QPair<qsizetype, qsizetype>>& leftovers = {});

private:
    // Decodes the blocks into the editors, which then write their sections and encode their blocks.
    void Decode(const TBlockSet& blocks, IniFile& sections, TBlockSet& encoded);

    std::unique_ptr<QWidget> Holder;
    TEditorFrames Frames;
};

// The section of the rows that stand for bytes no field shows.
inline const char* const RawBlockSectionPrefix = "Block";
// The key of an access user's record bytes that no field shows, and the section of the rows for
// records beyond the count.
inline const char* const ReservedBytesKey = "Reserved";
inline const char* const AccessUserAreaSection = "AccessUsers";
