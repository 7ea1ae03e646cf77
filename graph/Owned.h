// An owner for a handle of a C interface (an inference runtime's): a unique_ptr that gives the handle back
// through the interface's own free function.
#pragma once

#include <memory>

namespace vindral {

template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* handle) const { Free(handle); }
};

/// A handle of type T* that Free releases when its owner goes.
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;

}  // namespace vindral
