// The graphs that the fault and thread tests drive, with their inputs, and one run of them through the
// public interface.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "vindral.h"

namespace vindral::test {

/// The bytes of every output that a run gives back, by name.
using Outputs = std::map<std::string, std::vector<unsigned char>>;

/// A graph's resource folders and configuration, the inputs it is fed and the outputs it gives back.
struct Pipeline {
  std::vector<std::u16string> folders;
  std::u16string config;
  cv::Mat image;                 ///< "image", 8-bit BGR
  std::u16string text;           ///< "text", when not empty
  std::vector<int32_t> outline;  ///< "outline", when not empty
  std::vector<std::string> outputs;

  /// createGraphByPath over the folders (at most four) and the configuration; allocates nothing itself.
  int create(GraphInterface** graph) const;
  /// Stores the inputs; the first code that is not 0.
  int feed(GraphInterface& graph) const;
};

/// Image nodes and word indices, no model.
Pipeline modelFreePipeline();
/// The example's line graph: a line cut out of a page and fitted for the two models, no model run.
Pipeline lineGraph();

/// Called with true before the run's own allocations for the test and with false after them.
using HarnessHook = void (*)(bool own);

/// Feeds, runs and copies every output out (removing it from the graph); the first code that is not 0, and
/// in `step` the operation that answered it.
int runOnce(GraphInterface& graph, const Pipeline& pipeline, Outputs& outputs, const char** step = nullptr,
            HarnessHook hook = nullptr);

}  // namespace vindral::test
