#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

/// Copies an interleaved image into channel-planar order: channel 0's rows, then channel 1's, and so on,
/// as 32-bit floats in a matrix of the image's shape, ready for a channel-first tensor. In: image.
/// Out: image.
class TransposeNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "Transpose node init param failed!!",
                      required("count", m_count, "Transpose node get count name failed!"));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "Transpose node inputNames size < 1!");
    cv::Mat image;
    if (!stream.takeMat(inputNames[0], image))
      return fail(Result_Failed, "Transpose node pop input data failed!");
    // The image's own channel count decides the result; the count only has to be usable as a list size.
    if (m_count < 0) return fail(Result_Failed, "Transpose node count is negative!");
    if (image.dims > 2) return fail(Result_Failed, "Transpose node input is not a two-dimensional image!");

    const int channels = image.channels();
    cv::Mat planar(image.rows, image.cols, CV_32FC(channels));
    if (image.empty()) return storeOutputs(stream, std::move(planar));
    cv::Mat values = image;
    if (image.depth() != CV_32F) image.convertTo(values, CV_32F);
    image.release();

    switch (channels) {
      case 1:
        values.copyTo(planar);
        break;
      case 3:
        toPlanes<3>(values, planar, channels);
        break;
      case 4:
        toPlanes<4>(values, planar, channels);
        break;
      default:
        toPlanes<0>(values, planar, channels);
    }
    return storeOutputs(stream, std::move(planar));
  }

  int getType() const override { return NodeType_TransposeNode; }

 private:
  /// One pass over the interleaved rows; `N` fixes the channel count for the common cases, 0 leaves it to
  /// `channels`.
  template <int N>
  static void toPlanes(const cv::Mat& values, cv::Mat& planar, int channels) {
    const size_t n = N > 0 ? static_cast<size_t>(N) : static_cast<size_t>(channels);
    const size_t cols = static_cast<size_t>(values.cols);
    const size_t plane = static_cast<size_t>(values.rows) * cols;
    float* out = planar.ptr<float>();
    for (int r = 0; r < values.rows; ++r) {
      const float* in = values.ptr<float>(r);
      float* row = out + static_cast<size_t>(r) * cols;
      for (size_t x = 0; x < cols; ++x)
        for (size_t c = 0; c < n; ++c) row[c * plane + x] = in[x * n + c];
    }
  }

  int m_count = 0;
};

const FactoryItem_Node<TransposeNode> transposeNodeFactory(NodeType_TransposeNode);

}  // namespace

}  // namespace vindral
