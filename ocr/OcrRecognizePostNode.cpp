// Greedy CTC decoding of a recogniser's output with the fixed 7999-entry vocabulary.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "graph/Node.h"
#include "ocr/decode/CtcDecode.h"
#include "vindral.h"

namespace vindral {

namespace {

constexpr int kVocabSize = 7999;
constexpr const char* kVocabularyFile = "char_7999.txt";
constexpr float kDirectionEpsilon = 1e-6f;
constexpr int64_t kSideBySideScores = int64_t{1}
                                      << 20;  // from this many scores on, steps are searched side by side

/// In: TensorVec of the recogniser (taken; dims[1] steps, dims[3] classes, class 0 the blank), optionally the
/// direction as a float (taken; non-zero reverses the text). Resource: "char_7999.txt". Out: the text under
/// every output name and every "text" output, an empty BoxList under every "twoDimIntArray" output.
class OcrRecognizePostNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "OcrRecognizePost node init param failed!!");
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "OcrRecognizePost node inputNames size < 1!");
    TensorVec tensors;
    if (!stream.take(inputNames[0], tensors))
      return fail(Result_Failed, "OcrRecognizePost node pop input data failed!");
    if (tensors.empty()) return fail(Result_Failed, "OcrRecognizePost node inputTensors is empty!");
    float direction = 0.0f;
    if (inputNames.size() >= 2 && !stream.takeFloat(inputNames[1], direction))
      return fail(Result_Failed, "OcrRecognizePost node pop input degree data failed!");
    const ZETensor& output = tensors[0];
    const int steps = output.params.dims[1];
    const int classes = output.params.dims[3];
    if (classes != m_vocabSize + 1)
      return fail(Result_Failed, "OcrRecognizePost node vocab_len != m_vocabSize + 1!");
    if (output.params.type != TensorType_Float32)
      return fail(Result_Failed, "OcrRecognizePost node output tensor is not float32!");
    if (!holdsFloats(output, static_cast<int64_t>(std::max(steps, 0)) * classes))
      return fail(Result_Failed, "OcrRecognizePost node output tensor holds fewer floats than its dims!");
    if (m_vocabulary.empty()) {
      std::u16string path;
      if (!stream.take(kVocabularyFile, path))
        return fail(Result_Failed, "OcrRecognizePost node pop file path failed!");
      if (!ocr::readVocabularyLines(path, m_vocabulary)) {
        m_vocabulary.clear();
        return fail(Result_Failed, "OcrRecognizePost node open file failed!");
      }
      if (m_vocabulary.size() != static_cast<size_t>(m_vocabSize)) {
        m_vocabulary.clear();
        return fail(Result_Failed, "OcrRecognizePost node m_vocabulary.size() != m_vocabSize!");
      }
    }

    // Each step's class on its own, side by side for a long output (the scan is bound by memory, which
    // several cores read faster), then the classes collapsed in order.
    const float* scores = output.data.as<const float>();
    std::vector<int> best(static_cast<size_t>(std::max(steps, 0)));
    auto findBest = [&](const cv::Range& range) {
      for (int t = range.start; t < range.end; ++t)
        best[static_cast<size_t>(t)] =
            ocr::greedyBestClass(scores + static_cast<ptrdiff_t>(t) * classes, classes);
    };
    if (static_cast<int64_t>(steps) * classes >= kSideBySideScores)
      cv::parallel_for_(cv::Range(0, steps), findBest);
    else
      findBest(cv::Range(0, steps));
    std::u16string text;
    int previous = 0;
    for (const int index : best) {
      if (index > 0 && index != previous) text += m_vocabulary[static_cast<size_t>(index - 1)];
      previous = index;
    }
    releaseTensorData(tensors);
    if (std::fabs(direction) >= kDirectionEpsilon) text = ocr::reverseText(text);

    storeOutputs(stream, text);
    return storeTypedOutputs(stream, typed("text", text), typed("twoDimIntArray", BoxList()));
  }

  int getType() const override { return NodeType_OCRRecognizePostNode; }

 private:
  std::vector<std::u16string> m_vocabulary;
  int m_vocabSize = kVocabSize;
};

const FactoryItem_Node<OcrRecognizePostNode> factory(NodeType_OCRRecognizePostNode);

}  // namespace

}  // namespace vindral
