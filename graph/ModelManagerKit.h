// The interface of the suite's model-manager component, which names an application's resource directories
// and configuration file. A component that exports QelGetKitClassObject with this interface can stand in.
#pragma once

#include <cstdint>

#include "platform/automation.h"

namespace vindral {

/// A component class identifier, laid out as the platform's GUID.
struct KitClassId {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(KitClassId) == 16);

inline bool operator==(const KitClassId& a, const KitClassId& b) {
  if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.data4[i] != b.data4[i]) return false;
  return true;
}

/// {21790D86-6ECA-482C-8AA5-DECA3B4C8F68}
inline constexpr KitClassId kModelManagerClassId = {
    0x21790D86, 0x6ECA, 0x482C, {0x8A, 0xA5, 0xDE, 0xCA, 0x3B, 0x4C, 0x8F, 0x68}};

/// Reference-counted component interface. Slots 0 to 2 are the usual query, add-reference and release.
class ModelManagerKit {
 public:
  virtual int32_t queryInterface(const KitClassId& interfaceId, void** out) = 0;
  virtual uint32_t addRef() = 0;
  virtual uint32_t release() = 0;
  /// Slot 3: the directories (a one-dimensional array of strings) and the configuration file of the
  /// application `appName`. The caller owns both afterwards, and frees them also when the answer is false.
  virtual bool queryModelPaths(const char* appName, platform::AutoArray** directories,
                               platform::AutoString* configPath) = 0;

 protected:
  ~ModelManagerKit() = default;
};

/// The component's entry point: fills *out with the interface for `classId`.
using GetKitClassObjectFn = int32_t (*)(const KitClassId* classId, void** out);
inline constexpr const char* kGetKitClassObjectName = "QelGetKitClassObject";

}  // namespace vindral
