/*
 * Decides from a file's bytes, without loading it, whether the host could use it as a library.
 * WhyNotLoadable reads the whole file and returns the first reason that applies, going from the
 * ELF magic through processor, size and type to the needed libraries and exported symbols. The
 * order matters: the helpers that parse 64-bit headers rely on the class and size checks made
 * before them. Each refusal ends with the same text on what is needed.
 */
#include "tools/sim/host/library_file_check.h"

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/foundation/elf_symbols.h"

namespace kavro::simhost {
namespace {

#if defined(__x86_64__)
constexpr uint16_t kHostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kHostMachine = EM_AARCH64;
#else
#error "the simulator runs on x86_64 or aarch64"
#endif

// Only RISC-V needs the class to tell its widths apart, as both share one machine number. Null
// means no name is known, and the caller then prints the number.
const char* MachineName(uint16_t machine, bool wide) {
  switch (machine) {
    case EM_X86_64:
      return "x86_64";
    case EM_AARCH64:
      return "AArch64 (64-bit ARM, as on the glasses' phone)";
    case EM_ARM:
      return "32-bit ARM";
    case EM_386:
      return "32-bit x86";
    case EM_RISCV:
      return wide ? "64-bit RISC-V" : "32-bit RISC-V";
    default:
      return nullptr;
  }
}

// A shared library's DT_NEEDED names, from its file; empty when it has none
// or the tables do not read.
std::vector<std::string> NeededLibraries(const std::vector<char>& bytes) {
  std::vector<std::string> needed;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return needed;
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof(header));
  // Written as a subtraction because offset + size could wrap around for values taken from a
  // damaged file. In a file of 100 bytes, offset 90 with size 20 fails, since 20 is more than the
  // 10 left.
  const auto fits = [&](uint64_t offset, uint64_t size) {
    return offset <= bytes.size() && size <= bytes.size() - offset;
  };
  if (header.e_phentsize != sizeof(Elf64_Phdr) ||
      !fits(header.e_phoff, uint64_t{header.e_phnum} * sizeof(Elf64_Phdr)))
    return needed;
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  std::memcpy(segments.data(), bytes.data() + header.e_phoff, segments.size() * sizeof(Elf64_Phdr));
  // The dynamic section's string table is named by its address: the loaded
  // segment that holds it gives the file offset.
  const auto offset_of = [&](uint64_t address, uint64_t* offset) {
    for (const Elf64_Phdr& s : segments) {
      // The lower bound is tested first so that the subtraction cannot wrap. The limit is
      // p_filesz, not p_memsz, because the zero-filled tail of a segment has no bytes in the file.
      // With p_vaddr 0x1000 and p_offset 0x400, address 0x1250 gives file offset 0x650.
      if (s.p_type == PT_LOAD && address >= s.p_vaddr && address - s.p_vaddr < s.p_filesz) {
        *offset = s.p_offset + (address - s.p_vaddr);
        return true;
      }
    }
    return false;
  };
  for (const Elf64_Phdr& s : segments) {
    if (s.p_type != PT_DYNAMIC || !fits(s.p_offset, s.p_filesz)) continue;
    std::vector<Elf64_Dyn> entries(s.p_filesz / sizeof(Elf64_Dyn));
    std::memcpy(entries.data(), bytes.data() + s.p_offset, entries.size() * sizeof(Elf64_Dyn));
    uint64_t strtab = 0, strsz = 0;
    // A first pass for the string table alone: DT_NEEDED entries hold offsets into it and may come
    // before the entry that locates it.
    for (const Elf64_Dyn& d : entries) {
      if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
      if (d.d_tag == DT_STRSZ) strsz = d.d_un.d_val;
    }
    uint64_t strings = 0;
    if (!offset_of(strtab, &strings) || !fits(strings, strsz)) return needed;
    for (const Elf64_Dyn& d : entries) {
      if (d.d_tag == DT_NULL) break;
      if (d.d_tag != DT_NEEDED || d.d_un.d_val >= strsz) continue;
      const char* name = bytes.data() + strings + d.d_un.d_val;
      // The length is capped at the end of the string table, so a name without a terminator does
      // not run past it.
      needed.emplace_back(name, strnlen(name, strsz - d.d_un.d_val));
    }
  }
  return needed;
}

// Position-independent programs and shared libraries both carry the type ET_DYN, so the type alone
// cannot separate them; a PT_INTERP segment does. The caller must have made sure that bytes holds
// a whole Elf64_Ehdr, as the copy below does not check.
bool PositionIndependentExecutable(const std::vector<char>& bytes) {
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof(header));
  if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phoff > bytes.size() ||
      uint64_t{header.e_phnum} * sizeof(Elf64_Phdr) > bytes.size() - header.e_phoff)
    return false;
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr s;
    std::memcpy(&s, bytes.data() + header.e_phoff + i * sizeof(Elf64_Phdr), sizeof(s));
    if (s.p_type == PT_INTERP) return true;  // a program: it names its loader
  }
  return false;
}

}  // namespace

const char* HostProcessorName() { return MachineName(kHostMachine, true); }

std::string WhyNotLoadable(const std::string& path, const std::string& what) {
  const std::string needs =
      std::string("; the simulator needs a desktop ") +
      (kHostMachine == EM_X86_64 ? "x86_64" : "aarch64") + " build of " + what +
      ": a shared library for Linux with its GNU C library, built on this machine against the "
      "developer kit as the kit's README shows (\"For glasses makers: the developer kit\")";
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return "cannot read " + what + " " + path + needs;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  // The length test comes first: it covers both the magic compared here and the class byte read
  // next.
  if (bytes.size() < EI_NIDENT || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
    return path + " is not a shared library (no ELF file)" + needs;
  const bool wide = bytes[EI_CLASS] == ELFCLASS64;
  // Both stay 0 when the file is too short for even a 32-bit header, which then fails the
  // processor comparison below.
  uint16_t machine = 0, type = 0;
  if (bytes.size() >= sizeof(Elf32_Ehdr)) {
    // e_type and e_machine lie at the same place in both classes.
    std::memcpy(&type, bytes.data() + offsetof(Elf64_Ehdr, e_type), sizeof(type));
    std::memcpy(&machine, bytes.data() + offsetof(Elf64_Ehdr, e_machine), sizeof(machine));
  }
  // Tested before the 64-bit header size, so that a small 32-bit file is reported by its processor
  // and not as truncated.
  if (machine != kHostMachine || !wide) {
    const char* name = MachineName(machine, wide);
    char other[48];
    std::snprintf(other, sizeof(other), "another processor (ELF machine %u%s)", machine,
                  wide ? "" : ", 32-bit");
    return path + " is built for " + (name != nullptr ? name : other) + needs;
  }
  if (bytes.size() < sizeof(Elf64_Ehdr)) return path + " is a truncated ELF file" + needs;
  if (type != ET_DYN)
    return path + " is not a shared library (ELF type " + std::to_string(type) + ")" + needs;
  if (PositionIndependentExecutable(bytes))
    return path + " is a program, not a shared library" + needs;
  for (const std::string& name : NeededLibraries(bytes)) {
    // Android's C library and its companions have no version in their
    // names; the GNU C library's have (libc.so.6).
    if (name == "libc.so" || name == "libdl.so" || name == "libm.so" || name == "libandroid.so" ||
        name == "libc++_shared.so") {
      return path + " is built for Android's C library (it needs " + name + ")" + needs;
    }
  }
  // The simulator's own inspector of the role: the session puts it in front
  // of the library given, which would then be the inspector forwarding to
  // itself without end (the stack overflows before any report is written).
  const struct {
    const char* role;
    const char* mark;  // a name only that inspector exports
    const char* inspector;
  } inspectors[] = {{"the runtime", "kavroInspectorReport", "inspecting runtime"},
                    {"the XR plug-in", "kavroPluginInspectorReport", "inspecting XR plug-in"}};
  for (const auto& i : inspectors) {
    // Matched against the exact role text, so any other wording of what skips the inspector test.
    // The inspector is known by an exported symbol, not by its file name, so a renamed copy is
    // still recognised.
    if (what != i.role) continue;
    for (const std::string& symbol : tools::DefinedDynamicSymbols(path)) {
      if (symbol != i.mark) continue;
      return path + " is the simulator's own " + i.inspector + ", which every session puts in " +
             "front of " + what + " it judges: give " + what + " to judge (without " +
             (what == std::string("the runtime") ? "--runtime" : "--plugin") +
             " the session judges the simulated one)";
    }
  }
  return "";
}

}  // namespace kavro::simhost
