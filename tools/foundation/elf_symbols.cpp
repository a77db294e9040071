/*
 * Reads the symbol tables of 64-bit ELF files, to explain entry points that did not resolve and to
 * name the function at an address. For the first, DefinedDynamicSymbols collects a library's
 * names, FindMangledEntryPoints searches them for C++ forms of each unresolved name, and
 * UnresolvedEntryPointsText, called after it with the same arrays, words the result. For the
 * second, FunctionSymbolAt finds the symbol and ReadableFunctionName shortens it; both work in the
 * stack and the caller's buffers, without allocating.
 */
#include "tools/foundation/elf_symbols.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

namespace kavro::tools {
namespace {

// The bytes at offset of the file, whole; with pread alone (no allocation,
// no lock: a crash handler reads symbols so).
bool ReadAt(int fd, uint64_t offset, void* out, size_t size) {
  auto* bytes = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t n = pread(fd, bytes, size, static_cast<off_t>(offset));
    // pread may give fewer bytes than asked for, so the loop goes on from where it stopped. The
    // end of the file gives 0, which fails the read, so a cut table is not taken for a whole one.
    if (n <= 0) return false;
    bytes += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A file descriptor closed on every path.
class File {
 public:
  explicit File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Read(uint64_t offset, void* out, size_t size) const {
    return fd_ >= 0 && ReadAt(fd_, offset, out, size);
  }

 private:
  int fd_;
};

// Larger tables than this are no runtime's: refuse rather than allocate.
constexpr uint64_t kLargestTable = 64u << 20;

}  // namespace

std::vector<std::string> DefinedDynamicSymbols(const std::string& path) {
  std::vector<std::string> names;
  const File file(path);
  Elf64_Ehdr header{};
  if (!file.Read(0, &header, sizeof(header))) return names;
  // The loop below steps through the section headers by sizeof(Elf64_Shdr), so a file that states
  // another entry size is refused.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr)) {
    return names;
  }
  for (uint16_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section{};
    if (!file.Read(header.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr), &section, sizeof(section))) {
      return names;
    }
    // A symbol table's sh_link is the index of the section that holds its names, so it must be
    // below the number of sections.
    if (section.sh_type != SHT_DYNSYM || section.sh_link >= header.e_shnum) continue;
    Elf64_Shdr strings{};
    if (!file.Read(header.e_shoff + uint64_t{section.sh_link} * sizeof(Elf64_Shdr), &strings,
                   sizeof(strings)) ||
        section.sh_size > kLargestTable || strings.sh_size > kLargestTable) {
      return names;
    }
    std::vector<Elf64_Sym> symbols(section.sh_size / sizeof(Elf64_Sym));
    std::vector<char> text(strings.sh_size + 1, '\0');  // a terminator even for a cut table
    if (!file.Read(section.sh_offset, symbols.data(), symbols.size() * sizeof(Elf64_Sym)) ||
        !file.Read(strings.sh_offset, text.data(), strings.sh_size)) {
      return names;
    }
    for (const Elf64_Sym& symbol : symbols) {
      // An undefined symbol is one the library imports, not one it offers. A name offset past the
      // string table would read outside text.
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size) continue;
      const unsigned char binding = ELF64_ST_BIND(symbol.st_info);
      if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
      names.emplace_back(&text[symbol.st_name]);
    }
  }
  return names;
}

std::vector<std::string> MangledForms(const std::vector<std::string>& symbols,
                                      const std::string& name) {
  // In a mangled name an identifier is its length in decimal, then itself.
  const std::string encoded = std::to_string(name.size()) + name;
  std::vector<std::string> found;
  for (const std::string& symbol : symbols) {
    // The check also keeps symbol[at - 1] below in range: the symbol starts with "_Z" and encoded
    // with a digit, so a match is at 2 or later.
    if (symbol.compare(0, 2, "_Z") != 0) continue;
    // The length fixes where the identifier ends; it must start where it
    // is found, not be the tail of a longer number.
    for (size_t at = symbol.find(encoded); at != std::string::npos;
         at = symbol.find(encoded, at + 1)) {
      // Searching for Init looks for "4Init", which is also inside _Z14InitEverythingv; the 1
      // before it shows that the length there is 14, so it is no match.
      if (!std::isdigit(static_cast<unsigned char>(symbol[at - 1]))) {
        found.push_back(symbol);
        break;
      }
    }
  }
  return found;
}

std::string MangledFormsText(const std::vector<std::string>& symbols, const std::string& name) {
  std::string text;
  for (const std::string& form : MangledForms(symbols, name)) {
    if (!text.empty()) text += ' ';
    text += form;
  }
  return text;
}

// The arrays run in parallel, count entries each. The file is read at the first unresolved name
// and not at all when every name resolved; the entries of resolved names are left as they were.
void FindMangledEntryPoints(const std::string& path, const char* const* names, const bool* resolved,
                            int count, std::string* mangled_forms) {
  std::vector<std::string> symbols;
  bool read = false;
  for (int i = 0; i < count; ++i) {
    if (resolved[i]) continue;
    if (!read) {
      symbols = DefinedDynamicSymbols(path);
      read = true;
    }
    mangled_forms[i] = MangledFormsText(symbols, names[i]);
  }
}

// Entries are joined with "; ", and the text is empty when every name resolved.
std::string UnresolvedEntryPointsText(const char* const* names, const bool* resolved,
                                      const std::string* mangled_forms, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (resolved[i]) continue;
    if (!text.empty()) text += "; ";
    text += names[i];
    text += mangled_forms[i].empty() ? " is missing"
                                     : " is found only as a C++ name: " + mangled_forms[i];
  }
  return text;
}

namespace {

// The section header of the first section of `type`.
bool FindSection(int fd, const Elf64_Ehdr& header, uint32_t type, Elf64_Shdr* found) {
  // Each header is read into *found, so it holds a match only when the result is true.
  for (uint16_t i = 0; i < header.e_shnum; ++i) {
    if (!ReadAt(fd, header.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr), found, sizeof(*found)))
      return false;
    if (found->sh_type == type && found->sh_link < header.e_shnum) return true;
  }
  return false;
}

bool FunctionSymbolIn(int fd, uint64_t offset, char* name, size_t capacity) {
  Elf64_Ehdr header{};
  if (!ReadAt(fd, 0, &header, sizeof(header)) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr)) {
    return false;
  }
  Elf64_Shdr table{};
  // The full symbol table also names internal functions, but a stripped file has none; the dynamic
  // one then serves.
  if (!FindSection(fd, header, SHT_SYMTAB, &table) && !FindSection(fd, header, SHT_DYNSYM, &table))
    return false;
  Elf64_Shdr strings{};
  if (!ReadAt(fd, header.e_shoff + uint64_t{table.sh_link} * sizeof(Elf64_Shdr), &strings,
              sizeof(strings))) {
    return false;
  }
  // The symbols in chunks on the stack; the innermost function that holds
  // the offset (a sized one before one of no size that starts at it).
  Elf64_Sym chunk[128];
  const uint64_t count = table.sh_size / sizeof(Elf64_Sym);
  bool found = false;
  Elf64_Sym best{};
  for (uint64_t first = 0; first < count; first += std::size(chunk)) {
    const uint64_t n = std::min<uint64_t>(std::size(chunk), count - first);
    // The last chunk may be short: 300 symbols are read as 128, 128 and 44.
    if (!ReadAt(fd, table.sh_offset + first * sizeof(Elf64_Sym), chunk, n * sizeof(Elf64_Sym)))
      return false;
    for (uint64_t i = 0; i < n; ++i) {
      const Elf64_Sym& symbol = chunk[i];
      const unsigned char type = ELF64_ST_TYPE(symbol.st_info);
      if ((type != STT_FUNC && type != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF ||
          symbol.st_name == 0 || offset < symbol.st_value) {
        continue;
      }
      // The offset is compared with symbol values, so it is an address as the file numbers them,
      // not a position in the file. A function at 0x1000 of size 0x20 holds 0x1000 to 0x101f. The
      // subtraction cannot wrap, as smaller offsets were passed over above.
      const bool holds = symbol.st_size > 0 ? offset - symbol.st_value < symbol.st_size
                                            : offset == symbol.st_value;
      if (!holds) continue;
      // Of two sized functions that hold the offset the smaller wins: with one at 0x100 of size
      // 0x80 and one at 0x120 of size 0x10, offset 0x125 gives the second. On a tie the first one
      // found stays.
      if (!found || (best.st_size == 0 && symbol.st_size > 0) ||
          (symbol.st_size > 0 && symbol.st_size < best.st_size)) {
        best = symbol;
        found = true;
      }
    }
  }
  if (!found || best.st_name >= strings.sh_size || capacity == 0) return false;
  const uint64_t available = strings.sh_size - best.st_name;
  // Reads as much as fits, not just the name. The name's own terminator ends it within the buffer,
  // and the one set below ends a name that was cut.
  const size_t size = static_cast<size_t>(std::min<uint64_t>(capacity - 1, available));
  if (!ReadAt(fd, strings.sh_offset + best.st_name, name, size)) return false;
  name[size] = '\0';
  return true;
}

// Appends text to out (of capacity, holding *size bytes), cut at capacity.
void Append(char* out, size_t capacity, size_t* size, const char* text, size_t length) {
  // The + 1 keeps the last byte for the terminator: a capacity of 8 takes 7 characters. The
  // capacity must be at least 1, which ReadableFunctionName checks first.
  for (size_t i = 0; i < length && *size + 1 < capacity; ++i) out[(*size)++] = text[i];
  out[*size] = '\0';
}

}  // namespace

bool FunctionSymbolAt(const char* path, uint64_t offset, char* name, size_t capacity) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool found = FunctionSymbolIn(fd, offset, name, capacity);
  // Closed here, so that FunctionSymbolIn can return from any point.
  close(fd);
  return found;
}

// Keeps the names and drops the parameters: _ZN5kavro5tools10BootTimeNsEv becomes
// kavro::tools::BootTimeNs. A symbol that is not mangled is copied as it is.
void ReadableFunctionName(const char* symbol, char* out, size_t capacity) {
  if (capacity == 0) return;
  size_t size = 0;
  out[0] = '\0';
  const char* at = symbol;
  const bool mangled = std::strncmp(at, "_Z", 2) == 0;
  if (mangled) {
    at += 2;
    if (*at == 'L') ++at;  // an internal name
    const bool nested = *at == 'N';
    if (nested) {
      ++at;
      while (*at == 'r' || *at == 'V' || *at == 'K' || *at == 'R' || *at == 'O') ++at;
    }
    bool read = false;
    // Identifiers, each its length in decimal and itself.
    while (std::isdigit(static_cast<unsigned char>(*at))) {
      size_t length = 0;
      // Stopping once the length reaches 4096 keeps a long run of digits from overflowing it.
      while (std::isdigit(static_cast<unsigned char>(*at)) && length < 4096)
        length = length * 10 + static_cast<size_t>(*at++ - '0');
      // The symbol ends before the stated length does, so reading on would pass its terminator.
      if (strnlen(at, length) < length) break;
      if (read) Append(out, capacity, &size, "::", 2);
      constexpr char kAnonymous[] = "_GLOBAL__N_1";
      if (length == sizeof(kAnonymous) - 1 && std::strncmp(at, kAnonymous, length) == 0) {
        Append(out, capacity, &size, "(anonymous namespace)", 21);
      } else {
        Append(out, capacity, &size, at, length);
      }
      at += length;
      read = true;
      // Outside a nested name there is one identifier; what follows it describes the parameters.
      if (!nested) break;
    }
    // A nested name ends with E; anything else (a template, an
    // abbreviation) is left to a full demangler: the symbol as it is.
    if (read && (!nested || *at == 'E')) return;
    // Drops what was already written, or the whole symbol would be added after it:
    // _ZN5kavro3FooIiE3BarEv has left kavro::Foo in out when the loop stops at the I.
    size = 0;
    out[0] = '\0';
  }
  Append(out, capacity, &size, symbol, std::strlen(symbol));
}

}  // namespace kavro::tools
