// "Save Settings" over the real store on disk: all values go into the file
// with one durable replace, in the order of the stored-values table, and a
// store that refuses the write is reported to the user once.
#include "FrmMainFixture.h"
#include "StoreTestSupport.h"

#include "app/settings/FrmMainServices.h"
#include "app/store/ModMain.h"
#include "platform/registry/RegFileFormat.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace pr = platform::registry;

namespace {

// The settings window with the system's store (in a private folder), an
// echo service that answers at once, and the user's messages recorded.
struct RealStoreWindow {
  storetest::TempConfigHome home;
  apptest::AnsweringNetwork network;
  std::shared_ptr<dialogs::testing::ScriptedDialogRunner> dialogs =
      std::make_shared<dialogs::testing::ScriptedDialogRunner>();
  std::vector<QString> messages;
  std::unique_ptr<app::FrmMain> frm;

  RealStoreWindow() {
    app::FrmMainServices services = app::systemServices();
    services.network = &network;
    services.dialogRunner = dialogs;
    // The start-up entry is a key of its own, written by its own call;
    // these tests are about the form's values.
    services.addToStartup = [] {};
    services.removeFromStartup = [] {};
    services.askExit = [](QWidget*) { return false; };
    services.reportSaveFailure = [this](QWidget*, const QString& message) { messages.push_back(message); };
    frm = std::make_unique<app::FrmMain>(std::move(services));
    frm->Form_Load();
    frm->Timer1_Timer();
  }
  std::filesystem::path folder() const { return home.registryFile().parent_path(); }
};

// Counts the times a file named registry.reg is moved into the folder: each
// durable replace ends with exactly one such rename.
class ReplaceCounter {
 public:
  explicit ReplaceCounter(const std::filesystem::path& folder)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // Both halves of a rename: watched alone, successive IN_MOVED_TO events
    // for one name are merged into one.
    ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO);
  }
  ~ReplaceCounter() { ::close(fd_); }
  int count() {
    alignas(inotify_event) char buf[65536];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if ((event->mask & IN_MOVED_TO) && event->len && std::string(event->name) == "registry.reg") ++replaces_;
        p += sizeof(inotify_event) + event->len;
      }
    }
    return replaces_;
  }

 private:
  int fd_;
  int replaces_ = 0;
};

const std::vector<std::string> kStoredOrder = {
    "Not First Run", "Top", "Left", "IP", "Sec", "Bytes", "TTL", "Timeout", "Width", "Height", "Corner Size",
    "Background Color", "Text Color", "Font Name", "Font Bold", "Font Italic", "Font Strike Thru", "Font Under Line",
    "Font Size", "Normal Mode", "Blend To Desktop", "Trans Mode", "Ghost Mode", "Trans Mode Value",
    "Ghost Mode Value", "On Top", "Windows Startup"};

TEST(FrmMainSave, AllValuesGoIntoTheFileWithOneReplaceInTableOrder) {
  RealStoreWindow w;
  ReplaceCounter replaces(w.folder());
  w.frm->Text(4).setText("99");
  w.frm->Slider(1).setValue(2000);
  w.frm->Command1_Click();
  EXPECT_EQ(replaces.count(), 1);
  EXPECT_TRUE(w.messages.empty());

  const pr::ParsedRegistry parsed = pr::parseRegistryText(storetest::readFile(w.home.registryFile()));
  EXPECT_FALSE(parsed.damaged());
  const pr::KeyNode* key = parsed.tree.find(pr::HKEY_CURRENT_USER, {"SOFTWARE", "Kestrune", "Velmora"});
  ASSERT_NE(key, nullptr);
  std::vector<std::string> names;
  for (const auto& value : key->values) names.push_back(value.name);
  EXPECT_EQ(names, kStoredOrder);
  EXPECT_EQ(app::ModMain::ReadSetting("Velmora", "TTL"), "99");
  EXPECT_EQ(app::ModMain::ReadSetting("Velmora", "Width"), "2000");

  // Saving again with nothing changed writes nothing.
  w.frm->Command1_Click();
  EXPECT_EQ(replaces.count(), 1);
}

// Makes the folder refuse new files for as long as it lives: read-only for
// an ordinary user; for root, whom permissions do not stop, immutable.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::filesystem::path& folder) : folder_(folder) {
    if (::geteuid() != 0) {
      ok_ = ::chmod(folder.c_str(), 0555) == 0;
      return;
    }
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    ok_ = fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
          (flags |= FS_IMMUTABLE_FL, ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
  }
  ~ReadOnlyFolder() {
    if (fd_ >= 0) {
      int flags = 0;
      if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
      }
      ::close(fd_);
    } else {
      ::chmod(folder_.c_str(), 0700);
    }
  }
  bool ok() const { return ok_; }

 private:
  std::filesystem::path folder_;
  int fd_ = -1;
  bool ok_ = false;
};

TEST(FrmMainSave, ARefusedWriteIsReportedOnceAndTheFileKept) {
  struct Case {
    std::string name;
    std::function<std::unique_ptr<ReadOnlyFolder>(const RealStoreWindow&)> refuse;
    std::string reason;
  };
  const Case cases[] = {
      {"read-only folder",
       [](const RealStoreWindow& w) {
         auto folder = std::make_unique<ReadOnlyFolder>(w.folder());
         EXPECT_TRUE(folder->ok()) << "the folder could not be made read-only";
         return folder;
       },
       "Access is denied."},
      {"lock file that cannot be opened (a folder in its place)",
       [](const RealStoreWindow& w) {
         std::filesystem::remove(w.home.registryFile().string() + ".lock");
         std::filesystem::create_directory(w.home.registryFile().string() + ".lock");
         return nullptr;
       },
       "The settings file could not be written."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RealStoreWindow w;
    const std::string before = storetest::readFile(w.home.registryFile());
    ASSERT_FALSE(before.empty());
    w.frm->Text(1).setText("192.0.2.7");
    {
      const auto refusal = c.refuse(w);
      w.frm->Command1_Click();
    }
    ASSERT_EQ(w.messages.size(), 1u) << "one message for the whole save";
    EXPECT_TRUE(w.messages[0].contains("could not be saved")) << w.messages[0].toStdString();
    EXPECT_TRUE(w.messages[0].contains(QString::fromStdString(c.reason))) << w.messages[0].toStdString();
    EXPECT_EQ(storetest::readFile(w.home.registryFile()), before);
    EXPECT_EQ(app::ModMain::ReadSetting("Velmora", "IP"), "");
  }
}

}  // namespace
