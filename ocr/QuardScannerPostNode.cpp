// The quadrilateral of a document-outline model in source pixels.
#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

constexpr size_t kOutputCount = 10;  // four corners (x, y), then two scores
constexpr size_t kFoundScore = 8;
constexpr size_t kMissingScore = 9;

/// In: FloatVec of ten model outputs, the corners relative to the image and two scores (taken); the source
/// image's InputData (read). Out: FloatVec of the corners in pixels and the scores, or the whole image's
/// corners and two zeros when the second score is not below the first.
class QuardScannerPostNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "FloatArrayToRect node init param failed!!");
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.size() < 2) return fail(Result_Failed, "FloatArrayToRect node inputNames size < 2!");
    FloatVec input;
    if (!stream.take(inputNames[0], input))
      return fail(Result_Failed, "FloatArrayToRect node pop input data failed!");
    InputData source;
    if (!stream.getInputData(inputNames[1], source))
      return fail(Result_Failed, "FloatArrayToRect node get src image data failed!");
    if (source.width <= 0 || source.height <= 0)
      return fail(Result_Failed, "FloatArrayToRect node width or height invalid!");
    if (input.size() != kOutputCount)
      return fail(Result_Failed, "FloatArrayToRect node input size is not 10!");
    const auto width = static_cast<float>(source.width), height = static_cast<float>(source.height);
    FloatVec output(kOutputCount, 0.0f);
    if (input[kFoundScore] > input[kMissingScore]) {
      for (size_t i = 0; i < kFoundScore; i += 2) {
        output[i] = width * input[i];
        output[i + 1] = height * input[i + 1];
      }
      output[kFoundScore] = input[kFoundScore];
      output[kMissingScore] = input[kMissingScore];
    } else {
      output = {0, 0, width, 0, width, height, 0, height, 0, 0};
    }
    return storeOutputs(stream, std::move(output));
  }

  int getType() const override { return NodeType_QuardScannerPostNode; }
};

const FactoryItem_Node<QuardScannerPostNode> factory(NodeType_QuardScannerPostNode);

}  // namespace

}  // namespace vindral
