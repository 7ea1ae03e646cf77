// The library's exported functions. Each is an exception barrier of its own.
#include <new>

#include "graph/Graph.h"

namespace vindral {
namespace {

/// Runs a graph's initialisation behind its barrier; a graph that fails to initialise is destroyed.
template <class F>
Graph* createInitialised(F&& initialise) noexcept {
  Graph* graph = new (std::nothrow) Graph();
  if (!graph) return nullptr;
  if (graph->guarded("init", [&] { return initialise(*graph); }) != 0) {
    graph->destroy();
    return nullptr;
  }
  return graph;
}

template <class... Args>
int reportExported(int code, Site site, const Args&... args) noexcept {
  return report(nullptr, nullptr, code, site, args...);
}

}  // namespace
}  // namespace vindral

using vindral::Graph;
using vindral::GraphInterface;

VINDRAL_API int32_t createGraph(const char* appName, GraphInterface** out) {
  if (!appName) return vindral::reportExported(vindral::Result_Failed, "app name is NULL!");
  if (!out) return vindral::reportExported(vindral::Result_Failed, "graph is NULL!");
  if (*out) return 0;
  Graph* graph = vindral::createInitialised([&](Graph& g) { return g.init(appName); });
  *out = graph;
  return graph ? 0 : vindral::Result_CreateFailed;
}

VINDRAL_API int32_t createGraphByPath(const char16_t* const* directories, int32_t count,
                                      const char16_t* configPath, GraphInterface** out) {
  bool valid = directories && count >= 1 && configPath;
  for (int32_t i = 0; valid && i < count; ++i) valid = directories[i] != nullptr;
  if (!valid) return vindral::reportExported(vindral::Result_Failed, "path is NULL!");
  if (!out) return vindral::reportExported(vindral::Result_Failed, "graph is NULL!");
  Graph* graph = vindral::createInitialised([&](Graph& g) { return g.init(directories, count, configPath); });
  if (!graph) return vindral::Result_CreateFailed;
  *out = graph;
  return 0;
}

VINDRAL_API int32_t destroyGraph(GraphInterface** graph) {
  if (graph && *graph) {
    (*graph)->destroy();
    *graph = nullptr;
  }
  return 0;
}
