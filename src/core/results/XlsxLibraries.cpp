/*
 * Loads the .xlsx writer library and minizip at run time and resolves their functions into the
 * tables declared in the header. Load opens a soname with dlopen and hands the handle to a
 * resolver lambda, which is expanded from the header's function lists through ZYMO_RESOLVE. That
 * lambda stores each dlsym result and stops at the first absent name. LoadOnce keeps the outcome,
 * either the function table or an error text, in a function-local static. The first call therefore
 * decides for the whole process, and every later call after a failure throws the same text with
 * its own path in front.
 */
#include "results/XlsxLibraries.h"

#include <dlfcn.h>

#include "results/Workbook.h"

namespace zymo {
namespace {

// Outcome of one load. Functions is only handed out when Error is empty; after a failed resolve it
// may be partly filled.
template <typename Library>
struct Loaded {
  Library Functions;
  std::string Error;  // empty: loaded
};

// Opens `soname`; `resolve` fills the functions and returns the first one missing.
template <typename Library, typename Resolve>
Loaded<Library> Load(const char* what, const char* soname, Resolve resolve) {
  Loaded<Library> loaded;
  // RTLD_NOW binds all of the library's own references at open, so a broken library fails here and
  // not at a later call. RTLD_LOCAL keeps its symbols from resolving references of libraries
  // loaded afterwards.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror can return null; the soname is named instead.
    const char* why = ::dlerror();
    loaded.Error = std::string(what) + " did not load (" + (why ? why : soname) + ")";
    return loaded;
  }
  // The handle stays open for the rest of the process, because the stored function pointers point
  // into it.
  if (const char* missing = resolve(handle, loaded.Functions))
    loaded.Error = std::string(what) + " " + soname + " has no " + missing;
  return loaded;
}

// Expands only inside a resolver lambda that has `handle` and `f` in scope. It casts dlsym's
// result to the pointer type of the header's declaration and returns the function's name as the
// error when the symbol is absent.
#define ZYMO_RESOLVE(name)                                                \
  f.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
  if (!f.name) return #name;

// The library loaded once per process (each instantiation has its own).
template <typename Library, typename Resolve>
const Library& LoadOnce(const std::string& path, const char* what, const char* soname, Resolve resolve) {
  // Initialised once, thread-safe, never changed afterwards.
  static const Loaded<Library> loaded = Load<Library>(what, soname, resolve);
  // A failed load is never retried: each call throws again, with the caller's path in front.
  if (!loaded.Error.empty()) throw WorkbookError(path + ": " + loaded.Error);
  return loaded.Functions;
}

}  // namespace

const XlsxWriterLibrary& LoadXlsxWriter(const std::string& path) {
  return LoadOnce<XlsxWriterLibrary>(path, "the .xlsx writer", ZYMO_XLSXWRITER_SONAME,
                                     [](void* handle, XlsxWriterLibrary& f) -> const char* {
                                       ZYMO_XLSXWRITER_FUNCTIONS(ZYMO_RESOLVE)
                                       return nullptr;
                                     });
}

const MiniZipLibrary& LoadMiniZip(const std::string& path) {
  return LoadOnce<MiniZipLibrary>(path, "the .xlsx reader", ZYMO_MINIZIP_SONAME,
                                  [](void* handle, MiniZipLibrary& f) -> const char* {
                                    ZYMO_MINIZIP_FUNCTIONS(ZYMO_RESOLVE)
                                    return nullptr;
                                  });
}

}  // namespace zymo
