#include "productenv/Registry.h"

#include <mutex>

#include "platform/system.h"

namespace vindral {

namespace {
constexpr platform::RegistryView kViewOrder[] = {
    platform::RegistryView::Default, platform::RegistryView::Bits64, platform::RegistryView::Bits32};
}  // namespace

std::optional<std::u16string> readRegistryString(const platform::RegistryHive& hive,
                                                 std::u16string_view subkey, std::u16string_view name,
                                                 size_t capacity) {
  std::optional<platform::RegistryKey> key;
  for (const platform::RegistryView view : kViewOrder)
    if ((key = hive.openKey(subkey, view))) break;
  if (!key) return std::nullopt;
  const auto value = key->query(name);
  if (!value || (value->type != platform::RegistryValueType::String &&
                 value->type != platform::RegistryValueType::ExpandString))
    return std::nullopt;
  const size_t units = value->data.size() / sizeof(char16_t);
  if (units > capacity) return std::nullopt;
  std::u16string text;
  for (size_t i = 0; i < units; ++i) {
    const auto unit = static_cast<char16_t>(value->data[2 * i] | (value->data[2 * i + 1] << 8));
    if (unit == u'\0') return text;
    text.push_back(unit);
  }
  // Stored without its zero: it must still leave room for one.
  if (units == capacity) return std::nullopt;
  return text;
}

std::u16string readUserThenMachineValue(const platform::RegistryHive& user,
                                        const platform::RegistryHive& machine, std::u16string_view subkey,
                                        std::u16string_view name) {
  if (user) {
    if (auto text = readRegistryString(user, subkey, name, kRegistryTextCapacity); text && !text->empty())
      return *text;
  }
  return readRegistryString(machine, subkey, name, kRegistryTextCapacity).value_or(std::u16string());
}

std::u16string readUserThenMachineValue(std::u16string_view subkey, std::u16string_view name) {
  return readUserThenMachineValue(interactiveUserHive(), platform::RegistryHive::localMachine(), subkey,
                                  name);
}

platform::RegistryHive interactiveUserHive() {
  static std::mutex mutex;
  static platform::RegistryHive hive;
  const std::lock_guard<std::mutex> lock(mutex);
  if (!hive) {
    const platform::InteractiveUserScope asInteractiveUser;
    hive = platform::RegistryHive::openThreadUser();
  }
  return hive;
}

}  // namespace vindral
