#pragma once

// The fuzzer ends the process with exit() after its last input, without returning to code of
// ours: the static objects of a target and of the toolkit then go in the reverse order of their
// making. A worker thread of the robot API that still runs meanwhile goes on using what goes
// (one that is still making its client registers meta types), and a short run ends within
// milliseconds of its start. A target that starts such threads calls this once its objects
// are made: the threads then stop, and are joined, before any of those objects goes.

#include "api2/com.h"

#include <QtGlobal>

#include <cstdlib>

inline void stopRobotApiAtExit()
{
    static const bool registered = std::atexit(zel::veldo::api2::shutdown) == 0;
    Q_UNUSED(registered)
}
