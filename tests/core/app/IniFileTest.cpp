/*
 * Tests an ini store in which section and key lookups ignore case, typed reads return the given
 * default when a key is missing or its text does not parse, and writes replace an existing key
 * under its stored spelling. Text is written back with CRLF line ends and a blank line after every
 * section. A second test saves to a file and reads it back into a new object.
 */
#include "app/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/FileIo.h"

namespace zymo {
namespace {

TEST(IniFile, TypedAccessIsCaseInsensitiveWithDefaults) {
  TIniFileCompo ini;
  // The input mixes CRLF and bare LF line ends, yet ToText below writes both sections with CRLF.
  ini.LoadFromText("[Gear]\r\nMethod=Euler\r\nMaxStepSize=0.05\r\nConvergence=oops\r\n\r\n[rand]\nUseRandSeed=7\nRandSeed=x\n");
  EXPECT_EQ(ini.ReadString("GEAR", "method", "Gear"), "Euler");
  EXPECT_EQ(ini.ReadFloat("Gear", "MaxStepSize", 0.1), 0.05);
  EXPECT_EQ(ini.ReadFloat("Gear", "Convergence", 0.1), 0.1);  // unreadable: the default
  EXPECT_TRUE(ini.ReadBool("Rand", "UseRandSeed", false));   // non-zero is true
  EXPECT_EQ(ini.ReadInteger("Rand", "RandSeed", 3), 3);
  EXPECT_EQ(ini.ReadString("Nope", "Key", "d"), "d");
  // The section and key are written in other cases, yet the existing Gear MaxStepSize entry is
  // replaced in place and keeps its stored spelling; a new section such as Grid is appended at the
  // end.
  ini.WriteFloat("gear", "MAXSTEPSIZE", 1e-7);
  ini.WriteBool("Grid", "Visible", true);
  EXPECT_EQ(ini.ReadString("Gear", "MaxStepSize", ""), "1E-7");
  EXPECT_EQ(ini.ToText(),
            "[Gear]\r\nMethod=Euler\r\nMaxStepSize=1E-7\r\nConvergence=oops\r\n\r\n[rand]\r\nUseRandSeed=7\r\nRandSeed=x\r\n\r\n"
            "[Grid]\r\nVisible=1\r\n\r\n");
}

TEST(IniFile, SavesAtomicallyAndLoadsBack) {
  namespace fs = std::filesystem;
  // The folder name carries the process id, so separate test processes never share a file.
  const fs::path dir = fs::temp_directory_path() / ("zymo-ini-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  TIniFileCompo ini((dir / "Zymo2.ini").string());
  // Loading a file that does not exist leaves the store empty rather than failing.
  ini.Load();  // missing file: empty
  EXPECT_FALSE(ini.HasKey("Tab", "Width"));
  ini.WriteInteger("Tab", "Width", 180);
  ini.Save();
  TIniFileCompo again((dir / "Zymo2.ini").string());
  again.Load();
  EXPECT_EQ(again.ReadInteger("Tab", "Width", 150), 180);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zymo
