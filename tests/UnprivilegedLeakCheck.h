#pragma once

#include <unistd.h>

// LeakSanitizer stops the program through /proc/self at exit; where the kernel keeps that from an
// unprivileged user, the check cannot run and would fail a passing test. Included once by each test
// program that drops root.
extern "C" int __lsan_is_turned_off()
{
    return access("/proc/self/status", R_OK) == 0 ? 0 : 1;
}
