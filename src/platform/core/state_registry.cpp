/*
 * Stores each managed value under its type's identity in a map guarded by a reader-writer lock.
 * Insertion takes the lock exclusively, while lookups and size share it. A duplicate insert or a
 * failed mandatory lookup goes to fatal with the type's readable name.
 */
#include "platform/core/state_registry.h"

#include <cxxabi.h>

#include <cstdlib>
#include <mutex>

#include "platform/core/fatal.h"

namespace murravine::platform {
namespace {

std::string readable_name(const std::type_info& type) {
  int status = 0;
  // Asks the C++ ABI for the source-level name and falls back to the raw mangled name on failure;
  // free accepts the null returned then.
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  return name;
}

}  // namespace

void StateRegistry::insert(const std::type_info& type, void* value, Deleter drop) {
  // The value is owned before locking, and try_emplace leaves `owned` untouched on a duplicate, so
  // the rejected value still meets its deleter.
  std::unique_ptr<void, Deleter> owned(value, drop);
  std::unique_lock lock(mutex_);
  auto [it, inserted] = entries_.try_emplace(std::type_index(type), std::move(owned));
  if (!inserted) {
    lock.unlock();
    fatal("state for type '" + readable_name(type) + "' is already managed");
  }
}

void* StateRegistry::find(const std::type_info& type) const {
  std::shared_lock lock(mutex_);
  auto it = entries_.find(std::type_index(type));
  return it == entries_.end() ? nullptr : it->second.get();
}

void* StateRegistry::find_or_die(const std::type_info& type) const {
  if (void* value = find(type)) return value;
  fatal("state not managed for type '" + readable_name(type) +
        "'; register it with the builder before the application is built");
}

std::size_t StateRegistry::size() const {
  std::shared_lock lock(mutex_);
  return entries_.size();
}

}  // namespace murravine::platform
