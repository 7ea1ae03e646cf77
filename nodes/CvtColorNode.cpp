#include <opencv2/imgproc.hpp>

#include "graph/Conditions.h"
#include "graph/NewHandler.h"
#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

enum ColorFormat : int {
  ColorFormat_RGB = 0,
  ColorFormat_RGBA = 1,
  ColorFormat_BGR = 2,
  ColorFormat_BGRA = 3,
  ColorFormat_GRAY = 4,
};

struct FormatName {
  const char* name;
  ColorFormat id;
};

/// The target names a configuration may give (exact, case-sensitive).
constexpr FormatName kColorFormatIds[] = {
    {"RGB", ColorFormat_RGB},   {"RGBA", ColorFormat_RGBA}, {"BGR", ColorFormat_BGR},
    {"BGRA", ColorFormat_BGRA}, {"GRAY", ColorFormat_GRAY},
};

struct Conversion {
  ColorFormat target;
  int sourceChannels;  ///< the source layout is read from this alone: 1 grey, 3 RGB, 4 BGRA
  int code;            ///< the image library's conversion code
};

/// The conversions; grey with 1 channel, RGB with 3 and BGRA with 4 pass through instead. Constant tables,
/// only ever read, so graphs on several threads share them without a lock.
constexpr Conversion kColorConversionCodes[] = {
    {ColorFormat_RGB, 1, cv::COLOR_GRAY2RGB},   {ColorFormat_RGBA, 1, cv::COLOR_GRAY2RGBA},
    {ColorFormat_BGR, 1, cv::COLOR_GRAY2BGR},   {ColorFormat_BGRA, 1, cv::COLOR_GRAY2BGRA},
    {ColorFormat_GRAY, 3, cv::COLOR_RGB2GRAY},  {ColorFormat_RGBA, 3, cv::COLOR_RGB2RGBA},
    {ColorFormat_BGR, 3, cv::COLOR_RGB2BGR},    {ColorFormat_BGRA, 3, cv::COLOR_RGB2BGRA},
    {ColorFormat_GRAY, 4, cv::COLOR_BGRA2GRAY}, {ColorFormat_RGB, 4, cv::COLOR_BGRA2RGB},
    {ColorFormat_RGBA, 4, cv::COLOR_BGRA2RGBA}, {ColorFormat_BGR, 4, cv::COLOR_BGRA2BGR},
};

/// The id of a target name; a name outside the table counts as RGB.
ColorFormat formatId(const std::string& name) {
  for (const FormatName& format : kColorFormatIds)
    if (name == format.name) return format.id;
  return ColorFormat_RGB;
}

const Conversion* findConversion(ColorFormat target, int channels) {
  for (const Conversion& conversion : kColorConversionCodes)
    if (conversion.target == target && conversion.sourceChannels == channels) return &conversion;
  return nullptr;
}

bool passesThrough(ColorFormat target, int channels) {
  return (channels == 1 && target == ColorFormat_GRAY) || (channels == 3 && target == ColorFormat_RGB) ||
         (channels == 4 && target == ColorFormat_BGRA);
}

/// Brings an image into the colour layout named by "code". In: image. Out: image.
class CvtColorNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "CvtColor node init param failed!!",
                      required("code", m_target, "CvtColor node get dsecn failed!", notEmpty));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "CvtColor node inputNames size is 0!");
    cv::Mat image;
    if (!stream.takeMat(inputNames[0], image))
      return fail(Result_Failed, "CvtColor node pop input data failed!");

    const ColorFormat target = formatId(m_target);
    const int channels = image.channels();
    if (const Conversion* conversion = findConversion(target, channels)) {
      // Always into a new matrix: another entry of the stream may share the source's pixels.
      cv::Mat converted;
      try {
        const NoNewHandlerScope noNewHandler;
        cv::cvtColor(image, converted, conversion->code, 0);
      } catch (const cv::Exception& e) {
        return fail(Result_Failed, "CvtColor node has exception: %s", e.what());
      }
      return storeOutputs(stream, std::move(converted));
    }
    if (!passesThrough(target, channels)) return fail(Result_Failed, "CvtColor node color type invalid!");
    return storeOutputs(stream, std::move(image));
  }

  int getType() const override { return NodeType_CvtColorNode; }

 private:
  std::string m_target;
};

const FactoryItem_Node<CvtColorNode> cvtColorNodeFactory(NodeType_CvtColorNode);

}  // namespace

}  // namespace vindral
