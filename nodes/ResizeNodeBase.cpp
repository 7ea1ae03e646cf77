#include "nodes/ResizeNodeBase.h"

#include <opencv2/imgproc.hpp>

#include "graph/NewHandler.h"
#include "vindral.h"

namespace vindral {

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
  storeOutputs(stream, std::move(resized));
  m_appliedScale = target.scale;
  return 0;
}

int ResizeNodeBase::publishRunParams(DataStream& runParams) {
  if (!m_runParamName.empty()) runParams.set(m_runParamName, m_appliedScale);
  return 0;
}

}  // namespace vindral
