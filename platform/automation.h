// The automation records that component interfaces hand over: a length-prefixed UTF-16 string and a
// one-or-more-dimensional array of such strings. The receiver owns what it is given and frees it with the
// functions here. Header-only on every platform, so that a component built apart from this library can
// produce them; none of the functions is synchronised.
#pragma once

#include <cstdint>
#include <string_view>

namespace vindral::platform {

/// Points at the first UTF-16 unit; a zero unit follows the last. Null is a valid, empty string.
using AutoString = char16_t*;
struct AutoArray;

/// Number of dimensions, 0 for null.
uint32_t autoArrayDimensions(const AutoArray* array);
/// Lower and upper bound of dimension 1 (the first); false when the array has no such dimension.
bool autoArrayBounds(const AutoArray* array, int32_t& lower, int32_t& upper);
/// The elements, in order, until autoArrayUnaccess; false when they cannot be reached.
bool autoArrayAccess(AutoArray* array, AutoString*& elements);
void autoArrayUnaccess(AutoArray* array);
/// Frees the array and every string in it. Null is ignored.
void autoArrayDestroy(AutoArray* array);

std::u16string_view autoStringView(const char16_t* text);
/// Null is ignored.
void autoStringFree(AutoString text);

// Producer side, for components.
AutoString autoStringAlloc(std::u16string_view text);
/// An array of `dimensions` dimensions (1 to 65535), each of `count` elements from `lower`, every element
/// null. Null for another number of dimensions, and when memory runs out.
AutoArray* autoArrayCreate(uint32_t dimensions, int32_t lower, uint32_t count);

}  // namespace vindral::platform

#if defined(_WIN32)
#include "platform/win32/automation.h"
#else
#include "platform/posix/automation.h"
#endif
