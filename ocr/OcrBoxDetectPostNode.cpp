// Text outlines from the map of a detection model whose input was scaled to 960 and padded to a square.
#include <algorithm>

#include "graph/Node.h"
#include "ocr/DetectionSupport.h"
#include "vindral.h"

namespace vindral {

namespace {

/// In: the probability map (taken), the source image's InputData (read). Out: BoxList in source pixels,
/// outlines in reverse extraction order, each widened by 5 pixels to the left.
class OcrBoxDetectPostNode final : public Node {
 public:
  // The extraction settings land straight in m_params, which later runs only read. The unclipRatio
  // check refuses a non-finite value or one outside 0 to 10.
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "OcrBoxDetectPost node init param failed!!",
        optional("boxThresh", m_params.boxThresh, 0.6, "OcrBoxDetectPost node get boxThresh failed!"),
        optional("scoreThresh", m_params.scoreThresh, 0.6, "OcrBoxDetectPost node get scoreThresh failed!"),
        optional("unclipRatio", m_params.unclipRatio, 1, "OcrBoxDetectPost node get unclipRatio failed!",
                 {ocr::usableUnclipRatio, "OcrBoxDetectPost node unclipRatio is out of range!"}),
        optional("maxCandidates", m_params.maxCandidates, 1500,
                 "OcrBoxDetectPost node get maxCandidates failed!"),
        optional("minSize", m_params.minSize, 4, "OcrBoxDetectPost node get minSize failed!"),
        optional("narrowSize", m_params.narrowSize, 4, "OcrBoxDetectPost node get narrowSize failed!"),
        optional("usePoly", m_params.usePoly, true, "OcrBoxDetectPost node get usePoly failed!"));
  }

  // Works out the resize scale and the padding from the source size alone, then leaves the
  // extraction to processOutput and stores the boxes only when that succeeds. The map leaves the
  // stream first, so a later failure has already used it up.
  int forwrad(DataStream& stream) override {
    if (inputNames.size() < 2) return fail(Result_Failed, "OcrBoxDetectPostNode node inputNames size < 2!");
    cv::Mat map;
    if (!stream.takeMat(inputNames[0], map))
      return fail(Result_Failed, "OcrBoxDetectPostNode node pop mat data failed!");
    InputData source;
    if (!stream.getInputData(inputNames[1], source))
      return fail(Result_Failed, "OcrBoxDetectPostNode node pop input data failed!");
    // Both sides must be at least 1 before the division below, which also keeps the scale
    // positive.
    if (source.width < 1 || source.height < 1)
      return fail(Result_Failed, "OcrBoxDetectPostNode node src image height or width error!");
    m_width = source.width;
    m_height = source.height;
    // The longer side maps to 960, so a 1920 × 1080 source gives 960 / 1920 = 0.5.
    m_scale = ocr::kSquareInputSide / static_cast<float>(std::max(m_width, m_height));
    // The sign carries the padded direction. At 1920 × 1080 the content is 540 rows high, giving
    // 960 - 540 = 420 rows; at 1080 × 1920 it is 540 - 960 = -420, meaning 420 columns. The casts
    // cut fractions off, so a partly filled row or column counts as padding.
    m_padding = m_width > m_height ? static_cast<int>(ocr::kSquareInputSide) -
                                         static_cast<int>(static_cast<float>(m_height) * m_scale)
                                   : static_cast<int>(static_cast<float>(m_width) * m_scale) -
                                         static_cast<int>(ocr::kSquareInputSide);
    BoxList boxes;
    const int result = processOutput(map, boxes);
    if (result != Result_Success) return result;
    return storeOutputs(stream, std::move(boxes));
  }

  int getType() const override { return NodeType_OCRBoxDetectPostNode; }

 private:
  // Reads the geometry members, so forwrad must set them first. On failure `boxes` is left as it
  // came in.
  int processOutput(const cv::Mat& map, BoxList& boxes) {
    // Splits the signed padding into two non-negative counts, at most one of them above 0: 420
    // becomes (420, 0) and -420 becomes (0, 420).
    ocr::Detection found = ocr::detectTextBoxes(map, std::max(m_padding, 0), std::max(-m_padding, 0), m_scale,
                                                m_height, m_width, m_params, true);
    // detectionSite must not be given None, so it is called only inside this branch.
    if (found.failure != ocr::DetectionFailure::None)
      return fail(
          Result_Failed,
          ocr::detectionSite(found.failure, {"OcrBoxDetectPostNode node map is not single-channel float!",
                                             "OcrBoxDetectPostNode node padding does not fit the map!",
                                             "OcrBoxDetectPostNode node scaled map size is out of range!",
                                             "OcrBoxDetectPostNode node has exception: %s"}),
          found.error);
    boxes = std::move(found.boxes);
    return Result_Success;
  }

  ocr::ExtractionParams m_params;
  // The size, padding and scale are overwritten in each run before processOutput reads them.
  int m_width = 0;
  int m_height = 0;
  int m_padding = 0;  ///< rows of padding when positive, columns when negative or 0
  float m_scale = 0.0f;
};

// Takes the same type constant that getType returns; the two have to change together.
const FactoryItem_Node<OcrBoxDetectPostNode> factory(NodeType_OCRBoxDetectPostNode);

}  // namespace

}  // namespace vindral
