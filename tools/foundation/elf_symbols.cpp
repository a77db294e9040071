#include "tools/foundation/elf_symbols.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace kavro::tools {
namespace {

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
    if (fd_ < 0) return false;
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
      const ssize_t n = pread(fd_, bytes, size, static_cast<off_t>(offset));
      if (n <= 0) return false;
      bytes += n;
      offset += static_cast<uint64_t>(n);
      size -= static_cast<size_t>(n);
    }
    return true;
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
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr)) {
    return names;
  }
  for (uint16_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section{};
    if (!file.Read(header.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr), &section, sizeof(section))) {
      return names;
    }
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
    if (symbol.compare(0, 2, "_Z") != 0) continue;
    // The length fixes where the identifier ends; it must start where it
    // is found, not be the tail of a longer number.
    for (size_t at = symbol.find(encoded); at != std::string::npos;
         at = symbol.find(encoded, at + 1)) {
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

}  // namespace kavro::tools
