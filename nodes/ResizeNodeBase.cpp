#include "nodes/ResizeNodeBase.h"

#include <opencv2/imgproc.hpp>

#include "graph/NewHandler.h"
#include "vindral.h"

namespace vindral {

bool ResizeNodeBase::init(const ConfigMap& config) {
  const Site mergeFailed = "Resize node init param failed!!";
  const auto width = required("width", m_rule.width, "Resize node get resize width failed!");
  const auto height = required("height", m_rule.height, "Resize node get resize height failed!");
  const auto proportional =
      required("equalProportion", m_rule.equalProportion, "Resize node get equalProportion failed!");
  const auto mode = optional("equalProportionScaleMode", m_rule.mode, 0,
                             "Resize node get equalProportionScaleMode failed!");
  const auto ignoreSmall =
      optional("isIgnoreSmallImg", m_ignoreSmall, false, "Resize node get isIgnoreSmallImg failed!");
  const auto maxSide = optional("isUseMaxSideScale", m_rule.useMaxSideScale, true,
                                "Resize node get isUseMaxSideScale failed!");
  const auto scaleFx = optional("scaleFx", m_rule.scaleFx, 0, "Resize node get scaleFx failed!");
  const auto scaleFy = optional("scaleFy", m_rule.scaleFy, 0, "Resize node get scaleFy failed!");
  const auto interpolation =
      optional("interpolationFlag", m_interpolation, 1, "Resize node get resize tfFlag failed!");
  const auto limit = optional("scaleLimitSize", m_rule.limitSize, 0, "Resize node get scale limit failed!");
  const auto runParam =
      optional("runtimeResizescale", m_runParamName, "", "Resize node get resize runtimescale failed!");
  // A factor that is not a number counts as given.
  const auto target = check(
      [this] {
        return m_rule.width != 0 || m_rule.height != 0 || (m_rule.scaleFx != 0 && m_rule.scaleFy != 0);
      },
      "Resize node resizeHeight, resizeWidth, scaleFx or scaleFy equal to 0!");
  // Only the limited variant knows the cap; it reads it between the interpolation and the name.
  if (m_limited)
    return readParams(config, mergeFailed, width, height, proportional, mode, ignoreSmall, maxSide, scaleFx,
                      scaleFy, interpolation, limit, runParam, target);
  return readParams(config, mergeFailed, width, height, proportional, mode, ignoreSmall, maxSide, scaleFx,
                    scaleFy, interpolation, runParam, target);
}

int ResizeNodeBase::forwrad(DataStream& stream) {
  if (inputNames.empty()) return fail(Result_Failed, "Resize node inputNames size < 1!");
  cv::Mat image;
  if (!stream.takeMat(inputNames[0], image)) return fail(Result_Failed, "Resize node pop input data failed!");
  if (image.cols < 1 || image.rows < 1) return fail(Result_Failed, "Resize node pop input data failed!");

  if (m_ignoreSmall && image.cols <= m_rule.width && image.rows <= m_rule.height) {
    m_appliedScale = 1.0f;
    return storeOutputs(stream, std::move(image));
  }

  ResizeTarget target;
  switch (resizeTarget(image.cols, image.rows, m_rule, target)) {
    case ResizeFault::None:
      break;
    case ResizeFault::AutoTargetBelowOne:
      return fail(Result_Failed,
                  "Resize node EqualProportionScale_Auto m_resizeWidth or m_resizeHeight <= 0!");
    case ResizeFault::AutoSideBelowOne:
      return fail(Result_Failed, "Resize node Mat data row or cols Less than or equal to 0!");
    case ResizeFault::FixHeightTargetBelowOne:
      return fail(Result_Failed, "Resize node EqualProportionScale_FixHeight m_resizeHeight <= 0!");
    case ResizeFault::FixHeightSideBelowOne:
      return fail(Result_Failed, "Resize node Mat data cols Less than or equal to 0!");
    case ResizeFault::FixWidthTargetBelowOne:
      return fail(Result_Failed, "Resize node EqualProportionScale_FixWidth m_resizeWidth <= 0!");
    case ResizeFault::FixWidthSideBelowOne:
      return fail(Result_Failed, "Resize node Mat data row Less than or equal to 0!");
    case ResizeFault::SideOutOfRange:
      return fail(Result_Failed, "Resize node target size is out of range!");
  }

  cv::Mat resized;
  try {
    const NoNewHandlerScope noNewHandler;
    cv::resize(image, resized, cv::Size(target.width, target.height), m_rule.scaleFx, m_rule.scaleFy,
               m_interpolation);
  } catch (const cv::Exception& e) {
    if (m_limited) return fail(Result_Failed, "ResizeLimitSizeNode node has exception: %s", e.what());
    return fail(Result_Failed, "Resize node has exception: %s", e.what());
  }
  m_appliedScale = target.scale;
  return storeOutputs(stream, std::move(resized));
}

int ResizeNodeBase::publishRunParams(DataStream& runParams) {
  return publishRunParam(runParams, m_runParamName, m_appliedScale);
}

}  // namespace vindral
