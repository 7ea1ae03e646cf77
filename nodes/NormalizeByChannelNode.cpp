#include <array>
#include <cmath>

#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

constexpr double kPixelRange = 255.0;

/// (value / 255 − scale[c]) / bias[c], as float, for every 8-bit value of channel c.
using ChannelTable = std::array<float, 256>;

/// Normalises each channel c as (value / 255 − scale[c]) / bias[c] after converting to "rtype".
/// In: image. Out: image of the same channel count.
class NormalizeByChannelNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "NormalizeByChannle node init param failed!!",
                      required("rtype", m_type, "NormalizeByChannle node get rType failed!"),
                      required("scale", m_scale, "NormalizeByChannle node get beta failed!"),
                      required("bias", m_bias, "NormalizeByChannle node get alpha failed!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "NormalizeByChannle node inputNames size is 0!");
    cv::Mat image;
    if (!stream.takeMat(inputNames[0], image))
      return fail(Result_Failed, "NormalizeByChannle node pop input data failed!");

    // The channels that splitting gives: none for an empty matrix, whatever its type says.
    const size_t channels = image.empty() ? 0 : static_cast<size_t>(image.channels());
    if (channels != m_scale.size() || channels != m_bias.size())
      return fail(Result_Failed, "channels size or m_scale size or m_bias size error!");
    for (const double divisor : m_bias)
      if (divisor == 0 || !std::isfinite(divisor))
        return fail(Result_Failed, "NormalizeByChannle node bias is 0 or not finite!");
    // No planes to merge back into an image: nothing was normalised.
    if (channels == 0) return fail(Result_Failed, "NormalizeByChannle node input image is empty!");

    const int depth = m_type < 0 ? image.depth() : CV_MAT_DEPTH(m_type);
    if (depth == CV_32F && image.dims <= 2 && (image.depth() == CV_8U || image.depth() == CV_32F))
      return storeOutputs(stream, normaliseToFloat(image));
    return storeOutputs(stream, normaliseByPlanes(image));
  }

  int getType() const override { return NodeType_NormalizeByChannelNode; }

 private:
  /// The arithmetic as the image library's expressions evaluate it, plane by plane, in any element type.
  cv::Mat normaliseByPlanes(const cv::Mat& image) const {
    cv::Mat converted;
    image.convertTo(converted, m_type, 1, 0);
    std::vector<cv::Mat> planes;
    cv::split(converted, planes);
    for (size_t c = 0; c < planes.size(); ++c)
      planes[c] = (planes[c] / kPixelRange - cv::Scalar(m_scale[c])) / m_bias[c];
    cv::Mat merged;
    cv::merge(planes, merged);
    return merged;
  }

  /// The same arithmetic into 32-bit floats in one pass, worked in double precision: within a rounding of
  /// the plane-by-plane result.
  cv::Mat normaliseToFloat(const cv::Mat& image) const {
    const int channels = image.channels();
    cv::Mat result(image.rows, image.cols, CV_32FC(channels));
    const size_t rowValues = static_cast<size_t>(image.cols) * static_cast<size_t>(channels);
    if (image.depth() == CV_8U) {
      std::vector<ChannelTable> tables(static_cast<size_t>(channels));
      for (size_t c = 0; c < tables.size(); ++c)
        for (size_t v = 0; v < 256; ++v)
          tables[c][v] = static_cast<float>((static_cast<double>(v) / kPixelRange - m_scale[c]) / m_bias[c]);
      // Rows side by side: each is looked up on its own.
      cv::parallel_for_(cv::Range(0, image.rows), [&](const cv::Range& rows) {
        for (int r = rows.start; r < rows.end; ++r) {
          const uchar* in = image.ptr<uchar>(r);
          float* out = result.ptr<float>(r);
          if (channels == 3) {
            for (size_t i = 0; i < rowValues; i += 3) {
              out[i] = tables[0][in[i]];
              out[i + 1] = tables[1][in[i + 1]];
              out[i + 2] = tables[2][in[i + 2]];
            }
          } else {
            for (size_t i = 0; i < rowValues; ++i) out[i] = tables[i % tables.size()][in[i]];
          }
        }
      });
      return result;
    }
    std::vector<double> factor(static_cast<size_t>(channels));
    std::vector<double> offset(static_cast<size_t>(channels));
    for (size_t c = 0; c < factor.size(); ++c) {
      factor[c] = 1.0 / (kPixelRange * m_bias[c]);
      offset[c] = -m_scale[c] / m_bias[c];
    }
    for (int r = 0; r < image.rows; ++r) {
      const float* in = image.ptr<float>(r);
      float* out = result.ptr<float>(r);
      for (size_t i = 0, c = 0; i < rowValues; ++i, c = c + 1 == factor.size() ? 0 : c + 1)
        out[i] = static_cast<float>(static_cast<double>(in[i]) * factor[c] + offset[c]);
    }
    return result;
  }

  int m_type = 0;
  std::vector<double> m_scale;  ///< subtracted, per channel
  std::vector<double> m_bias;   ///< divisors, per channel
};

const FactoryItem_Node<NormalizeByChannelNode> normalizeByChannelNodeFactory(NodeType_NormalizeByChannelNode);

}  // namespace

}  // namespace vindral
