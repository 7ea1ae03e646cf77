// Every allocation that creating, running and destroying a graph makes is failed in turn, one per cycle,
// until a cycle makes no more: each failure must end in a result code, leak nothing, and leave a graph that
// was made usable once memory is there again. The leak check is the sanitiser's, at the end of the program.
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "FailingAllocator.h"
#include "support/TestSupport.h"
#include "vindral.h"

namespace vindral {
namespace {

using Outputs = std::map<std::string, std::vector<unsigned char>>;

/// A graph's configuration, resource folder, inputs and the outputs that a run gives back.
struct Pipeline {
  std::u16string folder;
  std::u16string config;
  std::function<int(GraphInterface&)> feed;  ///< stores the inputs; the first code that is not 0
  std::vector<std::string> outputs;
};

/// Counting, when a cycle is under test, stops while the test itself allocates.
class HarnessMemory {
 public:
  explicit HarnessMemory(test::FailNthAllocation* fail) : m_fail(fail) {
    if (m_fail) m_fail->pause();
  }
  ~HarnessMemory() {
    if (m_fail) m_fail->resume();
  }
  HarnessMemory(const HarnessMemory&) = delete;
  HarnessMemory& operator=(const HarnessMemory&) = delete;

 private:
  test::FailNthAllocation* m_fail;
};

/// The step of runOnce that answered last.
const char* lastStep = "";

/// Feeds, runs and copies every output out (removing it); the first code that is not 0.
int runOnce(GraphInterface& graph, const Pipeline& pipeline, Outputs& outputs,
            test::FailNthAllocation* fail) {
  lastStep = "setInput";
  if (const int code = pipeline.feed(graph)) return code;
  lastStep = "run";
  if (const int code = graph.run()) return code;
  for (const std::string& name : pipeline.outputs) {
    int32_t bytes = 0;
    lastStep = "getOutputByteSize";
    if (const int code = graph.getOutputByteSize(name.c_str(), &bytes)) return code;
    std::vector<unsigned char>* data;
    {
      const HarnessMemory own(fail);
      data = &outputs[name];
      data->assign(static_cast<size_t>(bytes), 0);
    }
    lastStep = "getOutput";
    if (const int code = graph.getOutput(name.c_str(), data->data())) return code;
  }
  return 0;
}

/// The outputs of one cycle with memory always there.
Outputs expectedOutputs(const Pipeline& pipeline) {
  const char16_t* folders[] = {pipeline.folder.c_str()};
  GraphInterface* graph = nullptr;
  Outputs outputs;
  EXPECT_EQ(createGraphByPath(folders, 1, pipeline.config.c_str(), &graph), 0);
  if (graph) {
    EXPECT_EQ(runOnce(*graph, pipeline, outputs, nullptr), 0) << test::errorText(*graph);
  }
  destroyGraph(&graph);
  return outputs;
}

/// Fails allocation n for n = 1, 2, ... through a whole cycle; the number of cycles that met a failure.
uint64_t failEveryAllocation(const Pipeline& pipeline) {
  const Outputs expected = expectedOutputs(pipeline);
  const char16_t* folders[] = {pipeline.folder.c_str()};
  uint64_t n = 1;
  for (;; ++n) {
    GraphInterface* graph = nullptr;
    Outputs outputs;
    test::FailNthAllocation fail(n);
    const int created = createGraphByPath(folders, 1, pipeline.config.c_str(), &graph);
    fail.pause();
    const bool failedInCreation = fail.failed();
    fail.resume();
    if (created != 0) {
      fail.pause();
      EXPECT_EQ(created, Result_CreateFailed) << "allocation " << n;
      EXPECT_EQ(graph, nullptr) << "allocation " << n;
      EXPECT_TRUE(failedInCreation) << "allocation " << n << ": creation failed with memory there";
      fail.resume();
    } else {
      const int ran = runOnce(*graph, pipeline, outputs, &fail);
      fail.pause();
      if (ran == 0) {
        // A failure that the graph worked around must not change what it gives back.
        EXPECT_TRUE(outputs == expected) << "allocation " << n << " failed and the run answered 0";
      } else {
        EXPECT_TRUE(fail.failed()) << "allocation " << n << ": the run failed with memory there";
        // A failure holds its text, except where a node answers "out of memory" on its own, silent as
        // hosts have always been told.
        size_t length = 0;
        EXPECT_EQ(graph->getErrorMsgLength(&length), 0);
        if (ran != Result_OutOfMemory) {
          EXPECT_GT(length, 0u) << "allocation " << n << ": " << lastStep << " answered " << ran
                                << " without an error text";
        }
      }
      if (fail.failed()) {
        // Memory is there again: the graph must work as a new one does.
        Outputs again;
        EXPECT_EQ(runOnce(*graph, pipeline, again, nullptr), 0)
            << "allocation " << n << ": " << test::errorText(*graph);
        EXPECT_TRUE(again == expected) << "allocation " << n << ": the next run differs";
      }
      fail.resume();
      destroyGraph(&graph);
    }
    if (!fail.failed()) break;
    if (::testing::Test::HasFailure()) break;  // the first cause is enough to read
  }
  ::testing::Test::RecordProperty("allocations", static_cast<int>(n - 1));
  return n - 1;
}

// The injector itself: each way to allocate fails when its turn comes, and only then.
TEST(AllocationFailure, TheNthRequestFailsWhicheverFunctionMakesIt) {
  struct Way {
    const char* name;
    void* (*allocate)();     // one request: the block, or null
    void (*release)(void*);  // gives a block back
  };
  constexpr auto byFree = [](void* block) { std::free(block); };
  struct alignas(64) Wide {
    char bytes[64];
  };
  const Way ways[] = {
      {"malloc", [] { return std::malloc(8); }, byFree},
      {"calloc", [] { return std::calloc(2, 8); }, byFree},
      {"realloc", [] { return std::realloc(nullptr, 8); }, byFree},
      {"posix_memalign",
       [] {
         void* block = nullptr;
         return posix_memalign(&block, 64, 8) == 0 ? block : nullptr;
       },
       byFree},
      {"aligned_alloc", [] { return aligned_alloc(64, 64); }, byFree},
      {"new",
       []() -> void* {
         try {
           return new std::array<char, 100>();
         } catch (const std::bad_alloc&) {
           return nullptr;
         }
       },
       [](void* block) { delete static_cast<std::array<char, 100>*>(block); }},
      {"new (nothrow)", []() -> void* { return new (std::nothrow) int(1); },
       [](void* block) { delete static_cast<int*>(block); }},
      {"aligned new",
       []() -> void* {
         try {
           return new Wide();
         } catch (const std::bad_alloc&) {
           return nullptr;
         }
       },
       [](void* block) { delete static_cast<Wide*>(block); }},
  };
  for (const Way& way : ways) {
    bool failures[3];
    uint64_t counted;
    {
      const test::FailNthAllocation fail(2);
      for (bool& failed : failures) {
        // Through a volatile object, so that the optimiser cannot drop the pair of calls.
        void* volatile block = way.allocate();
        failed = block == nullptr;
        if (block) way.release(block);
      }
      counted = fail.counted();
    }
    EXPECT_FALSE(failures[0]) << way.name;
    EXPECT_TRUE(failures[1]) << way.name;
    EXPECT_FALSE(failures[2]) << way.name;
    EXPECT_GE(counted, 3u) << way.name;  // a thrown std::bad_alloc takes a block of its own
  }
}

std::u16string sourcePath(const char* relative) {
  return (std::filesystem::path(VINDRAL_SOURCE_DIR) / relative).u16string();
}

/// A page-like image: dark text on a light ground.
cv::Mat textImage(int rows, int cols) {
  cv::Mat image(rows, cols, CV_8UC3, cv::Scalar(235, 230, 225));
  cv::putText(image, "Fail 1 in n", {6, rows * 2 / 3}, cv::FONT_HERSHEY_SIMPLEX, 0.9, cv::Scalar(20, 20, 30),
              2);
  return image;
}

TEST(AllocationFailure, EveryAllocationOfAModelFreeGraphFailsCleanly) {
  const test::TempDir dir;
  dir.write("lut.json", R"({"fail": 1, "every": 2, "allocation": 3})");
  dir.write("graph.json", R"({
  "node": {
    "start": {"nodeType": "StartNode"},
    "toMat": {"nodeType": "InputToCVMatNode"},
    "gray": {"nodeType": "CvtColorNode", "code": "GRAY"},
    "size": {"nodeType": "ResizeNode", "width": 40, "height": 24, "equalProportion": true},
    "threshold": {"nodeType": "ThresholdNode", "thresh": 100, "maxValue": 255},
    "dilate": {"nodeType": "DilateNode", "shapeType": 0, "kWidth": 3, "kHeight": 3},
    "toImage": {"nodeType": "CVMatToInputDataNode"},
    "words": {"nodeType": "WordToIndexNode", "lutFileName": "lut.json"},
    "pad": {"nodeType": "WordIndexPaddingNode", "maxLength": 6, "wordIndexPaddingType": 1,
            "wordIndexPaddingValue": 0},
    "final": {"nodeType": "FinalNode", "release": ["image"]}
  },
  "executor": {
    "executorType": "sequentialExecutor",
    "sequence": ["start", "toMat", "gray", "size", "threshold", "dilate", "toImage", "words", "pad",
                 "final"],
    "dataStream": {
      "toMat": {"input": ["image"], "output": ["mat"]},
      "gray": {"input": ["mat"], "output": ["grayMat"]},
      "size": {"input": ["grayMat"], "output": ["sized"]},
      "threshold": {"input": ["sized"], "output": ["binary"]},
      "dilate": {"input": ["binary"], "output": ["thick"]},
      "toImage": {"input": ["thick"], "output": ["mask"]},
      "words": {"input": ["text"], "output": ["indices"]},
      "pad": {"input": ["indices"], "output": ["padded"]}
    }
  }
})");
  const cv::Mat image = textImage(48, 160);
  const std::u16string text(u"every\0allocation\0fails\0", 23);
  const InputDesc imageInput = test::imageDesc(image.data, image.rows, image.cols, 3);
  const InputDesc textInput = test::textDesc(text.data(), static_cast<int>(text.size()));
  const Pipeline pipeline{dir.wide(),
                          (dir.path() / "graph.json").u16string(),
                          [&](GraphInterface& graph) {
                            if (const int code = graph.setInput("image", &imageInput)) return code;
                            return graph.setInput("text", &textInput);
                          },
                          {"mask"}};
  EXPECT_GT(failEveryAllocation(pipeline), 100u);
}

TEST(AllocationFailure, EveryAllocationOfTheOcrLineGraphFailsCleanly) {
  const cv::Mat image = textImage(64, 200);
  const int32_t outline[] = {4, 2, 4, 10, 2, 190, 14, 2, 188, 56, 2, 3, 50};
  const InputDesc imageInput = test::imageDesc(image.data, image.rows, image.cols, 3);
  const InputDesc outlineInput = test::wordsDesc(outline, static_cast<int>(std::size(outline)));
  const Pipeline pipeline{sourcePath("examples/ocr"),
                          sourcePath("examples/ocr/line.json"),
                          [&](GraphInterface& graph) {
                            if (const int code = graph.setInput("image", &imageInput)) return code;
                            return graph.setInput("outline", &outlineInput);
                          },
                          {"direction", "line"}};
  EXPECT_GT(failEveryAllocation(pipeline), 100u);
}

}  // namespace
}  // namespace vindral
