// Owners for GLib's reference-counted and heap values, so that logic never
// frees or unrefs by hand.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <vector>
#include <utility>

namespace murravine::platform::gtk {

// Holds one reference to a GObject.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) reset(std::exchange(other.ptr_, nullptr));
    return *this;
  }
  ~GObjectPtr() { reset(); }

  // Takes over a reference the caller already owns (a constructor's
  // result). A floating reference is sunk first, so it is owned either way.
  static GObjectPtr adopt(T* object) {
    if (object && g_object_is_floating(object)) g_object_ref_sink(object);
    return GObjectPtr(object);
  }
  // Adds a reference of its own.
  static GObjectPtr ref(T* object) {
    if (object) g_object_ref_sink(object);
    return GObjectPtr(object);
  }

  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  void reset(T* object = nullptr) {
    if (T* old = std::exchange(ptr_, object)) g_object_unref(old);
  }

 private:
  explicit GObjectPtr(T* object) : ptr_(object) {}
  T* ptr_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
// A string or buffer allocated by GLib.
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// An out-parameter for GLib's GError** that owns what it receives.
class GErrorOut {
 public:
  GErrorOut() = default;
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  ~GErrorOut() { g_clear_error(&error_); }
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  const char* message() const { return error_ ? error_->message : ""; }

 private:
  GError* error_ = nullptr;
};

struct GBytesDeleter {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

// Signal handlers connected to objects that may outlive their handler's
// data: every handler is disconnected when this goes, if the object still
// has it.
class SignalConnections {
 public:
  SignalConnections() = default;
  SignalConnections(const SignalConnections&) = delete;
  SignalConnections& operator=(const SignalConnections&) = delete;
  ~SignalConnections() { disconnect_all(); }

  void connect(gpointer instance, const char* signal, GCallback handler, gpointer data,
               GConnectFlags flags = GConnectFlags(0)) {
    gulong id = g_signal_connect_data(instance, signal, handler, data, nullptr, flags);
    entries_.push_back({GObjectPtr<GObject>::ref(G_OBJECT(instance)), id});
  }
  void disconnect_all() {
    for (auto& entry : entries_)
      if (g_signal_handler_is_connected(entry.instance.get(), entry.id))
        g_signal_handler_disconnect(entry.instance.get(), entry.id);
    entries_.clear();
  }

 private:
  struct Entry {
    GObjectPtr<GObject> instance;
    gulong id;
  };
  std::vector<Entry> entries_;
};

}  // namespace murravine::platform::gtk
