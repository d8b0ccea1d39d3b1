// What the echo cycle reads from the settings window at every tick, and the
// one thing it writes back there: the target box receives the local
// computer's name when it is empty. The settings window implements this over
// its text boxes; the command-line tool and the tests over plain strings.
#pragma once

#include <string>

namespace ping {

class PingFields {
 public:
  virtual ~PingFields() = default;
  virtual std::string target() const = 0;                  // Text1: address or host name
  virtual void setTarget(const std::string& hostName) = 0;  // Text1
  virtual std::string payloadSize() const = 0;              // Text3: bytes
  virtual std::string timeToLive() const = 0;               // Text4
  virtual std::string timeout() const = 0;                  // Text5: milliseconds
};

// The fields as plain texts, holding the settings window's design values
// until told otherwise.
struct TextPingFields final : PingFields {
  std::string text1 = "8.8.8.8";
  std::string text3 = "32";
  std::string text4 = "255";
  std::string text5 = "2500";

  std::string target() const override { return text1; }
  void setTarget(const std::string& hostName) override { text1 = hostName; }
  std::string payloadSize() const override { return text3; }
  std::string timeToLive() const override { return text4; }
  std::string timeout() const override { return text5; }
};

}  // namespace ping
