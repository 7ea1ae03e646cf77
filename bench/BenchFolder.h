// A temporary folder for a benchmark's configuration and resources, removed at the end.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "vindral.h"

struct BenchFolder {
  explicit BenchFolder(const std::string& prefix) {
    path = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
    std::filesystem::create_directories(path / "resources");
  }
  ~BenchFolder() { std::filesystem::remove_all(path); }
  /// A graph of `config` over the folder's resources, or null when creation fails.
  vindral::GraphInterface* createGraph(const std::string& config) const {
    std::ofstream(path / "graph.json") << config;
    const std::u16string configPath = (path / "graph.json").u16string();
    const std::u16string resources = (path / "resources").u16string();
    const char16_t* directories[] = {resources.c_str()};
    vindral::GraphInterface* graph = nullptr;
    return createGraphByPath(directories, 1, configPath.c_str(), &graph) == 0 ? graph : nullptr;
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
  std::filesystem::path path;
};
