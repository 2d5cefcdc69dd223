// icons.h -- the desktop icons: the emblem at the sizes of an icon theme.
#pragma once

#include <filesystem>
#include <span>
#include <string>

inline constexpr const char* iconFileName = "kv2005.png";
inline constexpr int largestIconSize = 1024;

// Writes folder/<size>x<size>/kv2005.png for each size (1 to largestIconSize), making the
// folders. False, with the reason in `error`, when a folder or file cannot be written.
bool WriteIcons(const std::filesystem::path& folder, std::span<const int> sizes,
                std::string& error);
