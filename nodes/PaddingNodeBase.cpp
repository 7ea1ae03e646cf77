#include "nodes/PaddingNodeBase.h"

#include "nodes/Padding.h"
#include "vindral.h"

namespace vindral {

int PaddingNodeBase::forwrad(DataStream& stream) {
  if (inputNames.empty()) return fail(Result_Failed, "Padding node inputNames size is 0!");
  cv::Mat image;
  if (!stream.takeMat(inputNames[0], image))
    return fail(Result_Failed, "Padding node pop input data failed!");

  if (image.rows > m_height || image.cols > m_width) {
    if ((m_dynamicWidth && image.cols > m_width) || (m_dynamicHeight && image.rows > m_height))
      return storeOutputs(stream, std::move(image));
    return fail(Result_InvalidInput, "Padding node input size param error!");
  }
  // Some border types read outside an empty image or never finish.
  if (image.empty()) return fail(Result_Failed, "Padding node input data is empty!");

  cv::Mat padded;
  try {
    copyWithBorder(image, padded, placeBorders(m_height - image.rows, m_width - image.cols, m_placement),
                   m_borderType, m_scalar);
  } catch (const cv::Exception& e) {
    return fail(Result_Failed, "OpenCV exception caught: %s", e.what());
  }
  return storeOutputs(stream, std::move(padded));
}

}  // namespace vindral
