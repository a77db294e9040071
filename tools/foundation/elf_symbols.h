// The names an ELF shared object defines in its dynamic symbol table, read
// from the file itself: what a loader can resolve in it, whether or not it
// loads. Used to tell a runtime that lacks an entry point from one that has
// it under a C++ (mangled) name.
#ifndef KAVRO_TOOLS_FOUNDATION_ELF_SYMBOLS_H
#define KAVRO_TOOLS_FOUNDATION_ELF_SYMBOLS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavro::tools {

// Empty when the file cannot be read or is no 64-bit ELF file.
std::vector<std::string> DefinedDynamicSymbols(const std::string& path);

// The C++ names among symbols that stand for a function or variable called
// `name` (in any namespace, with any parameters): "_Z20getKavroXRAPIVersionv",
// "_ZN5maker20getKavroXRAPIVersionEv".
std::vector<std::string> MangledForms(const std::vector<std::string>& symbols,
                                      const std::string& name);
// The same, separated by blanks; empty when there is none.
std::string MangledFormsText(const std::vector<std::string>& symbols, const std::string& name);

// Of the count entry points called names[i] in the library file at path,
// those not resolved (resolved[i] false): their C++ forms, as
// MangledFormsText, into mangled_forms[i]. The file is read once, and only
// when one is missing.
void FindMangledEntryPoints(const std::string& path, const char* const* names, const bool* resolved,
                            int count, std::string* mangled_forms);

// The inspectors' text for the entry points not resolved: "NAME is missing"
// or "NAME is found only as a C++ name: FORMS", separated by "; "; empty
// when every one resolves.
std::string UnresolvedEntryPointsText(const char* const* names, const bool* resolved,
                                      const std::string* mangled_forms, int count);

// The function of the 64-bit ELF file at path whose code holds `offset`
// (an address less the file's load base, as addr2line takes it), from its
// symbol table (.symtab, or .dynsym when the file is stripped): its name,
// cut to capacity - 1 bytes, into name. False when no function holds it.
// Allocates nothing and takes no lock, so that a crash handler may call it:
// it reads with open, pread and close alone.
bool FunctionSymbolAt(const char* path, uint64_t offset, char* name, size_t capacity);

// A C++ function's name as people read it, without its parameters:
// "(anonymous namespace)::GetGlassSeed" for
// "_ZN12_GLOBAL__N_112GetGlassSeedEPci", "maker::open" for
// "_ZN5maker4openEv". A C name, or a form this does not read (templates,
// abbreviations), is copied as it is. Cut to capacity - 1 bytes; allocates
// nothing.
void ReadableFunctionName(const char* symbol, char* out, size_t capacity);

}  // namespace kavro::tools

#endif  // KAVRO_TOOLS_FOUNDATION_ELF_SYMBOLS_H
