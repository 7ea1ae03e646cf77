#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

/// Copies a matrix's elements into a new input record (packed rows; a view is copied row by row). In:
/// image (taken). Out: input record; several names share its one buffer.
class CVMatToInputDataNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(config, "CVMatToInputData node init param failed!!");
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "CVMatToInputData node inputNames size < 1!");
    cv::Mat image;
    if (!stream.takeMat(inputNames[0], image))
      return fail(Result_Failed, "CVMatToInputData node pop mat data failed!");

    const size_t bytes = image.total() * image.elemSize();
    InputData record;
    record.pData = SharedBuffer::allocate(bytes);
    if (!record.pData) return Result_OutOfMemory;  // silent: as hosts have always been told
    if (bytes > 0) {
      // A header of the same shape over the new block: copying into it packs the rows of a view.
      cv::Mat packed(image.dims, image.size.p, image.type(), record.pData.data());
      image.copyTo(packed);
    }
    record.dim0 = 1;
    record.channel = image.channels();
    record.height = image.rows;
    record.width = image.cols;
    record.length = 1;
    record.stride = 0;
    record.imageExtra = 1;
    record.textExtra = 0;
    return storeOutputs(stream, std::move(record));
  }

  int getType() const override { return NodeType_CVMatToInputDataNode; }
};

const FactoryItem_Node<CVMatToInputDataNode> cvMatToInputDataNodeFactory(NodeType_CVMatToInputDataNode);

}  // namespace

}  // namespace vindral
