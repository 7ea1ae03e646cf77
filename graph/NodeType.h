// The fixed numbering of node classes, shared by the factory, the type-name table and every node's getType.
#pragma once

#include <span>
#include <string_view>

namespace vindral {

enum NodeType : int {
  NodeType_StartNode = 0,
  NodeType_InputToCVMatNode = 1,
  NodeType_InputToFloatArrayNode = 2,
  NodeType_CheckInputDataNode = 3,
  NodeType_CheckRuntimeMemNode = 4,
  NodeType_ResizeNode = 5,
  NodeType_ResizeLimitSizeNode = 6,
  NodeType_PaddingNode = 7,
  NodeType_PaddingFilterMinNode = 8,
  NodeType_ConvertToNode = 9,
  NodeType_NormalizeByChannelNode = 10,
  NodeType_CvtColorNode = 11,
  NodeType_TransposeNode = 12,
  NodeType_PerspectiveTransformNode = 13,
  NodeType_CvArithmeticNode = 14,
  NodeType_CropNode = 15,
  NodeType_ConcatNode = 16,
  NodeType_CVMatToTensorNode = 17,
  NodeType_CVMatVecToTensorNode = 18,
  NodeType_TensorToFloatVecNode = 19,
  NodeType_TensorToCVMatNode = 20,
  NodeType_TensorToFloatTwoDimVecNode = 21,
  NodeType_TwoDimFloatDataFilterNode = 22,
  NodeType_CheckVecNotEmptyNode = 23,
  NodeType_InferenceNode = 24,
  NodeType_SigmoidNode = 25,
  NodeType_EigenvalueNode = 26,
  NodeType_SoftMaxNode = 27,
  NodeType_NMSNode = 28,
  NodeType_LoadModelNode = 29,
  NodeType_CVMatToInputDataNode = 30,
  NodeType_OCRBoxDetectPostNode = 31,
  NodeType_WordToIndexNode = 32,
  NodeType_WordIndexPaddingNode = 33,
  NodeType_Int32VectorToTensorNode = 34,
  NodeType_OCRRecognizePostNode = 35,
  NodeType_OCRRecWithBoxPostNode = 36,
  NodeType_OCRRecognizePreNode = 37,
  NodeType_QuardScannerPostNode = 38,
  NodeType_ThresholdNode = 39,
  NodeType_DilateNode = 40,
  NodeType_FindMostRepresentativeAngleNode = 41,
  NodeType_GetAnglesFromRectsNode = 42,
  NodeType_BoxesFromBitmapNode = 43,
  NodeType_AngleNormalizeNode = 44,
  NodeType_RotationNode = 45,
  NodeType_FinalNode = 46,
  NodeType_RotateMatNode = 47,
  NodeType_OCRDirectRecPostNode = 48,
  NodeType_OCRBoxDetectDynamicPostNode = 49,
  NodeType_PaddingFixedMultipleNode = 50,
};

inline constexpr int kNodeTypeCount = 51;

struct NodeTypeInfo {
  NodeType id;
  const char* typeName;   ///< the value of "nodeType" in a configuration
  const char* className;  ///< null for an id that names no class
};

/// The 51 entries, in id order.
std::span<const NodeTypeInfo> nodeTypeTable();

/// The id for a "nodeType" value (exact, case-sensitive), or -1.
int nodeTypeId(std::string_view typeName);

/// The class name for an id, or "Node" for an id outside the table or without a class.
const char* nodeClassName(int id);

}  // namespace vindral
