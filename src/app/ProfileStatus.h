#pragma once

// What a profile's dot in the sidebar shows. The numbers are fixed: 1 and 4 blink.
enum class ProfileStatus : int {
    Idle = 0,
    Running = 1,
    Paused = 2,
    Error = 3,
    ErrorActive = 4, // failures while the run goes on
    Done = 5,
};
