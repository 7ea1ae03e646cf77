#include "ChildProcess.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

namespace vindral::test {

namespace {

constexpr const char* kRoleVariable = "VINDRAL_TEST_CHILD_ROLE";
constexpr const char* kArgumentVariable = "VINDRAL_TEST_CHILD_ARGUMENT";
constexpr const char* kReadyVariable = "VINDRAL_TEST_CHILD_READY";

std::map<std::string, ChildRole>& roles() {
  static std::map<std::string, ChildRole> known;
  return known;
}

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

/// In a child process, runs its role in place of the tests. The tests' environments are set up after every
/// static object of the program exists, so every role is known by then.
class RoleRunner final : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string role = variable(kRoleVariable);
    if (role.empty()) return;
    const auto found = roles().find(role);
    std::_Exit(found == roles().end() ? 125 : found->second(variable(kArgumentVariable)));
  }
};

[[maybe_unused]] ::testing::Environment* const kRoleRunner =
    ::testing::AddGlobalTestEnvironment(new RoleRunner);

}  // namespace

ChildRoleRegistration::ChildRoleRegistration(const char* name, ChildRole role) {
  roles()[name] = role;
}

void signalReady() {
  std::ofstream(variable(kReadyVariable)) << "ready\n";
}

void waitToBeEnded() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

ChildProcess ChildProcess::start(const std::string& role, const std::string& argument,
                                 const std::vector<std::string>& environment) {
  static std::random_device seed;
  ChildProcess child;
  child.m_readyFile =
      (std::filesystem::temp_directory_path() / ("vindral-child-" + std::to_string(seed()) + ".ready"))
          .string();
  // Appended piece by piece: GCC 12 warns falsely about operator+ on these strings at -O2.
  const auto setting = [](const char* name, const std::string& value) {
    std::string text(name);
    text += '=';
    text += value;
    return text;
  };
  std::vector<std::string> changes = environment;
  changes.push_back(setting(kRoleVariable, role));
  changes.push_back(setting(kArgumentVariable, argument));
  changes.push_back(setting(kReadyVariable, child.m_readyFile));
  child.m_process = child::startSelf(changes);
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_process(std::exchange(other.m_process, -1)), m_readyFile(std::move(other.m_readyFile)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    kill();
    m_process = std::exchange(other.m_process, -1);
    m_readyFile = std::move(other.m_readyFile);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  kill();
}

bool ChildProcess::waitUntilReady(int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (m_process >= 0 && std::chrono::steady_clock::now() < until) {
    std::error_code ignored;
    if (std::filesystem::exists(m_readyFile, ignored)) return true;
    if (child::hasEnded(m_process)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void ChildProcess::kill() {
  if (m_process < 0) return;
  child::kill(m_process);
  child::wait(std::exchange(m_process, -1));
  std::error_code ignored;
  std::filesystem::remove(m_readyFile, ignored);
}

int ChildProcess::wait() {
  if (m_process < 0) return -1;
  const int code = child::wait(std::exchange(m_process, -1));
  std::error_code ignored;
  std::filesystem::remove(m_readyFile, ignored);
  return code;
}

}  // namespace vindral::test
