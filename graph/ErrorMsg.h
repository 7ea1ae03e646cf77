// The holder of a graph's first error text.
#pragma once

#include <cstddef>

#include "graph/Format.h"

namespace vindral {

/// Holds the first error text since the last clear (at most 511 characters). Shared by the graph, its
/// executor and its nodes; not synchronised, as the graph is used by one thread at a time. Never allocates.
class ErrorMsg {
 public:
  static constexpr size_t kCapacity = 512;

  /// Empties the held text.
  void clear() noexcept { m_length = 0, m_text[0] = '\0'; }

  /// Formats and holds the text, unless a text is already held, or the text is empty or longer than 511
  /// characters (it is never cut; the holder then stays free for the next error). True when held.
  template <class... Args>
  bool set(const char* format, const Args&... args) noexcept {
    if (m_length > 0) return false;
    char text[kCapacity];
    const int length = formatMessage(text, sizeof text, format, args...);
    if (length <= 0 || static_cast<size_t>(length) >= kCapacity) return false;
    std::memcpy(m_text, text, static_cast<size_t>(length) + 1);
    m_length = static_cast<size_t>(length);
    return true;
  }

  bool held() const { return m_length > 0; }
  const char* text() const { return m_text; }
  size_t length() const { return m_length; }

 private:
  char m_text[kCapacity] = {};
  size_t m_length = 0;
};

}  // namespace vindral
