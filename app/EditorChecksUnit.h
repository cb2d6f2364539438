#pragma once

#include "session/EditorBlocksUnit.h"

#include <QObject>
#include <functional>

class QWidget;

// What one editor's change means to the others, checked as the installer types: a password that
// another phone user or the engineer has, a card code that another card holder has (said in an
// error box, the box taken back), the keychains' owner names and the access users' door captions.
class TEditorChecks : public QObject
{
    Q_OBJECT
public:
    // Wires the editors' change signals; boxes open over window.
    TEditorChecks(const TEditorFrames& editors, QWidget* window);

    // The uniqueness check of passwords and card codes of the control just changed, and the
    // keychain owner names; TUserError with the message when the value is another's.
    void EditorChanged(QWidget* control);

private:
    // A phone user's or the misc settings' checked boxes: a rejected value is checked again.
    void CheckEditorChange(QWidget* control, const std::function<void()>& rejected);
    // A card code typed or enrolled that another card holder has: said in an error box.
    void CheckCardHolder(int kind, int index, QWidget* box);

    TEditorFrames Editors;
    QWidget* Window;
};
