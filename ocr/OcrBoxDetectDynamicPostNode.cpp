// Text outlines from the map of a detection model whose input had any size; the scale comes from the resize
// node of the same run.
#include <algorithm>
#include <cmath>

#include "graph/Node.h"
#include "graph/image/IntFit.h"
#include "ocr/DetectionSupport.h"
#include "vindral.h"

namespace vindral {

namespace {

/// In: the probability map (taken), the source image's InputData (read), the padded model input (taken; only
/// its size is used). Run parameter: the resize scale under `runtimeResizescale`. Out: BoxList in source
/// pixels, outlines in reverse extraction order.
class OcrBoxDetectDynamicPostNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "OcrBoxDetectDynamicPostNode node init param failed!!",
        optional("boxThresh", m_params.boxThresh, 0.6,
                 "OcrBoxDetectDynamicPostNode node get boxThresh failed!"),
        optional("scoreThresh", m_params.scoreThresh, 0.6,
                 "OcrBoxDetectDynamicPostNode node get scoreThresh failed!"),
        optional("unclipRatio", m_params.unclipRatio, 1,
                 "OcrBoxDetectDynamicPostNode node get unclipRatio failed!",
                 {ocr::usableUnclipRatio, "OcrBoxDetectDynamicPostNode node unclipRatio is out of range!"}),
        optional("maxCandidates", m_params.maxCandidates, 1500,
                 "OcrBoxDetectDynamicPostNode node get maxCandidates failed!"),
        optional("minSize", m_params.minSize, 4, "OcrBoxDetectDynamicPostNode node get minSize failed!"),
        optional("narrowSize", m_params.narrowSize, 4,
                 "OcrBoxDetectDynamicPostNode node get narrowSize failed!"),
        optional("usePoly", m_params.usePoly, true, "OcrBoxDetectDynamicPostNode node get usePoly failed!"),
        optional("runtimeResizescale", m_runtimeName, "",
                 "OcrBoxDetectDynamicPostNode node get resize runtimescale failed!"));
  }

  int readRunParams(DataStream& runParams) override {
    return readRunParam(runParams, m_runtimeName, m_runtimeScale);
  }

  int forwrad(DataStream& stream) override {
    // The padded input is the third name, so two names are refused as well.
    if (inputNames.size() < 3)
      return fail(Result_Failed, "OcrBoxDetectDynamicPostNode node inputNames size < 2!");
    cv::Mat map;
    if (!stream.takeMat(inputNames[0], map))
      return fail(Result_Failed, "OcrBoxDetectDynamicPostNode node pop mat data failed!");
    InputData source;
    if (!stream.getInputData(inputNames[1], source))
      return fail(Result_Failed, "OcrBoxDetectDynamicPostNode node pop input data failed!");
    cv::Mat padded;
    if (!stream.takeMat(inputNames[2], padded))
      return fail(Result_Failed, "OcrBoxDetectDynamicPostNode node pop restore mat data failed!");
    if (source.width < 1 || source.height < 1)
      return fail(Result_Failed, "OcrBoxDetectDynamicPostNode node src image height or width error!");
    m_width = source.width;
    m_height = source.height;
    m_scale = m_runtimeScale;
    if (!std::isfinite(m_scale) || m_scale <= 0.0f)
      return fail(Result_Failed, "OcrBoxDetectDynamicPostNode node runtime resize scale error!");
    int scaledRows = 0, scaledCols = 0;
    if (!truncateToInt(static_cast<float>(m_height) * m_scale, scaledRows) ||
        !truncateToInt(static_cast<float>(m_width) * m_scale, scaledCols))
      return fail(Result_Failed, "OcrBoxDetectDynamicPostNode node scaled map size is out of range!");
    m_paddingRows = padded.rows - scaledRows;
    m_paddingCols = padded.cols - scaledCols;
    // The run goes on with the text recorded: a negative padding is refused where the map is cut.
    if (m_paddingRows < 0 && m_paddingCols < 0)
      fail(Result_Failed, "OcrBoxDetectDynamicPostNode node get padding size error");
    BoxList boxes;
    const int result = processOutput(map, boxes);
    if (result != Result_Success) return result;
    return storeOutputs(stream, std::move(boxes));
  }

  int getType() const override { return NodeType_OCRBoxDetectDynamicPostNode; }

 private:
  int processOutput(const cv::Mat& map, BoxList& boxes) {
    ocr::Detection found =
        ocr::detectTextBoxes(map, m_paddingRows, m_paddingCols, m_scale, m_height, m_width, m_params, false);
    if (found.failure != ocr::DetectionFailure::None)
      return fail(Result_Failed,
                  ocr::detectionSite(found.failure,
                                     {"OcrBoxDetectDynamicPostNode node map is not single-channel float!",
                                      "OcrBoxDetectDynamicPostNode node padding does not fit the map!",
                                      "OcrBoxDetectDynamicPostNode node scaled map size is out of range!",
                                      "OcrBoxDetectDynamicPostNode node has exception: %s"}),
                  found.error);
    boxes = std::move(found.boxes);
    return Result_Success;
  }

  ocr::ExtractionParams m_params;
  std::string m_runtimeName;
  float m_runtimeScale = 1.0f;
  float m_scale = 0.0f;  ///< the run-time scale of the current run
  int m_width = 0;
  int m_height = 0;
  int m_paddingRows = 0;
  int m_paddingCols = 0;
};

const FactoryItem_Node<OcrBoxDetectDynamicPostNode> factory(NodeType_OCRBoxDetectDynamicPostNode);

}  // namespace

}  // namespace vindral
