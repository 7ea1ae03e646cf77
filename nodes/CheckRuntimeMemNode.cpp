#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "graph/Files.h"
#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

/// Bytes per megabyte of the memory table, as a shift.
constexpr int kMegabyteShift = 20;

/// The leading decimal integer of `text` (white space and a sign may come first; it stops at the first
/// non-digit); false when there is none or it does not fit an int.
bool leadingInt(const std::string& text, int& value) {
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE || number < std::numeric_limits<int>::min() ||
      number > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(number);
  return true;
}

/// Refuses an input image that would not fit in memory: the first member of the table (in the JSON
/// library's order of names) whose pixel count is not below the image's gives the megabytes to probe, from
/// its first column on the first run and its second later. In: input record (left in the stream).
/// Out: nothing.
class CheckRuntimeMemNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "CheckRuntimeMem node init param failed!!",
                      optional("imageMemThreshold", m_table, Json::Value(),
                               "CheckRuntimeMem node get imageMemThreshold failed!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "CheckRuntimeMem node inputNames size < 1!");
    InputData record;
    if (!stream.getInputData(inputNames[0], record))
      return fail(Result_Failed, "CheckRuntimeMem node pop input data failed!");
    if (!m_table.isObject() || m_table.empty()) {
      m_firstRun = false;
      return Result_Failed;  // silent: as hosts have always been told
    }

    const int64_t pixels = int64_t{record.width} * record.height;
    int megabytes = 0;
    const Json::Value& table = m_table;
    for (const std::string& member : table.getMemberNames()) {
      const Json::Value& counts = table[member];
      if (!counts.isArray() || counts.size() != 2) continue;
      int limit;
      if (!leadingInt(member, limit))
        return fail(Result_Failed, "CheckRuntimeMem node pixel count %s is not an int!", member);
      if (limit < pixels) continue;
      if (!jsonToInt(counts[m_firstRun ? 0 : 1], megabytes))
        return fail(Result_Failed, "CheckRuntimeMem node memory size of %s is not an int!", member);
      break;
    }
    if (megabytes == 0) return fail(Result_Failed, "CheckRuntimeMem node memLimit == 0!");
    if (megabytes < 0) return fail(Result_Failed, "CheckRuntimeMem node memLimit is negative!");
    m_firstRun = false;
    return probeAllocation(static_cast<uint64_t>(megabytes) << kMegabyteShift) ? Result_Success
                                                                               : Result_OutOfMemory;
  }

  int getType() const override { return NodeType_CheckRuntimeMemNode; }

 private:
  Json::Value m_table;  ///< pixel count (decimal name) to [first-run megabytes, later megabytes]
  bool m_firstRun = true;
};

const FactoryItem_Node<CheckRuntimeMemNode> checkRuntimeMemNodeFactory(NodeType_CheckRuntimeMemNode);

}  // namespace

}  // namespace vindral
