// The skew angles of the elongated boxes of a box list.
#include "graph/Node.h"
#include "graph/image/RectConvention.h"
#include "vindral.h"

namespace vindral {

namespace {

/// A box counts as a text line when its longer side exceeds this many times its shorter one.
constexpr float kElongatedRatio = 2.5f;

/// Fits a minimum-area rectangle to every box and gives the angles of the elongated ones, or, when there
/// is none, the angle of the first most elongated box. Level boxes give 0; a box turned clockwise on
/// screen gives a positive angle. In: BoxList (taken). Out: FloatVec of angles in degrees.
class GetAnglesFromRectsNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "GetAnglesFromRectsNode node init param failed!!");
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "GetAnglesFromRectsNode node inputNames size < 1!");
    BoxList boxes;
    if (!stream.take(inputNames[0], boxes))
      return fail(Result_Failed, "GetAnglesFromRectsNode node pop input data failed!");

    FloatVec ratios;
    FloatVec angles;
    FloatVec selected;
    std::vector<cv::Point2f> points;
    for (const auto& box : boxes) {
      if (box.empty()) return fail(Result_Failed, "GetAnglesFromRectsNode node a box has no points!");
      points.clear();
      for (const std::vector<int32_t>& point : box) {
        if (point.size() < 2)
          return fail(Result_Failed, "GetAnglesFromRectsNode node a point holds fewer than two values!");
        points.emplace_back(static_cast<float>(point[0]), static_cast<float>(point[1]));
      }
      const cv::RotatedRect rect = minAreaRectInHalfOpenQuarter(points);
      cv::Point2f vertices[4];
      rect.points(vertices);
      float angle = rect.angle;
      float first = rect.size.width;
      float second = rect.size.height;
      if (rect.center.x < vertices[0].x) {
        angle += 90.0f;
        std::swap(first, second);
      }
      const float ratio = first >= second ? first / second : second / first;
      ratios.push_back(ratio);
      angles.push_back(angle);
      if (!(ratio <= kElongatedRatio)) selected.push_back(angle);  // both sides 0: not a number, selected
    }

    if (selected.empty() && !boxes.empty()) {
      size_t best = 0;
      for (size_t i = 1; i < ratios.size(); ++i)
        if (ratios[i] > ratios[best]) best = i;
      selected.push_back(angles[best]);
    }
    return storeOutputs(stream, std::move(selected));
  }

  int getType() const override { return NodeType_GetAnglesFromRectsNode; }
};

const FactoryItem_Node<GetAnglesFromRectsNode> getAnglesFromRectsNodeFactory(NodeType_GetAnglesFromRectsNode);

}  // namespace

}  // namespace vindral
