// The CD-audio registry: the console's empty registry through the script functions, then test
// devices for the name lookup, the implied close and the error texts.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformRedBook.h"

namespace {

class RedBookEnv : public ::testing::Environment {
public:
  void SetUp() override {
    _StringTable::create();
    Con::init();
  }
};
[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new RedBookEnv);

std::string call(std::initializer_list<const char*> args) {
  std::vector<const char*> argv(args);
  return Con::execute(S32(argv.size()), argv.data());
}

// Records the calls made to it; results are settable.
class TestCd : public RedBookDevice {
public:
  std::vector<std::string>* log;
  bool closeResult = true;
  explicit TestCd(const char* name, std::vector<std::string>* calls) : log(calls) {
    mDeviceName = dStrdup(name);
  }
  bool open() override { return note("open"), true; }
  bool close() override { return note("close"), closeResult; }
  bool play(U32 track) override { return note("play " + std::to_string(track)), true; }
  bool stop() override { return note("stop"), true; }
  bool getTrackCount(U32* n) override {
    note("count");
    *n = 12;
    return true;
  }
  bool getVolume(F32* v) override {
    note("volume");
    *v = 0.75f;
    return true;
  }
  bool setVolume(F32 v) override { return note("set " + std::to_string(v)), true; }

private:
  void note(const std::string& s) { log->push_back(std::string(mDeviceName) + " " + s); }
};

// Puts the registry back as the console leaves it (no device, no error text) when a test ends,
// so the tests hold in any order in one process.
struct RestoreRegistry {
  RestoreRegistry() = default;
  RestoreRegistry(const RestoreRegistry&) = delete;
  RestoreRegistry& operator=(const RestoreRegistry&) = delete;
  ~RestoreRegistry() {
    RedBook::destroy();
    RedBook::setLastError("");
  }
};

// The registry as the console leaves it, with no device.
TEST(RedBook, TheConsoleHasNoDevice) {
  RestoreRegistry restore;
  EXPECT_EQ(call({"redbookGetLastError"}), "") << "before any call";
  struct Case {
    std::vector<const char*> argv;
    const char* result;
    const char* error;
  };
  const Case cases[] = {
      {{"redbookOpen"}, "0", "Failed to find device"},
      {{"redbookGetDeviceName", "0"}, "", "Invalid device index"},
      {{"redbookOpen", "cdrom"}, "0", "Failed to find device"},
      {{"redbookClose"}, "0", "No device is currently open"},
      {{"redbookGetDeviceName", "-1"}, "", "Invalid device index"},
      {{"redbookPlay", "3"}, "0", "No device is currently open"},
      {{"redbookOpen", "x"}, "0", "Failed to find device"},
      {{"redbookStop"}, "0", "No device is currently open"},
      {{"redbookOpen", "x"}, "0", "Failed to find device"},
      {{"redbookSetVolume", "0.5"}, "0", "No device is currently open"},
      {{"redbookOpen", "x"}, "0", "Failed to find device"},
      {{"redbookGetTrackCount"}, "0", "No device is currently open"},
      {{"redbookOpen", "x"}, "0", "Failed to find device"},
      {{"redbookGetVolume"}, "0", "No device is currently open"},
      {{"redbookGetDeviceCount"}, "0", "No device is currently open"},  // success keeps the text
  };
  for (const Case& c : cases) {
    const std::string got = Con::execute(S32(c.argv.size()), const_cast<const char**>(c.argv.data()));
    EXPECT_EQ(got, c.result) << c.argv[0];
    EXPECT_STREQ(RedBook::getLastError(), c.error) << c.argv[0];
  }
}

TEST(RedBook, LastErrorLengthLimit) {
  RestoreRegistry restore;
  const std::string fits(1023, 'e');
  RedBook::setLastError(fits.c_str());
  EXPECT_EQ(std::string(RedBook::getLastError()), fits);
  const std::string tooLong(1024, 'e');
  RedBook::setLastError(tooLong.c_str());
  EXPECT_STREQ(RedBook::getLastError(), "Invalid error string passed");
  RedBook::setLastError(nullptr);
  EXPECT_STREQ(RedBook::getLastError(), "Invalid error string passed");
}

TEST(RedBook, DevicesAreFoundIgnoringCaseAndOpeningClosesTheCurrentOne) {
  RestoreRegistry restore;
  std::vector<std::string> calls;
  TestCd* first = new TestCd("Drive", &calls);
  TestCd* second = new TestCd("DRIVE", &calls);
  TestCd* other = new TestCd("Other", &calls);
  RedBook::installDevice(first);
  RedBook::installDevice(second);
  RedBook::installDevice(other);
  EXPECT_EQ(call({"redbookGetDeviceCount"}), "3");
  EXPECT_EQ(call({"redbookGetDeviceName", "2"}), "Other");

  // Nothing was open: the implied close leaves its error before the device opens.
  RedBook::setLastError("");
  EXPECT_EQ(call({"redbookOpen", "drive"}), "1");
  EXPECT_EQ(RedBook::getCurrentDevice(), first) << "the first match in installation order";
  EXPECT_STREQ(RedBook::getLastError(), "No device is currently open");

  EXPECT_EQ(call({"redbookPlay", "4"}), "1");
  EXPECT_EQ(call({"redbookGetTrackCount"}), "12");
  EXPECT_EQ(call({"redbookGetVolume"}), "0.75");
  EXPECT_EQ(call({"redbookSetVolume", "0.5"}), "1");
  EXPECT_EQ(call({"redbookStop"}), "1");

  // Opening another device closes the first whatever its close reports.
  first->closeResult = false;
  EXPECT_EQ(call({"redbookOpen", "other"}), "1");
  EXPECT_EQ(RedBook::getCurrentDevice(), other);
  // Without a name: the first installed device.
  EXPECT_EQ(call({"redbookOpen"}), "1");
  EXPECT_EQ(RedBook::getCurrentDevice(), first);

  const std::vector<std::string> want = {
      "Drive open",     "Drive play 4", "Drive count", "Drive volume", "Drive set 0.500000",
      "Drive stop",     "Drive close",  "Other open",  "Other close",  "Drive open"};
  EXPECT_EQ(calls, want);

  EXPECT_FALSE(RedBook::open(static_cast<RedBookDevice*>(nullptr)));
  EXPECT_STREQ(RedBook::getLastError(), "Invalid device passed");
  EXPECT_FALSE(RedBook::open(static_cast<const char*>(nullptr)));
  EXPECT_STREQ(RedBook::getLastError(), "Invalid device name");

  // Closing reports the device's own result; destroy closes and empties the list.
  first->closeResult = true;
  EXPECT_EQ(call({"redbookClose"}), "1");
  EXPECT_EQ(RedBook::getCurrentDevice(), nullptr);
  RedBook::destroy();
  EXPECT_EQ(RedBook::getDeviceCount(), 0u);
  EXPECT_STREQ(RedBook::getLastError(), "No device is currently open");
}

}  // namespace

namespace {

TEST(RedBook, CalledFromScript) {
  RestoreRegistry restore;
  Con::evaluate(
      "$t::open = redbookOpen(\"cd\");"
      "$t::error = redbookGetLastError();"
      "$t::count = redbookGetTrackCount();",
      false, "redbook.cs");
  EXPECT_STREQ(Con::getVariable("$t::open"), "0");
  EXPECT_STREQ(Con::getVariable("$t::error"), "Failed to find device");
  EXPECT_STREQ(Con::getVariable("$t::count"), "0");
}

// A device reporting the end of a track reaches the script callback; other reports do nothing.
TEST(RedBook, PlayFinishedCallsTheScriptCallback) {
  Con::evaluate("function RedBookCallback(%what) { $t::calls = $t::calls @ %what @ \";\"; }",
                false, "redbook.cs");
  Con::setVariable("$t::calls", "");
  RedBook::handleCallback(RedBook::PlayFinished);
  RedBook::handleCallback(1);
  RedBook::handleCallback(RedBook::PlayFinished);
  EXPECT_STREQ(Con::getVariable("$t::calls"), "PlayFinished;PlayFinished;");
}

}  // namespace
