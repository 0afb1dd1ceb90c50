// Scope owners for what GLib hands out, for the window module's files: a
// reference of a GObject, or a g_malloc'ed text. Neither is copyable; each
// lets go of what it holds at the end of its scope.
#pragma once

#include <glib-object.h>

#include <string>

namespace tarvelo::platform::gtk {

template <typename T>
struct Ref {
  T* ptr;
  explicit Ref(T* p) : ptr(p) {}
  ~Ref() {
    if (ptr) g_object_unref(ptr);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
};

struct Text {
  gchar* ptr;
  explicit Text(gchar* p) : ptr(p) {}
  ~Text() { g_free(ptr); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  std::string str() const { return ptr ? ptr : ""; }
};

}  // namespace tarvelo::platform::gtk
