#include "graph/NodeType.h"

#include <map>

namespace vindral {

namespace {

constexpr NodeTypeInfo kNodeTypes[] = {
    {NodeType_StartNode, "StartNode", "StartNode"},
    {NodeType_InputToCVMatNode, "InputToCVMatNode", "InputToCVMatNode"},
    {NodeType_InputToFloatArrayNode, "InputToFloatArrayNode", "InputToFloatArrayNode"},
    {NodeType_CheckInputDataNode, "CheckInputDataNode", "CheckInputDataNode"},
    {NodeType_CheckRuntimeMemNode, "CheckRuntimeMemNode", "CheckRuntimeMemNode"},
    {NodeType_ResizeNode, "ResizeNode", "ResizeNode"},
    {NodeType_ResizeLimitSizeNode, "ResizeLimitSizeNode", "ResizeLimitSizeNode"},
    {NodeType_PaddingNode, "PaddingNode", "PaddingNode"},
    {NodeType_PaddingFilterMinNode, "PaddingFilterMinNode", "PaddingFilterMinNode"},
    {NodeType_ConvertToNode, "ConvertToNode", "ConvertToNode"},
    {NodeType_NormalizeByChannelNode, "NormalizeByChannelNode", "NormalizeByChannelNode"},
    {NodeType_CvtColorNode, "CvtColorNode", "CvtColorNode"},
    {NodeType_TransposeNode, "TransposeNode", "TransposeNode"},
    {NodeType_PerspectiveTransformNode, "PerspectiveTransformNode", "PerspectiveTransformNode"},
    {NodeType_CvArithmeticNode, "CvArithmeticNode", "CvArithmeticNode"},
    {NodeType_CropNode, "CropNode", "CropNode"},
    {NodeType_ConcatNode, "ConcatNode", "ConcatNode"},
    {NodeType_CVMatToTensorNode, "CVMatToTensorNode", "CVMatToTensorNode"},
    {NodeType_CVMatVecToTensorNode, "CVMatVecToTensorNode", "CVMatVecToTensorNode"},
    {NodeType_TensorToFloatVecNode, "TensorToFloatVecNode", "TensorToFloatVecNode"},
    {NodeType_TensorToCVMatNode, "TensorToCVMatNode", "TensorToCVMatNode"},
    {NodeType_TensorToFloatTwoDimVecNode, "TensorToFloatTwoDimVecNode", "TensorToFloatTwoDimVecNode"},
    {NodeType_TwoDimFloatDataFilterNode, "TwoDimFloatDataFilterNode", "TwoDimFloatDataFilterNode"},
    {NodeType_CheckVecNotEmptyNode, "CheckVecNotEmptyNode", "CheckVecNotEmptyNode"},
    {NodeType_InferenceNode, "InferenceNode", "InferenceNode"},
    {NodeType_SigmoidNode, "SigmoidNode", "SigmoidNode"},
    {NodeType_EigenvalueNode, "EigenvalueNode", "EigenvalueNode"},
    {NodeType_SoftMaxNode, "SoftMaxNode", "SoftMaxNode"},
    {NodeType_NMSNode, "NMSNode", "NMSNode"},
    {NodeType_LoadModelNode, "LoadModelNode", nullptr},
    {NodeType_CVMatToInputDataNode, "CVMatToInputDataNode", "CVMatToInputDataNode"},
    {NodeType_OCRBoxDetectPostNode, "OCRBoxDetectPostNode", "OcrBoxDetectPostNode"},
    {NodeType_WordToIndexNode, "WordToIndexNode", "WordToIndexNode"},
    {NodeType_WordIndexPaddingNode, "WordIndexPaddingNode", "WordIndexPaddingNode"},
    {NodeType_Int32VectorToTensorNode, "Int32VectorToTensorNode", "Int32VectorToTensorNode"},
    {NodeType_OCRRecognizePostNode, "OCRRecognizePostNode", "OcrRecognizePostNode"},
    {NodeType_OCRRecWithBoxPostNode, "OCRRecWithBoxPostNode", "OcrRecWithBoxPostNode"},
    {NodeType_OCRRecognizePreNode, "OCRRecognizePreNode", "OcrRecognizePreNode"},
    {NodeType_QuardScannerPostNode, "QuardScannerPostNode", "QuardScannerPostNode"},
    {NodeType_ThresholdNode, "ThresholdNode", "ThresholdNode"},
    {NodeType_DilateNode, "DilateNode", "DilateNode"},
    {NodeType_FindMostRepresentativeAngleNode, "FindMostRepresentativeAngleNode",
     "FindMostRepresentativeAngleNode"},
    {NodeType_GetAnglesFromRectsNode, "GetAnglesFromRectsNode", "GetAnglesFromRectsNode"},
    {NodeType_BoxesFromBitmapNode, "BoxesFromBitmapNode", "BoxesFromBitmapNode"},
    {NodeType_AngleNormalizeNode, "AngleNormalizeNode", "AngleNormalizeNode"},
    {NodeType_RotationNode, "RotationNode", "RotationNode"},
    {NodeType_FinalNode, "FinalNode", "FinalNode"},
    {NodeType_RotateMatNode, "RotateMatNode", "RotateMatNode"},
    {NodeType_OCRDirectRecPostNode, "OCRDirectRecPostNode", "OcrDirectRecPostNode"},
    {NodeType_OCRBoxDetectDynamicPostNode, "OCRBoxDetectDynamicPostNode", "OcrBoxDetectDynamicPostNode"},
    {NodeType_PaddingFixedMultipleNode, "PaddingFixedMultipleNode", "PaddingFixedMultipleNode"},
};
static_assert(std::size(kNodeTypes) == kNodeTypeCount);

}  // namespace

std::span<const NodeTypeInfo> nodeTypeTable() {
  return kNodeTypes;
}

int nodeTypeId(std::string_view typeName) {
  static const std::map<std::string_view, int> ids = [] {
    std::map<std::string_view, int> map;
    for (const NodeTypeInfo& info : kNodeTypes) map.emplace(info.typeName, info.id);
    return map;
  }();
  const auto it = ids.find(typeName);
  return it == ids.end() ? -1 : it->second;
}

const char* nodeClassName(int id) {
  if (id < 0 || id >= kNodeTypeCount || !kNodeTypes[id].className) return "Node";
  return kNodeTypes[id].className;
}

}  // namespace vindral
