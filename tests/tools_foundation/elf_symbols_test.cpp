// The function that holds an address, read from a library's own symbol
// table as a crash handler reads it, and its name as people read it.
#include "tools/foundation/elf_symbols.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Not exported: only the file's full symbol table names it.
__attribute__((noinline)) int LocalFunctionOfTheTest(int x) { return x * 3 + 1; }

TEST(FunctionSymbolAt, NamesTheFunctionThatHoldsTheOffset) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&LocalFunctionOfTheTest), &info), 0);
  const uint64_t start = reinterpret_cast<uintptr_t>(&LocalFunctionOfTheTest) -
                         reinterpret_cast<uintptr_t>(info.dli_fbase);
  // The test's own file (under an emulator too, which answers for the
  // program it runs).
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  char name[128];
  ASSERT_TRUE(kavro::tools::FunctionSymbolAt(self, start, name, sizeof(name)));
  const std::string at_start = name;
  EXPECT_NE(at_start.find("LocalFunctionOfTheTest"), std::string::npos) << at_start;
  // Its first byte and a byte inside it hold the same function; the byte
  // before it is another's, or none's.
  ASSERT_TRUE(kavro::tools::FunctionSymbolAt(self, start + 1, name, sizeof(name)));
  EXPECT_EQ(name, at_start);
  if (kavro::tools::FunctionSymbolAt(self, start - 1, name, sizeof(name))) {
    EXPECT_NE(name, at_start);
  }
  // Its last byte is its own, the byte past its end is not: the size as
  // binutils' nm reads it from the same file.
  const std::string nm = std::string("nm -S --defined-only '") + self + "'";
  if (FILE* listing = popen(nm.c_str(), "r")) {
    char line[512];
    uint64_t size = 0;
    while (std::fgets(line, sizeof(line), listing) != nullptr) {
      unsigned long long value = 0, length = 0;
      char type = 0;
      char symbol[400] = {};
      if (std::sscanf(line, "%llx %llx %c %399s", &value, &length, &type, symbol) == 4 &&
          value == start && at_start == symbol)
        size = length;
    }
    pclose(listing);
    ASSERT_GT(size, 1u) << "nm gives no size of " << at_start;
    ASSERT_TRUE(kavro::tools::FunctionSymbolAt(self, start + size - 1, name, sizeof(name)));
    EXPECT_EQ(name, at_start);
    if (kavro::tools::FunctionSymbolAt(self, start + size, name, sizeof(name))) {
      EXPECT_NE(name, at_start);
    }
  } else {
    ADD_FAILURE() << "cannot run " << nm;
  }
  // Cut at the capacity, terminated.
  char small[6];
  ASSERT_TRUE(kavro::tools::FunctionSymbolAt(self, start, small, sizeof(small)));
  EXPECT_EQ(std::string(small), at_start.substr(0, 5));
  EXPECT_FALSE(kavro::tools::FunctionSymbolAt("/nonexistent/lib.so", start, name, sizeof(name)));
  EXPECT_FALSE(kavro::tools::FunctionSymbolAt(__FILE__, start, name, sizeof(name)));
}

TEST(ReadableFunctionName, Cases) {
  const struct {
    const char* symbol;
    const char* readable;
  } cases[] = {
      {"_ZN12_GLOBAL__N_112GetGlassSeedEPci", "(anonymous namespace)::GetGlassSeed"},
      {"_ZN5maker22getKavroXREnvironment2EP10RuntimeApiP11JavaEnvInfoii",
       "maker::getKavroXREnvironment2"},
      {"_ZNK5maker6Device4nameEv", "maker::Device::name"},
      {"_Z20getKavroXRAPIVersionv", "getKavroXRAPIVersion"},
      {"_ZL9LocalOnesv", "LocalOnes"},
      {"getGlassSeed", "getGlassSeed"},
      // Forms it does not read stay as they are.
      {"_ZN5maker3fooIiEEvT_", "_ZN5maker3fooIiEEvT_"},
      {"_ZN5maker40tooShort", "_ZN5maker40tooShort"},
      {"_ZSt9terminatev", "_ZSt9terminatev"},
  };
  for (const auto& c : cases) {
    char out[128];
    kavro::tools::ReadableFunctionName(c.symbol, out, sizeof(out));
    EXPECT_STREQ(out, c.readable) << c.symbol;
  }
  char small[8];
  kavro::tools::ReadableFunctionName("_ZN5maker4openEv", small, sizeof(small));
  EXPECT_STREQ(small, "maker::");
}

}  // namespace
