#pragma once
// The application options kept in Zymo2.ini.
#include <optional>
#include <string>

#include "app/IniFile.h"
#include "base/Prompt.h"
#include "model/ReactionScheme.h"

namespace zymo {

inline const char* const kFirst = "First";  // a path that was never set

struct TOptions {
  // "Compiler"
  bool UseCompiler = false;
  std::string BCCBinFile = kFirst;  // the C compiler
  std::string BCCIncPath = kFirst;  // optional include folder ("" = none)
  std::string BCCLibPath = kFirst;  // optional library folder ("" = none)
  // "Library"
  std::string ReactionStepLibrary = kFirst;
  std::string AlgebraicEquationLibrary = kFirst;
  std::string EventLibrary = kFirst;
  // "Grid", "Tab", "AutoSave"
  bool GridVisible = false;
  bool GridSnap = false;
  int GridSpacing = 10;
  int TabWidth = 150;
  int AutoSaveInterval = 5;  // minutes
  // "Gear", "Rand"
  TNumericalSettings Numerical;
  // "SBML"
  std::string SbmlParameters = "Incorporate";
  // "Results", "ShowCompletedBox": a finished time course says so in a box
  // (off: the time-course graph opens and the status bar says it).
  bool ShowCompletedBox = false;
  // "Results", "Docked": the result windows sit as tabs beside the scheme.
  bool DockResults = false;
  // Not stored: the integrator's initial and minimum step.
  double InitialStep = 1e-6;
  double MinimumStep = 1e-12;
};

// Everything options creation needs from outside.
struct OptionsEnvironment {
  IPrompt* Prompt = nullptr;
  std::string CompilerOnPath;     // what a first run finds ("" = none)
  std::optional<std::string> Documents;  // the documents folder, if any
};

inline const char* const kMsgNoCompiler =
    "\r\nZymoscope cannot find a C compiler (cc, gcc or clang).\t\r\nNumerical calculations can be performed by using "
    "an internal interpreter.\t\r\nThe compiler can be installed and configured in 'Edit -> Options' menu.\t";
inline const char* const kMsgNoDocumentsFolder = "\r\nThe Documents folder is not found !\t\r\nApplication will terminate.\t";
inline const char* const kMsgCannotMakeFolder =
    "\r\nZymoscope folder cannot make in the Documents folder !\t\r\nApplication will terminate.\t";
inline const char* const kMsgCompilerIncomplete =
    "\r\nThe C compiler has not installed correctly.\t\r\nChange to interpreter mode.";

// Reads every key, checks the compiler and the library folders (with their
// messages through the prompt) and writes the corrected values back into the
// INI content. Throws UserError when the documents folder is missing or the
// library folder cannot be made (the application must stop).
TOptions CreateOptions(TIniFileCompo& ini, const OptionsEnvironment& environment);

// The writers of each group of keys.
void WriteCompilerKeys(const TOptions& options, TIniFileCompo& ini);
void WriteLibraryKeys(const TOptions& options, TIniFileCompo& ini);
void WriteEditAreaKeys(const TOptions& options, TIniFileCompo& ini);
void WriteNumericalKeys(const TOptions& options, TIniFileCompo& ini);
void WriteSbmlKey(const TOptions& options, TIniFileCompo& ini);
void WriteResultsKey(const TOptions& options, TIniFileCompo& ini);

// Clearing the scheme resets the numerical settings and writes the "Gear" and "Rand" keys.
void ResetNumericalSettings(TOptions& options, TIniFileCompo& ini);

// The options window's compiler choice: the compiler must be executable and
// the optional folders must exist. Returns false (with the incomplete-compiler
// message) and switches compiled mode off otherwise.
bool ApplyCompilerChoice(TOptions& options, const std::string& compiler, const std::string& include,
                         const std::string& library, IPrompt* prompt);

// The message of a library path changed in the options window.
std::string MsgLibraryChangeAfterRestart(const std::string& libraryName);

// The window placement record (section "Form", key prefix "Position").
struct TWindowPlacement {
  int Flags = 0, Show = 1, MaxX = -1, MaxY = -1;
  int Left = 0, Top = 0, Right = 800, Bottom = 600;  // edge coordinates of the normal rectangle
  int State = 0;                                     // 0 normal, 1 minimised, 2 maximised
  int ClientWidth = 0, ClientHeight = 0;
  bool operator==(const TWindowPlacement&) const = default;
};
TWindowPlacement ReadWindowPlacement(const TIniFileCompo& ini, const TWindowPlacement& current);
void WriteWindowPlacement(const TWindowPlacement& placement, TIniFileCompo& ini);

}  // namespace zymo
