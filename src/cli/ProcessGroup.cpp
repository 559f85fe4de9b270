#include "cli/ProcessGroup.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/FileIo.h"

#ifdef ZYMO_HAVE_MPI
#include <mpi.h>
#endif

namespace zymo::cli {

#ifdef ZYMO_HAVE_MPI
namespace {

constexpr int kTagBatch = 10, kTagAnswer = 11, kTagSheetCount = 20, kTagSheet = 21, kTagSheetMessage = 22;

void SendText(const std::string& text, int to, int tag) {
  MPI_Send(text.data(), static_cast<int>(text.size()), MPI_CHAR, to, tag, MPI_COMM_WORLD);
}

std::string ReceiveText(int from, int tag) {
  MPI_Status status;
  MPI_Probe(from, tag, MPI_COMM_WORLD, &status);
  int count = 0;
  MPI_Get_count(&status, MPI_CHAR, &count);
  std::string text(static_cast<size_t>(count), '\0');
  MPI_Recv(text.data(), count, MPI_CHAR, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  return text;
}

void SendDoubles(const std::vector<double>& values, int to, int tag) {
  MPI_Send(values.data(), static_cast<int>(values.size()), MPI_DOUBLE, to, tag, MPI_COMM_WORLD);
}

std::vector<double> ReceiveDoubles(int from, int tag) {
  MPI_Status status;
  MPI_Probe(from, tag, MPI_COMM_WORLD, &status);
  int count = 0;
  MPI_Get_count(&status, MPI_DOUBLE, &count);
  std::vector<double> values(static_cast<size_t>(count));
  MPI_Recv(values.data(), count, MPI_DOUBLE, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  return values;
}

void BroadcastText(std::string& text) {
  long long size = static_cast<long long>(text.size());
  MPI_Bcast(&size, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
  text.resize(static_cast<size_t>(size));
  // In pieces below the int limit of MPI counts.
  for (long long at = 0; at < size; at += 1 << 30) {
    const int piece = static_cast<int>(std::min<long long>(size - at, 1 << 30));
    MPI_Bcast(text.data() + at, piece, MPI_CHAR, 0, MPI_COMM_WORLD);
  }
}

// A batch of vectors as one message: count, length, then the values; count -1 ends the work.
std::vector<double> PackBatch(const std::vector<std::vector<double>>& vectors, size_t first, size_t step) {
  std::vector<double> message{0, vectors.empty() ? 0.0 : static_cast<double>(vectors[0].size())};
  for (size_t k = first; k < vectors.size(); k += step) {
    message.insert(message.end(), vectors[k].begin(), vectors[k].end());
    message[0] += 1;
  }
  return message;
}

class RemoteEvaluationsOverMpi final : public IRemoteEvaluations {
 public:
  explicit RemoteEvaluationsOverMpi(int size) : size_(size) {}
  int Processes() const override { return size_; }
  void Send(const std::vector<std::vector<double>>& vectors) override {
    batch_ = vectors.size();
    for (int r = 1; r < size_; ++r) SendDoubles(PackBatch(vectors, static_cast<size_t>(r), static_cast<size_t>(size_)), r, kTagBatch);
  }
  void Receive(std::vector<double>& fitness) override {
    for (int r = 1; r < size_; ++r) {
      const std::vector<double> answer = ReceiveDoubles(r, kTagAnswer);
      size_t i = 0;
      for (size_t k = static_cast<size_t>(r); k < batch_ && i < answer.size(); k += static_cast<size_t>(size_)) fitness[k] = answer[i++];
    }
  }

 private:
  int size_;
  size_t batch_ = 0;
};

class EvaluationRequestsOverMpi final : public IEvaluationRequests {
 public:
  bool Next(std::vector<std::vector<double>>& vectors) override {
    const std::vector<double> message = ReceiveDoubles(0, kTagBatch);
    if (message.size() < 2 || message[0] < 0) return false;
    const size_t count = static_cast<size_t>(message[0]), length = static_cast<size_t>(message[1]);
    vectors.assign(count, std::vector<double>(length));
    for (size_t k = 0; k < count; ++k)
      for (size_t p = 0; p < length; ++p) vectors[k][p] = message[2 + k * length + p];
    return true;
  }
  void Answer(const std::vector<double>& fitness) override { SendDoubles(fitness, 0, kTagAnswer); }
};

}  // namespace

ProcessGroup::ProcessGroup(int& argc, char**& argv) {
  // Only under a launcher (mpirun sets its variables): a plain start stays a single process.
  if (!std::getenv("OMPI_COMM_WORLD_SIZE") && !std::getenv("PMI_SIZE") && !std::getenv("PMIX_RANK")) return;
  MPI_Init(&argc, &argv);
  initialized_ = true;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
}

ProcessGroup::~ProcessGroup() {
  if (!initialized_) return;
  ReleaseWaiting();  // rank 0 that shared no work (a command without shares, bad input)
  MPI_Finalize();
}

void ProcessGroup::ShareWork(const std::vector<std::string>& files, const std::vector<std::string>& extra) {
  if (!Distributed() || Worker() || shared_) return;
  shared_ = true;
  std::vector<std::string> args = args_;
  args.insert(args.end(), extra.begin(), extra.end());
  // One text: the arguments, then name and bytes of every file, each preceded by its length.
  std::string message;
  auto put = [&](const std::string& text) { message += std::to_string(text.size()) + ":" + text; };
  message += std::to_string(args.size()) + ":";
  for (const std::string& a : args) put(a);
  message += std::to_string(files.size()) + ":";
  for (const std::string& f : files) {
    put(f);
    put(ReadFileBytes(f));
  }
  BroadcastText(message);
}

void ProcessGroup::ReleaseWaiting() {
  if (!Distributed() || Worker() || shared_) return;
  shared_ = true;
  std::string none;
  BroadcastText(none);
}

std::optional<std::vector<std::string>> ProcessGroup::ReceiveWork() {
  std::string message;
  BroadcastText(message);
  if (message.empty()) return std::nullopt;
  size_t at = 0;
  auto number = [&] {
    const size_t colon = message.find(':', at);
    const size_t n = std::stoul(message.substr(at, colon - at));
    at = colon + 1;
    return n;
  };
  auto text = [&] {
    const size_t n = number();
    std::string t = message.substr(at, n);
    at += n;
    return t;
  };
  std::vector<std::string> args(number());
  for (std::string& a : args) a = text();
  const size_t files = number();
  inputs_.emplace(PrivateTempFolder());
  for (size_t f = 0; f < files; ++f) {
    const std::string name = text(), bytes = text();
    const size_t slash = name.find_last_of('/');
    // A folder per file keeps its own name (datasets are named after their files).
    const std::string folder = inputs_->Path() + std::to_string(f) + "/";
    std::filesystem::create_directories(folder);
    const std::string local = folder + (slash == std::string::npos ? name : name.substr(slash + 1));
    WriteFileAtomically(local, bytes);
    for (std::string& a : args)
      if (a == name) a = local;
  }
  return args;
}

void ProcessGroup::SendScanSheets(const ScanResult& result) {
  const TResultTable& t = result.Table;
  std::vector<double> ran;
  for (int k = 0; k < t.Sheets(); ++k)
    if (result.Ran[static_cast<size_t>(k)]) ran.push_back(k);
  SendDoubles(ran, 0, kTagSheetCount);
  for (double s : ran) {
    const int k = static_cast<int>(s);
    const TRunOutcome& o = result.Outcomes[static_cast<size_t>(k)];
    std::vector<double> message{static_cast<double>(o.Result), static_cast<double>(o.Class), static_cast<double>(o.TermErrorIndex),
                                static_cast<double>(o.EquationErrorIndex), static_cast<double>(o.Steps),
                                static_cast<double>(o.DerivativeEvaluations)};
    for (int v = 0; v < t.Variables(); ++v)
      for (int p = 0; p < t.TimePoints(); ++p) message.push_back(t.ResultValue(k, v, p));
    SendDoubles(message, 0, kTagSheet);
    SendText(o.Message, 0, kTagSheetMessage);
  }
}

void ProcessGroup::GatherScanSheets(ScanResult& result) {
  for (int r = 1; r < size_; ++r) {
    const std::vector<double> sheets = ReceiveDoubles(r, kTagSheetCount);
    for (double s : sheets) {
      const std::vector<double> message = ReceiveDoubles(r, kTagSheet);
      TRunOutcome o;
      o.Result = static_cast<RunResult>(message[0]);
      o.Class = static_cast<ErrorClass>(message[1]);
      o.TermErrorIndex = static_cast<int>(message[2]);
      o.EquationErrorIndex = static_cast<int>(message[3]);
      o.Steps = static_cast<long long>(message[4]);
      o.DerivativeEvaluations = static_cast<long long>(message[5]);
      o.Message = ReceiveText(r, kTagSheetMessage);
      MergeScanSheet(result, static_cast<int>(s), std::vector<double>(message.begin() + 6, message.end()), o);
    }
  }
}

std::unique_ptr<IRemoteEvaluations> ProcessGroup::RemoteEvaluations() {
  if (!Distributed() || Worker()) return nullptr;
  return std::make_unique<RemoteEvaluationsOverMpi>(size_);
}

std::unique_ptr<IEvaluationRequests> ProcessGroup::EvaluationRequests() { return std::make_unique<EvaluationRequestsOverMpi>(); }

void ProcessGroup::EndEvaluations() {
  if (!Distributed() || Worker()) return;
  for (int r = 1; r < size_; ++r) SendDoubles({-1, 0}, r, kTagBatch);
}

#else  // without MPI: always one process

ProcessGroup::ProcessGroup(int&, char**&) {}
ProcessGroup::~ProcessGroup() = default;
void ProcessGroup::ShareWork(const std::vector<std::string>&, const std::vector<std::string>&) {}
void ProcessGroup::ReleaseWaiting() {}
std::optional<std::vector<std::string>> ProcessGroup::ReceiveWork() { return std::nullopt; }
void ProcessGroup::SendScanSheets(const ScanResult&) {}
void ProcessGroup::GatherScanSheets(ScanResult&) {}
std::unique_ptr<IRemoteEvaluations> ProcessGroup::RemoteEvaluations() { return nullptr; }
std::unique_ptr<IEvaluationRequests> ProcessGroup::EvaluationRequests() { return nullptr; }
void ProcessGroup::EndEvaluations() {}

#endif

}  // namespace zymo::cli
