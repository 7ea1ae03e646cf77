// Greedy decoding with a confidence score and one box per character, mapped back into the source image.
#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>

#include "graph/Node.h"
#include "ocr/decode/CtcDecode.h"
#include "vindral.h"

namespace vindral {

namespace {

constexpr float kDirectionEpsilon = 1e-6f;
constexpr int kPerspectiveSide = 3;

/// In: TensorVec of the recogniser (taken; dims[1] steps, dims[2] classes, class 0 the blank), the rectified
/// line image (taken; only its size is used), optionally the direction as a float (taken; non-zero turns the
/// boxes by 180 degrees), the vocabulary path under `vocabularyFileName` (taken). Run parameter: the 3 × 3
/// perspective matrix that cut the line. Out, typed only: "text", "twoDimIntArray" (a box per character in
/// source pixels) and "float" (the mean score of the characters).
class OcrRecWithBoxPostNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "RecPost Node node init param failed!!",
        required("charNum", m_vocabSize, "RecPost Node get resize width failed!"),
        required("maxRatio", m_maxRatio, "RecPost Node get resize height failed!"),
        required("vocabularyFileName", m_vocabularyName, "RecPost Node get resize height failed!"),
        optional("runtimePerspectiveMatrix", m_runtimeName, "",
                 "RecPost node get resize runtimescale failed!"));
  }

  int readRunParams(DataStream& runParams) override {
    return readRunParam(runParams, m_runtimeName, m_perspective);
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.size() < 2) return fail(Result_Failed, "RecPost node inputNames size < 1!");
    cv::Mat line;
    if (!stream.takeMat(inputNames[1], line) || line.rows == 0 || line.cols == 0)
      return fail(Result_Failed, "RecPost node pop input perspective failed!");
    const auto width = static_cast<float>(line.cols), height = static_cast<float>(line.rows);
    TensorVec tensors;
    if (!stream.take(inputNames[0], tensors) || tensors.empty())
      return fail(Result_Failed, "RecPost node pop input infer data failed!");
    float direction = 0.0f;
    if (inputNames.size() >= 3 && !stream.takeFloat(inputNames[2], direction))
      return fail(Result_Failed, "RecPost node pop input degree data failed!");
    std::u16string path;
    if (!stream.take(m_vocabularyName, path))
      return fail(Result_Failed, "RecPost node pop file path failed!");
    const ZETensor& output = tensors[0];
    const int steps = output.params.dims[1];
    const int classes = output.params.dims[2];
    if (classes != m_vocabSize)
      return fail(Result_Failed, "OcrRecWithBoxPost node vocab_len != m_vocabSize + 1!");
    if (output.params.type != TensorType_Float32)
      return fail(Result_Failed, "RecPost node output tensor is not float32!");
    if (!holdsFloats(output, static_cast<int64_t>(std::max(steps, 0)) * classes))
      return fail(Result_Failed, "RecPost node output tensor holds fewer floats than its dims!");
    if (m_vocabulary.empty() && !fillCharacter(path))
      return Result_Failed;  // silent: as hosts have always been told

    // Best class per step: only a positive score is picked, the first of equal ones.
    std::vector<int> indices(static_cast<size_t>(std::max(steps, 0)));
    std::vector<float> values(indices.size());
    const float* scores = output.data.as<const float>();
    for (size_t t = 0; t < indices.size(); ++t) {
      const float* step = scores + t * static_cast<size_t>(classes);
      int best = 0;
      float bestValue = 0.0f;
      for (int c = 0; c < classes; ++c)
        if (step[c] > bestValue) bestValue = step[c], best = c;
      indices[t] = best;
      values[t] = bestValue;
    }
    releaseTensorData(tensors);

    std::u16string text;
    float sum = 0.0f;
    int characters = 0;
    for (size_t t = 0; t < indices.size(); ++t) {
      if ((t > 0 && indices[t] == indices[t - 1]) || indices[t] == 0) continue;
      text += m_vocabulary[static_cast<size_t>(indices[t])];
      sum += values[t];
      ++characters;
    }
    const float score = text.empty() ? 1.0f : sum / static_cast<float>(characters);

    BoxList boxes;
    if (!text.empty()) {
      const auto runs = ocr::groupCharRuns(indices);
      // A vocabulary entry of other than one code unit leaves the runs and the text apart.
      if (runs.size() != text.size()) return Result_Failed;  // silent: as hosts have always been told
      const int mapped =
          characterBoxes(runs, steps, width, height, std::fabs(direction) >= kDirectionEpsilon, boxes);
      if (mapped != Result_Success) return mapped;
    }

    return storeTypedOutputs(stream, typed("text", text), typed("twoDimIntArray", boxes),
                             typed("float", score));
  }

  int getType() const override { return NodeType_OCRRecWithBoxPostNode; }

 private:
  bool fillCharacter(const std::u16string& path) {
    std::vector<std::u16string> lines;
    if (!ocr::readVocabularyLines(path, lines)) {
      fail(Result_Failed, "RecPost node open file failed!");
      return false;
    }
    m_vocabulary.emplace_back(u"blank");
    m_vocabulary.insert(m_vocabulary.end(), lines.begin(), lines.end());
    m_vocabulary.emplace_back(u" ");
    if (m_vocabulary.size() != static_cast<size_t>(std::max(m_vocabSize, 0))) {
      m_vocabulary.clear();
      fail(Result_Failed, "RecPost node m_vocabulary.size() != m_vocabSize!");
      return false;
    }
    return true;
  }

  /// One quadrilateral per run in the rectified line, split halfway between neighbouring runs, mapped
  /// through the inverse perspective matrix.
  int characterBoxes(const std::vector<std::pair<int, int>>& runs, int steps, float width, float height,
                     bool turned, BoxList& boxes) {
    if (m_perspective.rows != kPerspectiveSide || m_perspective.cols != kPerspectiveSide ||
        m_perspective.channels() != 1 || (m_perspective.depth() != CV_64F && m_perspective.depth() != CV_32F))
      return fail(Result_Failed, "RecPost node perspective matrix is not 3 x 3!");
    cv::Mat inverse;
    if (cv::invert(m_perspective, inverse, cv::DECOMP_LU) == 0)
      return fail(Result_Failed, "RecPost node perspective matrix is singular!");
    const float ratio = width / height;
    const float stepWidth = m_maxRatio > ratio ? width / (ratio / m_maxRatio * static_cast<float>(steps))
                                               : width / static_cast<float>(steps);
    std::vector<float> bounds{0.0f};
    for (size_t k = 1; k < runs.size(); ++k) {
      const int start = runs[k].first, previousEnd = runs[k - 1].second;
      bounds.push_back((static_cast<float>(start) - static_cast<float>(start - previousEnd) * 0.5f + 0.5f) *
                       stepWidth);
    }
    bounds.push_back(width);
    for (size_t j = 0; j + 1 < bounds.size(); ++j) {
      std::vector<cv::Point2f> quad{
          {bounds[j], 0}, {bounds[j + 1], 0}, {bounds[j + 1], height}, {bounds[j], height}};
      if (turned) {
        const std::vector<cv::Point2f> p = quad;
        quad = {{width - p[2].x, height - p[2].y},
                {width - p[3].x, height - p[3].y},
                {width - p[0].x, height - p[0].y},
                {width - p[1].x, height - p[1].y}};
      }
      std::vector<cv::Point2f> mapped;
      cv::perspectiveTransform(quad, mapped, inverse);
      std::vector<std::vector<int32_t>> box;
      for (const cv::Point2f& p : mapped) {
        if (!fitsInt(p.x) || !fitsInt(p.y))
          return fail(Result_Failed, "RecPost node char box is out of range!");
        box.push_back({static_cast<int32_t>(p.x), static_cast<int32_t>(p.y)});
      }
      boxes.push_back(std::move(box));
    }
    return Result_Success;
  }

  static bool fitsInt(float value) {
    return std::isfinite(value) && value > -2147483648.0f && value < 2147483648.0f;
  }

  std::vector<std::u16string> m_vocabulary;
  int m_vocabSize = 0;
  float m_maxRatio = 1.0f;
  cv::Mat m_perspective;
  std::string m_runtimeName;
  std::string m_vocabularyName;
};

const FactoryItem_Node<OcrRecWithBoxPostNode> factory(NodeType_OCRRecWithBoxPostNode);

}  // namespace

}  // namespace vindral
