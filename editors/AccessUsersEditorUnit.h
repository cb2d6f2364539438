#pragma once

#include "editors/AccessUserRecordUnit.h"
#include "editors/CardEnrollerUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class IniFile;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimeEdit;
class TAccessUsersListModel;
class TBitmaskEditorFrame;

// The " Доступ" tab: the list of access-control users and a form that edits the selected one, or all
// selected ones at once. Every edit goes into the record array at once, so Records() is always ready
// for an upload or a project save.
class TAccessUsersEditorFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TAccessUsersEditorFrame(QWidget* parent = nullptr);
    ~TAccessUsersEditorFrame() override;

    // The list, in row order (blocks 22 and 24).
    const TAccessUserRecordDynArray& Records() const { return UserRecords; }
    // After a download; records beyond MaxAccessUsers are dropped. Name fields are rewritten in the
    // form the editor writes.
    void SetRecords(const TAccessUserRecordDynArray& records);
    // Block 23: the door open time in seconds.
    uint8_t GetOpenTime() const;
    void SetOpenTime(uint8_t seconds);

    // Section "General" and one section "AccessUser" + n per user. Both report through OnProgress and
    // stop when it sets cancel; they return false then. A cancelled load keeps the users loaded so far.
    bool SaveToProject(IniFile& ini, const QString& section) const;
    bool LoadFromProject(const IniFile& ini, const QString& section);
    // The "AccessUserCount" of the last load lay outside 0..MaxAccessUsers and was clamped.
    bool LastLoadCountClamped() const { return LoadCountClamped; }

    // Name lookups of access events; empty text when no user matches.
    QString FindNameByCard(const QByteArray& code) const;
    QString FindNameByPhone(const QByteArray& digits) const;

    // Builds the doors editor anew, one box per access point name (bit i = name i).
    void RebuildDoorList(const QStringList& names);
    // Replaces the door captions only; a list of another length rebuilds the doors editor.
    void SetDoorCaptions(const QStringList& names);

    void EnableEditing(bool on);
    // Loads the editing controls for the list's selection unless they were loaded for it already.
    void ShowSelection();
    // Selects rows top..bottom of the list as the user would, and reacts as to a click.
    void SelectRows(int top, int bottom);
    // The first and last selected rows; -1, -1 when none is.
    std::pair<int, int> SelectedRows() const;
    // The record the name and card boxes edit, or -1.
    int CurrentUser() const { return CurrentRow; }

    // Bound by the main window to its progress display; see SaveToProject.
    TProgressHandler OnProgress;
    // Reads a card at the controller; the enrol button calls it when set.
    TCardEnroller CardEnroller;
    // Asks a yes/no question; true for yes. Defaults to a warning box.
    std::function<bool(const QString& question)> Confirm;

    // The "Импорт..." check box: the imported users go after the existing ones.
    bool ImportAppends() const;
    // The next (or previous) user that matches the find box, selected; false when none matches.
    bool FindNext(bool backward = false);

signals:
    // "To Excel..." was pressed.
    void OnExportClick();
    // "Импорт..." was pressed.
    void OnImportClick();
    // The card code of user row was typed and left, or enrolled, and stored.
    void OnCardChanged(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TRowRange
    {
        int Top = -1;
        int Bottom = -1;
        bool operator==(const TRowRange&) const = default;
        bool Contains(int row) const { return Top >= 0 && row >= Top && row <= Bottom; }
    };

    QLineEdit* AddEdit(const QString& name, int maxLength);
    QTimeEdit* AddTime(const QString& name);
    QCheckBox* AddFlagBox(const QString& name, const QString& caption);
    TRowRange SelectedRange() const;
    void sgAccessUsersListClick();
    void ApplyRecords(bool editingOn);
    void LoadRecord(int row);
    void ApplyPhoneRules();
    void SetNameCardEnabled(bool on);
    void UpdateCount();
    void UpdateSelectedCount();
    void ReplaceText(QLineEdit* edit, const QString& text, int caret);
    // The records of the rows the controls were loaded for.
    template <typename F> void ForEachSelected(F&& store);

    void edUserNameChange();
    void edCardExit();
    void edDepartmentExit();
    void edPhoneNumberExit(QLineEdit* edit, int offset);
    void tmIntervalExit(int index);
    void cbDoorAExit();
    void WeekEditorChange();
    void btAddUserClick();
    void btDeleteUserClick();
    void btFindUserClick();
    void btEnrollCardClick();

    TAccessUserRecordDynArray UserRecords;
    TAccessUsersListModel* Model;
    int CurrentRow = -1;
    TRowRange LoadedRange; // the selection the controls were last loaded for
    bool EditingEnabled = false;
    bool Loading = false; // the controls are being filled from a record
    bool LoadCountClamped = false;

    QSpinBox* seOpenTime;
    QPushButton* btnExcel;
    QPushButton* btnImport;
    QCheckBox* cbImportAppend;
    QLabel* lblSelectedCount;
    QLineEdit* edUserCount;
    QTableView* sgAccessUsersList;
    QLineEdit* edFindUser;
    QPushButton* btFindUser;
    QPushButton* btAddUser;
    QPushButton* btDeleteUser;
    QLabel* lblUserName;
    QLineEdit* edUserName;
    QLabel* lblDepartment;
    QLineEdit* edDepartment;
    QLabel* lblCard;
    QLineEdit* edCard;
    QPushButton* btEnrollCard;
    QLabel* lblPhones;
    QLabel* lblPhone1;
    QLabel* lblPhone2;
    QLineEdit* edPhoneNumber1;
    QLineEdit* edPhoneNumber2;
    std::array<QTimeEdit*, 4> tmInterval{}; // start 1, end 1, start 2, end 2
    std::array<QLabel*, 4> lblInterval{};
    std::array<bool, 4> IntervalEdited{}; // changed by the user since loaded
    TBitmaskEditorFrame* AccessEditor;
    TBitmaskEditorFrame* WeekEditor;
    QCheckBox* cbReportPhone1;
    QCheckBox* cbReportPhone2;
    QCheckBox* cbReportPhoneSecurity;
    QCheckBox* cbActionSirene;
    QCheckBox* cbActionAccessPhone1;
    QCheckBox* cbActionNotifyStatus;
};
