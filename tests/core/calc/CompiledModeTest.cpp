#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <atomic>
#include <chrono>
#include <thread>

#include "base/FileIo.h"
#include "base/TempFolder.h"
#include "calc/CompiledModel.h"
#include "calc/InProcessCompiler.h"
#include "calc/ModuleBuildQueue.h"
#include "CalcTesting.h"
#include "model/ReactionSchemeDocument.h"

namespace zymo {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class CompiledMode : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = fs::temp_directory_path() / ("zymo-compiled-" + std::to_string(::getpid()));
    fs::create_directories(parent_);
    folder_ = PrivateTempFolderIn(parent_.string());
    compiler_ = FindCompilerOnPath();
    ASSERT_FALSE(compiler_.empty()) << "no C compiler on PATH";
  }
  void TearDown() override { fs::remove_all(parent_); }

  // Folders of runs left in the private folder (the module cache aside).
  int RunFolders() const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) n += entry.path().filename().string().rfind("run-", 0) == 0;
    return n;
  }

  TimeCourseRequest Compiled(TimeCourseRequest r) {
    r.Compiled = CompiledModeRequest{{compiler_, "", ""}, folder_};
    return r;
  }

  fs::path parent_;
  std::string folder_;
  std::string compiler_;
};

TEST_F(CompiledMode, ModuleText) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A");
  const SymbolKey p = b.Reactant("P");
  const SymbolKey r = b.Equation("R", EquationRole::ReactionStep, 1, 0, 0, "k * SA");
  b.EQ(r).BiochemicalSwitch = true;
  b.EQ(r).TriggerEquation = "SA > 1";
  b.EQ(r).ElseEquation = "0";
  NormalizeEquationSymbol(b.EQ(r));
  Connect(b, a, r, PortKind::Substrate);
  Connect(b, p, r, PortKind::Product);
  const std::string sde = WriteModuleSource(ModuleKind::SDE, Derive(b));
  EXPECT_EQ(sde.rfind("#define _POSIX_C_SOURCE 199309L\r\n#include <fenv.h>\r\n#include <math.h>\r\n", 0), 0u);
  const std::string body =
      "    feclearexcept(MATH_ERRORS);\r\n\r\n"
      "    c[0] = 0;\r\n    if ((X[1]>1)) {\r\n        t[0] = (k[31]*X[1]);\r\n    } else {\r\n        t[0] = (0);\r\n    }\r\n"
      "    c[0] = -1;\r\n\r\n"
      "    d[0] = 0;\r\n    df[0] = 1.0;\r\n    d[0] = 1;\r\n    df[1] =  - t[0];\r\n    d[0] = 2;\r\n    df[2] =  + t[0];\r\n";
  EXPECT_NE(sde.find(body), std::string::npos) << sde;
  // The fault flag is the call's own: concurrent runs share one loaded module.
  EXPECT_NE(sde.find("DLLEXPORT int CalcSDE(int *c, int *d, double *t, double *df, double *X, double *k)\r\n{\r\n"
                     "    int EMathError = 0;\r\n"),
            std::string::npos);
  EXPECT_EQ(sde.find("static int EMathError"), std::string::npos);
  EXPECT_NE(sde.find("            srand(10*GetTickCount()+GetTickCount());\r\n"), std::string::npos);
  const std::string ending = "    d[0] = -1;\r\n\r\n    if (fetestexcept(MATH_ERRORS)) EMathError = -1;\r\n    return (EMathError);\r\n}\r\n";
  ASSERT_GE(sde.size(), ending.size());
  EXPECT_EQ(sde.substr(sde.size() - ending.size()), ending);
}

TEST_F(CompiledMode, EventModuleWritesElseOnlyWhenThereIsOne) {
  SchemeBuilder b;
  const SymbolKey x = b.Reactant("X");
  const SymbolKey withElse = b.Equation("e1", EquationRole::Event, 0, 0, 0, "1", {});
  b.EQ(withElse).TriggerEquation = "TIME > 1";
  b.EQ(withElse).ElseEquation = "2";
  NormalizeEquationSymbol(b.EQ(withElse));
  const SymbolKey plain = b.Equation("e2", EquationRole::Event, 0, 0, 0, "3", {});
  b.EQ(plain).TriggerEquation = "TIME > 2";
  NormalizeEquationSymbol(b.EQ(plain));
  Connect(b, x, withElse, PortKind::Product);
  Connect(b, x, plain, PortKind::Product);
  const std::string eve = WriteModuleSource(ModuleKind::EVE, Derive(b));
  EXPECT_NE(eve.find("    if (ET[0] == 1) {\r\n        EM[0] = (1);\r\n    }\r\n else {\r\n        EE[0] = (2);\r\n    }\r\n"),
            std::string::npos) << eve;
  EXPECT_NE(eve.find("    if (ET[1] == 1) {\r\n        EM[1] = (3);\r\n    }\r\n    c[0] = -1;\r\n"), std::string::npos);
}

const char* const kExamples[] = {"enzyme_mechanism.zsm", "pathway.zsm", "compartment.zsm", "algebra_event_switch.zsm",
                                  "signals.zsm"};

TimeCourseResult RunExample(const std::string& file, const TimeCourseRequest& request) {
  TReactionScheme scheme;
  ReadReactionSchemeDocument(scheme, ReadFileBytes(std::string(ZYMO_DATA_DIR) + "/examples/" + file), {});
  return RunTimeCourse(scheme, request);
}

void ExpectSameCourse(const TimeCourseResult& interpreted, const TimeCourseResult& compiled) {
  ASSERT_EQ(compiled.CompileMessage, "");
  EXPECT_TRUE(compiled.RanCompiled);
  ASSERT_EQ(interpreted.Outcome.Result, RunResult::Completed);
  ASSERT_EQ(compiled.Outcome.Result, RunResult::Completed);
  for (int v = 0; v <= interpreted.Model.N; ++v)
    for (int p = 0; p < interpreted.Table.TimePoints(); ++p) {
      const double x = interpreted.Table.ResultValue(0, v, p), y = compiled.Table.ResultValue(0, v, p);
      EXPECT_NEAR(y, x, 1e-9 * std::fabs(x) + 1e-12) << interpreted.Model.VariableNames[static_cast<size_t>(v)] << " @" << p;
    }
}

TEST_F(CompiledMode, EveryExampleMatchesTheInterpreter) {
  for (const char* file : kExamples) {
    SCOPED_TRACE(file);
    ExpectSameCourse(RunExample(file, Request(20, 40)), RunExample(file, Compiled(Request(20, 40))));
  }
  // Each run built in a folder of its own and removed it afterwards; only the cache stays.
  EXPECT_EQ(RunFolders(), 0);
}

// Tiered: a first run runs the in-process build, while the system compiler's
// build goes into the cache for the next run; both compute what the
// interpreter computes, and the two builds the very same numbers.
TEST_F(CompiledMode, AFirstRunUsesTheInProcessBuildAndTheNextTheCachedOne) {
  if (!HaveInProcessCompiler()) GTEST_SKIP() << "built without libtcc";
  ModuleBuildQueue queue(&CompileInProcess);
  for (const char* file : kExamples) {
    SCOPED_TRACE(file);
    TimeCourseRequest tiered = Compiled(Request(20, 40));
    tiered.Compiled->Background = &queue;
    const TimeCourseResult first = RunExample(file, tiered);
    EXPECT_GE(first.ModulesBuiltInProcess, 1);
    EXPECT_EQ(first.ModulesBuilt, 0);
    ExpectSameCourse(RunExample(file, Request(20, 40)), first);
    queue.Wait();
    const TimeCourseResult next = RunExample(file, tiered);
    EXPECT_EQ(next.ModulesBuiltInProcess, 0);
    EXPECT_EQ(next.ModulesReused, first.ModulesBuiltInProcess);
    for (int v = 0; v <= first.Model.N; ++v)
      for (int p = 0; p < first.Table.TimePoints(); ++p)
        EXPECT_EQ(next.Table.ResultValue(0, v, p), first.Table.ResultValue(0, v, p)) << v << " @" << p;
  }
  EXPECT_EQ(RunFolders(), 0);
}

TEST_F(CompiledMode, OnlyTheNeededModulesAreBuilt) {
  SchemeBuilder b;
  Connect(b, b.Reactant("A"), b.MassAction("k"), PortKind::Substrate);
  WriteFileAtomically(folder_ + "EVE.c", "left alone");
  EXPECT_EQ(PrepareCachedModules(Derive(b), folder_ + kModuleCacheFolder, [&] { return folder_; }, {compiler_, "", ""}).Message, "");
  EXPECT_TRUE(FileExists(folder_ + "SDE.so"));
  EXPECT_FALSE(FileExists(folder_ + "ARE.c"));
  EXPECT_EQ(ReadFileBytes(folder_ + "EVE.c"), "left alone");  // neither written nor deleted
}

// Runs of different models at the same time never load each other's modules.
TEST_F(CompiledMode, ConcurrentRunsKeepTheirOwnModules) {
  constexpr int kRuns = 6;
  std::vector<std::unique_ptr<SchemeBuilder>> schemes;
  for (int i = 0; i < kRuns; ++i) {
    auto b = std::make_unique<SchemeBuilder>();
    const SymbolKey a = b->Reactant("A", "Reactant", 0, "1");
    Connect(*b, a, b->MassAction("k", std::to_string(i + 1)), PortKind::Substrate);
    schemes.push_back(std::move(b));
  }
  std::vector<TimeCourseResult> results(kRuns);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i)
    threads.emplace_back([&, i] { results[static_cast<size_t>(i)] = RunTimeCourse(schemes[static_cast<size_t>(i)]->scheme, Compiled(Request(1, 10, "Runge-Kutta"))); });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kRuns; ++i) {
    const TimeCourseResult& r = results[static_cast<size_t>(i)];
    ASSERT_TRUE(r.RanCompiled) << i;
    EXPECT_NEAR(At(r, "A", 10), std::exp(-(i + 1) * TimeAt(r, 10)), 1e-4) << "run " << i;
  }
  EXPECT_EQ(RunFolders(), 0);
}

// Built modules are cached by their text: a second run of the same model builds
// nothing, another model builds its own, a cache entry whose text differs is
// never used, and the cache keeps a bounded number of libraries.
TEST_F(CompiledMode, BuiltModulesAreCachedByTheirText) {
  auto scheme = [](const std::string& rate) {
    auto b = std::make_unique<SchemeBuilder>();
    Connect(*b, b->Reactant("A", "Reactant", 0, "1"), b->MassAction("k", rate), PortKind::Substrate);
    return b;
  };
  const auto first = RunTimeCourse(scheme("1")->scheme, Compiled(Request(1, 10)));
  EXPECT_EQ(first.ModulesBuilt, 1);
  const auto again = RunTimeCourse(scheme("1")->scheme, Compiled(Request(1, 10)));
  EXPECT_EQ(again.ModulesBuilt, 0);
  EXPECT_EQ(again.ModulesReused, 1);
  EXPECT_TRUE(again.RanCompiled);
  EXPECT_EQ(again.Table.ResultValue(0, 1, 10), first.Table.ResultValue(0, 1, 10));
  // A rate constant is a parameter value, not module text: the same module serves.
  EXPECT_EQ(RunTimeCourse(scheme("2")->scheme, Compiled(Request(1, 10))).ModulesBuilt, 0);
  auto squared = std::make_unique<SchemeBuilder>();
  Connect(*squared, squared->Reactant("A", "Reactant", 0, "1", "2"), squared->MassAction("k"), PortKind::Substrate);
  EXPECT_EQ(RunTimeCourse(squared->scheme, Compiled(Request(1, 10))).ModulesBuilt, 1);

  // A cached text that is not the module's (a collision, a damaged file) is not used.
  const std::string cache = folder_ + kModuleCacheFolder;
  for (const auto& entry : fs::directory_iterator(cache))
    if (entry.path().extension() == ".c") WriteFileAtomically(entry.path().string(), "something else");
  const auto damaged = RunTimeCourse(scheme("1")->scheme, Compiled(Request(1, 10)));
  EXPECT_EQ(damaged.ModulesBuilt, 1);
  EXPECT_EQ(damaged.Table.ResultValue(0, 1, 10), first.Table.ResultValue(0, 1, 10));

  // A damaged library under a matching text (a full disk, an edit) used to
  // turn compiled mode off for good: it is built anew and the run is compiled.
  for (const auto& entry : fs::directory_iterator(cache))
    if (entry.path().extension() == ".so") {
      std::string bytes = ReadFileBytes(entry.path().string());
      bytes.resize(bytes.size() / 2);
      fs::remove(entry.path());  // the run's folder may still link to it
      WriteFileAtomically(entry.path().string(), bytes);
    }
  const auto repaired = RunTimeCourse(scheme("1")->scheme, Compiled(Request(1, 10)));
  EXPECT_EQ(repaired.ModulesBuilt, 1);
  EXPECT_TRUE(repaired.RanCompiled);
  EXPECT_EQ(repaired.CompileMessage, "");
  EXPECT_EQ(RunTimeCourse(scheme("1")->scheme, Compiled(Request(1, 10))).ModulesReused, 1);

  // Bounded: a run that adds to the cache removes the oldest entries (a run
  // that only reuses leaves the folder as it is).
  for (int i = 0; i < kModuleCacheEntries + 10; ++i) {
    const std::string stale = cache + "stale" + std::to_string(i);
    WriteFileAtomically(stale + ".so", "x");
    WriteFileAtomically(stale + ".c", "x");
    fs::last_write_time(stale + ".so", fs::file_time_type::clock::now() - std::chrono::hours(1 + i));
  }
  EXPECT_EQ(RunTimeCourse(scheme("1")->scheme, Compiled(Request(1, 10))).ModulesReused, 1);
  EXPECT_TRUE(FileExists(cache + "stale73.so"));
  auto cubed = std::make_unique<SchemeBuilder>();
  Connect(*cubed, cubed->Reactant("A", "Reactant", 0, "1", "3"), cubed->MassAction("k"), PortKind::Substrate);
  EXPECT_EQ(RunTimeCourse(cubed->scheme, Compiled(Request(1, 10))).ModulesBuilt, 1);
  EXPECT_EQ(RunTimeCourse(scheme("1")->scheme, Compiled(Request(1, 10))).ModulesReused, 1);
  int libraries = 0;
  for (const auto& entry : fs::directory_iterator(cache)) libraries += entry.path().extension() == ".so";
  EXPECT_EQ(libraries, kModuleCacheEntries);
  EXPECT_TRUE(FileExists(cache + "stale0.so"));  // the newest stale entries stay
  EXPECT_FALSE(FileExists(cache + "stale73.so"));
}

// A document's texts reach the module only through the translator or as
// numbers: a coefficient that would close the statement and call a command
// stops the derivation instead.
TEST_F(CompiledMode, ADocumentCannotInjectCode) {
  const fs::path marker = parent_ / "injected";
  for (const std::string& coefficient :
       std::vector<std::string>{"EMathError,system\n(k+1)", "1);system(\"touch " + marker.string() + "\");(1", "1)", "abc", "0", "-2", ""}) {
    SCOPED_TRACE(coefficient);
    SchemeBuilder b;
    const SymbolKey a = b.Reactant("A", "Reactant", 0, "1", coefficient);
    const SymbolKey p = b.Reactant("P");
    const SymbolKey k = b.MassAction("k");
    Connect(b, a, k, PortKind::Substrate);
    Connect(b, p, k, PortKind::Product);
    try {
      RunTimeCourse(b.scheme, Compiled(Request(1, 10)));
      ADD_FAILURE() << "the run was not refused";
    } catch (const DerivationError& e) {
      EXPECT_EQ(std::string(e.what()), "\r\nDerivation error.\t\r\nThe coefficient of [A] is an incorrect value: '" +
                                           coefficient + "'.\t\r\nA coefficient must be a number greater than 0.\t"
                                           "\r\nPlease check your reaction scheme.\t");
    }
  }
  EXPECT_FALSE(fs::exists(marker));
}

// The module's factorial returns at once for huge arguments, as the interpreter does.
TEST_F(CompiledMode, FactorialOfHugeArgumentsMatchesTheInterpreter) {
  SchemeBuilder b;
  const SymbolKey p = b.Reactant("P", "Reactant", 0, "0");
  const SymbolKey r = b.Equation("R", EquationRole::ReactionStep, 0, 0, 0, "fact(3e9) + fact(5) + fact(-7)", {});
  Connect(b, p, r, PortKind::Product);
  const TimeCourseResult c = RunTimeCourse(b.scheme, Compiled(Request(1, 10, "Euler")));
  ASSERT_TRUE(c.RanCompiled);
  EXPECT_NEAR(At(c, "P", 10), 121 * TimeAt(c, 10), 1e-9);
}

TEST_F(CompiledMode, AFaultInTheModuleIsRecomputedByTheInterpreter) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A", "Reactant", 0, "0");
  const SymbolKey r = b.Equation("R", EquationRole::ReactionStep, 1, 0, 0, "k / SA");
  Connect(b, a, r, PortKind::Substrate);
  const TimeCourseResult res = RunTimeCourse(b.scheme, Compiled(Request(1, 10)));
  EXPECT_TRUE(res.RanCompiled);
  EXPECT_EQ(res.Outcome.Result, RunResult::CalculationError);
  EXPECT_EQ(ResultLabel(res.Outcome, res.Model), "Calculation error !!  Floating-point divide-by-zero errors in [R].");
}

TEST_F(CompiledMode, AModuleThatDoesNotLoadIsToldAndNothingIsLoaded) {
  SchemeBuilder b;
  Connect(b, b.Reactant("A", "Reactant", 0, "1"), b.MassAction("k"), PortKind::Substrate);
  WriteFileAtomically(folder_ + "SDE.so", "not a library");
  std::string failure;
  const CompiledModules modules = LoadModules(Derive(b), folder_, -1, &failure);
  EXPECT_EQ(modules.Sde(), nullptr);
  EXPECT_TRUE(failure.starts_with("\r\nThe compiled module SDE could not be loaded (")) << failure;
  EXPECT_TRUE(failure.ends_with(").\t\r\nThe calculation runs in interpreter mode.\t")) << failure;
}

// A full disk was reported as a compiler fault. A small file system of its own
// (mounting needs root; skipped otherwise) is filled, then a module is built there.
TEST_F(CompiledMode, AFullDiskIsToldAsSuch) {
  const fs::path mount = parent_ / "full";
  fs::create_directories(mount);
  const std::string command = "mount -t tmpfs -o size=256k tmpfs " + mount.string() + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "cannot mount a small file system (needs root)";
  struct Unmount {
    std::string path;
    ~Unmount() { std::system(("umount " + path).c_str()); }
  } unmount{mount.string()};
  {
    std::FILE* f = std::fopen((mount / "filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
  }
  SchemeBuilder b;
  Connect(b, b.Reactant("A", "Reactant", 0, "1"), b.MassAction("k"), PortKind::Substrate);
  const BuildOutcome built = BuildModule(ModuleKind::SDE, Derive(b), mount.string() + "/", {compiler_, "", ""});
  EXPECT_FALSE(built.Ok);
  EXPECT_TRUE(built.Message.starts_with("\r\nFile I/O Error.\t\r\n")) << built.Message;
  EXPECT_NE(built.Message.find("No space left on device"), std::string::npos) << built.Message;

  // Room for the source but not for the library: the compiler fails, and the message says why.
  fs::resize_file(mount / "filler", fs::file_size(mount / "filler") - 8192);
  const BuildOutcome compiled = BuildModule(ModuleKind::SDE, Derive(b), mount.string() + "/", {compiler_, "", ""});
  EXPECT_FALSE(compiled.Ok);
  EXPECT_TRUE(compiled.Message.starts_with("\r\nThe disk holding " + mount.string() + "/ is full (")) << compiled.Message;
  EXPECT_TRUE(compiled.Message.ends_with("\r\nCompile error.\t\r\nPlease check your compiler settings.\t\r\nChange to interpreter mode.\t"));
}

TEST_F(CompiledMode, AFailedBuildFallsBackToTheInterpreter) {
  SchemeBuilder b;
  const SymbolKey a = b.Reactant("A", "Reactant", 0, "1");
  Connect(b, a, b.MassAction("k"), PortKind::Substrate);
  TimeCourseRequest request = Request(1, 10);
  request.Compiled = CompiledModeRequest{{"/bin/false", "", ""}, folder_};
  const TimeCourseResult r = RunTimeCourse(b.scheme, request);
  EXPECT_EQ(r.CompileMessage, "\r\nCompile error.\t\r\nPlease check your compiler settings.\t\r\nChange to interpreter mode.\t");
  EXPECT_FALSE(r.RanCompiled);
  EXPECT_EQ(r.Outcome.Result, RunResult::Completed);
  EXPECT_NEAR(At(r, "A", 10), std::exp(-TimeAt(r, 10)), 0.01);
  request.Compiled->Compiler.Compiler = (parent_ / "no-such-compiler").string();
  EXPECT_NE(RunTimeCourse(b.scheme, request).CompileMessage, "");
}

TEST_F(CompiledMode, FixedSeedsRepeatTheModulesRandomNumbers) {
  auto build = [] {
    auto b = std::make_unique<SchemeBuilder>();
    const SymbolKey p = b->Reactant("P", "Reactant", 0, "0");
    const SymbolKey r = b->Equation("R", EquationRole::ReactionStep, 0, 0, 0, "k * (1 + randg)", {{"k", "1", false}});
    Connect(*b, p, r, PortKind::Product);
    return b;
  };
  auto first = build(), second = build();
  const TimeCourseResult a = RunTimeCourse(first->scheme, Compiled(Request(1, 10, "Euler")));
  const TimeCourseResult c = RunTimeCourse(second->scheme, Compiled(Request(1, 10, "Euler")));
  ASSERT_TRUE(a.RanCompiled);
  for (int p = 0; p <= 10; ++p) EXPECT_EQ(At(a, "P", p), At(c, "P", p));
}

// The queue runs one build per key at a time; a key whose build ended may be
// built again (a cache entry evicted meanwhile), and Wait sees every build end.
TEST(ModuleBuildQueueTest, OneBuildPerKeyAtATime) {
  ModuleBuildQueue queue;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<int> built{0};
  EXPECT_TRUE(queue.Add("a", [&] { gate.wait(); ++built; }));
  EXPECT_FALSE(queue.Add("a", [&] { ++built; }));  // the same key is being built
  EXPECT_TRUE(queue.Add("b", [&] { gate.wait(); ++built; }));
  release.set_value();
  queue.Wait();
  EXPECT_EQ(built, 2);
  EXPECT_TRUE(queue.Add("a", [&] { ++built; }));
  EXPECT_TRUE(queue.Add("c", [&] { ++built; }));  // joins the ended "a" on the way
  queue.Wait();
  EXPECT_EQ(built, 4);
}

}  // namespace
}  // namespace zymo
