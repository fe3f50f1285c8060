// Typed storage for the application's managed state.
//
// A value is handed over once, before the event loop starts, and lives until
// the process ends; it is found again by its type from any thread. The
// registry stores values type-erased: each entry keeps the type's identity
// and the function that destroys the value.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace murravine::platform {

class StateRegistry {
 public:
  StateRegistry() = default;
  StateRegistry(const StateRegistry&) = delete;
  StateRegistry& operator=(const StateRegistry&) = delete;

  // Takes ownership of `value`. Registering a type twice is a programming
  // error that ends the process.
  template <class T>
  void manage(T value) {
    insert(typeid(T), new T(std::move(value)), [](void* p) { delete static_cast<T*>(p); });
  }

  // The value of type T. Looking up a type that was never registered is a
  // programming error that ends the process.
  template <class T>
  T& get() const {
    return *static_cast<T*>(find_or_die(typeid(T)));
  }

  // The value of type T, or nullptr when none is registered.
  template <class T>
  T* try_get() const {
    return static_cast<T*>(find(typeid(T)));
  }

  std::size_t size() const;

 private:
  using Deleter = void (*)(void*);
  void insert(const std::type_info& type, void* value, Deleter drop);
  void* find(const std::type_info& type) const;
  void* find_or_die(const std::type_info& type) const;

  mutable std::shared_mutex mutex_;
  std::unordered_map<std::type_index, std::unique_ptr<void, Deleter>> entries_;
};

}  // namespace murravine::platform
