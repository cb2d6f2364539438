#pragma once

#include <QString>
#include <QWidget>
#include <array>

class IniFile;
class QLabel;
class QLineEdit;

// The three loop states of a technical zone, one name column each: 1 "Обрыв", 2 "Норма",
// 3 "Замыкание".
constexpr int TechZoneStateCount = 3;
// The column of a state code of the controller's events (1 short circuit, 2 normal, 3 open
// circuit); 0 for a code without a column.
int StateColumn(int state);

// One row of the " Техзоны " tab: a zone's caption and the names of its three loop states.
class TTechnicalZoneNameFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TTechnicalZoneNameFrame(QWidget* parent = nullptr);

    void SetCaption(const QString& caption);
    QString Caption() const;

    // The edit of column 1 .. TechZoneStateCount; nullptr for any other column.
    QLineEdit* StateNameEdit(int column) const;
    // The column headers above the edits; only the first row shows them.
    void ShowHeader(bool on);

    // Keys "Name1" .. "Name3" of section; other keys of the section stay as they are.
    void SaveToProject(IniFile& ini, const QString& section) const;
    void LoadFromProject(const IniFile& ini, const QString& section);

private:
    QLabel* lblZoneCaption;
    QWidget* pnlHeader;
    std::array<QLineEdit*, TechZoneStateCount> Edits{}; // edName1 .. edName3
};
