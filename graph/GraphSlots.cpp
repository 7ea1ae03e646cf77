// The caller's operations on a graph.
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "graph/Graph.h"

namespace vindral {

namespace {

constexpr int64_t kMaxInt32 = std::numeric_limits<int32_t>::max();

/// A dimension as the getters count it: 0 or less counts as 1.
int32_t atLeastOne(int32_t dim) {
  return dim > 0 ? dim : 1;
}

/// The product of `factors`, or nothing when it leaves the 64-bit range.
std::optional<int64_t> checkedProduct(std::initializer_list<int64_t> factors) {
  int64_t product = 1;
  for (const int64_t factor : factors)
    if (__builtin_mul_overflow(product, factor, &product)) return std::nullopt;
  return product;
}

/// dim0 × channel × width × height with each dimension counted at least 1; saturated at the 64-bit limit.
int64_t imageByteCount(const InputData& record) {
  return checkedProduct({atLeastOne(record.dim0), atLeastOne(record.channel), atLeastOne(record.width),
                         atLeastOne(record.height)})
      .value_or(std::numeric_limits<int64_t>::max());
}

/// The element count of a value by the caller's table; nothing for kinds without one.
std::optional<int64_t> elementCount(const VarValue& value) {
  if (const auto* text = value.getIf<std::u16string>()) return static_cast<int64_t>(text->size()) + 1;
  if (const auto* floats = value.getIf<FloatVec>()) return static_cast<int64_t>(floats->size());
  if (const auto* table = value.getIf<FloatTwoDimVec>()) {
    int64_t count = 1 + static_cast<int64_t>(table->size());
    for (const auto& row : *table) count += static_cast<int64_t>(row.size());
    return count;
  }
  if (const auto* boxes = value.getIf<BoxList>()) {
    int64_t count = 1 + static_cast<int64_t>(boxes->size());
    for (const auto& box : *boxes) {
      count += static_cast<int64_t>(box.size());
      for (const auto& point : box) count += static_cast<int64_t>(point.size());
    }
    return count;
  }
  return std::nullopt;
}

void writeFlat(const FloatTwoDimVec& table, float* out) {
  *out++ = static_cast<float>(table.size());
  for (const auto& row : table) {
    *out++ = static_cast<float>(row.size());
    out = std::copy(row.begin(), row.end(), out);
  }
}

void writeFlat(const BoxList& boxes, int32_t* out) {
  *out++ = static_cast<int32_t>(boxes.size());
  for (const auto& box : boxes) {
    *out++ = static_cast<int32_t>(box.size());
    for (const auto& point : box) {
      *out++ = static_cast<int32_t>(point.size());
      out = std::copy(point.begin(), point.end(), out);
    }
  }
}

}  // namespace

void Graph::removeInputRecord(const char* name) {
  // Erasing drops this holder's share of the buffers; the last holder frees them.
  if (stream.getType(name) == VarType_InputData) stream.erase(name);
}

int32_t Graph::setInput(const char* name, const InputDesc* desc) {
  return guarded("setInput", [&] { return setInput(name, desc, Unguarded{}); });
}

int32_t Graph::setInput(const char* name, const InputDesc* desc, Unguarded) {
  if (errorMsg) errorMsg->clear();
  if (!name) return fail(Result_InvalidInput, "input name is nullptr!");
  if (!desc) return fail(Result_InvalidInput, "input desc is nullptr!");
  if (!desc->pData) return fail(Result_InvalidInput, "input pData is nullptr!");
  removeInputRecord(name);
  inputNameSet.emplace(name);

  InputData record;
  std::optional<int64_t> bytes;  // the block's size
  std::optional<int64_t> read;   // how many of them come from the caller; the rest are zeroed
  SharedBuffer* block = nullptr;
  switch (desc->kind) {
    case InputKind_Image: {
      if (desc->dim0 < 1 || desc->height < 1 || desc->width < 1 || desc->channel < 1)
        return fail(Result_InvalidInput, "input shape is less than 1!");
      record.dim0 = desc->dim0;
      record.height = desc->height;
      record.width = desc->width;
      record.channel = desc->channel;
      record.stride = desc->stride;
      record.imageExtra = desc->imageExtra;
      // Both the block and the shape that the getters report must stay within the 32-bit range.
      if (imageByteCount(record) > kMaxInt32)
        return fail(Result_InvalidInput, "input data size is out of range!");
      const int64_t packedRow = int64_t{desc->width} * desc->channel;
      const int64_t rowBytes = desc->stride != 0 ? desc->stride : packedRow;
      bytes = checkedProduct({desc->height, rowBytes, desc->dim0});
      read = bytes;
      // A view into a larger image (a region of interest) ends with its last row's pixels, not with a whole
      // stride: reading on to the block's size would run past the caller's memory.
      if (bytes && rowBytes >= packedRow)
        read = (int64_t{desc->dim0} * desc->height - 1) * rowBytes + packedRow;
      block = &record.pData;
      break;
    }
    case InputKind_Text:
      if (desc->length < 1) return fail(Result_InvalidInput, "input data length is less than 1!");
      record.length = desc->length;
      record.textExtra = desc->textExtra;
      bytes = read = int64_t{desc->length} * 2;
      block = &record.pDataW;
      break;
    case InputKind_Int32:
      record.length = desc->length;
      bytes = read = int64_t{desc->length} * 4;
      block = &record.pDataI;
      break;
    default:
      return fail(Result_InvalidInput, "input majon type is invalid!");
  }
  if (!bytes || *bytes > kMaxInt32) return fail(Result_InvalidInput, "input data size is out of range!");
  if (*bytes >= 0) *block = SharedBuffer::allocate(static_cast<size_t>(*bytes));
  if (!*block) return fail(Result_OutOfMemory, "Failed to create memory for input data.");
  if (*bytes > 0) {
    std::memcpy(block->data(), desc->pData, static_cast<size_t>(*read));
    std::memset(static_cast<unsigned char*>(block->data()) + *read, 0, static_cast<size_t>(*bytes - *read));
  }

  stream.set(name, std::move(record));
  if (std::find(inputList.begin(), inputList.end(), name) == inputList.end()) inputList.emplace_back(name);
  return 0;
}

int32_t Graph::removeInput(const char* name) {
  return guarded("removeInput", [&]() -> int32_t {
    if (!name) return Result_Failed;
    removeInputRecord(name);
    return 0;
  });
}

int32_t Graph::run() {
  return guarded("run", [&]() -> int32_t {
    for (const auto& [fileName, path] : resourcePaths) stream.setWString(fileName, path);
    m_inExecutor = true;
    const int result = executor->run(stream);
    m_inExecutor = false;
    return result;
  });
}

int32_t Graph::getInputShape(const char* name, int32_t* height, int32_t* width, int32_t* channel,
                             int32_t* dim0) {
  return guarded("getInputShape", [&]() -> int32_t {
    if (!name || !height || !width || !channel || !dim0) return Result_Failed;
    const VarValue* value = stream.find(name);
    const InputData* record = value ? value->getIf<InputData>() : nullptr;
    if (!record) return Result_Failed;
    *height = atLeastOne(record->height);
    *width = atLeastOne(record->width);
    *channel = atLeastOne(record->channel);
    *dim0 = atLeastOne(record->dim0);
    return 0;
  });
}

int32_t Graph::getOutputSize(const char* name, int32_t* size) {
  return guarded("getOutputSize", [&]() -> int32_t {
    if (!name || !size) return Result_Failed;
    const VarValue* value = stream.find(name);
    const auto count = value ? elementCount(*value) : std::nullopt;
    if (!count || *count > kMaxInt32) return Result_Failed;
    *size = static_cast<int32_t>(*count);
    return 0;
  });
}

int32_t Graph::getOutputByteSize(const char* name, int32_t* bytes) {
  return guarded("getOutputByteSize", [&]() -> int32_t {
    if (!name || !bytes) return Result_Failed;
    const VarValue* value = stream.find(name);
    if (!value) return Result_Failed;
    int64_t count;
    switch (value->getType()) {
      case VarType_Bool:
        count = 1;
        break;
      case VarType_Int:
      case VarType_Float:
        count = 4;
        break;
      case VarType_InputData:
        count = imageByteCount(*value->getIf<InputData>());
        break;
      case VarType_WString:
        // Two bytes more than getOutputWString writes, as hosts have always been told.
        count = 2 * *elementCount(*value) + 2;
        break;
      case VarType_FloatVec:
      case VarType_FloatTwoDimVec:
      case VarType_BoxList:
        count = 4 * *elementCount(*value);
        break;
      default:
        return Result_Failed;
    }
    if (count > kMaxInt32) return Result_Failed;
    *bytes = static_cast<int32_t>(count);
    return 0;
  });
}

int32_t Graph::getOutputImage(const char* name, void* destination) {
  return guarded("getOutputImage", [&]() -> int32_t {
    if (!name || !destination) return Result_Failed;
    InputData record;
    if (!stream.take(name, record)) return Result_Failed;
    if (record.pData) {
      // The shape may promise more than the block holds (a short stride): the copy stops at the block's end.
      const auto wanted = static_cast<uint64_t>(imageByteCount(record));
      std::memcpy(destination, record.pData.data(), std::min<uint64_t>(wanted, record.pData.size()));
    }
    return 0;
  });
}

int32_t Graph::getOutputWString(const char* name, void* destination) {
  return guarded("getOutputWString", [&]() -> int32_t {
    if (!name || !destination) return Result_Failed;
    std::u16string text;
    if (!stream.take(name, text)) return Result_Failed;
    std::memcpy(destination, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return 0;
  });
}

int32_t Graph::getOutputFloats(const char* name, float* destination) {
  return guarded("getOutputFloats", [&]() -> int32_t {
    if (!name || !destination) return Result_Failed;
    FloatVec floats;
    if (stream.take(name, floats)) {
      std::copy(floats.begin(), floats.end(), destination);
      return 0;
    }
    if (const VarValue* value = stream.find(name))
      if (const auto* table = value->getIf<FloatTwoDimVec>()) writeFlat(*table, destination);
    return 0;
  });
}

int32_t Graph::getOutputInts(const char* name, int32_t* destination) {
  return guarded("getOutputInts", [&]() -> int32_t {
    if (!name) return Result_Failed;
    const VarValue* value = stream.find(name);
    if (const auto* boxes = value ? value->getIf<BoxList>() : nullptr; boxes && destination)
      writeFlat(*boxes, destination);
    return 0;
  });
}

int32_t Graph::getInt(const char* name, int32_t* value) {
  return guarded("getInt", [&]() -> int32_t {
    if (!name || !value) return Result_Failed;
    return stream.takeInt(name, *value) ? 0 : Result_Failed;
  });
}

int32_t Graph::getFloat(const char* name, float* value) {
  return guarded("getFloat", [&]() -> int32_t {
    if (!name || !value) return Result_Failed;
    return stream.takeFloat(name, *value) ? 0 : Result_Failed;
  });
}

int32_t Graph::getBool(const char* name, bool* value) {
  return guarded("getBool", [&]() -> int32_t {
    if (!name || !value) return Result_Failed;
    return stream.takeBool(name, *value) ? 0 : Result_Failed;
  });
}

int32_t Graph::getOutput(const char* name, void* destination) {
  if (!name || !destination) return Result_Failed;
  switch (stream.getType(name)) {
    case VarType_Bool:
      return getBool(name, static_cast<bool*>(destination));
    case VarType_Int:
      return getInt(name, static_cast<int32_t*>(destination));
    case VarType_Float:
      return getFloat(name, static_cast<float*>(destination));
    case VarType_WString:
      return getOutputWString(name, destination);
    case VarType_InputData:
      return getOutputImage(name, destination);
    case VarType_FloatVec:
    case VarType_FloatTwoDimVec:
      return getOutputFloats(name, static_cast<float*>(destination));
    case VarType_BoxList:
      return getOutputInts(name, static_cast<int32_t*>(destination));
    default:
      return Result_Failed;
  }
}

int32_t Graph::getOutputCount(int32_t* count) {
  return guarded("getOutputCount", [&]() -> int32_t {
    if (!count) return Result_Failed;
    outputNameList.clear();
    for (const auto& entry : stream)
      if (!inputNameSet.contains(entry.first)) outputNameList.push_back(entry.first);
    *count = static_cast<int32_t>(outputNameList.size());
    return 0;
  });
}

int32_t Graph::getOutputNameLength(int32_t index, int32_t* length) {
  if (!length) return Result_Failed;
  if (index < 0 || static_cast<size_t>(index) >= outputNameList.size()) return Result_OutOfRange;
  *length = static_cast<int32_t>(outputNameList[static_cast<size_t>(index)].size() + 1);
  return 0;
}

int32_t Graph::getOutputName(int32_t index, char* destination) {
  if (!destination) return Result_Failed;
  if (index < 0 || static_cast<size_t>(index) >= outputNameList.size()) return Result_OutOfRange;
  const std::string& outputName = outputNameList[static_cast<size_t>(index)];
  std::memcpy(destination, outputName.c_str(), outputName.size() + 1);
  return 0;
}

int32_t Graph::getErrorMsgLength(size_t* length) {
  if (!length || !errorMsg) return Result_Failed;
  *length = errorMsg->held() ? errorMsg->length() + 1 : 0;
  return 0;
}

int32_t Graph::getErrorMsg(char* destination) {
  if (!destination || !errorMsg) return Result_Failed;
  if (errorMsg->held()) std::memcpy(destination, errorMsg->text(), errorMsg->length() + 1);
  return 0;
}

}  // namespace vindral
