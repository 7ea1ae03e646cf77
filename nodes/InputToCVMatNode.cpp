#include <cstdint>

#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

/// The channel counts an 8-bit matrix type can hold; a larger count would wrap into another type.
constexpr int32_t kMaxChannels = CV_CN_MAX;

/// Copies the first image of an input record into a matrix of its own, and frees the record's image bytes
/// when told to. In: input record (left in the stream). Out: image (8-bit, the record's channels).
class InputToCVMatNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "InputToCVMat node init param failed!!",
                      optional("releaseInputData", m_releaseInputData, false,
                               "InputToCVMat node get releaseInputData failed!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "InputToCVMat node inputNames size < 1!");
    InputData record;
    if (!stream.getInputData(inputNames[0], record))
      return fail(Result_Failed, "InputToCVMat node get input data failed!");

    // The shape is checked before a matrix is built over the bytes, so no type wraps and nothing is read
    // past the block.
    if (record.channel < 1 || record.channel > kMaxChannels)
      return fail(Result_Failed, "InputToCVMat node channel %d is out of range!", record.channel);
    if (record.height < 0 || record.width < 0)
      return fail(Result_Failed, "InputToCVMat node image size is negative!");
    const int64_t packedRow = int64_t{record.width} * record.channel;
    if (record.stride != 0 && record.stride < packedRow)
      return fail(Result_Failed, "InputToCVMat node stride is less than width * channel!");
    const int64_t step = record.stride != 0 ? record.stride : packedRow;
    const int64_t needed = record.height == 0 ? 0 : (record.height - 1) * step + packedRow;
    if (!record.pData) return fail(Result_Failed, "InputToCVMat node input data has no image!");
    if (static_cast<uint64_t>(needed) > record.pData.size())
      return fail(Result_Failed, "InputToCVMat node image is larger than its data!");

    cv::Mat image = cv::Mat(record.height, record.width, CV_8UC(record.channel), record.pData.data(),
                            static_cast<size_t>(step))
                        .clone();
    if (m_releaseInputData) {
      // Only this record lets go of the bytes; a copy under another name keeps them alive.
      record.pData.reset();
      stream.set(inputNames[0], std::move(record));
    }
    return storeOutputs(stream, std::move(image));
  }

  int getType() const override { return NodeType_InputToCVMatNode; }

 private:
  bool m_releaseInputData = false;
};

const FactoryItem_Node<InputToCVMatNode> inputToCVMatNodeFactory(NodeType_InputToCVMatNode);

}  // namespace

}  // namespace vindral
