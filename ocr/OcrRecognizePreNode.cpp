// Cuts one detected text line out of the page for the recogniser.
#include <exception>
#include <new>

#include "graph/NewHandler.h"
#include "graph/Node.h"
#include "ocr/geometry/LineCrop.h"
#include "vindral.h"

namespace vindral {

namespace {

constexpr size_t kPointsPerBox = 4;
constexpr size_t kMaxBoxPoints = 21;  // more points make a curved line

/// In: the page matrix (taken), an InputData whose words hold the outline as (x, y) rows (read): 4 points
/// of a box or 22 of a curved line. Out: the line's image matrix.
class OcrRecognizePreNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "OcrRecognizePre node init param failed!!");
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.size() < 2) return fail(Result_Failed, "OcrRecognizePre node inputNames size < 2!");
    cv::Mat page;
    if (!stream.takeMat(inputNames[0], page))
      return fail(Result_Failed, "OcrRecognizePre node pop input mat failed!");
    InputData outline;
    if (!stream.getInputData(inputNames[1], outline))
      return fail(Result_Failed, "OcrRecognizePre node pop input mat failed!");
    std::vector<cv::Point> points;
    if (outline.pDataI)
      for (const auto& row : decodeIntRows(outline.pDataI.as<int32_t>(), outline.wordCount()))
        if (row.size() == 2) points.emplace_back(row[0], row[1]);
    if (points.empty()) return fail(Result_Failed, "OcrRecognizePre node points is empty!");
    if (points.size() < kPointsPerBox) return fail(Result_Failed, "OcrRecognizePre node points size < 4!");
    if (page.empty() || page.dims != 2)
      return fail(Result_Failed, "OcrRecognizePre node input mat is empty!");
    if (!ocr::pointsOnPage(points, page))
      return fail(Result_Failed, "OcrRecognizePre node points lie off the image!");

    cv::Mat line;
    try {
      const NoNewHandlerScope noHandler;
      line = points.size() > kMaxBoxPoints
                 ? ocr::rectifyCurvedLine(page, points)
                 : ocr::cropQuad(page, {points[0], points[1], points[2], points[3]});
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      return fail(Result_Failed, "OcrRecognizePre node cannot cut the line: %s", e.what());
    }
    return storeOutputs(stream, std::move(line));
  }

  int getType() const override { return NodeType_OCRRecognizePreNode; }
};

const FactoryItem_Node<OcrRecognizePreNode> factory(NodeType_OCRRecognizePreNode);

}  // namespace

}  // namespace vindral
