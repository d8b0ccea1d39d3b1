/*
 * Checks that PropertyBag stores a value only when it differs from the default it is given, and
 * that its JSON form brings back every value kind, the values and their insertion order. It also
 * checks that a missing or mistyped entry reads as the caller's default and that malformed JSON is
 * refused. FormDesign is checked as one bag for the form plus one bag per named control, with both
 * kept through its JSON.
 */
#include "platform/propertybag/FormDesign.h"
#include "platform/propertybag/PropertyBag.h"

#include <gtest/gtest.h>

namespace {

using platform::FontDesc;
using platform::PropertyBag;

// Writing a value equal to its default leaves no entry, so a bag holding only defaults is empty
// and reads still return the default.
TEST(PropertyBag, ValueEqualToDefaultIsNotStored) {
  PropertyBag bag;
  bag.writeText("Caption", "0", "0");
  bag.writeInt("Borders", 0, 0);
  bag.writeBool("Transparent", true, true);
  bag.writeColor("BackColor", 0x8000000F, 0x8000000F);
  EXPECT_TRUE(bag.isEmpty());
  EXPECT_EQ(bag.readText("Caption", "0"), "0");

  bag.writeText("Caption", "Ping", "0");
  // Writing the default over a stored value removes the entry rather than keeping a copy of the
  // default.
  bag.writeText("Caption", "0", "0");  // back to the default removes it again
  EXPECT_FALSE(bag.contains("Caption"));
}

TEST(PropertyBag, RoundTripKeepsTypesAndOrder) {
  FontDesc verdana{"Verdana", 6.75, true, false, true, false, 700, 0};
  PropertyBag bag;
  bag.writeText("Caption", QString::fromUtf8("Ping: 23ms \xc3\xa9"), "0");
  bag.writeInt("Borders", -3, 0);
  bag.writeBool("Transparent", false, true);
  bag.writeColor("BackColor", 0x80000010, 0x8000000F);
  bag.writeFont("Font", verdana, FontDesc{});
  // The explicit length of 6 keeps the embedded NUL and the byte after it, which a plain C-string
  // construction would cut off.
  bag.writeBytes("Image", QByteArray("\x89PNG\0\xff", 6));
  bag.writeDouble("ScaleCx", 1.5, 0);

  auto back = PropertyBag::fromJson(bag.toJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, bag);
  // Keys come back in the order they were first written, not sorted.
  EXPECT_EQ(back->keys(), (QStringList{"Caption", "Borders", "Transparent", "BackColor", "Font", "Image", "ScaleCx"}));
  EXPECT_EQ(back->readInt("Borders", 0), -3);
  EXPECT_FALSE(back->readBool("Transparent", true));
  EXPECT_EQ(back->readColor("BackColor", 0), 0x80000010u);
  EXPECT_EQ(back->readFont("Font", FontDesc{}), verdana);
  EXPECT_EQ(back->readBytes("Image"), QByteArray("\x89PNG\0\xff", 6));
  EXPECT_EQ(back->readDouble("ScaleCx", 0), 1.5);
}

TEST(PropertyBag, WrongKindOrMissingReadsDefault) {
  // The JSON form is an array of [name, value] pairs, and bytes travel as an object holding base64
  // text.
  auto bag = PropertyBag::fromJson(R"([["A","text"],["B",1.5],["C",{"bytes":"!!"}],["D",-1]])");
  ASSERT_TRUE(bag);
  EXPECT_EQ(bag->readInt("A", 7), 7);
  EXPECT_EQ(bag->readInt("B", 7), 7);         // not a whole number
  EXPECT_EQ(bag->readBytes("C"), std::nullopt);  // bad base64
  // A negative integer read as a colour keeps all of its bits, so -1 gives 0xFFFFFFFF.
  EXPECT_EQ(bag->readColor("D", 0), 0xFFFFFFFFu);
  EXPECT_EQ(bag->readText("Missing", "dflt"), "dflt");
  EXPECT_EQ(bag->readFont("A", FontDesc{}), FontDesc{});
}

TEST(PropertyBag, MalformedSetsAreRejected) {
  // These are, in turn, an object instead of an array, an element that is not a pair, a pair with
  // no value, a name that is not text, cut-off JSON and empty input.
  for (const char* json : {"{}", "[1]", R"([["A"]])", R"([[1,2]])", "[", ""})
    EXPECT_FALSE(PropertyBag::fromJson(json)) << json;
}

TEST(FormDesign, ControlsAndForm) {
  auto design = platform::FormDesign::fromJson(
      R"({"form":[["Caption","Settings"]],"controls":{"Label1":[["Caption","Ping"]]}})");
  ASSERT_TRUE(design);
  EXPECT_EQ(design->form().readText("Caption", ""), "Settings");
  EXPECT_EQ(design->control("Label1").readText("Caption", "0"), "Ping");
  EXPECT_TRUE(design->control("Nope").isEmpty());
  auto again = platform::FormDesign::fromJson(design->toJson());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->control("Label1"), design->control("Label1"));
  // One control whose entry is not a list of pairs makes the whole design refused.
  EXPECT_FALSE(platform::FormDesign::fromJson(R"({"controls":{"X":5}})"));
}

}  // namespace
