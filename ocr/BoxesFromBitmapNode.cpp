// Text outlines from a probability map and a bitmap prepared by earlier nodes.
#include <exception>
#include <new>

#include "graph/NewHandler.h"
#include "graph/Node.h"
#include "ocr/DetectionSupport.h"
#include "vindral.h"

namespace vindral {

namespace {

constexpr int kMinSize = 4;
constexpr int kMaxCandidates = 1500;

/// In: the probability map (taken), the bitmap of the same size, 8-bit with text 255 (taken), the source
/// image's InputData (read). Out: BoxList in the map's pixels, in extraction order; curved lines have 22
/// points, both edges from left to right.
class BoxesFromBitmapNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "BoxesFromBitmap node init param failed!!",
        required("boxThresh", m_boxThresh, "BoxesFromBitmap node get boxThresh failed!"),
        required("unclipRatio", m_unclipRatio, "BoxesFromBitmap node get unclipRatio failed!",
                 {ocr::usableUnclipRatio, "BoxesFromBitmap node unclipRatio is out of range!"}));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.size() < 3) return fail(Result_Failed, "BoxesFromBitmap node inputNames size < 3!");
    cv::Mat map;
    if (!stream.takeMat(inputNames[0], map))
      return fail(Result_Failed, "BoxesFromBitmap node pop pred mat data failed!");
    cv::Mat bitmap;
    if (!stream.takeMat(inputNames[1], bitmap))
      return fail(Result_Failed, "BoxesFromBitmap node pop dilated mat data failed!");
    InputData source;
    if (!stream.getInputData(inputNames[2], source))
      return fail(Result_Failed, "BoxesFromBitmap node get src image data failed!");
    BoxList boxes;
    const int result = processOutput(map, bitmap, boxes);
    if (result != Result_Success) return result;
    return storeOutputs(stream, std::move(boxes));
  }

  int getType() const override { return NodeType_BoxesFromBitmapNode; }

 private:
  int processOutput(const cv::Mat& map, const cv::Mat& bitmap, BoxList& boxes) {
    if (!ocr::isProbabilityMap(map))
      return fail(Result_Failed, "BoxesFromBitmap node pred mat is empty or not single-channel float!");
    if (bitmap.type() != CV_8UC1 || bitmap.dims != 2)
      return fail(Result_Failed, "BoxesFromBitmap node dilated mat is not 8-bit single-channel!");
    if (bitmap.size() != map.size())
      return fail(Result_Failed, "BoxesFromBitmap node pred mat and dilated mat differ in size!");
    ocr::ExtractionParams params;
    params.scoreThresh = m_boxThresh;
    params.unclipRatio = m_unclipRatio;
    params.usePoly = true;
    params.controlPointCount = ocr::kControlPointCount;
    params.minSize = kMinSize;
    params.maxCandidates = kMaxCandidates;
    try {
      const NoNewHandlerScope noHandler;
      boxes = ocr::toBoxList(ocr::boxesFromBitmap(map, bitmap, params), false);
      return Result_Success;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      return fail(Result_Failed, "BoxesFromBitmap node has exception: %s", e.what());
    }
  }

  float m_boxThresh = 0.0f;  ///< the minimum outline score
  float m_unclipRatio = 0.0f;
};

const FactoryItem_Node<BoxesFromBitmapNode> factory(NodeType_BoxesFromBitmapNode);

}  // namespace

}  // namespace vindral
