// The function that holds an address, read from a library's own symbol
// table as a crash handler reads it, and its name as people read it.
#include "tools/foundation/elf_symbols.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Not exported: only the file's full symbol table names it.
__attribute__((noinline)) int LocalFunctionOfTheTest(int x) { return x * 3 + 1; }

TEST(FunctionSymbolAt, NamesTheFunctionThatHoldsTheOffset) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&LocalFunctionOfTheTest), &info), 0);
  const uint64_t start = reinterpret_cast<uintptr_t>(&LocalFunctionOfTheTest) -
                         reinterpret_cast<uintptr_t>(info.dli_fbase);
  char name[128];
  ASSERT_TRUE(kavro::tools::FunctionSymbolAt("/proc/self/exe", start, name, sizeof(name)));
  const std::string at_start = name;
  EXPECT_NE(at_start.find("LocalFunctionOfTheTest"), std::string::npos) << at_start;
  // Its first byte and a byte inside it hold the same function; the byte
  // before it is another's, or none's.
  ASSERT_TRUE(kavro::tools::FunctionSymbolAt("/proc/self/exe", start + 1, name, sizeof(name)));
  EXPECT_EQ(name, at_start);
  if (kavro::tools::FunctionSymbolAt("/proc/self/exe", start - 1, name, sizeof(name))) {
    EXPECT_NE(name, at_start);
  }
  // Cut at the capacity, terminated.
  char small[6];
  ASSERT_TRUE(kavro::tools::FunctionSymbolAt("/proc/self/exe", start, small, sizeof(small)));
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
