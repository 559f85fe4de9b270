#pragma once
#include <string>

namespace zymo {

// Reads a whole file as bytes; throws std::runtime_error when it cannot.
std::string ReadFileBytes(const std::string& path);

// Writes `bytes` to a temporary file in the target's folder and renames it over
// the target, so a failed or interrupted save never destroys the old file.
// Throws std::runtime_error on failure (the temporary file is removed).
void WriteFileAtomically(const std::string& path, const std::string& bytes);

bool FileExists(const std::string& path);
// Removes the file when it exists; returns whether a file was removed.
bool RemoveFileIfExists(const std::string& path);
// Whether the file exists and the current user may not write it.
bool IsFileReadOnly(const std::string& path);

}  // namespace zymo
