// Every allocation that creating, running and destroying a graph makes is failed in turn, one per cycle,
// until a cycle makes no more: each failure must end in a result code, leak nothing, and leave a graph that
// was made usable once memory is there again. The leak check is the sanitiser's, at the end of the program.
#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "FailingAllocator.h"
#include "Pipelines.h"
#include "support/TestSupport.h"
#include "vindral.h"

namespace vindral {
namespace {

using test::Outputs;
using test::Pipeline;

/// Counting stops while the test itself allocates.
void harnessMemory(bool own) {
  if (own)
    test::FailNthAllocation::pause();
  else
    test::FailNthAllocation::resume();
}

/// The outputs of one cycle with memory always there.
Outputs expectedOutputs(const Pipeline& pipeline) {
  GraphInterface* graph = nullptr;
  Outputs outputs;
  EXPECT_EQ(pipeline.create(&graph), 0);
  if (graph) {
    EXPECT_EQ(test::runOnce(*graph, pipeline, outputs), 0) << test::errorText(*graph);
  }
  destroyGraph(&graph);
  return outputs;
}

/// Fails allocation n for n = 1, 2, ... through a whole cycle; the number of allocations in a cycle.
uint64_t failEveryAllocation(const Pipeline& pipeline) {
  const Outputs expected = expectedOutputs(pipeline);
  uint64_t n = 1;
  for (;; ++n) {
    GraphInterface* graph = nullptr;
    Outputs outputs;
    const test::FailNthAllocation fail(n);
    const int created = pipeline.create(&graph);
    test::FailNthAllocation::pause();
    if (created != 0) {
      EXPECT_EQ(created, Result_CreateFailed) << "allocation " << n;
      EXPECT_EQ(graph, nullptr) << "allocation " << n;
      EXPECT_TRUE(fail.failed()) << "allocation " << n << ": creation failed with memory there";
    } else {
      const char* step = "";
      test::FailNthAllocation::resume();
      const int ran = test::runOnce(*graph, pipeline, outputs, &step, harnessMemory);
      test::FailNthAllocation::pause();
      if (ran == 0) {
        // A failure that the graph worked around must not change what it gives back.
        EXPECT_TRUE(outputs == expected) << "allocation " << n << " failed and the run answered 0";
      } else {
        EXPECT_TRUE(fail.failed()) << "allocation " << n << ": " << step << " failed with memory there";
        // A failure holds its text, except where a node answers "out of memory" on its own, silent as
        // hosts have always been told.
        size_t length = 0;
        EXPECT_EQ(graph->getErrorMsgLength(&length), 0);
        if (ran != Result_OutOfMemory) {
          EXPECT_GT(length, 0u) << "allocation " << n << ": " << step << " answered " << ran
                                << " without an error text";
        }
      }
      if (fail.failed()) {
        // Memory is there again: the graph must work as a new one does.
        Outputs again;
        EXPECT_EQ(test::runOnce(*graph, pipeline, again), 0)
            << "allocation " << n << ": " << test::errorText(*graph);
        EXPECT_TRUE(again == expected) << "allocation " << n << ": the next run differs";
      }
      test::FailNthAllocation::resume();
      destroyGraph(&graph);
      test::FailNthAllocation::pause();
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

TEST(AllocationFailure, EveryAllocationOfAModelFreeGraphFailsCleanly) {
  EXPECT_GT(failEveryAllocation(test::modelFreePipeline()), 100u);
}

TEST(AllocationFailure, EveryAllocationOfTheOcrLineGraphFailsCleanly) {
  EXPECT_GT(failEveryAllocation(test::lineGraph()), 100u);
}

}  // namespace
}  // namespace vindral
