#pragma once

#include <QByteArray>
#include <functional>
#include <optional>

// Asks the installer to hold a card or keychain to the controller's reader and
// gives its 6-byte code, or nothing when the installer cancelled. The main
// window supplies it; editors with an enrol button only call it.
using TCardEnroller = std::function<std::optional<QByteArray>()>;
