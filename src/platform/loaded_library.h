#pragma once

// A shared library loaded when the program first needs it instead of at every
// start, and the calls taken from it by name.

#include <string>

namespace tl {

// Loads the library of that name, its names bound at once and kept to itself; the
// loader's reason in failure and nullptr when it cannot. It stays loaded.
void* load_library(const char* name, std::string& failure);

// The address of the library's name; nullptr, with the loader's reason, when the
// library lacks it.
void* library_symbol(void* library, const char* name, std::string& failure);

// Takes the symbol into to, as the type it is declared with; false when missing.
template <typename Pointer>
bool take_symbol(void* library, const char* name, Pointer& to, std::string& failure) {
  void* symbol = library_symbol(library, name, failure);
  if (!symbol) return false;
  to = reinterpret_cast<Pointer>(symbol);
  return true;
}

// Unloads a library that lacked something.
void unload_library(void* library);

}  // namespace tl
