#include "results/XlsxLibraries.h"

#include <dlfcn.h>

#include "results/Workbook.h"

namespace zymo {
namespace {

template <typename Library>
struct Loaded {
  Library Functions;
  std::string Error;  // empty: loaded
};

// Opens `soname`; `resolve` fills the functions and returns the first one missing.
template <typename Library, typename Resolve>
Loaded<Library> Load(const char* what, const char* soname, Resolve resolve) {
  Loaded<Library> loaded;
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    loaded.Error = std::string(what) + " did not load (" + (why ? why : soname) + ")";
    return loaded;
  }
  if (const char* missing = resolve(handle, loaded.Functions))
    loaded.Error = std::string(what) + " " + soname + " has no " + missing;
  return loaded;
}

#define ZYMO_RESOLVE(name)                                                \
  f.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
  if (!f.name) return #name;

}  // namespace

const XlsxWriterLibrary& LoadXlsxWriter(const std::string& path) {
  // Initialised once, thread-safe, never changed afterwards.
  static const Loaded<XlsxWriterLibrary> loaded =
      Load<XlsxWriterLibrary>("the .xlsx writer", ZYMO_XLSXWRITER_SONAME, [](void* handle, XlsxWriterLibrary& f) -> const char* {
        ZYMO_XLSXWRITER_FUNCTIONS(ZYMO_RESOLVE)
        return nullptr;
      });
  if (!loaded.Error.empty()) throw WorkbookError(path + ": " + loaded.Error);
  return loaded.Functions;
}

const MiniZipLibrary& LoadMiniZip(const std::string& path) {
  static const Loaded<MiniZipLibrary> loaded =
      Load<MiniZipLibrary>("the .xlsx reader", ZYMO_MINIZIP_SONAME, [](void* handle, MiniZipLibrary& f) -> const char* {
        ZYMO_MINIZIP_FUNCTIONS(ZYMO_RESOLVE)
        return nullptr;
      });
  if (!loaded.Error.empty()) throw WorkbookError(path + ": " + loaded.Error);
  return loaded.Functions;
}

}  // namespace zymo
