// Which native texts may become Java strings.
#include "jni/modified_utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(JniUtf, AcceptsWellFormedSequencesAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii key", true},
      {"caf\xc3\xa9", true},            // two bytes
      {"\xe2\x82\xac", true},           // three bytes
      {"\xf0\x9f\x98\x80", true},       // four bytes
      {"\xc0\x80", true},               // the modified form of U+0000
      {"\x80", false},                  // a lone continuation byte
      {"ab\xc3", false},                // cut before its continuation
      {"\xe2\x82", false},              // cut in a three-byte sequence
      {"\xe2\x41\x41", false},          // a lead byte followed by ASCII
      {"\xf8\x80\x80\x80\x80", false},  // five-byte leads do not exist
      {"\xf8\x80\x80\x80", false},      // nor as a four-byte sequence
      {"\xfc\xbf\xbf\xbf", false},
      {"\xff\x80\x80\x80", false},
      {"\xff", false},
  };
  for (const Case& c : cases) EXPECT_EQ(kavro::IsValidJniUtf(c.text), c.valid) << c.text;
}

}  // namespace
