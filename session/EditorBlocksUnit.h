#pragma once

#include "link/MemoryMap.h"
#include "session/BlockSetUnit.h"

#include <QByteArray>
#include <QList>
#include <array>

class IniFile;
class TAccessUsersEditorFrame;
class TAllAccessPointsEditorFrame;
class TAllKeychainsEditorFrame;
class TAllRelaysEditorFrame;
class TAllTechnicalZoneNamesEditorFrame;
class TAllZonesEditorFrame;
class TEventLogFrame;
class TGprsSettingsFrame;
class TTimeSettingsFrame;
class TUserEditorFrame;
class QWidget;

// One set of the editors that hold a configuration: the main window's, or one that nobody sees.
struct TEditorFrames
{
    TAccessUsersEditorFrame* AccessUsers = nullptr;
    TAllAccessPointsEditorFrame* AccessPoints = nullptr;
    QList<TUserEditorFrame*> Users;
    TAllKeychainsEditorFrame* Keychains = nullptr;
    TAllZonesEditorFrame* Zones = nullptr;
    TAllTechnicalZoneNamesEditorFrame* TechZones = nullptr;
    TAllRelaysEditorFrame* Relays = nullptr;
    TTimeSettingsFrame* Misc = nullptr;
    TGprsSettingsFrame* Gprs = nullptr;
    TEventLogFrame* EventLog = nullptr; // none: the "EventLog" section is not written
};

// Encodes the editors into the blocks as an upload writes them. Blocks sized 0 are left out and
// stay empty; block 24 is sized by the access user count unless block 22 is left out.
void EncodeBlocks(const TEditorFrames& e, TBlockSet& b);
// Hands the blocks of a download to the editors; satel chooses the keypad layout first.
void DecodeBlocks(const TEditorFrames& e, const TBlockSet& b, bool satel);
// The keypad layout of the zones, technical zone names and misc settings editors.
void SetSatelLayout(const TEditorFrames& e, bool on);
// The project sections of the editors, in the project file's order.
void SaveProjectSections(const TEditorFrames& e, IniFile& ini);
// Loads the project sections into the editors, in the project file's order.
void LoadProjectSections(const TEditorFrames& e, const IniFile& ini);
// A set of editors that nobody sees, children of holder, for headless work (compare, backup, the
// command line). withEventLog: an event log too, which then has its project section.
TEditorFrames CreateHiddenEditorFrames(QWidget* holder, bool withEventLog = false);
