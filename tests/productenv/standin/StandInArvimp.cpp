// Stand-in for the suite's packaged-installation library: answers the folder named by the environment
// variable ARVIMP_APPDATA, or null when it is unset.
#include <cstdlib>
#include <string>

#include "productenv/PackagedInstallation.h"

extern "C" __attribute__((visibility("default"))) const char16_t* appDataPath(void*) {
  static std::u16string answer;  // ours, valid until the next call, as the interface says
  const char* folder = std::getenv("ARVIMP_APPDATA");
  if (!folder) return nullptr;
  answer.clear();
  for (const char* c = folder; *c; ++c) answer.push_back(static_cast<unsigned char>(*c));  // ASCII test paths
  return answer.c_str();
}
