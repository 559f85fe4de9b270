#pragma once
// Compiled mode: the modules written into the private temporary folder, built
// into shared libraries by the system C compiler and loaded for one run.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calc/ModuleWriter.h"
#include "derive/DerivedModel.h"

namespace zymo {

class ModuleBuildQueue;
struct CacheOutcome;

using CalcSDEFunction = int (*)(int* c, int* d, double* t, double* df, double* X, double* k);
using CalcAREFunction = int (*)(int* c, double* AX, double* X, double* k);
using CalcEVEFunction = int (*)(int* c, int* ET, double* EM, double* EE, double* X, double* k);

inline const char* const kMsgCompileError =
    "\r\nCompile error.\t\r\nPlease check your compiler settings.\t\r\nChange to interpreter mode.\t";
inline const char* const kMsgModuleWriteError = "\r\nFile I/O Error.";
// A model reading delayed values runs interpreted (compiled modules keep no past).
inline const char* const kMsgDelaysInterpreted =
    "\r\nThe model reads delayed values, which compiled modules cannot.\t\r\nChange to interpreter mode.\t";

struct CompilerSettings {
  std::string Compiler;     // path of the C compiler ("BCCBinFile")
  std::string IncludePath;  // optional ("BCCIncPath")
  std::string LibraryPath;  // optional ("BCCLibPath")
};

// The C compiler found on PATH: cc, gcc or clang; "" when there is none.
std::string FindCompilerOnPath();

// The optimisation flag for a module of that size: builds of very large
// functions at -O2 take minutes, so larger modules get lower levels.
const char* OptimisationFor(size_t sourceBytes);

struct BuildOutcome {
  bool Ok = false;
  std::string Message;  // the message to show when the build failed
  double Seconds = 0;
};

// Deletes the module's old files, writes the source and runs the compiler through
// an argument vector (never a shell): cc -O? -shared -fPIC -fwrapv [-I inc] [-L lib]
// -o NAME.so NAME.c -lm, in the folder. The build failed when no library exists.
BuildOutcome BuildModule(ModuleKind kind, const TDerivedModel& model, const std::string& folder,
                         const CompilerSettings& compiler);

// A loaded module with its entry point; unloaded when destroyed.
class LoadedModule {
 public:
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  // Loads NAME.so from the folder; nullptr when it or its entry point cannot be loaded.
  static std::unique_ptr<LoadedModule> Load(ModuleKind kind, const std::string& folder);
  // Loads the library at `path` (a cached build of the kind's module).
  static std::unique_ptr<LoadedModule> LoadFile(ModuleKind kind, const std::string& path);
  // Code loaded otherwise (in memory): `owner` releases it when the module goes.
  static std::unique_ptr<LoadedModule> Adopt(void* entry, std::shared_ptr<void> owner);
  void* EntryPoint() const { return entry_; }

 private:
  LoadedModule() = default;
  std::shared_ptr<void> owner_;
  void* entry_ = nullptr;
};

// The modules of one run; each may be missing (its quantities are interpreted).
struct CompiledModules {
  std::unique_ptr<LoadedModule> SDE, ARE, EVE;
  int Seed = -1;  // RandSeed when the fixed seed is on; modules add 10, 20, 30
  CalcSDEFunction Sde() const { return SDE ? reinterpret_cast<CalcSDEFunction>(SDE->EntryPoint()) : nullptr; }
  CalcAREFunction Are() const { return ARE ? reinterpret_cast<CalcAREFunction>(ARE->EntryPoint()) : nullptr; }
  CalcEVEFunction Eve() const { return EVE ? reinterpret_cast<CalcEVEFunction>(EVE->EntryPoint()) : nullptr; }
};

// The modules a model needs: SDE always, ARE with algebraic equations, EVE
// with events.
std::vector<ModuleKind> NeededModules(const TDerivedModel& model);
// Loads the built modules of the model from the folder ("": none built), taking those already
// loaded from `prepared`. A module that does not load leaves none loaded and
// says why in `failure`.
CompiledModules LoadModules(const TDerivedModel& model, const std::string& folder, int seed,
                            std::string* failure = nullptr, CacheOutcome* prepared = nullptr);

inline std::string MsgModuleNotLoaded(const std::string& name, const std::string& why) {
  return "\r\nThe compiled module " + name + " could not be loaded (" + why +
         ").\t\r\nThe calculation runs in interpreter mode.\t";
}

// Built modules kept for later runs, in `folder` (the private temporary
// folder's "modules/"), named by a 128-bit hash of the compiler, its flags and
// the module text; the text is kept beside the library and compared before a
// library is used, so a hash collision can never load the wrong model. A
// module is built in a scratch folder of its own and moved in with rename, so
// concurrent runs never see a half-written file. The cache keeps at most
// kModuleCacheEntries libraries, dropping the least recently used.
inline constexpr int kModuleCacheEntries = 64;

struct CacheOutcome {
  std::string Message;  // "" when every module is at hand
  double BuildSeconds = 0;
  int Built = 0;        // modules compiled by the system compiler for this run
  int Reused = 0;       // modules taken from the cache
  int BuiltInProcess = 0;  // modules compiled in memory for this run
  // Modules loaded already (from the cache, or compiled in memory), for LoadModules.
  std::vector<std::pair<ModuleKind, std::unique_ptr<LoadedModule>>> Loaded;
};
// The run's own folder for builds, made on the first call (a run whose modules
// are all cached needs none).
using ScratchPath = std::function<std::string()>;
// Makes every module the model needs available: loaded from the cache when it
// holds the same text, else built as NAME.so in `scratch` (where LoadModules
// then finds it) and added to the cache. With `background`, a module missing
// from the cache is compiled in process for this run (when that compiler is
// built in and succeeds) and the system compiler's build is added to the cache
// by the queue; `parent` is the private folder its builds make their scratch
// folders in.
CacheOutcome PrepareCachedModules(const TDerivedModel& model, const std::string& cacheFolder, const ScratchPath& scratch,
                                  const CompilerSettings& compiler, ModuleBuildQueue* background = nullptr,
                                  const std::string& parent = "");

}  // namespace zymo
