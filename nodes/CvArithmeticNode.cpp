#include "graph/Conditions.h"
#include "graph/Node.h"
#include "vindral.h"

namespace vindral {

namespace {

enum MathArithmetic : int {
  MathArithmetic_Add = 0,
  MathArithmetic_Subtract = 1,
  MathArithmetic_Multiply = 2,
  MathArithmetic_Divide = 3,
};

/// Adds, subtracts, multiplies or divides each channel k by component k of a four-value constant, keeping
/// the element type. In: image. Out: image.
class CvArithmeticNode final : public Node {
 public:
  bool init(const ConfigMap& config) override {
    return readParams(
        config, "CvArithmeticNode node init param failed!!",
        required("mathArithmetic", m_operation, "CvArithmeticNode node get arithmeticType failed!"),
        required("scalarArray", m_operand, "CvArithmeticNode node get scalar array failed!", fourValues));
  }

  int forwrad(DataStream& stream) override {
    if (inputNames.empty()) return fail(Result_Failed, "CvArithmetic node inputNames size is 0!");
    cv::Mat image;
    if (!stream.takeMat(inputNames[0], image))
      return fail(Result_Failed, "CvArithmetic node pop input data failed!");

    const cv::Scalar operand(m_operand[0], m_operand[1], m_operand[2], m_operand[3]);
    // Always into a new matrix: another entry of the stream may share the source's pixels.
    cv::Mat result;
    switch (m_operation) {
      case MathArithmetic_Add:
        cv::add(image, operand, result);
        break;
      case MathArithmetic_Subtract:
        cv::subtract(image, operand, result);
        break;
      case MathArithmetic_Multiply:
        cv::multiply(image, operand, result, 1);
        break;
      case MathArithmetic_Divide:
        cv::divide(image, operand, result, 1);
        break;
      default:
        return Result_InvalidInput;  // silent: as configurations have always been told
    }
    return storeOutputs(stream, std::move(result));
  }

  int getType() const override { return NodeType_CvArithmeticNode; }

 private:
  int m_operation = 0;
  std::vector<double> m_operand;
};

const FactoryItem_Node<CvArithmeticNode> cvArithmeticNodeFactory(NodeType_CvArithmeticNode);

}  // namespace

}  // namespace vindral
