#include "session/EditorEventNamesUnit.h"

#include "editors/AccessUsersEditorUnit.h"
#include "editors/AllAccessPointsEditorUnit.h"
#include "editors/AllTechnicalZoneNamesEditorUnit.h"
#include "editors/AllZonesEditorUnit.h"
#include "editors/TechnicalZoneNameEditorUnit.h"
#include "editors/UserEditorUnit.h"

#include <optional>

QString TEditorEventNames::UserName(int n) const
{
    return n >= 0 && n < Editors.Users.size() ? Editors.Users[n]->UserName() : QStringLiteral("#%1").arg(n);
}

QString TEditorEventNames::ZoneName(int n) const
{
    return n >= 0 && n < ControllerZoneCount ? Editors.Zones->ZoneName(n) : ::ZoneCaption(n);
}

QString TEditorEventNames::ZoneCaption(int n) const
{
    return ::ZoneCaption(n);
}

QString TEditorEventNames::TechZoneStateName(int n, int s) const
{
    if (n >= 0 && n < ControllerZoneCount && s >= 1 && s <= TechZoneStateCount)
        if (const std::optional<QString> name = Editors.TechZones->StateName(n, s))
            return *name;
    return LoopStateText(s);
}

QString TEditorEventNames::AccessPointName(int k) const
{
    return Editors.AccessPoints->AccessPointName(k);
}

QString TEditorEventNames::ChannelName(int k) const
{
    return ChannelText(k);
}

QString TEditorEventNames::FindNameByCard(const QByteArray& code) const
{
    return Editors.AccessUsers->FindNameByCard(code);
}

QString TEditorEventNames::FindNameByPhone(const QByteArray& digits) const
{
    return Editors.AccessUsers->FindNameByPhone(digits);
}
