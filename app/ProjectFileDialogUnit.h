#pragma once

#include <QString>

class QWidget;

// The project buttons' file dialog: a .nlt file to open (one that exists) or to save into (an
// existing one is updated in place, with no question), starting where the open project lies.
// Empty when the installer cancelled.
QString ChooseProjectFile(QWidget* parent, const QString& projectName, bool save);
