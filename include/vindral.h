// vindral: machine-learning pipelines inside a host process.
//
// A host creates a graph from a JSON configuration file, stores named inputs, runs the graph and copies the
// named outputs back. Every operation answers with a result code; after a failure the graph holds the text of
// the first error since the last setInput. One graph is used by one thread at a time; separate graphs are
// independent. No exception ever leaves this interface.
//
// This header needs the standard library only. Wide text is UTF-16 on every platform.
#ifndef VINDRAL_H
#define VINDRAL_H

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define VINDRAL_API extern "C" __declspec(dllexport)
#else
#define VINDRAL_API extern "C" __attribute__((visibility("default")))
#endif

namespace vindral {

/// Result codes of every operation.
enum Result : int32_t {
  Result_Success = 0,
  Result_CreateFailed = 1,      ///< graph creation failed; the step's own code below is logged
  Result_NoResourcePaths = 2,   ///< creation step: the model manager gave no resource paths
  Result_NodeCreateFailed = 3,  ///< creation step: a node could not be created
  Result_OutOfMemory = 4,
  Result_InvalidInput = 5,
  Result_ExecutorInitFailed = 6,  ///< creation step: the executor could not be initialised
  Result_OutOfRange = 7,
  Result_Failed = 8,  ///< bad argument, not found, wrong kind, or failure
};

/// What an InputDesc carries.
enum InputKind : int32_t {
  InputKind_Image = 0,  ///< pixel bytes: dim0 × height rows, `stride` apart; the last ends with its pixels
  InputKind_Text = 1,   ///< `length` UTF-16 units
  InputKind_Int32 = 2,  ///< `length` 32-bit words
};

/// The caller's description of one input. The graph copies the data; the caller keeps its buffer.
struct InputDesc {
  int32_t kind;        ///< an InputKind
  int32_t imageExtra;  ///< carried along with an image, read by no operation
  int32_t textExtra;   ///< carried along with a text, read by no operation
  const void* pData;   ///< image bytes, UTF-16 text or 32-bit words
  int32_t length;      ///< element count of a text or of words
  int32_t height;      ///< image rows
  int32_t width;       ///< image columns
  int32_t channel;     ///< image channels
  int32_t dim0;        ///< image leading dimension, multiplies the byte count
  int32_t stride;      ///< bytes per image row; 0 means width × channel
};

static_assert(sizeof(void*) != 8 || sizeof(InputDesc) == 48, "InputDesc is 48 bytes on 64-bit platforms");
static_assert(sizeof(void*) != 8 || offsetof(InputDesc, pData) == 16, "pData follows 4 bytes of padding");
static_assert(offsetof(InputDesc, imageExtra) == 4 && offsetof(InputDesc, textExtra) == 8);
static_assert(sizeof(void*) != 8 || (offsetof(InputDesc, length) == 24 && offsetof(InputDesc, height) == 28 &&
                                     offsetof(InputDesc, width) == 32 && offsetof(InputDesc, channel) == 36 &&
                                     offsetof(InputDesc, dim0) == 40 && offsetof(InputDesc, stride) == 44));

/// A graph as the host sees it: a table of 22 virtual slots in this order, whatever the compiler. Names are
/// zero-terminated narrow strings. Getters that copy a value out remove it from the graph unless said
/// otherwise. Every slot has a name of its own, and slot 0 is an ordinary function, so that no compiler adds
/// or groups slots.
class GraphInterface {
 public:
  /// Slot 0: destroys the graph. Called by destroyGraph.
  virtual void destroy() = 0;
  /// Slot 1: stores a copy of an input under `name`, replacing an earlier input of that name. Empties the
  /// error text. 0, 4 (no memory) or 5 (invalid description). An image takes a block of dim0 × height ×
  /// stride bytes; with a stride of at least width × channel only the bytes up to the last row's last pixel
  /// are read (so a view into a larger image is safe) and the rest of the block is zeroed; with a shorter
  /// stride the whole block is read.
  virtual int32_t setInput(const char* name, const InputDesc* desc) = 0;
  /// Slot 2: removes the input stored under `name`, if any. 0.
  virtual int32_t removeInput(const char* name) = 0;
  /// Slot 3: runs the configured execution order. 0 or the first failing node's code.
  virtual int32_t run() = 0;
  /// Slot 4: the shape of the input under `name`, left in place; a dimension of 0 or less reads as 1. 0 or 8.
  virtual int32_t getInputShape(const char* name, int32_t* height, int32_t* width, int32_t* channel,
                                int32_t* dim0) = 0;
  /// Slot 5: the element count of the value under `name` (see getOutputByteSize). 0 or 8.
  virtual int32_t getOutputSize(const char* name, int32_t* size) = 0;
  /// Slot 6: copies an image value's bytes (dim0 × channel × width × height) and removes it. 0 or 8.
  virtual int32_t getOutputImage(const char* name, void* destination) = 0;
  /// Slot 7: copies a wide string with its terminating zero unit and removes it. 0 or 8.
  virtual int32_t getOutputWString(const char* name, void* destination) = 0;
  /// Slot 8: copies a float list (removed) or a float table (kept, as R, then per row its size and values).
  /// 0, also when nothing of that kind is there.
  virtual int32_t getOutputFloats(const char* name, float* destination) = 0;
  /// Slot 9: copies a box list (kept) as B, then per box its point count, then per point its size and values.
  /// 0, also when nothing of that kind is there.
  virtual int32_t getOutputInts(const char* name, int32_t* destination) = 0;
  /// Slots 10 to 12: take a scalar out. 0 or 8.
  virtual int32_t getInt(const char* name, int32_t* value) = 0;
  virtual int32_t getFloat(const char* name, float* value) = 0;
  virtual int32_t getBool(const char* name, bool* value) = 0;
  /// Slot 13: the byte count that the copying getter for `name` writes (a wide string: two bytes more). 0
  /// or 8.
  virtual int32_t getOutputByteSize(const char* name, int32_t* bytes) = 0;
  /// Slot 14: copies the value under `name` with the getter of its kind. As that getter, or 8.
  virtual int32_t getOutput(const char* name, void* destination) = 0;
  /// Slot 15: lists the current outputs (every value not stored by setInput) for slots 16 and 17. 0.
  virtual int32_t getOutputCount(int32_t* count) = 0;
  /// Slot 16: the length of output name `index`, its terminating zero included. 0 or 7.
  virtual int32_t getOutputNameLength(int32_t index, int32_t* length) = 0;
  /// Slot 17: copies output name `index` with its terminating zero. 0 or 7.
  virtual int32_t getOutputName(int32_t index, char* destination) = 0;
  /// Slot 18: the length of the held error text with its terminating zero, or 0 when none is held. 0 or 8.
  virtual int32_t getErrorMsgLength(size_t* length) = 0;
  /// Slot 19: copies the held error text with its terminating zero; nothing when none is held. 0 or 8.
  virtual int32_t getErrorMsg(char* destination) = 0;
  /// Slots 20 and 21: reserved. 0.
  virtual int32_t reserved20() = 0;
  virtual int32_t reserved21() = 0;

 protected:
  GraphInterface() = default;
  ~GraphInterface() = default;
  GraphInterface(const GraphInterface&) = delete;
  GraphInterface& operator=(const GraphInterface&) = delete;
};

}  // namespace vindral

/// Creates a graph for the application `appName` from the directories and configuration file that the suite's
/// model manager names for it. When *out already holds a graph, returns 0 and leaves it. 0, 1 or 8; *out is
/// null after a failure.
VINDRAL_API int32_t createGraph(const char* appName, vindral::GraphInterface** out);

/// Creates a graph from `count` resource directories and a configuration file. Every file directly in the
/// directories (the first directory wins on a name clash; .7z and .plg files left out) is offered to the
/// nodes under its file name. On success *out receives the graph. 0, 1 or 8.
VINDRAL_API int32_t createGraphByPath(const char16_t* const* directories, int32_t count,
                                      const char16_t* configPath, vindral::GraphInterface** out);

/// Destroys the graph at *graph, if any, and sets *graph to null. 0.
VINDRAL_API int32_t destroyGraph(vindral::GraphInterface** graph);

#endif  // VINDRAL_H
