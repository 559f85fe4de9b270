/*
 * Turns the INI content into a TOptions and writes every corrected value back into the content, so
 * a later Save stores what is actually in use. CreateOptions handles the compiler keys, then the
 * library paths, then the remaining groups, and each group's writer runs after that group is
 * settled. The value kFirst marks a path that was never set. Messages go through the environment's
 * optional prompt. Window placement is read and written separately under "Form".
 */
#include "app/Options.h"

#include <unistd.h>

#include <filesystem>

#include "base/UserError.h"

namespace zymo {
namespace fs = std::filesystem;

namespace {

// The error_code overload makes an unreadable path count as missing instead of throwing.
bool FolderExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool Executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

// An optional folder: empty means none.
bool OptionalFolderOk(const std::string& path) { return path.empty() || FolderExists(path); }

// With no prompt the message is simply dropped.
void Inform(const OptionsEnvironment& env, const std::string& text) {
  if (env.Prompt) env.Prompt->Inform(text);
}

// Ties each library's INI key, default file name, display name and TOptions member together, so
// one loop serves all three libraries.
struct LibraryKey {
  const char* key;
  const char* file;
  const char* name;
  std::string TOptions::*field;
};

const LibraryKey kLibraries[] = {
    {"ReactionStep", "ReactionStepLibrary.zsm", "Reaction Step", &TOptions::ReactionStepLibrary},
    {"AlgebraicEquation", "AlgebraicEquationLibrary.zsm", "Algebraic Equation", &TOptions::AlgebraicEquationLibrary},
    {"Event", "EventLibrary.zsm", "Event", &TOptions::EventLibrary},
};

}  // namespace

void WriteCompilerKeys(const TOptions& o, TIniFileCompo& ini) {
  ini.WriteBool("Compiler", "UseCompiler", o.UseCompiler);
  ini.WriteString("Compiler", "BCCBinFile", o.BCCBinFile);
  ini.WriteString("Compiler", "BCCIncPath", o.BCCIncPath);
  ini.WriteString("Compiler", "BCCLibPath", o.BCCLibPath);
}

void WriteLibraryKeys(const TOptions& o, TIniFileCompo& ini) {
  for (const LibraryKey& l : kLibraries) ini.WriteString("Library", l.key, o.*(l.field));
}

void WriteEditAreaKeys(const TOptions& o, TIniFileCompo& ini) {
  ini.WriteBool("Grid", "Visible", o.GridVisible);
  ini.WriteBool("Grid", "Snap", o.GridSnap);
  ini.WriteInteger("Grid", "Spacing", o.GridSpacing);
  ini.WriteInteger("Tab", "Width", o.TabWidth);
  ini.WriteInteger("AutoSave", "Interval", o.AutoSaveInterval);
}

void WriteNumericalKeys(const TOptions& o, TIniFileCompo& ini) {
  ini.WriteString("Gear", "Method", o.Numerical.Method);
  ini.WriteFloat("Gear", "MaxStepSize", o.Numerical.MaxStepSize);
  ini.WriteFloat("Gear", "Convergence", o.Numerical.Convergence);
  ini.WriteBool("Rand", "UseRandSeed", o.Numerical.UseRandSeed);
  ini.WriteInteger("Rand", "RandSeed", o.Numerical.RandSeed);
}

void WriteSbmlKey(const TOptions& o, TIniFileCompo& ini) { ini.WriteString("SBML", "Parameters", o.SbmlParameters); }

void WriteResultsKey(const TOptions& o, TIniFileCompo& ini) {
  ini.WriteBool("Results", "ShowCompletedBox", o.ShowCompletedBox);
  ini.WriteBool("Results", "Docked", o.DockResults);
}

TOptions CreateOptions(TIniFileCompo& ini, const OptionsEnvironment& env) {
  TOptions o;
  // Compiler.
  o.UseCompiler = ini.ReadBool("Compiler", "UseCompiler", false);
  o.BCCBinFile = ini.ReadString("Compiler", "BCCBinFile", kFirst);
  o.BCCIncPath = ini.ReadString("Compiler", "BCCIncPath", kFirst);
  o.BCCLibPath = ini.ReadString("Compiler", "BCCLibPath", kFirst);
  // First run: compiled mode is off and all three keys are still kFirst. Both outcomes replace
  // kFirst, and the keys are written back at 257. On the next start this branch is skipped, so the
  // no-compiler message is not shown again.
  if (!o.UseCompiler && o.BCCBinFile == kFirst && o.BCCIncPath == kFirst && o.BCCLibPath == kFirst) {
    if (Executable(env.CompilerOnPath)) {
      o.UseCompiler = true;
      o.BCCBinFile = env.CompilerOnPath;
      o.BCCIncPath = o.BCCLibPath = "";
    } else {
      Inform(env, kMsgNoCompiler);
      o.BCCBinFile = o.BCCIncPath = o.BCCLibPath = "";
    }
  }
  WriteCompilerKeys(o, ini);
  // A configured compiler is checked only when all three values are real. For example,
  // UseCompiler=1 with BCCIncPath still "First" skips the check. A failed check switches to the
  // interpreter and writes the cleared keys again.
  if (o.UseCompiler && o.BCCBinFile != kFirst && o.BCCIncPath != kFirst && o.BCCLibPath != kFirst &&
      !(Executable(o.BCCBinFile) && OptionalFolderOk(o.BCCIncPath) && OptionalFolderOk(o.BCCLibPath))) {
    Inform(env, kMsgNoCompiler);
    o.UseCompiler = false;
    o.BCCBinFile = o.BCCIncPath = o.BCCLibPath = "";
    WriteCompilerKeys(o, ini);
  }

  // Libraries.
  for (const LibraryKey& l : kLibraries) {
    std::string path = ini.ReadString("Library", l.key, kFirst);
    if (path != kFirst) {
      // A stored path whose folder has vanished falls back to the default file after a message.
      const std::string folder = fs::path(path).parent_path().string();
      if (!FolderExists(folder)) {
        Inform(env, "\r\nZymoscope cannot find the folder '" + folder + "' !!\t\r\nThe Definition file of " + l.name +
                        " Library is used default file.\t");
        path = kFirst;
      }
    }
    // Documents is joined by plain concatenation, so it is expected to end with a separator.
    if (path == kFirst) {
      if (!env.Documents) throw UserError(kMsgNoDocumentsFolder);
      const std::string folder = *env.Documents + "Zymoscope/";
      std::error_code ec;
      // The error is ignored; the FolderExists check below decides whether to stop.
      fs::create_directories(folder, ec);
      if (!FolderExists(folder)) throw UserError(kMsgCannotMakeFolder);
      path = folder + l.file;
    }
    o.*(l.field) = path;
  }
  WriteLibraryKeys(o, ini);

  // The rest.
  o.GridVisible = ini.ReadBool("Grid", "Visible", false);
  o.GridSnap = ini.ReadBool("Grid", "Snap", false);
  o.GridSpacing = ini.ReadInteger("Grid", "Spacing", 10);
  o.TabWidth = ini.ReadInteger("Tab", "Width", 150);
  o.AutoSaveInterval = ini.ReadInteger("AutoSave", "Interval", 5);
  // A default-constructed TNumericalSettings supplies the fallbacks, so missing keys agree with
  // ResetNumericalSettings.
  const TNumericalSettings defaults;
  o.Numerical.Method = ini.ReadString("Gear", "Method", defaults.Method);
  o.Numerical.MaxStepSize = ini.ReadFloat("Gear", "MaxStepSize", defaults.MaxStepSize);
  o.Numerical.Convergence = ini.ReadFloat("Gear", "Convergence", defaults.Convergence);
  o.Numerical.UseRandSeed = ini.ReadBool("Rand", "UseRandSeed", false);
  o.Numerical.RandSeed = ini.ReadInteger("Rand", "RandSeed", 0);
  o.SbmlParameters = ini.ReadString("SBML", "Parameters", "Incorporate");
  o.ShowCompletedBox = ini.ReadBool("Results", "ShowCompletedBox", false);
  o.DockResults = ini.ReadBool("Results", "Docked", false);
  // Writing back adds the default value of any key the file lacked.
  WriteEditAreaKeys(o, ini);
  WriteNumericalKeys(o, ini);
  WriteSbmlKey(o, ini);
  WriteResultsKey(o, ini);
  return o;
}

// Also restores the unstored step values, but writes only the "Gear" and "Rand" keys.
void ResetNumericalSettings(TOptions& o, TIniFileCompo& ini) {
  o.Numerical = TNumericalSettings{};
  o.InitialStep = 1e-6;
  o.MinimumStep = 1e-12;
  WriteNumericalKeys(o, ini);
}

// Empty include or library folders are accepted. The INI content is not written here.
bool ApplyCompilerChoice(TOptions& o, const std::string& compiler, const std::string& include,
                         const std::string& library, IPrompt* prompt) {
  if (Executable(compiler) && OptionalFolderOk(include) && OptionalFolderOk(library)) {
    o.UseCompiler = true;
    o.BCCBinFile = compiler;
    o.BCCIncPath = include;
    o.BCCLibPath = library;
    return true;
  }
  if (prompt) prompt->Error(kMsgCompilerIncomplete);
  o.UseCompiler = false;
  o.BCCBinFile = o.BCCIncPath = o.BCCLibPath = "";
  return false;
}

std::string MsgLibraryChangeAfterRestart(const std::string& libraryName) {
  return "\r\nThe change of Definition file of " + libraryName +
         " Library becomes effective after restart of Zymoscope.\t\r\nPlease save the active reaction scheme and "
         "restart Zymoscope.";
}

// Each field falls back to the matching field of `c`. Right and Bottom are stored under the
// ".width" and ".height" keys.
TWindowPlacement ReadWindowPlacement(const TIniFileCompo& ini, const TWindowPlacement& c) {
  auto read = [&](const char* suffix, int fallback) {
    return ini.ReadInteger("Form", std::string("Position") + suffix, fallback);
  };
  TWindowPlacement p;
  p.Flags = read(".flags", c.Flags);
  p.Show = read(".show", c.Show);
  p.MaxX = read(".maxx", c.MaxX);
  p.MaxY = read(".maxy", c.MaxY);
  p.Left = read(".left", c.Left);
  p.Top = read(".top", c.Top);
  p.Right = read(".width", c.Right);
  p.Bottom = read(".height", c.Bottom);
  p.State = read(".state", c.State);
  p.ClientWidth = read(".cwidth", c.ClientWidth);
  p.ClientHeight = read(".cheight", c.ClientHeight);
  return p;
}

void WriteWindowPlacement(const TWindowPlacement& p, TIniFileCompo& ini) {
  // A "Position" key with the value "FORM" is written alongside the suffixed keys.
  ini.WriteString("Form", "Position", "FORM");
  auto write = [&](const char* suffix, int value) { ini.WriteInteger("Form", std::string("Position") + suffix, value); };
  write(".flags", p.Flags);
  write(".show", p.Show);
  write(".maxx", p.MaxX);
  write(".maxy", p.MaxY);
  write(".left", p.Left);
  write(".top", p.Top);
  write(".width", p.Right);
  write(".height", p.Bottom);
  write(".state", p.State);
  write(".cwidth", p.ClientWidth);
  write(".cheight", p.ClientHeight);
}

}  // namespace zymo
