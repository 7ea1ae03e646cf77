// A temporary folder for a benchmark's configuration and resources, removed at the end.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

struct BenchFolder {
  explicit BenchFolder(const std::string& prefix) {
    path = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
    std::filesystem::create_directories(path / "resources");
  }
  ~BenchFolder() { std::filesystem::remove_all(path); }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
  std::filesystem::path path;
};
