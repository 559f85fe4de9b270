/*
 * Tests CreateOptions, which reads every option from an ini store, fills in defaults, writes every
 * key back, and consults an OptionsEnvironment for the compiler found on the path, the documents
 * folder and a prompt for messages. The fixture points the documents folder at a fresh per-process
 * temporary folder and collects the prompt's informations and errors in a ScriptedPrompt, so each
 * test can count the messages shown. Separate free functions reset the numerical settings, apply a
 * compiler choice and store the window placement in the same ini store.
 */
#include "app/Options.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/UserError.h"
#include "TestPrompt.h"

namespace zymo {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zymo-options-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "docs");
    // env_ holds only a pointer to prompt_; prompt_ is declared before env_, so it outlives it.
    env_.Prompt = &prompt_;
    env_.Documents = (dir_ / "docs").string() + "/";
    env_.CompilerOnPath = "/bin/sh";  // any executable stands for a compiler here
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  ScriptedPrompt prompt_;
  OptionsEnvironment env_;
};

// On an empty ini store the compiler from the path is taken, with no include path. Both library
// files are placed in a subfolder that CreateOptions creates under the documents folder, and no
// message is shown.
TEST_F(OptionsTest, FirstStartFindsTheCompilerAndPlacesTheLibraries) {
  TIniFileCompo ini;
  const TOptions o = CreateOptions(ini, env_);
  EXPECT_TRUE(o.UseCompiler);
  EXPECT_EQ(o.BCCBinFile, "/bin/sh");
  EXPECT_EQ(o.BCCIncPath, "");
  EXPECT_EQ(o.ReactionStepLibrary, (dir_ / "docs" / "Zymoscope" / "ReactionStepLibrary.zsm").string());
  EXPECT_EQ(o.EventLibrary, (dir_ / "docs" / "Zymoscope" / "EventLibrary.zsm").string());
  EXPECT_TRUE(fs::is_directory(dir_ / "docs" / "Zymoscope"));
  EXPECT_TRUE(prompt_.informations.empty());
  // Every key is written back with its value or default.
  EXPECT_EQ(ini.ReadString("Compiler", "UseCompiler", ""), "1");
  EXPECT_EQ(ini.ReadString("Grid", "Spacing", ""), "10");
  EXPECT_EQ(ini.ReadString("Tab", "Width", ""), "150");
  EXPECT_EQ(ini.ReadString("AutoSave", "Interval", ""), "5");
  EXPECT_EQ(ini.ReadString("Gear", "MaxStepSize", ""), "0.1");
  EXPECT_EQ(ini.ReadString("SBML", "Parameters", ""), "Incorporate");
}

// With no compiler on the path, the first start turns compiled mode off and informs once.
TEST_F(OptionsTest, WithoutACompilerTheMessageComesOnce) {
  env_.CompilerOnPath = "";
  TIniFileCompo ini;
  TOptions o = CreateOptions(ini, env_);
  EXPECT_FALSE(o.UseCompiler);
  EXPECT_EQ(o.BCCBinFile, "");
  ASSERT_EQ(prompt_.informations.size(), 1u);
  EXPECT_EQ(prompt_.informations[0], kMsgNoCompiler);
  // The second call reuses the same store, which the first call filled. The search and its message
  // are therefore skipped, and the message count stays at one.
  o = CreateOptions(ini, env_);  // the next start: the keys are set, no search, no message
  EXPECT_EQ(prompt_.informations.size(), 1u);
  EXPECT_FALSE(o.UseCompiler);
}

// A stored compiler file that no longer exists turns UseCompiler off, clears BCCBinFile in the ini
// store and gives the same single message as a missing compiler.
TEST_F(OptionsTest, AStoredCompilerThatVanishedSwitchesCompiledModeOff) {
  TIniFileCompo ini;
  ini.WriteBool("Compiler", "UseCompiler", true);
  ini.WriteString("Compiler", "BCCBinFile", (dir_ / "gone" / "cc").string());
  ini.WriteString("Compiler", "BCCIncPath", "");
  ini.WriteString("Compiler", "BCCLibPath", "");
  const TOptions o = CreateOptions(ini, env_);
  EXPECT_FALSE(o.UseCompiler);
  EXPECT_EQ(ini.ReadString("Compiler", "BCCBinFile", "x"), "");
  EXPECT_EQ(prompt_.informations, std::vector<std::string>{kMsgNoCompiler});
}

// Only the Event library is set, to a file in a folder that does not exist. The option falls back
// to the default file, and the message names the missing folder rather than the file.
TEST_F(OptionsTest, AMissingLibraryFolderFallsBackWithOneMessage) {
  TIniFileCompo ini;
  ini.WriteString("Library", "Event", (dir_ / "removed" / "Ev.zsm").string());
  const TOptions o = CreateOptions(ini, env_);
  EXPECT_EQ(o.EventLibrary, (dir_ / "docs" / "Zymoscope" / "EventLibrary.zsm").string());
  ASSERT_EQ(prompt_.informations.size(), 1u);
  EXPECT_EQ(prompt_.informations[0], "\r\nZymoscope cannot find the folder '" + (dir_ / "removed").string() +
                                         "' !!\t\r\nThe Definition file of Event Library is used default file.\t");
}

// Without a documents folder CreateOptions throws UserError; FAIL() is reached only if it returns
// normally.
TEST_F(OptionsTest, NoDocumentsFolderStopsTheApplication) {
  env_.Documents.reset();
  TIniFileCompo ini;
  try {
    CreateOptions(ini, env_);
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "\r\nThe Documents folder is not found !\t\r\nApplication will terminate.\t");
  }
}

TEST_F(OptionsTest, NumericalResetAndCompilerChoice) {
  TIniFileCompo ini;
  TOptions o = CreateOptions(ini, env_);
  o.Numerical = {"Euler", 0.5, 0.2, true, 7};
  // Resetting restores a default TNumericalSettings and also writes it to the store: Method
  // becomes CVODE and UseRandSeed becomes 0.
  ResetNumericalSettings(o, ini);
  EXPECT_EQ(o.Numerical, TNumericalSettings{});
  EXPECT_EQ(ini.ReadString("Gear", "Method", ""), "CVODE");
  EXPECT_EQ(ini.ReadString("Rand", "UseRandSeed", ""), "0");
  // ApplyCompilerChoice accepts this choice: an existing binary, an empty include path and an
  // existing library folder. It stores the library folder and returns true.
  EXPECT_TRUE(ApplyCompilerChoice(o, "/bin/sh", "", dir_.string(), &prompt_));
  EXPECT_EQ(o.BCCLibPath, dir_.string());
  // An include folder that does not exist makes the choice fail. UseCompiler is switched off and
  // exactly one error is shown.
  EXPECT_FALSE(ApplyCompilerChoice(o, "/bin/sh", (dir_ / "nope").string(), "", &prompt_));
  EXPECT_FALSE(o.UseCompiler);
  EXPECT_EQ(prompt_.errors, std::vector<std::string>{kMsgCompilerIncomplete});
  EXPECT_EQ(MsgLibraryChangeAfterRestart("Event"),
            "\r\nThe change of Definition file of Event Library becomes effective after restart of Zymoscope.\t\r\n"
            "Please save the active reaction scheme and restart Zymoscope.");
}

TEST(WindowPlacement, RoundTripsThroughTheFormSection) {
  TIniFileCompo ini;
  const TWindowPlacement current;
  // When the Form section holds no record, ReadWindowPlacement returns the placement it was given
  // unchanged.
  EXPECT_EQ(ReadWindowPlacement(ini, current), current);  // no record: the current placement
  TWindowPlacement p{1, 3, -1, -1, 10, 20, 900, 700, 2, 880, 640};
  WriteWindowPlacement(p, ini);
  // Writing marks the record with Position=FORM and stores each field under its own key, such as
  // Position.width; reading it back gives an equal placement.
  EXPECT_EQ(ini.ReadString("Form", "Position", ""), "FORM");
  EXPECT_EQ(ini.ReadString("Form", "Position.width", ""), "900");
  EXPECT_EQ(ReadWindowPlacement(ini, current), p);
}

}  // namespace
}  // namespace zymo
