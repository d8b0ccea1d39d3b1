// A registry.reg that is a symbolic link (a user keeping settings in a
// dotfiles folder) stays a link: every write replaces the file it points to,
// atomically, and the link itself is left as the user made it. Only the
// user's own links are followed, and none by root, whose HOME may be a
// user's (sudo -E).
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFile.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace pr = platform::registry;
namespace fs = std::filesystem;
using storetest::readFile;

namespace {

pr::LONG writeValue(const std::string& name, const std::string& text) {
  pr::HKEY key = 0;
  pr::LONG status = pr::RegCreateKeyExA(pr::HKEY_CURRENT_USER, "SOFTWARE\\Kestrune\\Velmora", 0, "", 0,
                                        pr::KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != pr::ERROR_SUCCESS) return status;
  status = pr::RegSetValueExA(key, name, 0, pr::REG_SZ, reinterpret_cast<const std::uint8_t*>(text.c_str()),
                              static_cast<pr::DWORD>(text.size() + 1));
  pr::RegCloseKey(key);
  return status;
}

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// An ordinary user's id for the tests that run as root.
constexpr uid_t kOrdinaryUser = 65534;

// Runs body as an ordinary user: in a child process with that effective
// user when the tests run as root, else here. Failures inside count.
void asOrdinaryUser(const std::function<void()>& body) {
  if (::geteuid() != 0) return body();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setegid(kOrdinaryUser) != 0 || ::seteuid(kOrdinaryUser) != 0) ::_exit(3);
    body();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the part run as an ordinary user failed";
}

TEST(SymlinkedStore, WritesGoToTheLinkTargetAndTheLinkStays) {
  asOrdinaryUser([] {
  struct Case {
    std::string name;
    // Makes registry.reg in folder a link (chain) and returns the final target.
    std::function<fs::path(const fs::path& folder, const fs::path& dotfiles)> link;
  };
  const Case cases[] = {
      {"absolute link",
       [](const fs::path& folder, const fs::path& dotfiles) {
         fs::create_symlink(dotfiles / "velmora.reg", folder / "registry.reg");
         return dotfiles / "velmora.reg";
       }},
      {"relative link (relative to the link's folder, not the working folder)",
       [](const fs::path& folder, const fs::path& dotfiles) {
         fs::create_symlink(fs::path("..") / ".." / dotfiles.filename() / "velmora.reg", folder / "registry.reg");
         return dotfiles / "velmora.reg";
       }},
      {"chain of two links, the second relative",
       [](const fs::path& folder, const fs::path& dotfiles) {
         fs::create_symlink("real.reg", dotfiles / "middle.reg");
         fs::create_symlink(dotfiles / "middle.reg", folder / "registry.reg");
         return dotfiles / "real.reg";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    storetest::TempConfigHome home;
    const fs::path folder = home.registryFile().parent_path();
    const fs::path dotfiles = home.path().parent_path() / (home.path().filename().string() + "-dotfiles");
    fs::create_directories(folder);
    fs::create_directories(dotfiles);
    const fs::path target = c.link(folder, dotfiles);
    const std::string linkText = fs::read_symlink(home.registryFile()).string();
    // A relative link must not be read against the working folder.
    const fs::path workingFolder = fs::current_path();
    fs::current_path("/");

    // The target does not exist yet: the first write makes it.
    ASSERT_EQ(writeValue("IP", "1.1.1.1"), pr::ERROR_SUCCESS);
    ASSERT_TRUE(fs::exists(target));
    ::chmod(target.c_str(), 0640);
    ASSERT_EQ(writeValue("Sec", "5"), pr::ERROR_SUCCESS);

    EXPECT_TRUE(fs::is_symlink(home.registryFile()));
    EXPECT_EQ(fs::read_symlink(home.registryFile()).string(), linkText) << "the link is left as it was";
    const std::string text = readFile(target);
    EXPECT_NE(text.find("\"IP\"=\"1.1.1.1\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Sec\"=\"5\""), std::string::npos) << text;
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the target keeps its mode";
    // The lock stays beside the path every process opens; no temporary file
    // is left in either folder.
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
    for (const auto& name : entries(dotfiles)) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    fs::current_path(workingFolder);
    fs::remove_all(dotfiles);
  }
  });
}

TEST(SymlinkedStore, RootDoesNotFollowALink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  storetest::TempConfigHome home;
  const fs::path folder = home.registryFile().parent_path();
  fs::create_directories(folder);
  // A file the user could not write, named by the user's link.
  const fs::path precious = home.path() / "precious.conf";
  storetest::writeFile(precious, "root's own\n");
  fs::create_symlink(precious, home.registryFile());
  EXPECT_EQ(writeValue("IP", "1.1.1.1"), pr::ERROR_ACCESS_DENIED);
  EXPECT_EQ(readFile(precious), "root's own\n");
  EXPECT_TRUE(fs::is_symlink(home.registryFile()));
}

TEST(SymlinkedStore, AnotherUsersLinkIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user";
  storetest::TempConfigHome home;
  const fs::path folder = home.registryFile().parent_path();
  fs::create_directories(folder);
  const fs::path elsewhere = home.path() / "elsewhere.reg";
  storetest::writeFile(elsewhere, "someone else's\n");
  ::chmod(elsewhere.c_str(), 0666);  // writable to all: only the link's owner decides
  fs::create_symlink(elsewhere, home.registryFile());  // root's link
  for (const fs::path& p : {home.path(), folder}) ASSERT_EQ(::chown(p.c_str(), kOrdinaryUser, kOrdinaryUser), 0);
  asOrdinaryUser([&] {
    EXPECT_EQ(writeValue("IP", "1.1.1.1"), pr::ERROR_ACCESS_DENIED);
    EXPECT_EQ(readFile(elsewhere), "someone else's\n");
  });
}

TEST(SymlinkedStore, ALinkLoopIsRefusedAndLeftAlone) {
  storetest::TempConfigHome home;
  const fs::path folder = home.registryFile().parent_path();
  fs::create_directories(folder);
  fs::create_symlink("loop.reg", home.registryFile());
  fs::create_symlink("registry.reg", folder / "loop.reg");
  EXPECT_NE(writeValue("IP", "1.1.1.1"), pr::ERROR_SUCCESS);
  EXPECT_TRUE(fs::is_symlink(home.registryFile()));
  EXPECT_EQ(fs::read_symlink(home.registryFile()), "loop.reg");
}

}  // namespace
