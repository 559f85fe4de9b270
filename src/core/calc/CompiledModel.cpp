#include "calc/CompiledModel.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <sstream>

#include "base/FileIo.h"
#include "base/TempFolder.h"
#include "calc/ModuleBuildQueue.h"

extern char** environ;

namespace zymo {
namespace {
// Less room than this makes a failed build a full disk.
constexpr unsigned long long kDiskFullBelow = 4ull << 20;
}  // namespace

std::string FindCompilerOnPath() {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  for (const char* name : {"cc", "gcc", "clang"}) {
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
      if (folder.empty()) continue;
      const std::string candidate = folder + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return "";
}

const char* OptimisationFor(size_t sourceBytes) {
  if (sourceBytes < 256 * 1024) return "-O2";
  if (sourceBytes < 1024 * 1024) return "-O1";
  return "-O0";
}

namespace {

// Runs argv[0] with the arguments in `folder`; returns the exit status or -1.
int RunProcess(const std::vector<std::string>& args, const std::string& folder) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The compiler's own output goes nowhere: the outcome is judged by the library.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Relative output names resolve in the module folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A full disk looks like a compile error from outside: when the folder's
// file system has (almost) no room left, the message says so.
std::string DiskFullNote(const std::string& folder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return "";
  const unsigned long long free = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
  if (free >= kDiskFullBelow) return "";
  return "\r\nThe disk holding " + folder + " is full (" + std::to_string(free / 1024) + " KiB free).\t";
}

// Builds NAME.so from `text` in the folder. Only WriteModuleSource's output
// comes here: the translator's expressions and numbers the program formatted.
BuildOutcome BuildModuleText(ModuleKind kind, const std::string& text, const std::string& folder,
                             const CompilerSettings& compiler) {
  const auto started = std::chrono::steady_clock::now();
  BuildOutcome outcome;
  const std::string name = ModuleName(kind);
  const std::string source = folder + name + ".c", library = folder + name + ".so";
  for (const std::string& old : {source, library, folder + name + ".o"}) RemoveFileIfExists(old);
  try {
    WriteFileAtomically(source, text);
  } catch (const std::exception& e) {
    outcome.Message = std::string(kMsgModuleWriteError) + "\t\r\n" + e.what() + "." + kMsgCompileError;
    return outcome;
  }
  std::vector<std::string> args = {compiler.Compiler, OptimisationFor(text.size()), "-shared", "-fPIC", "-fwrapv",
                                   "-fvisibility=hidden"};
  if (!compiler.IncludePath.empty()) args.push_back("-I" + compiler.IncludePath);
  if (!compiler.LibraryPath.empty()) args.push_back("-L" + compiler.LibraryPath);
  args.insert(args.end(), {"-o", name + ".so", name + ".c", "-lm"});
  if (!compiler.Compiler.empty()) RunProcess(args, folder);
  outcome.Ok = FileExists(library);
  if (!outcome.Ok) outcome.Message = DiskFullNote(folder) + kMsgCompileError;
  outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return outcome;
}

}  // namespace

BuildOutcome BuildModule(ModuleKind kind, const TDerivedModel& model, const std::string& folder,
                         const CompilerSettings& compiler) {
  return BuildModuleText(kind, WriteModuleSource(kind, model), folder, compiler);
}

std::unique_ptr<LoadedModule> LoadedModule::Load(ModuleKind kind, const std::string& folder) {
  return LoadFile(kind, folder + ModuleName(kind) + ".so");
}

std::unique_ptr<LoadedModule> LoadedModule::LoadFile(ModuleKind kind, const std::string& path) {
  const std::string name = ModuleName(kind);
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  std::shared_ptr<void> owner(handle, [](void* h) { ::dlclose(h); });
  void* entry = ::dlsym(handle, ("Calc" + name).c_str());
  if (!entry) return nullptr;
  return Adopt(entry, std::move(owner));
}

std::unique_ptr<LoadedModule> LoadedModule::Adopt(void* entry, std::shared_ptr<void> owner) {
  std::unique_ptr<LoadedModule> module(new LoadedModule());
  module->owner_ = std::move(owner);
  module->entry_ = entry;
  return module;
}

std::vector<ModuleKind> NeededModules(const TDerivedModel& model) {
  std::vector<ModuleKind> kinds = {ModuleKind::SDE};
  if (model.HasAlgebraicEquations()) kinds.push_back(ModuleKind::ARE);
  if (!model.Changes.Events.empty()) kinds.push_back(ModuleKind::EVE);
  return kinds;
}

namespace {

// A 128-bit name for a module text or a library's bytes: four 64-bit lanes
// over 8-byte words (the multiply-rotate rounds of xxHash64), joined and
// mixed into two. Collisions are harmless (the text is compared before a
// library is used); the hash only has to be fast on large modules, since a
// reusing run hashes its text and its library.
std::string ModuleKey(const std::string& text) {
  constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full;
  uint64_t lane[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  const auto round = [&](int j, uint64_t word) { lane[j] = std::rotl(lane[j] + word * kPrime2, 31) * kPrime1; };
  const size_t n = text.size();
  size_t at = 0;
  for (; at + 32 <= n; at += 32) {
    uint64_t words[4];
    std::memcpy(words, text.data() + at, sizeof words);
    for (int j = 0; j < 4; ++j) round(j, words[j]);
  }
  uint64_t tail[4] = {};
  std::memcpy(tail, text.data() + at, n - at);
  for (int j = 0; j < 4; ++j) round(j, tail[j]);
  const auto mix = [](uint64_t h) {  // MurmurHash3's finaliser
    h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
    h = (h ^ (h >> 33)) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
  };
  const uint64_t a = mix(lane[0] ^ std::rotl(lane[2], 17) ^ n);
  const uint64_t b = mix(lane[1] ^ std::rotl(lane[3], 41) ^ (a * kPrime1));
  char name[40];
  std::snprintf(name, sizeof name, "%016llx%016llx", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return name;
}

// The last line of a cached module text: the hash of the library built from it.
std::string LibraryStamp(const std::string& libraryBytes) { return "\n/* library " + ModuleKey(libraryBytes) + " */\n"; }

// Links `from` to `to` (the same file system), copying when links are refused.
bool LinkOrCopy(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  std::error_code ec;
  return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
}

// Moves a file into the cache under `name` in one rename, through a link made
// beside it first, so that readers see the whole file or none.
void Install(const std::string& file, const std::string& cache, const std::string& name, const std::string& scratchTag) {
  const std::string temporary = cache + "." + name + "." + scratchTag;
  ::unlink(temporary.c_str());
  if (!LinkOrCopy(file, temporary)) return;
  if (std::rename(temporary.c_str(), (cache + name).c_str()) != 0) ::unlink(temporary.c_str());
}

// Keeps the newest kModuleCacheEntries libraries (by their last use).
void Evict(const std::string& cache) {
  namespace fs = std::filesystem;
  std::vector<std::pair<fs::file_time_type, fs::path>> libraries;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(cache, ec))
    if (entry.path().extension() == ".so" && entry.path().filename().string()[0] != '.')
      libraries.emplace_back(entry.last_write_time(ec), entry.path());
  if (static_cast<int>(libraries.size()) <= kModuleCacheEntries) return;
  std::sort(libraries.begin(), libraries.end());
  for (size_t i = 0; i + kModuleCacheEntries < libraries.size(); ++i) {
    fs::path text = libraries[i].second;
    fs::remove(libraries[i].second, ec);
    fs::remove(text.replace_extension(".c"), ec);
  }
}

// Adds a library built in `folder` to the cache: the text first, since a
// library is used only once the text beside it matches.
void AddToCache(const std::string& folder, const std::string& name, const std::string& cacheFolder, const std::string& key,
                const std::string& identity, const std::string& scratchTag) {
  try {
    WriteFileAtomically(cacheFolder + key + ".c", identity + LibraryStamp(ReadFileBytes(folder + name + ".so")));
    Install(folder + name + ".so", cacheFolder, key + ".so", scratchTag);
  } catch (const std::exception&) {
    // The run goes on with its own build; only the cache misses this module.
  }
}

// The system compiler's build of a module for the cache, behind the runs.
void BuildForCache(ModuleKind kind, const std::string& text, const std::string& cacheFolder, const std::string& key,
                   const std::string& identity, const CompilerSettings& compiler, const std::string& parent) {
  const ScratchFolder scratch(parent);
  const std::string tag = std::filesystem::path(scratch.Path()).parent_path().filename().string();
  if (BuildModuleText(kind, text, scratch.Path(), compiler).Ok) {
    AddToCache(scratch.Path(), ModuleName(kind), cacheFolder, key, identity, tag);
    Evict(cacheFolder);
  }
}

}  // namespace

CacheOutcome PrepareCachedModules(const TDerivedModel& model, const std::string& cacheFolder, const ScratchPath& scratch,
                                  const CompilerSettings& compiler, ModuleBuildQueue* background,
                                  const std::string& parent) {
  CacheOutcome outcome;
  if (::mkdir(cacheFolder.c_str(), 0700) != 0 && errno != EEXIST) {
    outcome.Message = std::string(kMsgModuleWriteError) + kMsgCompileError;
    return outcome;
  }
  for (ModuleKind kind : NeededModules(model)) {
    const std::string name = ModuleName(kind);
    const std::string text = WriteModuleSource(kind, model);
    std::string identity = compiler.Compiler + "\n" + compiler.IncludePath + "\n" + compiler.LibraryPath + "\n" +
                           OptimisationFor(text.size()) + "\n" + text;
    const std::string key = ModuleKey(identity);
    const std::string cachedLibrary = cacheFolder + key + ".so", cachedText = cacheFolder + key + ".c";
    // The text file holds the identity and the hash of the library built from
    // it: a library changed or damaged since (a full disk, an edit) is built anew.
    std::string stored, library;
    try {
      if (FileExists(cachedLibrary)) {
        stored = ReadFileBytes(cachedText);
        library = ReadFileBytes(cachedLibrary);
      }
    } catch (const std::exception&) {
      stored.clear();
    }
    if (!stored.empty() && stored == identity + LibraryStamp(library)) {
      // Loaded where it lies: the mapping stays valid even if the cache drops
      // or replaces the file during the run.
      ::utimensat(AT_FDCWD, cachedLibrary.c_str(), nullptr, 0);  // used now: kept longest
      if (std::unique_ptr<LoadedModule> cached = LoadedModule::LoadFile(kind, cachedLibrary)) {
        outcome.Loaded.emplace_back(kind, std::move(cached));
        ++outcome.Reused;
        continue;
      }
    }
    if (background && background->Compile() && !compiler.Compiler.empty()) {
      // Tiered: this run with the in-process build, the next ones with the optimised one.
      const auto started = std::chrono::steady_clock::now();
      std::string why;
      std::unique_ptr<LoadedModule> quick = background->Compile()(kind, text, why);
      outcome.BuildSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (quick) {
        outcome.Loaded.emplace_back(kind, std::move(quick));
        ++outcome.BuiltInProcess;
        background->Add(key, [=] { BuildForCache(kind, text, cacheFolder, key, identity, compiler, parent); });
        continue;
      }
    }
    const std::string folder = scratch();
    const BuildOutcome built = BuildModuleText(kind, text, folder, compiler);
    outcome.BuildSeconds += built.Seconds;
    if (!built.Ok) {
      outcome.Message = built.Message;
      return outcome;
    }
    ++outcome.Built;
    AddToCache(folder, name, cacheFolder, key, identity, std::filesystem::path(folder).parent_path().filename().string());
  }
  // Only a run that added to the cache can have made it too large.
  if (outcome.Built > 0) Evict(cacheFolder);
  return outcome;
}

CompiledModules LoadModules(const TDerivedModel& model, const std::string& folder, int seed, std::string* failure,
                            CacheOutcome* prepared) {
  CompiledModules modules;
  modules.Seed = seed;
  for (ModuleKind kind : NeededModules(model)) {
    std::unique_ptr<LoadedModule>& slot =
        kind == ModuleKind::SDE ? modules.SDE : kind == ModuleKind::ARE ? modules.ARE : modules.EVE;
    if (prepared)
      for (auto& [loadedKind, module] : prepared->Loaded)
        if (loadedKind == kind && module) slot = std::move(module);
    if (slot) continue;
    if (!folder.empty()) slot = LoadedModule::Load(kind, folder);
    if (!slot && failure) {
      const char* why = ::dlerror();
      *failure = MsgModuleNotLoaded(ModuleName(kind), why ? why : "");
      return CompiledModules{};
    }
  }
  return modules;
}

}  // namespace zymo
