#pragma once

// The two colour modes. Values are stored as numbers in places, so they stay fixed.
enum class ThemeMode : int {
    Dark = 0,
    Light = 1,
};
