#pragma once

#include "eventlog/EventTextsUnit.h"
#include "session/EditorBlocksUnit.h"

// The names an editor set holds, for the texts of event records.
class TEditorEventNames : public IEventNames
{
public:
    explicit TEditorEventNames(const TEditorFrames& editors) : Editors(editors) {}
    QString UserName(int n) const override;
    QString ZoneName(int n) const override;
    QString ZoneCaption(int n) const override;
    QString TechZoneStateName(int n, int s) const override;
    QString AccessPointName(int k) const override;
    QString ChannelName(int k) const override;
    QString FindNameByCard(const QByteArray& code) const override;
    QString FindNameByPhone(const QByteArray& digits) const override;

private:
    TEditorFrames Editors;
};
