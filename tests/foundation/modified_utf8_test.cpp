// Which native texts may become Java strings: the byte sequences that
// NewStringUTF accepts under CheckJNI. It judges the form of each sequence
// (its lead byte and how many continuation bytes follow), not the code point
// it encodes: overlong forms (the two-byte U+0000 among them, which is how
// modified UTF-8 writes U+0000) and surrogates (how modified UTF-8 writes
// characters above U+FFFF) are accepted like any other.
#include "jni/modified_utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>

namespace {

struct Case {
  const char* what;
  const char* text;
  bool valid;
};

std::string Hex(const char* text) {
  std::string out;
  for (const char* c = text; *c != 0; ++c) {
    char byte[4];
    std::snprintf(byte, sizeof(byte), "%02x ", static_cast<unsigned char>(*c));
    out += byte;
  }
  return out;
}

void ExpectAll(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(kavro::IsValidJniUtf(c->text), c->valid) << c->what << ": " << Hex(c->text);
  }
}

TEST(JniUtf, OneByteSequencesAndBytesThatCannotLead) {
  const Case cases[] = {
      {"empty", "", true},
      {"plain ASCII", "plain ascii key", true},
      {"smallest one-byte, U+0001", "\x01", true},
      {"largest one-byte, U+007F", "\x7f", true},
      {"smallest continuation byte as a lead", "\x80", false},
      {"largest continuation byte as a lead", "\xbf", false},
      {"largest continuation byte before a continuation", "\xbf\x80", false},
      {"a continuation byte after ASCII", "a\x80", false},
      {"smallest byte past the four-byte leads", "\xf8\x80\x80\x80", false},
      {"five-byte lead with its continuations", "\xf8\x80\x80\x80\x80", false},
      {"six-byte lead", "\xfc\xbf\xbf\xbf\xbf\xbf", false},
      {"largest byte", "\xff", false},
      {"largest byte with continuations", "\xff\x80\x80\x80", false},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(JniUtf, TwoByteSequences) {
  const Case cases[] = {
      {"smallest lead, the modified form of U+0000", "\xc0\x80", true},
      {"overlong U+007F", "\xc1\xbf", true},
      {"smallest code point of the form, U+0080", "\xc2\x80", true},
      {"e acute in a word", "caf\xc3\xa9", true},
      {"largest code point of the form, U+07FF", "\xdf\xbf", true},
      {"cut at the end", "ab\xc3", false},
      {"largest lead cut", "\xdf", false},
      {"continuation one below the range", "\xc2\x7f", false},
      {"continuation one above the range", "\xc2\xc0", false},
      {"a lead byte as the continuation", "\xc2\xc2\x80", false},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(JniUtf, ThreeByteSequences) {
  const Case cases[] = {
      {"smallest lead, overlong U+0000", "\xe0\x80\x80", true},
      {"smallest code point of the form, U+0800", "\xe0\xa0\x80", true},
      {"euro sign", "\xe2\x82\xac", true},
      {"smallest surrogate, U+D800", "\xed\xa0\x80", true},
      {"largest surrogate, U+DFFF", "\xed\xbf\xbf", true},
      {"a surrogate pair, as modified UTF-8 writes U+1F600", "\xed\xa0\xbd\xed\xb8\x80", true},
      {"largest code point of the form, U+FFFF", "\xef\xbf\xbf", true},
      {"cut after the lead", "\xe2", false},
      {"cut after one continuation", "\xe2\x82", false},
      {"largest lead cut after one continuation", "\xef\xbf", false},
      {"followed by ASCII", "\xe2\x41\x41", false},
      {"last continuation one above the range", "\xe0\xa0\xc0", false},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(JniUtf, FourByteSequences) {
  const Case cases[] = {
      {"smallest lead, overlong U+0000", "\xf0\x80\x80\x80", true},
      {"smallest code point of the form, U+10000", "\xf0\x90\x80\x80", true},
      {"an emoji", "\xf0\x9f\x98\x80", true},
      {"largest code point, U+10FFFF", "\xf4\x8f\xbf\xbf", true},
      {"largest lead", "\xf7\xbf\xbf\xbf", true},
      {"cut after the lead", "\xf0", false},
      {"cut after two continuations", "\xf0\x90\x80", false},
      {"largest lead cut after two continuations", "\xf7\xbf\xbf", false},
      {"last continuation one below the range", "\xf0\x90\x80\x7f", false},
      {"last continuation one above the range", "\xf0\x90\x80\xc0", false},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

}  // namespace
