// Cuts a rectangle out of an image as a view on its pixels.
#include <cmath>
#include <cstdint>

#include "graph/Conditions.h"
#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

enum CropMode : int {
  CropMode_Centre = 0,  ///< `width` × `height` about the centre
  CropMode_Ratios = 1,  ///< `sideRatio`: left, right, top, bottom fractions cut away
  CropMode_Fixed = 2,   ///< `sideParam`: x, y, width, height in pixels
};

constexpr double kRatioPairTolerance = 1e-6;

/// Cuts a rectangle out of an image; the result shares the input's pixels.
/// In: image matrix (taken unless "needPopData" is false). Out: the cropped matrix.
class CropNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    // The array getters append, so the lists start empty.
    m_sideRatio.clear();
    m_sideParam.clear();
    return readParams(
        config, "CropNode node init param failed!!",
        optional("width", m_width, 0, "CropNode node get width failed!"),
        optional("height", m_height, 0, "CropNode node get height failed!"),
        required("cropMode", m_cropMode, "CropNode node get mode failed!"),
        optional("needPopData", m_needPopData, true, "CropNode node get pop param failed!"),
        optional("sideRatio", m_sideRatio, std::vector<double>{0, 0, 0, 0},
                 "CropNode node get freeRatio failed!", fourValues),
        optional("sideParam", m_sideParam, std::vector<int>{0, 0, 0, 0},
                 "CropNode node get fixedParam failed!", fourValues),
        check([this] { return m_cropMode != CropMode_Centre || (m_width != 0 && m_height != 0); },
              "CropNode node get param error!"),
        optional("isIgnoreSmallImg", m_ignoreSmall, false, "CropNode node get isIgnoreSmallImg failed!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "Crop node inputNames size is 0!");
    cv::Mat image;
    if (m_needPopData) {
      if (!stream.getMat(inputNames[0], image))
        return fail(Result_Failed, "CropNode node pop input data failed!");
      stream.erase(inputNames[0]);
    } else if (!stream.getMat(inputNames[0], image)) {
      return fail(Result_Failed, "CropNode node get input data failed!");
    }
    if (image.dims > 2) return fail(Result_Failed, "CropNode node input is not a two-dimensional image!");
    const int w = image.cols;
    const int h = image.rows;

    cv::Rect rect;
    switch (m_cropMode) {
      case CropMode_Centre:
        if (m_width < 0 || m_height < 0) return fail(Result_Failed, "CropNode node crop size is negative!");
        if (w < m_width || h < m_height) return Result_Failed;  // silent: as hosts have always been told
        rect = cv::Rect(w / 2 - m_width / 2, h / 2 - m_height / 2, m_width, m_height);
        break;
      case CropMode_Ratios: {
        const std::vector<double>& r = m_sideRatio;
        if (std::fabs(r[0] + r[1] - 1.0) < kRatioPairTolerance ||
            std::fabs(r[2] + r[3] - 1.0) < kRatioPairTolerance)
          return Result_Failed;  // silent: as hosts have always been told
        for (const double ratio : r)
          if (!(ratio >= 0.0 && ratio <= 1.0))
            return fail(Result_Failed, "CropNode node sideRatio value outside 0 to 1!");
        // Left and right are cut from the columns, top and bottom from the rows; each value is truncated.
        const double x = std::trunc(w * r[0]);
        const double y = std::trunc(h * r[2]);
        const double cropWidth = std::trunc(w - w * (r[0] + r[1]));
        const double cropHeight = std::trunc(h - h * (r[2] + r[3]));
        if (!(cropWidth >= 1.0 && cropHeight >= 1.0 && cropWidth <= w - x && cropHeight <= h - y))
          return fail(Result_Failed, "CropNode node sideRatio leaves no rectangle inside the image!");
        rect = cv::Rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(cropWidth),
                        static_cast<int>(cropHeight));
        break;
      }
      case CropMode_Fixed: {
        const int x = m_sideParam[0];
        const int y = m_sideParam[1];
        const int rw = m_sideParam[2];
        const int rh = m_sideParam[3];
        if (x > w || y > h || rw == 0 || rh == 0) return fail(Result_Failed, "CropNode node param error");
        if (x < 0 || y < 0 || rw < 0 || rh < 0)
          return fail(Result_Failed, "CropNode node sideParam is negative!");
        // Differences, not sums: x + rw may leave the int range.
        if (rw <= w - x && rh <= h - y) {
          rect = cv::Rect(x, y, rw, rh);
          break;
        }
        if (m_ignoreSmall) return storeOutputs(stream, image);
        return fail(Result_Failed, "CropNode node param error");
      }
      default:
        return Result_Failed;  // silent: as hosts have always been told
    }
    return storeOutputs(stream, image(rect));
  }

  int getType() const override { return NodeType_CropNode; }

 private:
  std::vector<double> m_sideRatio;
  std::vector<int> m_sideParam;
  int m_width = 0;
  int m_height = 0;
  int m_cropMode = 0;
  bool m_needPopData = true;
  bool m_ignoreSmall = false;
};

const FactoryItem_Node<CropNode> cropNodeFactory(NodeType_CropNode);

}  // namespace

}  // namespace vindral
