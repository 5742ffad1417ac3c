// Throughput of the counting engine, in bytes of source per second.
//
//   CountFile/<input>     PrepareFile + CountFile + StoreResult on an 8 MB file
//                         (read, detect, decode, split, classify)
//   CountPieces/<input>   the same, the file counted in pieces as files above
//                         CStepCountInfo::kWholeFileBytes are
//   CountLines/<form>     the line splitter and classifier alone, over text
//                         already in m_textLines (ASCII bytes or UTF-16)
//   TinyFiles             2,000 files of about 200 bytes, one after another
//   Worker/<messages>     the same files through the counting worker's thread,
//                         posting its two messages per file to a queue, or to
//                         no one: the difference is what the messages cost
//
// The inputs are generated at start-up into a temporary folder, removed at
// exit. `engine_bench --write-inputs=DIR` writes them to DIR and exits, for
// comparing against other tools over the same bytes (see wc_compare.sh).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchInputs.h"
#include "engine/ItemFile.h"
#include "engine/StepCountInfo.h"
#include "job/StepCountWorker.h"

namespace {

constexpr size_t kFileBytes = size_t{8} << 20;
constexpr int kTinyFiles = 2000;
constexpr size_t kTinyBytes = 200;

const BenchInput kInputs[] = {BenchInput::Ascii, BenchInput::ShiftJis, BenchInput::EucJp,
                              BenchInput::Utf16Le};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The generated files, in a folder that lives as long as the process.
class Inputs {
 public:
  explicit Inputs(std::string dir) : m_dir(std::move(dir)) {}
  ~Inputs() {
    if (m_remove) {
      std::error_code ec;
      std::filesystem::remove_all(m_dir, ec);
    }
  }
  void Generate() {
    for (BenchInput input : kInputs) {
      WriteFile(Path(input), MakeInputFile(input, kFileBytes));
    }
    std::filesystem::create_directories(m_dir + "/tiny");
    for (int k = 0; k < kTinyFiles; ++k) {
      const std::u16string text = MakeCSource(kTinyBytes, false, static_cast<unsigned>(k + 7));
      // One short function: cut after its closing brace near the size wanted.
      std::string bytes(text.begin(), text.end());
      const size_t end = bytes.find("}\n\n", kTinyBytes / 2);
      bytes.resize(std::min(bytes.size(), end == std::string::npos ? kTinyBytes : end + 2));
      const std::string path = m_dir + "/tiny/f" + std::to_string(k) + ".c";
      WriteFile(path, bytes);
      m_tiny.push_back(path);
      m_tinyBytes += bytes.size();
    }
  }
  std::string Path(BenchInput input) const { return m_dir + "/" + BenchInputName(input); }
  void KeepFiles() { m_remove = false; }

  const std::vector<std::string>& Tiny() const { return m_tiny; }
  size_t TinyBytes() const { return m_tinyBytes; }

 private:
  std::string m_dir;
  bool m_remove = true;
  std::vector<std::string> m_tiny;
  size_t m_tinyBytes = 0;
};

Inputs* g_inputs = nullptr;

void BM_CountFile(benchmark::State& state, BenchInput input, bool pieces) {
  const std::string path = g_inputs->Path(input);
  CItemFile item(path);
  CStepCountInfo info;
  if (pieces) info.SetPieceSizes(0, CStepCountInfo::kPieceBytes);
  for (auto _ : state) {
    info.PrepareFile(&item);
    item.m_isCounted = 0;
    if (!info.CountFile()) {
      state.SkipWithError(("cannot count " + path).c_str());
      return;
    }
    info.StoreResult(&item);
    benchmark::DoNotOptimize(item.m_counts.lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * item.m_fileSize);
  state.counters["lines"] = item.m_counts.lines;
  state.SetLabel(DisplayToUtf8(item.EncodingName()));
}

// Text already decoded: what the splitter and classifier cost on their own.
// The UTF-16 form is filled in with the timer stopped, since CountLines gives
// a large unit buffer back when it is done.
void BM_CountLines(benchmark::State& state, bool wide) {
  const std::u16string text = MakeCSource(kFileBytes, false);
  const std::string bytes(text.begin(), text.end());
  const CItemFile item("/bench/lines.c");
  CStepCountInfo info;
  for (auto _ : state) {
    if (wide) {
      state.PauseTiming();
      char16_t* units = info.m_textLines.ReserveUnits(text.size());
      std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
      state.ResumeTiming();
    }
    info.PrepareFile(&item);
    if (wide) info.m_textLines.SetUnits(text.size());
    else info.m_textLines.SetAscii(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    info.CountLines();
    benchmark::DoNotOptimize(info.m_counts.effectiveChars);
  }
  // Bytes of the source as a file holds it (one per character), so both forms compare.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
  state.counters["lines"] = info.m_counts.lines;
}

void BM_TinyFiles(benchmark::State& state) {
  std::vector<std::unique_ptr<CItemFile>> items;
  for (const std::string& path : g_inputs->Tiny()) {
    items.push_back(std::make_unique<CItemFile>(path));
  }
  CStepCountInfo info;
  for (auto _ : state) {
    for (auto& item : items) {
      info.PrepareFile(item.get());
      item->m_isCounted = 0;
      if (info.CountFile()) info.StoreResult(item.get());
      benchmark::DoNotOptimize(item->m_counts.lines);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(g_inputs->TinyBytes()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(items.size()));
}

void BM_Worker(benchmark::State& state, bool post) {
  CItemFileList items;
  for (const std::string& path : g_inputs->Tiny()) items.push_back(std::make_unique<CItemFile>(path));
  std::vector<CItemFile*> records;
  for (const auto& item : items) records.push_back(item.get());
  CStepCountWorker worker;
  CFoundFeed feed;
  for (auto _ : state) {
    CMessageQueue queue;
    // Fed as a search that has ended feeds them.
    feed.Reset();
    feed.Add(records.data(), records.size());
    feed.Close();
    worker.Start(feed, post ? CMessagePoster(&queue, 1) : CMessagePoster());
    worker.WaitUntilEnded();
    benchmark::DoNotOptimize(queue.TakeAll().size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(items.size()));
}

void RegisterAll() {
  const char* const names[] = {"ascii", "sjis", "euc", "utf16le"};
  for (size_t k = 0; k < std::size(kInputs); ++k) {
    benchmark::RegisterBenchmark((std::string("CountFile/") + names[k]).c_str(), BM_CountFile,
                                 kInputs[k], false)
        ->Unit(benchmark::kMillisecond);
  }
  for (size_t k = 0; k < std::size(kInputs); ++k) {
    benchmark::RegisterBenchmark((std::string("CountPieces/") + names[k]).c_str(), BM_CountFile,
                                 kInputs[k], true)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("CountLines/ascii_bytes", BM_CountLines, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("CountLines/utf16", BM_CountLines, true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("TinyFiles", BM_TinyFiles)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Worker/posted", BM_Worker, true)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("Worker/silent", BM_Worker, false)->Unit(benchmark::kMillisecond)->UseRealTime();
}

std::string MakeTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kWrite = "--write-inputs=";
  if (argc == 2 && std::string_view(argv[1]).starts_with(kWrite)) {
    const std::string dir(std::string_view(argv[1]).substr(kWrite.size()));
    std::filesystem::create_directories(dir);
    Inputs inputs(dir);
    inputs.KeepFiles();
    inputs.Generate();
    for (BenchInput input : kInputs) std::cout << inputs.Path(input) << "\n";
    return 0;
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Inputs inputs(MakeTempDir());
  inputs.Generate();
  g_inputs = &inputs;
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_inputs = nullptr;
  return 0;
}
