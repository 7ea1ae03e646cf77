// Automation records on Windows: an AutoString is a BSTR and an AutoArray a SAFEARRAY of them, from oleaut32,
// so that the suite's own components can hand them over. An AutoArray is never defined: a pointer to one is
// a pointer to the system's SAFEARRAY.
#pragma once

#include "platform/win32/windows.h"

#include <oleauto.h>

#include <climits>
#include <memory>
#include <new>

namespace vindral::platform {

namespace automation_detail {
static_assert(sizeof(OLECHAR) == sizeof(char16_t), "a BSTR holds UTF-16 units");
inline SAFEARRAY* system(AutoArray* array) {
  return reinterpret_cast<SAFEARRAY*>(array);
}
inline SAFEARRAY* system(const AutoArray* array) {
  return reinterpret_cast<SAFEARRAY*>(const_cast<AutoArray*>(array));
}
inline BSTR system(const char16_t* text) {
  return reinterpret_cast<BSTR>(const_cast<char16_t*>(text));
}
}  // namespace automation_detail

inline uint32_t autoArrayDimensions(const AutoArray* array) {
  return array ? ::SafeArrayGetDim(automation_detail::system(array)) : 0;
}

inline bool autoArrayBounds(const AutoArray* array, int32_t& lower, int32_t& upper) {
  if (!array) return false;
  LONG low = 0;
  LONG high = 0;
  SAFEARRAY* const system = automation_detail::system(array);
  if (FAILED(::SafeArrayGetLBound(system, 1, &low)) || FAILED(::SafeArrayGetUBound(system, 1, &high)))
    return false;
  lower = low;
  upper = high;
  return true;
}

// Only an array of strings is reached: a component that hands over another kind of element, or elements of
// another size, would have them read as string pointers.
inline bool autoArrayAccess(AutoArray* array, AutoString*& elements) {
  if (!array) return false;
  SAFEARRAY* const system = automation_detail::system(array);
  VARTYPE type = VT_EMPTY;
  if (FAILED(::SafeArrayGetVartype(system, &type)) || type != VT_BSTR ||
      ::SafeArrayGetElemsize(system) != sizeof(BSTR))
    return false;
  void* data = nullptr;
  if (FAILED(::SafeArrayAccessData(system, &data))) return false;
  elements = static_cast<AutoString*>(data);
  return true;
}

inline void autoArrayUnaccess(AutoArray* array) {
  if (array) ::SafeArrayUnaccessData(automation_detail::system(array));
}

// The array frees its strings itself.
inline void autoArrayDestroy(AutoArray* array) {
  if (array) ::SafeArrayDestroy(automation_detail::system(array));
}

// The length is the string's own prefix: a string may hold zero units.
inline std::u16string_view autoStringView(const char16_t* text) {
  if (!text) return {};
  return {text, ::SysStringLen(automation_detail::system(text))};
}

inline void autoStringFree(AutoString text) {
  ::SysFreeString(automation_detail::system(text));
}

inline AutoString autoStringAlloc(std::u16string_view text) {
  if (text.size() > UINT32_MAX / sizeof(char16_t)) return nullptr;
  return reinterpret_cast<AutoString>(
      ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size())));
}

inline AutoArray* autoArrayCreate(uint32_t dimensions, int32_t lower, uint32_t count) {
  if (dimensions == 0 || dimensions > USHRT_MAX) return nullptr;
  // An element count that does not fit a size is refused here, whatever the system would make of it.
  size_t elements = 1;
  for (uint32_t d = 0; d < dimensions; ++d) {
    if (count != 0 && elements > SIZE_MAX / sizeof(BSTR) / count) return nullptr;
    elements *= count;
  }
  const std::unique_ptr<SAFEARRAYBOUND[]> bounds(new (std::nothrow) SAFEARRAYBOUND[dimensions]);
  if (!bounds) return nullptr;
  for (uint32_t d = 0; d < dimensions; ++d) bounds[d] = SAFEARRAYBOUND{count, lower};
  return reinterpret_cast<AutoArray*>(::SafeArrayCreate(VT_BSTR, dimensions, bounds.get()));
}

}  // namespace vindral::platform
