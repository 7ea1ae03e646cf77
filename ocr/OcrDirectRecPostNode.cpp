// Whether one text line is upside down, from an upright-or-upside-down classifier.
#include <algorithm>

#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

constexpr float kUpsideDown = 180.0f;
constexpr int kScoreCount = 2;

/// In: TensorVec whose first tensor holds two floats, the upright score and the upside-down score (taken).
/// Out: float 180 when the upside-down score is the larger and above `threshold`, else 0.
class OcrDirectRecPostNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "OcrDirectRecPost node init param failed!",
        optional("threshold", m_threshold, 0.85, "OcrDirectRecPost Node get threshold failed!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "OcrDirectRecPost node inputNames size < 1!");
    TensorVec tensors;
    if (!stream.take(inputNames[0], tensors))
      return fail(Result_Failed, "OcrDirectRecPost node pop input data failed!");
    if (tensors.empty()) return fail(Result_Failed, "OcrDirectRecPost node inputTensors is empty!");
    const ZETensor& scores = tensors[0];
    if (!scores.data) return fail(Result_Failed, "OcrDirectRecPost node outData is nullptr!");
    if (int64_t{std::max(scores.params.dims[0], 1)} * std::max(scores.params.dims[1], 1) != kScoreCount)
      return fail(Result_Failed, "OcrDirectRecPost node element num error");
    if (scores.params.type != TensorType_Float32 || scores.data.size() < kScoreCount * sizeof(float))
      return fail(Result_Failed, "OcrDirectRecPost node output is not two float32 values!");
    const float upright = scores.data.as<const float>()[0];
    const float upsideDown = scores.data.as<const float>()[1];
    releaseTensorData(tensors);
    return storeOutputs(stream, upsideDown > upright && upsideDown > m_threshold ? kUpsideDown : 0.0f);
  }

  int getType() const override { return NodeType_OCRDirectRecPostNode; }

 private:
  float m_threshold = 0.0f;
};

const FactoryItem_Node<OcrDirectRecPostNode> factory(NodeType_OCRDirectRecPostNode);

}  // namespace

}  // namespace vindral
