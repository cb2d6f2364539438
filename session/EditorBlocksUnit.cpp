#include "session/EditorBlocksUnit.h"

#include "common/IniFile.h"
#include "editors/AccessUserRecordUnit.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AllAccessPointsEditorUnit.h"
#include "editors/AllKeychainsEditorUnit.h"
#include "editors/AllRelaysEditorUnit.h"
#include "editors/AllTechnicalZoneNamesEditorUnit.h"
#include "editors/AllZonesEditorUnit.h"
#include "editors/GprsSettingsUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "editors/UserEditorUnit.h"
#include "eventlog/EventLogFrameUnit.h"

namespace {

QByteArray TwoBytes(uint8_t first, uint8_t second)
{
    QByteArray b(2, '\0');
    b[0] = char(first);
    b[1] = char(second);
    return b;
}

} // namespace

void EncodeBlocks(const TEditorFrames& e, TBlockSet& b)
{
    auto put = [&](int block, const QByteArray& bytes) {
        if (b[block].isEmpty())
            return; // left out of this upload
        b[block] = bytes.leftJustified(b[block].size(), '\0', true);
    };
    TTimeSettingsFrame* misc = e.Misc;
    if (!b[1].isEmpty() && !b[2].isEmpty())
        for (int n = 0; n < PhoneUserCount; ++n) {
            b[1].replace(UserRecordSize * n, UserRecordSize, e.Users[n]->EncodeUserRecord());
            b[2].replace(UserNameRecordSize * n, UserNameRecordSize, e.Users[n]->EncodeUserName());
        }
    put(3, e.Zones->GetGroupMasks());
    put(4, e.Zones->GetZoneWords());
    put(10, e.Zones->GetKeypadZoneWords());
    put(5, e.Zones->GetZoneNames());
    put(6, misc->GetSmsCentre());
    put(7, misc->GetUssdRequest());
    put(8, misc->GetDelays());
    put(9, misc->GetParadoxSerial());
    put(11, e.TechZones->GetTechZoneNames());
    const uint16_t relays = e.Relays->GetRelays();
    put(12, QByteArray(1, char(Relay1Byte(relays))));
    put(13, QByteArray(1, char(Relay2Byte(relays))));
    const uint16_t flags = misc->GetCentralFlags() | e.Gprs->GetGprsBits();
    put(14, TwoBytes(uint8_t(flags & 0xFF), uint8_t(flags >> 8)));
    put(15, e.Gprs->GetGprsBlock());
    put(16, misc->GetMinimalBalance());
    put(17, TwoBytes(misc->GetAlarmOverflowCount(), misc->GetDelaySendingNoPower()));
    put(18, misc->GetEngineerPassword());
    put(19, TwoBytes(misc->GetTemperature1(), misc->GetTemperature2()));
    put(21, QByteArray(1, char(misc->GetSmsLimit())));
    put(20, e.Keychains->EncodeKeychains());
    const TAccessUserRecordDynArray& records = e.AccessUsers->Records();
    if (!b[22].isEmpty()) {
        put(22, EncodeAccessUserCount(records));
        put(23, QByteArray(1, char(e.AccessUsers->GetOpenTime())));
        b[24] = EncodeAccessUserRecords(records);
    }
    put(27, e.AccessPoints->EncodeAccessPoints());
    put(25, QByteArray(1, char(misc->GetEventControlFlags())));
    put(26, QByteArray(1, char(e.Relays->GetTroubleFlags())));
}

void SetSatelLayout(const TEditorFrames& e, bool on)
{
    e.Zones->SetSatelMode(on);
    e.TechZones->SetSatelMode(on);
    e.Misc->SetSatelMode(on);
}

void DecodeBlocks(const TEditorFrames& e, const TBlockSet& b, bool satel)
{
    auto byte = [&](int block, int i) { return i < b[block].size() ? uint8_t(b[block][i]) : uint8_t(0); };
    // The layout first: setting the central flags drops the bits of boxes hidden
    // at that moment, so a Satel keypad's four flags must already be shown.
    SetSatelLayout(e, satel);
    for (int n = 0; n < PhoneUserCount; ++n) {
        e.Users[n]->DecodeUserRecord(b[1].mid(UserRecordSize * n, UserRecordSize));
        e.Users[n]->DecodeUserName(b[2].mid(UserNameRecordSize * n, UserNameRecordSize));
    }
    e.Zones->SetZoneWords(b[4]);
    e.Zones->SetKeypadZoneWords(b[10]);
    e.Zones->SetZoneNames(b[5]);
    TTimeSettingsFrame* misc = e.Misc;
    misc->SetSmsCentre(b[6]);
    misc->SetUssdRequest(b[7]);
    misc->SetDelays(b[8]);
    misc->SetParadoxSerial(b[9]);
    e.TechZones->SetTechZoneNames(b[11]);
    e.Relays->SetRelays(JoinRelayBytes(byte(12, 0), byte(13, 0)));
    const uint16_t flags = uint16_t(byte(14, 0) | byte(14, 1) << 8);
    misc->SetCentralFlags(flags);
    e.Gprs->SetGprsBits(flags);
    e.Gprs->SetGprsBlock(b[15]);
    misc->SetMinimalBalance(b[16]);
    misc->SetAlarmOverflowCount(byte(17, 0));
    misc->SetDelaySendingNoPower(byte(17, 1));
    misc->SetEngineerPassword(b[18]);
    misc->SetTemperature1(byte(19, 0));
    misc->SetTemperature2(byte(19, 1));
    e.Keychains->DecodeKeychains(b[20]);
    misc->SetSmsLimit(byte(21, 0));
    e.AccessUsers->SetOpenTime(byte(23, 0));
    e.AccessUsers->SetRecords(
        DecodeAccessUserRecords(b[24], AccessUserRecordsToRead(DecodeAccessUserCount(b[22]))));
    e.AccessPoints->DecodeAccessPoints(b[27]);
    // The access point names become the access users' door captions.
    e.AccessUsers->SetDoorCaptions(AccessPointCaptions(e.AccessPoints->GetNames()));
    misc->SetEventControlFlags(byte(25, 0));
    e.Relays->SetTroubleFlags(byte(26, 0));
}

void SaveProjectSections(const TEditorFrames& e, IniFile& ini)
{
    e.AccessPoints->SaveToProject(ini);
    // Cancelled part way, the access users' section stops early; the rest is still written.
    e.AccessUsers->SaveToProject(ini, QStringLiteral("General"));
    for (int n = 0; n < PhoneUserCount; ++n)
        e.Users[n]->SaveToProject(ini, QStringLiteral("User%1").arg(n + 1));
    e.Keychains->SaveToProject(ini);
    e.Zones->SaveToProject(ini);
    e.TechZones->SaveToProject(ini);
    e.Relays->SaveToProject(ini);
    e.Misc->SaveToProject(ini, QStringLiteral("Miscelaneous"));
    e.Gprs->SaveToProject(ini, QStringLiteral("GPRS"));
    if (e.EventLog)
        e.EventLog->SaveToProject(ini, QStringLiteral("EventLog"));
}

void LoadProjectSections(const TEditorFrames& e, const IniFile& ini)
{
    e.AccessPoints->LoadFromProject(ini);
    e.AccessUsers->RebuildDoorList(AccessPointCaptions(e.AccessPoints->GetNames()));
    e.AccessUsers->LoadFromProject(ini, QStringLiteral("General"));
    for (int n = 0; n < PhoneUserCount; ++n) {
        e.Users[n]->LoadFromProject(ini, QStringLiteral("User%1").arg(n + 1));
        e.Keychains->SetUserName(n, e.Users[n]->UserName());
    }
    e.Keychains->LoadFromProject(ini);
    e.Zones->LoadFromProject(ini);
    e.TechZones->LoadFromProject(ini);
    e.Relays->LoadFromProject(ini);
    e.Misc->LoadFromProject(ini, QStringLiteral("Miscelaneous"));
    e.Gprs->LoadFromProject(ini, QStringLiteral("GPRS"));
    if (e.EventLog)
        e.EventLog->LoadFromProject(ini, QStringLiteral("EventLog"));
}

TEditorFrames CreateHiddenEditorFrames(QWidget* holder, bool withEventLog)
{
    TEditorFrames e;
    e.AccessUsers = new TAccessUsersEditorFrame(holder);
    e.AccessPoints = new TAllAccessPointsEditorFrame(holder);
    e.AccessUsers->RebuildDoorList(AccessPointCaptions(e.AccessPoints->GetNames()));
    for (int n = 0; n < PhoneUserCount; ++n)
        e.Users << new TUserEditorFrame(holder);
    e.Keychains = new TAllKeychainsEditorFrame(holder);
    e.Zones = new TAllZonesEditorFrame(holder);
    e.TechZones = new TAllTechnicalZoneNamesEditorFrame(holder);
    e.Relays = new TAllRelaysEditorFrame(holder);
    e.Misc = new TTimeSettingsFrame(holder);
    e.Gprs = new TGprsSettingsFrame(holder);
    if (withEventLog)
        e.EventLog = new TEventLogFrame(holder);
    return e;
}
