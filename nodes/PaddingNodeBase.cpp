/*
 * Adds borders, without scaling, to bring an image to the configured width and height. init loads
 * the target, the border settings and, for one variant, two dynamic-side flags; forwrad uses them
 * to refuse an oversized image, pass it on unchanged or pad it. The colour list is empty until
 * init succeeds.
 */
#include "nodes/PaddingNodeBase.h"

#include "graph/Conditions.h"
#include "nodes/Padding.h"
#include "vindral.h"

namespace vindral {

bool PaddingNodeBase::init(const ConfigMap& config) {
  const Site mergeFailed = "Padding node init param failed!!";
  const auto width = required("width", m_width, "Padding node get padding width failed!", nonZero);
  const auto height = required("height", m_height, "Padding node get padding height failed!", nonZero);
  const auto borderType = required("borderType", m_borderType, "Padding node get boder type failed!");
  const auto placement = required("makeBorderType", m_placement, "Padding node get makeBoderType failed!");
  const auto scalar = optional("scalarArray", m_scalar, std::vector<double>{0, 0, 0, 0},
                               "Padding node get scalar array failed!", fourValues);
  const auto dynamicHeight =
      optional("isDynamicHeight", m_dynamicHeight, false, "Padding node get isDynamicHeight failed!");
  const auto dynamicWidth =
      optional("isDynamicWidth", m_dynamicWidth, false, "Padding node get isDynamicWidth failed!");
  // Without filterMin the two flags are left out of the read, so they stay false and forwrad
  // refuses every oversized image.
  if (m_filterMin)
    return readParams(config, mergeFailed, width, height, borderType, placement, scalar, dynamicHeight,
                      dynamicWidth);
  return readParams(config, mergeFailed, width, height, borderType, placement, scalar);
}

int PaddingNodeBase::forwrad(DataStream& stream) {
  if (inputNames.empty()) return fail(Result_Failed, "Padding node inputNames size is 0!");
  cv::Mat image;
  if (!stream.takeMat(inputNames[0], image))
    return fail(Result_Failed, "Padding node pop input data failed!");

  if (image.rows > m_height || image.cols > m_width) {
    // One oversized dynamic side is enough: with a 640 by 640 target and only the width dynamic,
    // an image 800 wide and 700 high passes, while one 600 wide and 700 high is refused.
    if ((m_dynamicWidth && image.cols > m_width) || (m_dynamicHeight && image.rows > m_height))
      return storeOutputs(stream, std::move(image));
    return fail(Result_InvalidInput, "Padding node input size param error!");
  }
  // Some border types read outside an empty image or never finish.
  if (image.empty()) return fail(Result_Failed, "Padding node input data is empty!");

  cv::Mat padded;
  try {
    // Larger images have returned by now, so neither difference is negative: 600 rows against a
    // height of 640 leave 40 to place.
    copyWithBorder(image, padded, placeBorders(m_height - image.rows, m_width - image.cols, m_placement),
                   m_borderType, m_scalar);
  } catch (const cv::Exception& e) {
    return fail(Result_Failed, "OpenCV exception caught: %s", e.what());
  }
  return storeOutputs(stream, std::move(padded));
}

}  // namespace vindral
