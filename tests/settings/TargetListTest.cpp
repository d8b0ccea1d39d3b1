// The further targets' list as stored: what a reader makes of every kind of
// entry, and that what the writer stores reads back as the list it wrote.
#include "settings/TargetList.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using settings::FurtherTarget;

using Stored = std::map<std::string, std::string>;

// The reader captures the map by reference, so it sees later changes and must not outlive it. A
// missing name reads as an empty string, the same as a blank entry.
settings::ReadListValue readerOf(const Stored& stored) {
  return [&stored](const std::string& name) {
    const auto found = stored.find(name);
    return found == stored.end() ? std::string() : found->second;
  };
}

// One stored map and the list readTargetList must return from it, in place order.
struct ListCase {
  const char* what;
  Stored stored;
  std::vector<FurtherTarget> read;
};

// The damaged entries cover: no target, an unknown method, ports 0 and 70000, a space in the
// target, a 254-character target, a 65-character label and a tab in the label. Only entry 9
// survives. A repeat is judged by target, ignoring letter case, together with method, so the
// tcp:80 entry stays. Places 0, 01 and x are not read.
TEST(TargetList, ReadsWhatIsStoredAndLeavesDamageOut) {
  const ListCase cases[] = {
      {"nothing stored", {}, {}},
      {"a target alone", {{"1", "10.0.0.1"}}, {{"10.0.0.1", "", ""}}},
      {"all three parts, blanks around each",
       {{"1", "  game.example ; TCP:27015 ;  game  "}},
       {{"game.example", "tcp:27015", "game"}}},
      {"an empty method keeps the label", {{"1", "fd00::1;;router"}}, {{"fd00::1", "", "router"}}},
      {"the label may hold the separator", {{"1", "10.0.0.1;icmp;a;b"}}, {{"10.0.0.1", "icmp", "a;b"}}},
      {"a gap is skipped, the order kept",
       {{"1", "10.0.0.1"}, {"3", "10.0.0.3"}, {"2", "   "}},
       {{"10.0.0.1", "", ""}, {"10.0.0.3", "", ""}}},
      {"damaged entries are left out, the rest kept",
       {{"1", ";icmp;no target"},
        {"2", "10.0.0.2;ping"},
        {"3", "10.0.0.3;tcp:0"},
        {"4", "10.0.0.4;tcp:70000"},
        {"5", "two words"},
        {"6", std::string(254, 'a')},
        {"7", "10.0.0.7;;" + std::string(65, 'x')},
        {"8", "10.0.0.8;;tab\there"},
        {"9", "10.0.0.9;auto;ok"}},
       {{"10.0.0.9", "auto", "ok"}}},
      {"a duplicate is read once, under its first entry",
       {{"1", "Host.Example;;first"}, {"2", "host.example;;second"}, {"3", "host.example;tcp:80;by tcp"}},
       {{"Host.Example", "", "first"}, {"host.example", "tcp:80", "by tcp"}}},
      {"values that are not places are not read", {{"0", "10.0.0.1"}, {"01", "10.0.0.2"}, {"x", "10.0.0.3"}}, {}},
  };
  for (const ListCase& c : cases) EXPECT_EQ(settings::readTargetList(readerOf(c.stored)), c.read) << c.what;
}

TEST(TargetList, TwoHundredEntriesAreReadAndNoMore) {
  Stored stored;
  for (int i = 1; i <= 201; ++i) stored[std::to_string(i)] = "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256);
  const std::vector<FurtherTarget> list = settings::readTargetList(readerOf(stored));
  ASSERT_EQ(list.size(), settings::kMostFurtherTargets);
  EXPECT_EQ(list.front().target, "10.1.0.1");
  EXPECT_EQ(list.back().target, "10.1.0.200");
  EXPECT_EQ(settings::storedTargetPlaces(readerOf(stored)), 200u);
}

TEST(TargetList, WhatIsWrittenReadsBackAndAShorterListLeavesNoTail) {
  Stored stored;
  // The writer is told how many places are stored now, and its name and text pairs are copied into
  // the map. The later counts of 1 and then 0 show that places past a shorter list stop counting.
  auto write = [&stored](const std::vector<FurtherTarget>& list) {
    for (const auto& [name, text] : settings::targetListValues(list, settings::storedTargetPlaces(readerOf(stored))))
      stored[name] = text;
  };
  const std::vector<FurtherTarget> three = {
      {"10.0.0.1", "", ""}, {"game.example", "tcp:27015", "game; eu"}, {"fd00::1", "icmp", ""}};
  write(three);
  EXPECT_EQ(settings::readTargetList(readerOf(stored)), three);
  // When method and label are empty, the place holds just the target.
  EXPECT_EQ(stored.at("1"), "10.0.0.1");

  const std::vector<FurtherTarget> one = {{"fd00::1", "icmp", ""}};
  write(one);
  EXPECT_EQ(settings::readTargetList(readerOf(stored)), one);
  EXPECT_EQ(settings::storedTargetPlaces(readerOf(stored)), 1u);

  write({});
  EXPECT_TRUE(settings::readTargetList(readerOf(stored)).empty());
  EXPECT_EQ(settings::storedTargetPlaces(readerOf(stored)), 0u);
}

}  // namespace
