#pragma once

#include "session/DeviceOperationsUnit.h"

#include <QString>
#include <cstdio>

// The benchmarks' host: every question answered OK, messages on stderr, nothing shown.
class TQuietHost : public IOperationHost
{
public:
    bool Confirm(const QString&) override { return true; }
    void Message(const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    void Progress(qint64, qint64) override {}
    void PanelChanged(const TDevicePanel&) override {}
};
