/*
 * Tests writing and removing the start-up entry. For the current user this is a Run value in the
 * registry and an autostart desktop file whose Exec line must give back the program and its
 * arguments. parseExec is a separate reader of Exec values, and execValue takes the Exec line out
 * of a file; together they check execLine and the written file. The helper runs as a child process
 * in several modes. In one it waits after starting, so the test can replace or delete its
 * executable before it writes the entry.
 */
#include "app/store/ModMain.h"
#include "app/store/Reg.h"
#include "platform/autostart/AutostartEntry.h"
#include "platform/registry/Registry.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>

// posix_spawn passes this environment to the helpers unchanged.
extern char** environ;

namespace pr = platform::registry;
using storetest::readFile;
using storetest::runProcess;

namespace {

// Reads an Exec value back into argv by the Desktop Entry rules, written
// independently of the writer: string escapes first, then quoting, then
// field codes. nullopt for anything the rules do not allow.
std::optional<std::vector<std::string>> parseExec(const std::string& value) {
  std::string unescaped;
  // First pass: string escapes. A lone backslash at the end, or an escape letter outside s, n, t,
  // r and backslash, makes the whole value invalid.
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      unescaped += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case 's': unescaped += ' '; break;
      case 'n': unescaped += '\n'; break;
      case 't': unescaped += '\t'; break;
      case 'r': unescaped += '\r'; break;
      case '\\': unescaped += '\\'; break;
      default: return std::nullopt;
    }
  }
  // Second pass: words are split on spaces, and repeated spaces add no empty words. A quoted run
  // joins the current word without ending it, so "" yields one empty argument. Inside quotes, only
  // a quote, backtick, dollar or backslash may follow a backslash.
  std::vector<std::string> argv;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < unescaped.size(); ++i) {
    const char c = unescaped[i];
    if (c == ' ') {
      if (inWord) argv.push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '"') {
      inWord = true;
      for (++i;; ++i) {
        if (i >= unescaped.size()) return std::nullopt;
        if (unescaped[i] == '"') break;
        if (unescaped[i] == '\\') {
          if (++i >= unescaped.size() || std::string("\"`$\\").find(unescaped[i]) == std::string::npos)
            return std::nullopt;
        }
        word += unescaped[i];
      }
    } else {
      // Outside quotes these reserved characters may not appear bare, so any one of them makes the
      // value invalid.
      if (std::string("\t\n'\\><~|&;$*?#()`").find(c) != std::string::npos) return std::nullopt;
      word += c;
      inWord = true;
    }
  }
  if (inWord) argv.push_back(word);
  // Third pass, for each argument: %% becomes %, and any other %, such as a field code or a lone %
  // at the end, fails the parse. So "/a/b 50%%" gives {"/a/b", "50%"}.
  for (auto& arg : argv) {
    std::string plain;
    for (std::size_t i = 0; i < arg.size(); ++i) {
      if (arg[i] == '%') {
        if (i + 1 >= arg.size() || arg[i + 1] != '%') return std::nullopt;
        ++i;
      }
      plain += arg[i];
    }
    arg = plain;
  }
  return argv;
}

std::string execValue(const std::string& desktopFile) {
  // The match needs a newline before Exec=, so a first line is never taken. The +6 skips
  // "\nExec=". If no newline follows, end is npos and substr runs to the end of the file. With no
  // Exec line, the result is "".
  const std::size_t at = desktopFile.find("\nExec=");
  if (at == std::string::npos) return {};
  const std::size_t end = desktopFile.find('\n', at + 1);
  return desktopFile.substr(at + 6, end - at - 6);
}

TEST(ExecLine, QuotesOnlyWhatNeedsQuoting) {
  struct Case { std::string program; std::vector<std::string> args; std::string exec; };
  // Plain paths stay bare, and % is doubled even outside quotes. Spaces, $, quotes and backslashes
  // force quoting, and $ and backslash are escaped twice. So "/a/\\$x" unescapes to "/a/\$x", then
  // unquotes to /a/$x. The empty argument becomes "".
  const Case cases[] = {
      {"/usr/bin/velmora", {}, "/usr/bin/velmora"},
      {"/opt/my apps/velmora", {"--tray"}, "\"/opt/my apps/velmora\" --tray"},
      {"/a/b", {"50%"}, "/a/b 50%%"},
      {"/a/$x", {""}, "\"/a/\\\\$x\" \"\""},
      {"/a\\b", {"q\"t"}, "\"/a\\\\\\\\b\" \"q\\\\\"t\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::autostart::execLine(c.program, c.args), c.exec) << c.program;
    std::vector<std::string> argv{c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Every expected Exec text must also parse back to the program followed by its arguments, so
    // the writer and the reader check each other.
    EXPECT_EQ(parseExec(c.exec), argv) << c.exec;
  }
}

TEST(StartupEntry, WrittenFromTheRealExecutableAndRemoved) {
  storetest::TempConfigHome home;
  // The executable sits in a folder whose name needs every kind of quoting.
  const std::filesystem::path folder = home.path() / "my apps it's \"q\" $HOME 100% back\\slash `x`";
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / "velmora";
  std::filesystem::copy_file(VELMORA_STORE_TEST_HELPER, program);

  const std::string args = "--tray 50% a\"b";
  const auto added = runProcess({program.string(), "add-startup", args});
  ASSERT_EQ(added.exitCode, 0) << added.err;

  EXPECT_EQ(app::ModMain::ReadSetting("Velmora", "IP"), "") << "only the Run value is written";
  const app::Variant data = app::reg::GetKeyValue("CurrentVersion", "Run", "Velmora", "", pr::HKEY_CURRENT_USER,
                                                  "Software\\Microsoft\\Windows", false);
  // The Run value holds the program, one space, then the argument string exactly as passed, with
  // no quoting, unlike the Exec line.
  EXPECT_EQ(app::variantText(data), program.string() + " " + args);

  const std::filesystem::path entry = home.path() / "autostart" / "velmora.desktop";
  const std::string text = readFile(entry);
  ASSERT_FALSE(text.empty());
  // rfind at position 0 checks that the file starts with the group header.
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nName=Velmora\n"), std::string::npos);

  const auto argv = parseExec(execValue(text));
  ASSERT_TRUE(argv) << text;
  EXPECT_EQ(*argv, (std::vector<std::string>{program.string(), "--tray", "50%", "a\"b"}));

  // What a session manager would start: the very same program and arguments.
  const auto started = runProcess(*argv);
  // One exe= line and one arg= line per argument, so a split, merged or altered argument shows up
  // here.
  EXPECT_EQ(started.out, "exe=" + program.string() + "\narg=--tray\narg=50%\narg=a\"b\n");

  // Without the validator, the test fails rather than being skipped.
  if (std::filesystem::exists("/usr/bin/desktop-file-validate")) {
    const auto validated = runProcess({"/usr/bin/desktop-file-validate", entry.string()});
    EXPECT_EQ(validated.exitCode, 0) << validated.out << validated.err;
    // Exit code 0 alone would still let printed notices through, so stdout must be empty too.
    EXPECT_EQ(validated.out, "") << validated.out;
  } else {
    ADD_FAILURE() << "desktop-file-validate is missing; scripts/bootstrap installs desktop-file-utils";
  }

  app::reg::RemoveFromStartup(pr::HKEY_CURRENT_USER);
  EXPECT_FALSE(std::filesystem::exists(entry));
  // The default "gone" comes back only when the Run value is missing, not when it is merely empty.
  EXPECT_EQ(app::variantText(app::reg::GetKeyValue("CurrentVersion", "Run", "Velmora", "gone", pr::HKEY_CURRENT_USER,
                                                   "Software\\Microsoft\\Windows", false)),
            "gone");
}

// For a root other than the current user, only the Run value is written. With empty arguments it
// holds the executable path alone, and no autostart folder appears. After removal it reads as "".
TEST(StartupEntry, OtherRootsKeepOnlyTheRunValue) {
  storetest::TempConfigHome home;
  app::reg::AddToStartup("", pr::HKEY_LOCAL_MACHINE);
  EXPECT_EQ(app::variantText(app::reg::GetKeyValue("CurrentVersion", "Run", "Velmora", "", pr::HKEY_LOCAL_MACHINE,
                                                   "Software\\Microsoft\\Windows", false)),
            platform::autostart::executablePath());
  EXPECT_FALSE(std::filesystem::exists(home.path() / "autostart"));
  app::reg::RemoveFromStartup(pr::HKEY_LOCAL_MACHINE);
  EXPECT_EQ(app::variantText(app::reg::GetKeyValue("CurrentVersion", "Run", "Velmora", "", pr::HKEY_LOCAL_MACHINE,
                                                   "Software\\Microsoft\\Windows", false)),
            "");
}

// Runs the helper from program in "add-startup-when-told" mode, lets change
// do to the executable what an upgrade or an uninstall does while it runs,
// then has it add the start-up entry. Returns its exit code.
int addStartupAfter(const std::filesystem::path& program, const std::string& args,
                    const std::function<void()>& change) {
  int in[2], out[2];
  // The pipes are close-on-exec, so the child keeps only the ends duplicated onto its fd 0 and 1.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string path = program.string();
  const std::string mode = "add-startup-when-told";
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(mode.c_str()), const_cast<char*>(args.c_str()),
                  nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (spawned != 0) return -1;
  char said[16] = {};
  // The helper first writes "running". At most 15 bytes are read, and a failed read compares as an
  // empty string, so the check fails instead of reading stale bytes.
  const ssize_t n = ::read(out[0], said, sizeof said - 1);  // "running": the old file is mapped now
  EXPECT_EQ(std::string(said, n > 0 ? static_cast<std::size_t>(n) : 0), "running\n");
  // change runs only after the child has reported running, so it acts on an executable that is
  // already in use.
  change();
  // After "go", closing in[1] also gives the child end of input.
  EXPECT_EQ(::write(in[1], "go\n", 3), 3);
  ::close(in[1]);
  ::close(out[0]);
  int status = 0;
  // The wait is retried only when a signal interrupts it. A child killed by a signal gives -1.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each case starts the helper from its own folder, alters its executable while it runs, and then
// checks the entry. The entry must name whatever is now installed at the original path, or, when
// nothing is there, neither the Run value nor the desktop file may exist. The last two cases check
// that a file name really ending in " (deleted)" is kept as it is, and that another program beside
// it is never taken in its place.
TEST(StartupEntry, AProgramReplacedWhileRunningWritesTheInstalledPath) {
  struct Case {
    std::string name;
    std::string fileName;
    // What happens to the running executable; returns the path expected in
    // the entry ("" for no entry).
    std::function<std::string(const std::filesystem::path& program)> change;
  };
  auto copyHelper = [](const std::filesystem::path& to) {
    std::filesystem::copy_file(VELMORA_STORE_TEST_HELPER, to, std::filesystem::copy_options::overwrite_existing);
  };
  const Case cases[] = {
      {"upgraded: a new file renamed over the old one", "velmora",
       [&](const std::filesystem::path& program) {
         const auto fresh = program.parent_path() / "velmora.dpkg-new";
         copyHelper(fresh);
         // The rename puts a different file at the same path while the running process keeps its
         // old one open.
         std::filesystem::rename(fresh, program);
         return program.string();
       }},
      {"upgraded by removing then installing", "velmora",
       [&](const std::filesystem::path& program) {
         std::filesystem::remove(program);
         copyHelper(program);
         return program.string();
       }},
      {"removed and not replaced", "velmora",
       [](const std::filesystem::path& program) {
         std::filesystem::remove(program);
         return std::string();
       }},
      {"untouched, its own name ending in \" (deleted)\"", "velmora (deleted)",
       [](const std::filesystem::path& program) { return program.string(); }},
      {"\"x (deleted)\" removed: \"x\" beside it is another program, not taken for it", "x (deleted)",
       [&](const std::filesystem::path& program) {
         copyHelper(program.parent_path() / "x");
         std::filesystem::remove(program);
         return std::string();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new home, so no Run value or desktop file carries over from one case to the
    // next.
    storetest::TempConfigHome home;
    const std::filesystem::path folder = home.path() / "usr" / "bin";
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / c.fileName;
    copyHelper(program);
    std::string expected;
    // expected is set inside change, once the child has reported running, and holds the path this
    // case predicts.
    ASSERT_EQ(addStartupAfter(program, "--tray", [&] { expected = c.change(program); }), 0);

    const std::string stored = app::variantText(app::reg::GetKeyValue(
        "CurrentVersion", "Run", "Velmora", "<none>", pr::HKEY_CURRENT_USER, "Software\\Microsoft\\Windows", false));
    const std::filesystem::path entry = home.path() / "autostart" / "velmora.desktop";
    if (expected.empty()) {
      EXPECT_EQ(stored, "<none>");
      EXPECT_FALSE(std::filesystem::exists(entry));
      continue;
    }
    EXPECT_EQ(stored, expected + " --tray");
    const auto argv = parseExec(execValue(readFile(entry)));
    ASSERT_TRUE(argv);
    EXPECT_EQ(*argv, (std::vector<std::string>{expected, "--tray"}));
  }
}

}  // namespace
