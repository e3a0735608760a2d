/*
 * Turns type information into dotted names by demangling it and replacing each "::", with one
 * cached string per type in the template form.
 */
#pragma once
// Readable type names for messages: "BriskoGames.NolvexProject.IAudioController".
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace BriskoGames::NolvexProject {

// The demangled name with namespaces joined by dots.
inline std::string FullTypeName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates its result with malloc, hence std::free.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  // If demangling fails, the mangled name is used.
  std::string name = status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      out += '.';
      ++i;
    } else {
      out += name[i];
    }
  }
  return out;
}

template <class T>
const std::string& FullTypeName() {
  // Built on first use; the returned reference stays valid until static destruction.
  static const std::string name = FullTypeName(typeid(T));
  return name;
}

}  // namespace BriskoGames::NolvexProject
