#include "calc/CompiledModel.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "base/FileIo.h"

extern char** environ;

namespace zymo {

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

}  // namespace

BuildOutcome BuildModule(ModuleKind kind, const TDerivedModel& model, const std::string& folder,
                         const CompilerSettings& compiler) {
  const auto started = std::chrono::steady_clock::now();
  BuildOutcome outcome;
  const std::string name = ModuleName(kind);
  const std::string source = folder + name + ".c", library = folder + name + ".so";
  for (const std::string& old : {source, library, folder + name + ".o"}) RemoveFileIfExists(old);
  const std::string text = WriteModuleSource(kind, model);
  try {
    WriteFileAtomically(source, text);
  } catch (const std::exception&) {
    outcome.Message = std::string(kMsgModuleWriteError) + kMsgCompileError;
    return outcome;
  }
  std::vector<std::string> args = {compiler.Compiler, OptimisationFor(text.size()), "-shared", "-fPIC", "-fwrapv",
                                   "-fvisibility=hidden"};
  if (!compiler.IncludePath.empty()) args.push_back("-I" + compiler.IncludePath);
  if (!compiler.LibraryPath.empty()) args.push_back("-L" + compiler.LibraryPath);
  args.insert(args.end(), {"-o", name + ".so", name + ".c", "-lm"});
  if (!compiler.Compiler.empty()) RunProcess(args, folder);
  outcome.Ok = FileExists(library);
  if (!outcome.Ok) outcome.Message = kMsgCompileError;
  outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return outcome;
}

LoadedModule::~LoadedModule() {
  if (handle_) ::dlclose(handle_);
}

std::unique_ptr<LoadedModule> LoadedModule::Load(ModuleKind kind, const std::string& folder) {
  const std::string name = ModuleName(kind);
  const std::string path = folder + name + ".so";
  std::unique_ptr<LoadedModule> module(new LoadedModule());
  module->handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module->handle_) return nullptr;
  module->entry_ = ::dlsym(module->handle_, ("Calc" + name).c_str());
  if (!module->entry_) return nullptr;
  return module;
}

std::string BuildModules(const TDerivedModel& model, const std::string& folder, const CompilerSettings& compiler,
                         double* seconds) {
  std::vector<ModuleKind> kinds = {ModuleKind::SDE};
  if (model.HasAlgebraicEquations()) kinds.push_back(ModuleKind::ARE);
  if (!model.Changes.Events.empty()) kinds.push_back(ModuleKind::EVE);
  double total = 0;
  for (ModuleKind kind : kinds) {
    const BuildOutcome outcome = BuildModule(kind, model, folder, compiler);
    total += outcome.Seconds;
    if (!outcome.Ok) {
      if (seconds) *seconds = total;
      return outcome.Message;
    }
  }
  if (seconds) *seconds = total;
  return "";
}

CompiledModules LoadModules(const TDerivedModel& model, const std::string& folder, int seed) {
  CompiledModules modules;
  modules.Seed = seed;
  modules.SDE = LoadedModule::Load(ModuleKind::SDE, folder);
  if (model.HasAlgebraicEquations()) modules.ARE = LoadedModule::Load(ModuleKind::ARE, folder);
  if (!model.Changes.Events.empty()) modules.EVE = LoadedModule::Load(ModuleKind::EVE, folder);
  return modules;
}

}  // namespace zymo
