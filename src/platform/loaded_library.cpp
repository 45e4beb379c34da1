#include "platform/loaded_library.h"

#include <dlfcn.h>

namespace tl {

namespace {

std::string loader_reason() {
  const char* text = ::dlerror();
  return text ? text : "unknown reason";
}

}  // namespace

void* load_library(const char* name, std::string& failure) {
  // Bound at once, so a library that lacks something fails here and not part way;
  // local, so its names never stand in for the program's own.
  void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!library) failure = loader_reason();
  return library;
}

void* library_symbol(void* library, const char* name, std::string& failure) {
  ::dlerror();
  void* symbol = ::dlsym(library, name);
  if (!symbol) failure = loader_reason();
  return symbol;
}

void unload_library(void* library) {
  ::dlclose(library);
}

}  // namespace tl
