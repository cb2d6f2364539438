#pragma once

#include "session/OperationHostUnit.h"

class QFrame;
class QLineEdit;
class QVBoxLayout;

// A sunken line between the groups of the window's button column.
QFrame* Separator();

// The main window's device panel: what the last device operation learnt of the controller, in
// read-only fields below the buttons (the identity and checksums, then both groups' last change).
class TDevicePanelView
{
public:
    // Adds the fields to the window's button column.
    explicit TDevicePanelView(QVBoxLayout* column);

    void Show(const TDevicePanel& panel);

    QLineEdit* edDeviceType;
    QLineEdit* edDeviceVersion;
    QLineEdit* edKeyboardType;
    QLineEdit* edDeviceSerial;
    QLineEdit* edDeviceIssueDate;
    QLineEdit* edTextCRC;
    QLineEdit* edSoundCRC;
    QLineEdit* edTimeGroup1;
    QLineEdit* edStateGroup1;
    QLineEdit* edSourceGroup1;
    QLineEdit* edTimeGroup2;
    QLineEdit* edStateGroup2;
    QLineEdit* edSourceGroup2;
};
