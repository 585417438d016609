#pragma once
// A library opened with dlopen: its functions found by name, typed as declared in its
// headers.

#include <dlfcn.h>

namespace vemro {

template <typename TFunction>
bool FindFunction(void* Library, const char* Name, TFunction& Function) {
  Function = reinterpret_cast<TFunction>(dlsym(Library, Name));
  return Function != nullptr;
}

}  // namespace vemro
