// Automation records on systems without OLE: plain heap records with the same rules.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vindral::platform {

struct AutoArray {
  uint32_t dimensions;
  int32_t lower;
  uint32_t count;  ///< elements per dimension
  uint32_t locks;
  AutoString* elements;  ///< count ^ dimensions slots
};

namespace automation_detail {
// The byte count of a string's units stands in the 4 bytes before its first unit.
inline constexpr size_t kPrefix = sizeof(uint32_t);
inline constexpr uint32_t kMaxDimensions = 65535;
inline size_t slotCount(const AutoArray& array) {
  size_t slots = 1;
  for (uint32_t d = 0; d < array.dimensions; ++d) slots *= array.count;
  return slots;
}
}  // namespace automation_detail

inline uint32_t autoArrayDimensions(const AutoArray* array) {
  return array ? array->dimensions : 0;
}

inline bool autoArrayBounds(const AutoArray* array, int32_t& lower, int32_t& upper) {
  if (!array || array->dimensions < 1) return false;
  lower = array->lower;
  upper = static_cast<int32_t>(static_cast<int64_t>(array->lower) + array->count - 1);
  return true;
}

inline bool autoArrayAccess(AutoArray* array, AutoString*& elements) {
  if (!array) return false;
  ++array->locks;
  elements = array->elements;
  return true;
}

inline void autoArrayUnaccess(AutoArray* array) {
  if (array && array->locks > 0) --array->locks;
}

inline void autoStringFree(AutoString text) {
  if (text) std::free(reinterpret_cast<unsigned char*>(text) - automation_detail::kPrefix);
}

inline void autoArrayDestroy(AutoArray* array) {
  if (!array) return;
  const size_t slots = automation_detail::slotCount(*array);
  for (size_t i = 0; i < slots; ++i) autoStringFree(array->elements[i]);
  std::free(array->elements);
  std::free(array);
}

inline std::u16string_view autoStringView(const char16_t* text) {
  if (!text) return {};
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - automation_detail::kPrefix,
              sizeof bytes);
  return {text, bytes / sizeof(char16_t)};
}

inline AutoString autoStringAlloc(std::u16string_view text) {
  const size_t bytes = text.size() * sizeof(char16_t);
  auto* block =
      static_cast<unsigned char*>(std::malloc(automation_detail::kPrefix + bytes + sizeof(char16_t)));
  if (!block) return nullptr;
  const auto prefix = static_cast<uint32_t>(bytes);
  std::memcpy(block, &prefix, sizeof prefix);
  auto* units = reinterpret_cast<char16_t*>(block + automation_detail::kPrefix);
  if (bytes) std::memcpy(units, text.data(), bytes);
  units[text.size()] = u'\0';
  return units;
}

inline AutoArray* autoArrayCreate(uint32_t dimensions, int32_t lower, uint32_t count) {
  if (dimensions == 0 || dimensions > automation_detail::kMaxDimensions) return nullptr;
  // A slot count that does not fit a size is refused, not wrapped round to a small block.
  size_t slots = 1;
  for (uint32_t d = 0; d < dimensions; ++d) {
    if (count != 0 && slots > SIZE_MAX / count) return nullptr;
    slots *= count;
  }
  auto* array = static_cast<AutoArray*>(std::malloc(sizeof(AutoArray)));
  if (!array) return nullptr;
  *array = AutoArray{dimensions, lower, count, 0, nullptr};
  array->elements = static_cast<AutoString*>(std::calloc(slots ? slots : 1, sizeof(AutoString)));
  if (!array->elements) {
    std::free(array);
    return nullptr;
  }
  return array;
}

}  // namespace vindral::platform
