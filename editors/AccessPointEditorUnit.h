#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

// One row of the " Точки " tab: the access point's number and its name of at most 15 characters.
class TAccessPointEditorFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TAccessPointEditorFrame(QWidget* parent = nullptr);

    // The number shown in the row, 0 .. 7.
    void SetNumber(int number);
    int Number() const { return PointNumber; }
    // The column headings; only the first row of the list shows them.
    void SetHeaderVisible(bool visible);

    QString Name() const; // the name box's text, also when empty
    void SetName(const QString& name);
    QLineEdit* NameEdit() const { return edName; }

    // The name box changed since its change was last reported.
    bool Edited() const { return NameEdited; }

signals:
    // The name box was left after a change; the mark is cleared before.
    void OnChange(QWidget* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void edNameExit();

    QWidget* pnlHeader;
    QWidget* pnlData;
    QLabel* lblAccessPointNumber;
    QLineEdit* edName;
    int PointNumber = 0;
    bool NameEdited = false;
};
