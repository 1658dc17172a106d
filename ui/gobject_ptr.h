// GObjects owned by RAII.
#pragma once

#include <glib-object.h>

#include <memory>

namespace vorlapad {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
// Text that GLib hands over and the caller must free.
using GText = std::unique_ptr<gchar, GFree>;

}  // namespace vorlapad
