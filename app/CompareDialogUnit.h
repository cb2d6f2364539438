#pragma once

#include "session/CompareUnit.h"
#include "session/OperationHostUnit.h"

#include <QDialog>
#include <QList>

class QAbstractTableModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

// The differences between the project and the controller, one row per value an upload would change:
// the tab, the field's caption, the project's value and the controller's. A filter box narrows the
// rows to those that hold its text; the buttons upload the project or take the controller's values.
class TfrmCompare : public QDialog
{
    Q_OBJECT
public:
    // beforeUpload: shown instead of going straight on with an upload.
    TfrmCompare(const QList<TDifference>& differences, bool beforeUpload, QWidget* parent = nullptr);
    ~TfrmCompare() override;

    TCompareChoice Choice() const { return Chosen; }
    // The rows the filter lets through.
    int VisibleRows() const;
    // The caption of the controller's column, when the other side is a backup of it.
    void SetControllerCaption(const QString& caption);

    QLabel* lblSummary;
    QLineEdit* edFilter;
    QTableView* sgDifferences;
    QPushButton* btnUpload;
    QPushButton* btnTakeController;
    QPushButton* btnClose;

private:
    void Choose(TCompareChoice choice);

    QSortFilterProxyModel* Filter;
    QAbstractTableModel* Model;
    TCompareChoice Chosen = TCompareChoice::Close;
};
