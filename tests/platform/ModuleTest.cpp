// Loading modules through the neutral header, with fixtures of the test's own: a component whose dependency
// lies only beside it, copied together into a folder whose name has spaces and non-ASCII characters.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/PlatformTestSupport.h"
#include "platform/module.h"
#include "platform/system.h"
#include "platform/text.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

using platform::Module;

using ValueFunction = int (*)();

std::filesystem::path executableFolder() {
  return std::filesystem::path(platform::executablePath()).parent_path();
}

// The component and its dependency, copied into a folder of their own.
class ModuleTest : public ::testing::Test {
 protected:
  ModuleTest() : folder(dir.path() / std::filesystem::path(u"with space \u00FC\u4E2D")) {
    std::filesystem::create_directory(folder);
    const std::filesystem::path built = executableFolder();
    std::filesystem::copy_file(built / VINDRAL_TEST_COMPONENT, folder / VINDRAL_TEST_COMPONENT);
    std::filesystem::copy_file(built / VINDRAL_TEST_DEPENDENCY,
                               folder / std::filesystem::path(VINDRAL_TEST_DEPENDENCY).filename());
  }

  std::u16string component() const { return (folder / VINDRAL_TEST_COMPONENT).u16string(); }

  const test::TempDir dir;
  const std::filesystem::path folder;
};

// The dependency is in none of the folders that the loader searches for the test program. Where a module's
// dependencies are found through its own run path (the build's), this passes whatever the layer does.
TEST_F(ModuleTest, FindsAComponentsDependencyBesideItAndLeavesTheSearchDirectoryAlone) {
  const test::TempDir elsewhere;
  test::setProcessSearchDirectory(elsewhere.wide());
  const std::optional<std::u16string> before = test::processSearchDirectory();
  {
    const Module module = Module::load(component());
    ASSERT_TRUE(module);
    const auto value = reinterpret_cast<ValueFunction>(module.symbol("vindralTestComponentValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value(), 42);
    EXPECT_EQ(module.symbol("noSuchExport"), nullptr);
  }
  EXPECT_EQ(test::processSearchDirectory(), before);
  test::setProcessSearchDirectory(std::nullopt);
}

// A module found loaded holds a reference of its own: releasing it leaves the loader's, and once both are
// released the module is gone.
TEST_F(ModuleTest, AModuleFoundLoadedHoldsAReferenceOfItsOwn) {
  const std::u16string fileName = platform::utf8ToUtf16(VINDRAL_TEST_COMPONENT);
  EXPECT_FALSE(Module::findLoaded(fileName));
  Module loaded = Module::load(component());
  ASSERT_TRUE(loaded);
  { const Module found = Module::findLoaded(fileName); }
  const Module again = Module::findLoaded(fileName);
  ASSERT_TRUE(again) << "releasing the module found took the loader's reference";
  ASSERT_NE(again.symbol("vindralTestComponentValue"), nullptr);
  loaded = Module();
  EXPECT_TRUE(Module::findLoaded(fileName));
}

TEST_F(ModuleTest, AModuleReleasedByEveryHolderIsGone) {
  const std::u16string fileName = platform::utf8ToUtf16(VINDRAL_TEST_COMPONENT);
  {
    const Module loaded = Module::load(component());
    const Module found = Module::findLoaded(fileName);
    ASSERT_TRUE(found);
  }
  EXPECT_FALSE(Module::findLoaded(fileName));
}

TEST(Module, RefusesWhatCannotBeLoaded) {
  const test::TempDir dir;
  EXPECT_FALSE(Module::load((dir.path() / "missing").u16string()));
  EXPECT_FALSE(Module::load(dir.write("not-a-module", "text").u16string()));
  EXPECT_FALSE(Module::load(u""));
  EXPECT_FALSE(Module::findLoaded(platform::moduleFileName(u"vindral_no_such_module")));
}

TEST(Module, KnowsTheModuleOfItsOwnCode) {
  // Linked into the test program, the layer's code is in the program's own module.
  EXPECT_EQ(platform::ownModulePath(), platform::executablePath());
  EXPECT_TRUE(platform::pinOwnModule());
  EXPECT_TRUE(platform::pinOwnModule());
}

}  // namespace
}  // namespace vindral
