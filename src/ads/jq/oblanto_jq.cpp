// oblanto-jq QUERY: runs a JSON query of an advertising app's settings on the JSON document read
// from standard input and writes its first result, compactly, to standard output. A query comes
// from a server and its language can loop for ever, so this runs as a child of its own, bounded
// here: 2 s of processor time, 256 MiB of address space, 8 MiB of input and of output; the player
// kills it after 5 s of wall time.
//
// Exit status: 0 with a result on standard output, 3 when the query gave none, 2 when it does not
// compile, 1 when the input is no JSON or the query failed, 4 when the result is too large, 5
// when the input is. The reason is on standard error.

// jq 1.6's headers declare C functions without saying so.
extern "C" {
#include <jq.h>
#include <jv.h>
}
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr rlim_t kCpuSeconds = 2;
constexpr rlim_t kAddressSpace = 256ull * 1024 * 1024;
constexpr std::size_t kMaxBytes = 8 * 1024 * 1024;

void limit(int resource, rlim_t value) {
  rlimit r{value, value};
  setrlimit(resource, &r);
}

void onError(void* messages, jv error) {
  auto* out = static_cast<std::string*>(messages);
  jv text = jv_get_kind(error) == JV_KIND_STRING ? jv_copy(error) : jv_dump_string(jv_copy(error), 0);
  if (!out->empty()) *out += "; ";
  *out += jv_string_value(text);
  jv_free(text);
  jv_free(error);
}

std::string messageOf(jv invalid) {
  jv message = jv_invalid_get_msg(invalid);
  std::string text;
  if (jv_get_kind(message) == JV_KIND_STRING) {
    text = jv_string_value(message);
  } else if (jv_get_kind(message) != JV_KIND_NULL) {
    jv dumped = jv_dump_string(jv_copy(message), 0);
    text = jv_string_value(dumped);
    jv_free(dumped);
  }
  jv_free(message);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: oblanto-jq QUERY < input.json\n");
    return 2;
  }
  limit(RLIMIT_CPU, kCpuSeconds);
  limit(RLIMIT_AS, kAddressSpace);
  limit(RLIMIT_CORE, 0);

  std::string input;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0) return 1;
    if (n == 0) break;
    input.append(buffer, static_cast<std::size_t>(n));
    if (input.size() > kMaxBytes) {
      std::fprintf(stderr, "the input is larger than 8 MiB\n");
      return 5;
    }
  }

  jq_state* jq = jq_init();
  if (jq == nullptr) return 1;
  std::string messages;
  jq_set_error_cb(jq, onError, &messages);
  if (!jq_compile(jq, argv[1])) {
    std::fprintf(stderr, "%s\n", messages.empty() ? "the query does not compile" : messages.c_str());
    return 2;
  }
  jv document = jv_parse_sized(input.data(), static_cast<int>(input.size()));
  if (!jv_is_valid(document)) {
    std::fprintf(stderr, "the input is no JSON: %s\n", messageOf(document).c_str());
    return 1;
  }
  jq_start(jq, document, 0);
  jv result = jq_next(jq);
  if (!jv_is_valid(result)) {
    if (jv_invalid_has_msg(jv_copy(result))) {
      std::fprintf(stderr, "%s\n", messageOf(result).c_str());
      return 1;
    }
    jv_free(result);
    return 3;
  }
  jv text = jv_dump_string(result, 0);
  const std::size_t size = static_cast<std::size_t>(jv_string_length_bytes(jv_copy(text)));
  if (size > kMaxBytes) {
    std::fprintf(stderr, "the result is larger than 8 MiB\n");
    return 4;
  }
  std::fwrite(jv_string_value(text), 1, size, stdout);
  jv_free(text);
  std::fflush(stdout);
  // The rest of the state goes with the process.
  std::_Exit(0);
}
