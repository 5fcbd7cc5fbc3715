// Fuzzes a whole run of rimwrap, in process, on fuzzed file contents, file
// lengths and arguments in a data directory of its own. Every run must end
// with exit code 0 to 3, a log that is one of the tool's complete outcomes,
// both files at their old lengths, and every byte unchanged except the
// moved fields of the slots that had to move, which hold the wrapped values.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disk.h"
#include "pass.h"
#include "pass_model.h"
#include "records.h"

namespace {

// The folder the runs work in, made once and removed when the fuzzer ends
// normally (a crash leaves it, with the files that made it).
struct scratch_dir {
  std::string path;
  scratch_dir() : path(std::filesystem::temp_directory_path() / "rimwrap-fuzz-XXXXXX") {
    if (mkdtemp(path.data()) == nullptr) std::abort();
  }
  ~scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::string& data_dir() {
  static const scratch_dir dir;
  return dir.path;
}

void put(const std::string& path, const bytes& b) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

bytes get(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  bytes b(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return b;
}

// A file of the given length made by repeating the pattern, so that a small
// input fills all 500 slots with structured records.
bytes repeat(const bytes& pattern, std::size_t length) {
  bytes out(length, 0);
  if (pattern.empty() || length == 0) return out;
  std::size_t filled = std::min(pattern.size(), length);
  std::memcpy(out.data(), pattern.data(), filled);
  while (filled < length) {  // doubling copies keep the period of the pattern
    const std::size_t n = std::min(filled, length - filled);
    std::memcpy(out.data() + filled, out.data(), n);
    filled += n;
  }
  return out;
}

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t extra_args = in.ConsumeIntegralInRange<std::size_t>(0, 6);
  std::vector<std::string> args = {"rimwrap", data_dir()};
  for (std::size_t i = 0; i < extra_args; ++i) args.push_back(in.ConsumeRandomLengthString(12));
  const std::size_t ship_len = in.ConsumeIntegralInRange<std::size_t>(0, ship_file_used + 300);
  const std::size_t xy_len = in.ConsumeIntegralInRange<std::size_t>(0, shipxy_file_used + 30);
  const bytes xy_pattern = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 64));
  const bytes ship_pattern = in.ConsumeRemainingBytes<std::uint8_t>();

  const bytes ship_before = repeat(ship_pattern, ship_len);
  const bytes xy_before = repeat(xy_pattern, xy_len);
  const std::string dir = data_dir();
  put(dir + "/ship.hst", ship_before);
  put(dir + "/shipxy.hst", xy_before);

  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int code = rimwrap_run(disk_platform(), process_stderr, static_cast<int>(args.size()), argv.data());

  // What the run must have done: the model of a pass, from the same bytes.
  const run_outcome expected =
      model_run({ship_before, xy_before}, std::vector<std::string>(args.begin() + 2, args.end()));
  require(code == expected.exit_code);
  require(get(dir + "/rimwrap.log") == bytes(expected.log.begin(), expected.log.end()));
  require(get(dir + "/ship.hst") == expected.files.ships);
  require(get(dir + "/shipxy.hst") == expected.files.positions);
  return 0;
}
