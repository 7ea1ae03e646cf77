// The reporting convention: every failure is logged, held for the caller and answered with a result code.
#pragma once

#include "graph/ErrorMsg.h"
#include "graph/Logging.h"

namespace vindral {

/// A report's message together with the operation it comes from. Built implicitly from the message literal at
/// the failure site, which names the operation. Inside a lambda that would be "operator()": report from a
/// named function there, or give the operation explicitly.
struct Site {
  // Implicit on purpose: the literal converts where it is written, and the default names that function.
  Site(const char* text, const char* function = __builtin_FUNCTION()) noexcept
      : message(text), operation(function) {}
  const char* message;
  const char* operation;
};

/// Writes "vindral::owner::operation" (or "vindral::operation" for a null owner) into `buffer`.
void qualifiedFunctionName(char* buffer, size_t capacity, const char* owner, const char* operation) noexcept;

/// Logs the message at level Error with the qualified function name, holds it in `holder` (when there is
/// one) and returns `code`.
template <class... Args>
int report(ErrorMsg* holder, const char* owner, int code, const Site& site, const Args&... args) noexcept {
  char function[160];
  qualifiedFunctionName(function, sizeof function, owner, site.operation);
  logMessage(getLogger(), LogLevel_Error, "", 0, function, kModuleName, site.message, args...);
  if (holder) holder->set(site.message, args...);
  return code;
}

}  // namespace vindral
