#pragma once

#include "common/Utils.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>

class IniFile;
class TAccessPointEditorFrame;

// The controller's access points (doors), numbered from 0.
constexpr int AccessPointCount = 8;
constexpr int AccessPointsSize = AccessPointCount * NameFieldSize; // block 27

// Block 27: one name field per access point, point i at NameFieldSize * i; names missing from the
// list are empty.
QByteArray EncodeAccessPointNames(const QStringList& names);
// AccessPointCount names; bytes missing from a short block read as blank memory (0xFF).
QStringList DecodeAccessPointNames(const QByteArray& block);
// The door captions of the access users editor: an empty name is replaced by its point's number.
QStringList AccessPointCaptions(const QStringList& names);
// The project section of access point index: "AccessPoint0" .. "AccessPoint7".
QString AccessPointSection(int index);

// The " Точки " tab: the names of the eight access points, point 0 at the top.
class TAllAccessPointsEditorFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TAllAccessPointsEditorFrame(QWidget* parent = nullptr);

    // Block 27, AccessPointsSize bytes.
    QByteArray EncodeAccessPoints() const;
    void DecodeAccessPoints(const QByteArray& block);

    // Sections "AccessPoint0" .. "AccessPoint7", key "Name".
    void SaveToProject(IniFile& ini) const;
    void LoadFromProject(const IniFile& ini);

    // The names in point order, an empty one replaced by its number ("0" .. "7").
    QStringList GetNames() const;
    // The editor of point index 0 .. 7, nullptr for any other index.
    TAccessPointEditorFrame* GetPointEditor(int index) const;
    // The text of the point's name box, also when empty; empty for an index without a point.
    QString AccessPointName(int index) const;

signals:
    // A name box was left after a change; sender is this editor. Loads and decodes do not report.
    void OnChange(QWidget* sender);

private:
    std::array<TAccessPointEditorFrame*, AccessPointCount> Editors{};
};
