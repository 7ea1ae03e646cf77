#include <gtest/gtest.h>

#include "graph/DataStream.h"

namespace vindral {
namespace {

TEST(DataStream, QueriesLeaveTheStreamAsItWas) {
  DataStream stream;
  EXPECT_EQ(stream.getType("absent"), VarType_None);
  EXPECT_EQ(stream.size(), 0u);
  stream["number"].set(int32_t{3});
  float f = 1.0f;
  EXPECT_FALSE(stream.takeFloat("number", f));
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(stream.getType("number"), VarType_Int);
  int32_t i = 0;
  EXPECT_TRUE(stream.takeInt("number", i));
  EXPECT_EQ(i, 3);
  EXPECT_EQ(stream.getType("number"), VarType_None);
  EXPECT_EQ(stream.erase("number"), 0u);
}

TEST(DataStream, ListsNamesInByteOrder) {
  DataStream stream;
  for (const char* name : {"b", "B", "a", "\xC3\xA9", "_"}) stream.setWString(name, u"x");
  std::vector<std::string> names;
  DataStream::getNames(stream.begin(), stream.end(), names);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "_", "a", "b", "\xC3\xA9"}));
}

TEST(DataStream, TakeMovesTheMatrixAndKeepsItsPixels) {
  DataStream stream;
  const cv::Mat image(3, 4, CV_8UC1, cv::Scalar(5));
  stream.setMat("image", image);
  cv::Mat taken;
  ASSERT_TRUE(stream.takeMat("image", taken));
  EXPECT_EQ(taken.data, image.data);  // shared, not copied
  EXPECT_EQ(stream.getType("image"), VarType_None);
}

TEST(VarValue, EmptinessLooksAtTheListsWhateverTheTag) {
  VarValue value;
  value.setFloatVec({1.0f});
  EXPECT_FALSE(value.isEmpty());
  value.setFloat(2.0f);  // the float list stays behind the new tag
  EXPECT_EQ(value.getType(), VarType_Float);
  EXPECT_FALSE(value.isEmpty());

  VarValue flag;
  flag.setBool(true);
  EXPECT_TRUE(flag.isEmpty());
  VarValue record;
  record.setInputData(InputData{});
  EXPECT_TRUE(record.isEmpty());

  DataStream stream;
  stream["list"].setFloatVec({1.0f, 2.0f});
  stream["list"] = VarValue();
  EXPECT_EQ(stream.getType("list"), VarType_None);
  EXPECT_TRUE(stream.find("list")->isEmpty());
}

TEST(VarValue, GettersRefuseOtherKindsAndLeaveTheTarget) {
  VarValue value;
  value.setWString(u"text");
  FloatVec floats{7.0f};
  EXPECT_FALSE(value.getFloatVec(floats));
  EXPECT_EQ(floats, FloatVec{7.0f});
  std::u16string text;
  EXPECT_TRUE(value.getWString(text));
  EXPECT_EQ(text, u"text");
  VarValue copy = value;
  VarValue& alias = copy;
  copy = alias;  // self-assignment keeps the value
  EXPECT_TRUE(copy.getWString(text));
  EXPECT_EQ(text, u"text");
}

TEST(SharedBuffer, CopiesShareTheBlockUntilTheLastHolderLetsGo) {
  InputData record;
  record.pData = SharedBuffer::allocate(16);
  ASSERT_TRUE(record.pData);
  {
    InputData copy = record;
    EXPECT_EQ(copy.pData.data(), record.pData.data());
    EXPECT_EQ(copy.pData.size(), 16u);
    record.releaseBuffers();
    EXPECT_FALSE(record.pData);
    EXPECT_TRUE(copy.pData);  // still held by the copy
  }
  EXPECT_TRUE(SharedBuffer::allocate(0));  // an empty block is still a block
}

TEST(ReleaseTensorData, NullsEveryRecordAndIsHarmlessTwice) {
  TensorVec tensors = {ZETensor{"a", {}, SharedBuffer::allocate(8)}, ZETensor{}};
  TensorVec shared = tensors;
  releaseTensorData(tensors);
  EXPECT_FALSE(tensors[0].data);
  EXPECT_FALSE(tensors[1].data);
  EXPECT_EQ(tensors[0].name, "a");
  releaseTensorData(tensors);
  EXPECT_TRUE(shared[0].data);  // another holder keeps the bytes alive
}

TEST(TensorByteSize, MultipliesInSixtyFourBitsAndRefusesWhatDoesNotFit) {
  EXPECT_EQ(tensorByteSize(TensorParams{{1, 3, 2, 2}, TensorType_Float32, 4}), 48);
  EXPECT_EQ(tensorByteSize(TensorParams{{65536, 65536, 4, 1}, TensorType_Float32, 4}), int64_t{1} << 36);
  EXPECT_EQ(tensorByteSize(TensorParams{{-1, 1, 1, 1}, TensorType_Float32, 4}), -1);
  const int32_t big = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(tensorByteSize(TensorParams{{big, big, big, 1}, TensorType_Float32, 4}), -1);
}

struct RowsCase {
  std::vector<int32_t> words;
  size_t count;
  std::vector<std::vector<int32_t>> rows;
};

TEST(DecodeIntRows, ReadsRowsAndRefusesAnyCountThatRunsPastTheWords) {
  const RowsCase cases[] = {
      {{2, 2, 10, 20, 1, 5}, 6, {{10, 20}, {5}}},
      {{2, 2, 10, 20, 1, 5}, 5, {}},
      {{1, 0}, 2, {{}}},
      {{0}, 1, {}},
      {{}, 0, {}},
      {{1, 3, 7}, 3, {}},
      {{3, 1, 4}, 3, {}},
      {{1, 2, 8, 9, 99}, 5, {{8, 9}}},
      {{-1, 5}, 2, {}},
      {{1, -2, 5}, 3, {}},
      {{std::numeric_limits<int32_t>::max(), 1}, 2, {}},
  };
  for (const RowsCase& c : cases) EXPECT_EQ(decodeIntRows(c.words.data(), c.count), c.rows);
}

}  // namespace
}  // namespace vindral
