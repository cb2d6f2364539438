#pragma once

#include "common/UserError.h"

#include <QString>
#include <exception>

class QWidget;

// The program's title on every message box.
QString AppTitle();

// The one error box of the program. Errors never cross Qt's event loop: every
// handler a signal reaches runs its work through Guarded.
void ShowErrorBox(QWidget* parent, const QString& message);

template <class F> bool Guarded(QWidget* parent, F&& work)
{
    try {
        work();
        return true;
    } catch (const TUserError& e) {
        ShowErrorBox(parent, e.message());
    } catch (const std::exception& e) {
        ShowErrorBox(parent, QString::fromUtf8(e.what()));
    }
    return false;
}
