// Runs the benchmarks under their plain names: the library would append "/real_time",
// "/min_time:…" and "/iterations:…" to each, which only repeat how a benchmark is timed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

class PlainNameReporter : public benchmark::BenchmarkReporter {
 public:
  explicit PlainNameReporter(benchmark::BenchmarkReporter* inner) : inner_(inner) {}

  bool ReportContext(const Context& context) override {
    inner_->SetOutputStream(&GetOutputStream());
    inner_->SetErrorStream(&GetErrorStream());
    return inner_->ReportContext(context);
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> plain = runs;
    for (Run& run : plain) {
      run.run_name.time_type.clear();
      run.run_name.min_time.clear();
      run.run_name.iterations.clear();
      run.run_name.repetitions.clear();
    }
    inner_->ReportRuns(plain);
  }
  void Finalize() override { inner_->Finalize(); }

 private:
  benchmark::BenchmarkReporter* inner_;
};

// A filter is matched against the library's full names, suffixes included: let a trailing `$`
// anchor at the end of the plain name.
void AnchorFilterAtPlainName(int argc, char** argv, std::string& storage) {
  constexpr std::string_view kFlag = "--benchmark_filter=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg.starts_with(kFlag) && arg.ends_with("$")) {
      storage = std::string(arg.substr(0, arg.size() - 1)) +
                "(/(real_time|min_time:[^/]*|iterations:[0-9]+|repeats:[0-9]+))*$";
      argv[i] = storage.data();
    }
  }
}

// The library refuses a file reporter unless --benchmark_out names a file.
bool AsksForOutputFile(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg.starts_with("--benchmark_out=") && arg.size() > std::string_view("--benchmark_out=").size()) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool output_file = AsksForOutputFile(argc, argv);
  std::string anchored_filter;
  AnchorFilterAtPlainName(argc, argv, anchored_filter);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
  PlainNameReporter plain_display(display.get());
  benchmark::JSONReporter json_file;  // --benchmark_out is written as JSON
  PlainNameReporter plain_file(&json_file);
  benchmark::RunSpecifiedBenchmarks(&plain_display, output_file ? &plain_file : nullptr);
  benchmark::Shutdown();
  return 0;
}
