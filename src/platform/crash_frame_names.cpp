#include "platform/crash_frame_names.h"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "base/encoding.h"
#include "base/text.h"

namespace oblanto {
namespace {

std::string demangled(const char* name) {
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || readable == nullptr) return name;
  std::string out(readable);
  std::free(readable);
  return out;
}

const char* attributeText(Dwarf_Die* die, unsigned int name) {
  Dwarf_Attribute attribute;
  return dwarf_formstring(dwarf_attr_integrate(die, name, &attribute));
}

// The function of a subprogram or an inlined subroutine: its linkage name demangled, else its name.
std::string functionName(Dwarf_Die* die) {
  if (const char* linkage = attributeText(die, DW_AT_linkage_name)) return demangled(linkage);
  if (const char* linkage = attributeText(die, DW_AT_MIPS_linkage_name)) return demangled(linkage);
  if (const char* name = attributeText(die, DW_AT_name)) return name;
  return "?";
}

bool isFunction(Dwarf_Die* die) {
  const int tag = dwarf_tag(die);
  return tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine;
}

// "#2 0x55d0c09b6450 +0x9b6450 /usr/bin/oblanto": the offset and the file.
struct Frame {
  std::uint64_t offset = 0;
  std::string file;
};

std::optional<std::uint64_t> hexNumber(std::string_view text) {
  if (text.substr(0, 2) != "0x" || text.size() < 3 || text.size() > 18) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text.substr(2)) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

std::optional<Frame> frame(std::string_view line) {
  if (line.empty() || line.front() != '#') return std::nullopt;
  const std::size_t address = line.find(' ');
  const std::size_t offset = address == std::string_view::npos ? address : line.find(' ', address + 1);
  const std::size_t file = offset == std::string_view::npos ? offset : line.find(' ', offset + 1);
  if (file == std::string_view::npos || line[offset + 1] != '+') return std::nullopt;
  const std::optional<std::uint64_t> value = hexNumber(line.substr(offset + 2, file - offset - 2));
  if (!value || line.size() == file + 1 || line[file + 1] != '/') return std::nullopt;
  return Frame{*value, std::string(line.substr(file + 1))};
}

// The value after "key: " on a line before the backtrace; empty when there is none.
std::string headField(const std::vector<std::string_view>& lines, std::string_view key) {
  for (std::string_view line : lines) {
    if (line == "backtrace:") break;
    if (line.size() > key.size() + 2 && line.substr(0, key.size()) == key && line.substr(key.size(), 2) == ": ")
      return std::string(line.substr(key.size() + 2));
  }
  return {};
}

// One session of libdw a module, each at the module's own addresses, for the frames of one report.
// A module is a regular file, known by its device and inode: the many names a report may give one
// file open one session, and a FIFO or a device named as a module is never opened.
class Modules {
 public:
  Modules() = default;
  Modules(const Modules&) = delete;
  Modules& operator=(const Modules&) = delete;
  ~Modules() {
    for (auto& [key, module] : modules_)
      if (module.dwfl != nullptr) dwfl_end(module.dwfl);
  }

  // `program`: the program's file, whose build id must be the report's.
  Modules(const std::string& program, std::string buildId) : buildId_(std::move(buildId)) {
    struct stat status {};
    if (!program.empty() && ::stat(program.c_str(), &status) == 0) program_ = {status.st_dev, status.st_ino};
  }

  // The module of `file`, none when it is no regular file, cannot be read, changed after the crash
  // or is one more than kMaxModules.
  Dwfl_Module* module(const std::string& file, std::int64_t crashTime) {
    struct stat named {};
    if (::stat(file.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return nullptr;
    const Identity identity{named.st_dev, named.st_ino};
    if (const auto it = modules_.find(identity); it != modules_.end()) return it->second.module;
    if (modules_.size() >= CrashFrameNames::kMaxModules) return nullptr;
    Entry& entry = modules_[identity];
    if (crashTime >= 0 && named.st_mtime > crashTime) return nullptr;
    // Not blocking, and again only a regular file: the name may have been given to another since.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_dev != named.st_dev ||
        status.st_ino != named.st_ino) {
      ::close(fd);
      return nullptr;
    }
    // Separate debug information only under the system's folder of it (by build id, or by the
    // module's own path below it), never beside a module that a report names.
    static char debugFolder[] = "/usr/lib/debug";
    static char* debugPath = debugFolder;
    static const Dwfl_Callbacks callbacks = {
        .find_elf = dwfl_build_id_find_elf,
        .find_debuginfo = dwfl_standard_find_debuginfo,
        .section_address = dwfl_offline_section_address,
        .debuginfo_path = &debugPath,
    };
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (dwfl == nullptr) {
      ::close(fd);
      return nullptr;
    }
    entry.dwfl = dwfl;
    // libdw opens the file it was shown through its own descriptor, so that it reads that file
    // whatever the name means by now; this one is then no longer needed.
    const std::string opened = "/proc/self/fd/" + std::to_string(fd);
    dwfl_report_begin(dwfl);
    Dwfl_Module* module = dwfl_report_elf(dwfl, file.c_str(), opened.c_str(), -1, 0, false);
    dwfl_report_end(dwfl, nullptr, nullptr);
    ::close(fd);
    if (module == nullptr) return nullptr;
    if (identity == program_ && !buildId_.empty()) {
      const unsigned char* bits = nullptr;
      GElf_Addr where = 0;
      const int size = dwfl_module_build_id(module, &bits, &where);
      if (size <= 0 ||
          toHex(std::string_view(reinterpret_cast<const char*>(bits), static_cast<std::size_t>(size))) != buildId_)
        return nullptr;
    }
    entry.module = module;
    return module;
  }

 private:
  using Identity = std::pair<dev_t, ino_t>;
  struct Entry {
    Dwfl* dwfl = nullptr;
    Dwfl_Module* module = nullptr;
  };
  std::optional<Identity> program_;
  std::string buildId_;
  std::map<Identity, Entry> modules_;
};

// "function at file:line, inlined in outer at file:line"; none when the module knows nothing of it.
std::optional<std::string> describe(Dwfl_Module* module, Dwarf_Addr address) {
  Dwarf_Addr bias = 0;
  Dwarf_Die* unit = dwfl_module_addrdie(module, address, &bias);
  std::string text;
  if (unit != nullptr) {
    Dwarf_Die* scopes = nullptr;
    const int count = dwarf_getscopes(unit, address - bias, &scopes);
    std::vector<Dwarf_Die*> functions;
    for (int i = 0; i < count; ++i)
      if (isFunction(&scopes[i])) functions.push_back(&scopes[i]);
    // Where the innermost function is: the line table's row.
    std::string place;
    if (Dwfl_Line* line = dwfl_module_getsrc(module, address)) {
      int number = 0;
      if (const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr))
        place = std::string(file) + ":" + std::to_string(number);
    }
    Dwarf_Files* files = nullptr;
    std::size_t fileCount = 0;
    if (dwarf_getsrcfiles(unit, &files, &fileCount) != 0) files = nullptr;
    for (std::size_t i = 0; i < functions.size(); ++i) {
      if (i > 0) text += ", inlined in ";
      text += functionName(functions[i]);
      if (!place.empty()) text += " at " + place;
      place.clear();
      // The next one out is where this one was inlined.
      if (dwarf_tag(functions[i]) != DW_TAG_inlined_subroutine) break;
      Dwarf_Attribute attribute;
      Dwarf_Word file = 0;
      Dwarf_Word number = 0;
      if (files != nullptr && dwarf_formudata(dwarf_attr(functions[i], DW_AT_call_file, &attribute), &file) == 0 &&
          dwarf_formudata(dwarf_attr(functions[i], DW_AT_call_line, &attribute), &number) == 0)
        if (const char* name = dwarf_filesrc(files, file, nullptr, nullptr))
          place = std::string(name) + ":" + std::to_string(number);
    }
    std::free(scopes);
  }
  if (!text.empty()) return text;
  // No debug information: the symbol table's name.
  GElf_Off offset = 0;
  GElf_Sym symbol;
  if (const char* name = dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr)) {
    char plus[24];
    std::snprintf(plus, sizeof(plus), "+0x%llx", static_cast<unsigned long long>(offset));
    return demangled(name) + plus;
  }
  return std::nullopt;
}

}  // namespace

std::string CrashFrameNames::named(std::string_view report, std::int64_t crashTime) const {
  const std::vector<std::string_view> lines = textLines(report);
  Modules modules(headField(lines, "program"), headField(lines, "build id"));
  std::string out;
  out.reserve(report.size() * 2);
  bool inBacktrace = false;
  std::size_t frames = 0;
  for (std::string_view line : lines) {
    out.append(line);
    if (line == "backtrace:") inBacktrace = true;
    const std::optional<Frame> f = inBacktrace ? frame(line) : std::nullopt;
    if (f && frames < kMaxFrames && std::chrono::steady_clock::now() < deadline_) {
      // A return address is named by the call just before it.
      const std::uint64_t address = frames == 0 || f->offset == 0 ? f->offset : f->offset - 1;
      ++frames;
      if (Dwfl_Module* module = modules.module(f->file, crashTime))
        if (const std::optional<std::string> name = describe(module, address)) out.append(": ").append(*name);
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace oblanto
