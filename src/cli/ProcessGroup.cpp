/*
 * Carries a zymo run across MPI ranks through IMessageTransport. Rank 0 broadcasts the arguments
 * and the input files' bytes as one length-prefixed text, and each worker rebuilds those files in
 * a scratch folder. Scan results return sheet by sheet on separate tags. Estimation batches are
 * dealt out so that rank r gets vectors r, r+size, r+2·size and so on. ShareWork or ReleaseWaiting
 * must meet exactly one ReceiveWork on every worker.
 */
#include "cli/ProcessGroup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/FileIo.h"
#include "cli/MessageTransport.h"
#include "cli/ModuleLoader.h"

namespace zymo::cli {
namespace {

// Distinct tags keep the message streams apart, so a receive for a sheet count can never pick up a
// sheet or a batch.
constexpr int kTagBatch = 10, kTagAnswer = 11, kTagSheetCount = 20, kTagSheet = 21, kTagSheetMessage = 22;

// A batch of vectors as one message: count, length, kind (0 fitness, 1
// residuals), then the values; count -1 ends the work.
std::vector<double> PackBatch(const std::vector<std::vector<double>>& vectors, size_t first, size_t step, EvaluationKind kind) {
  // Message header: count, vector length, kind. With 7 vectors of length 3 and first 1, step 3,
  // vectors 1 and 4 are packed into [2, 3, kind, v1..., v4...]. Indices that are multiples of step
  // go to no worker.
  std::vector<double> message{0, vectors.empty() ? 0.0 : static_cast<double>(vectors[0].size()),
                              kind == EvaluationKind::Residuals ? 1.0 : 0.0};
  for (size_t k = first; k < vectors.size(); k += step) {
    message.insert(message.end(), vectors[k].begin(), vectors[k].end());
    message[0] += 1;
  }
  return message;
}

// Residuals as one message: for each vector its count (-1: none), then its values.
std::vector<double> PackResiduals(const std::vector<ResidualsOrNone>& residuals) {
  // Each entry gives its count followed by its values, and -1 marks "none"; for example [{a, b},
  // none] packs as [2, a, b, -1].
  std::vector<double> message;
  for (const ResidualsOrNone& r : residuals) {
    message.push_back(r ? static_cast<double>(r->size()) : -1.0);
    if (r) message.insert(message.end(), r->begin(), r->end());
  }
  return message;
}

class RemoteEvaluationsOverMpi final : public IRemoteEvaluations {
 public:
  RemoteEvaluationsOverMpi(IMessageTransport& mpi, int size) : mpi_(mpi), size_(size) {}
  int Processes() const override { return size_; }
  void Send(const std::vector<std::vector<double>>& vectors, EvaluationKind kind) override {
    // The batch size is remembered so that Receive and ReceiveResiduals know which indices to
    // fill. They must follow a Send of the same batch, with the output vectors already sized to
    // it.
    batch_ = vectors.size();
    for (int r = 1; r < size_; ++r)
      mpi_.SendDoubles(PackBatch(vectors, static_cast<size_t>(r), static_cast<size_t>(size_), kind), r, kTagBatch);
  }
  void Receive(std::vector<double>& fitness) override {
    for (int r = 1; r < size_; ++r) {
      const std::vector<double> answer = mpi_.ReceiveDoubles(r, kTagAnswer);
      size_t i = 0;
      // Filling stops at the batch end or at the end of the answer, so a short answer leaves the
      // remaining entries untouched.
      for (size_t k = static_cast<size_t>(r); k < batch_ && i < answer.size(); k += static_cast<size_t>(size_)) fitness[k] = answer[i++];
    }
  }
  void ReceiveResiduals(std::vector<ResidualsOrNone>& residuals) override {
    for (int r = 1; r < size_; ++r) {
      const std::vector<double> answer = mpi_.ReceiveDoubles(r, kTagAnswer);
      size_t at = 0;
      for (size_t k = static_cast<size_t>(r); k < batch_ && at < answer.size(); k += static_cast<size_t>(size_)) {
        const double count = answer[at++];
        // A negative count means that vector has no residuals; its entry is left as it was, and
        // reading moves on to the next count.
        if (count < 0) continue;
        // The end is clamped to the answer's size, so a count larger than the data left copies
        // only what is there.
        const size_t end = std::min(answer.size(), at + static_cast<size_t>(count));
        residuals[k] = std::vector<double>(answer.begin() + static_cast<std::ptrdiff_t>(at), answer.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
      }
    }
  }

 private:
  IMessageTransport& mpi_;
  int size_;
  size_t batch_ = 0;
};

class EvaluationRequestsOverMpi final : public IEvaluationRequests {
 public:
  explicit EvaluationRequestsOverMpi(IMessageTransport& mpi) : mpi_(mpi) {}
  bool Next(std::vector<std::vector<double>>& vectors, EvaluationKind& kind) override {
    const std::vector<double> message = mpi_.ReceiveDoubles(0, kTagBatch);
    // The end marker {-1, 0, 0} from EndEvaluations, or any message shorter than its header, stops
    // the worker's loop.
    if (message.size() < 3 || message[0] < 0) return false;
    const size_t count = static_cast<size_t>(message[0]), length = static_cast<size_t>(message[1]);
    kind = message[2] == 1 ? EvaluationKind::Residuals : EvaluationKind::Fitness;
    vectors.assign(count, std::vector<double>(length));
    for (size_t k = 0; k < count; ++k)
      for (size_t p = 0; p < length; ++p) vectors[k][p] = message[3 + k * length + p];
    return true;
  }
  void Answer(const std::vector<double>& fitness) override { mpi_.SendDoubles(fitness, 0, kTagAnswer); }
  void AnswerResiduals(const std::vector<ResidualsOrNone>& residuals) override {
    mpi_.SendDoubles(PackResiduals(residuals), 0, kTagAnswer);
  }

 private:
  IMessageTransport& mpi_;
};

}  // namespace

// Without a launcher's environment variables the object stays rank 0 of size 1 and no module is
// loaded. A launcher with no loadable MPI throws instead of continuing.
ProcessGroup::ProcessGroup(int& argc, char**& argv) {
  // Only under a launcher (mpirun sets its variables): a plain start stays a single process.
  if (!std::getenv("OMPI_COMM_WORLD_SIZE") && !std::getenv("PMI_SIZE") && !std::getenv("PMIX_RANK")) return;
  std::string why;
  const auto open = reinterpret_cast<OpenTransportFunction>(LoadModuleEntry(kMpiModuleFile, kMpiEntryPoint, why));
  IMessageTransport* transport = open ? open(argc, argv, why) : nullptr;
  // Each rank running the whole command alone would write the same results N times.
  if (!transport) throw std::runtime_error("started by an MPI launcher, but MPI is not available: " + why);
  // The transport is owned from here on, and destroying it ends MPI, as the interface's destructor
  // states.
  mpi_.reset(transport);
  rank_ = mpi_->Rank();
  size_ = mpi_->Size();
}

ProcessGroup::~ProcessGroup() {
  // Rank 0 broadcasts an empty text when it never shared work, so the workers waiting in
  // ReceiveWork are released rather than left blocked.
  if (mpi_) ReleaseWaiting();  // rank 0 that shared no work (a command without shares, bad input)
}

void ProcessGroup::ShareWork(const std::vector<std::string>& files, const std::vector<std::string>& extra) {
  // shared_ allows only one broadcast, because each worker calls ReceiveWork once; a later
  // ShareWork or ReleaseWaiting does nothing.
  if (!Distributed() || Worker() || shared_) return;
  shared_ = true;
  std::vector<std::string> args = args_;
  args.insert(args.end(), extra.begin(), extra.end());
  // One text: the arguments, then name and bytes of every file, each preceded by its length.
  std::string message;
  // Each text is written as its length, a colon, then the text. Arguments {"scan", "a.zsm"} with
  // the file a.zsm holding "xy" give "2:4:scan5:a.zsm1:5:a.zsm2:xy".
  auto put = [&](const std::string& text) { message += std::to_string(text.size()) + ":" + text; };
  message += std::to_string(args.size()) + ":";
  for (const std::string& a : args) put(a);
  message += std::to_string(files.size()) + ":";
  for (const std::string& f : files) {
    put(f);
    put(ReadFileBytes(f));
  }
  mpi_->BroadcastText(message);
}

void ProcessGroup::ReleaseWaiting() {
  if (!Distributed() || Worker() || shared_) return;
  shared_ = true;
  std::string none;
  // The empty text is the "no work" signal that makes ReceiveWork return nullopt.
  mpi_->BroadcastText(none);
}

std::optional<std::vector<std::string>> ProcessGroup::ReceiveWork() {
  std::string message;
  mpi_->BroadcastText(message);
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
  // The scratch folder is kept in a member so that the written inputs last as long as this object.
  inputs_.emplace(PrivateTempFolder());
  for (size_t f = 0; f < files; ++f) {
    const std::string name = text(), bytes = text();
    const size_t slash = name.find_last_of('/');
    // A folder per file keeps its own name (datasets are named after their files).
    const std::string folder = inputs_->Path() + std::to_string(f) + "/";
    std::filesystem::create_directories(folder);
    const std::string local = folder + (slash == std::string::npos ? name : name.substr(slash + 1));
    WriteFileAtomically(local, bytes);
    // Every argument that equals the original file name is rewritten to the local copy's path.
    for (std::string& a : args)
      if (a == name) a = local;
  }
  return args;
}

void ProcessGroup::SendScanSheets(const ScanResult& result) {
  const TResultTable& t = result.Table;
  std::vector<double> ran;
  // Only the sheets this rank actually ran are sent, and their indices go as doubles in the count
  // message.
  for (int k = 0; k < t.Sheets(); ++k)
    if (result.Ran[static_cast<size_t>(k)]) ran.push_back(k);
  mpi_->SendDoubles(ran, 0, kTagSheetCount);
  for (double s : ran) {
    const int k = static_cast<int>(s);
    const TRunOutcome& o = result.Outcomes[static_cast<size_t>(k)];
    // Six outcome fields come first, then the values variable by variable and point by point, with
    // the message text sent separately; GatherScanSheets reads them back in exactly this order.
    std::vector<double> message{static_cast<double>(o.Result), static_cast<double>(o.Class), static_cast<double>(o.TermErrorIndex),
                                static_cast<double>(o.EquationErrorIndex), static_cast<double>(o.Steps),
                                static_cast<double>(o.DerivativeEvaluations)};
    for (int v = 0; v < t.Variables(); ++v)
      for (int p = 0; p < t.TimePoints(); ++p) message.push_back(t.ResultValue(k, v, p));
    mpi_->SendDoubles(message, 0, kTagSheet);
    mpi_->SendText(o.Message, 0, kTagSheetMessage);
  }
}

void ProcessGroup::GatherScanSheets(ScanResult& result) {
  // Ranks are drained one at a time in rank order: first each rank's list of sheet indices, then
  // one sheet message and one text per index.
  for (int r = 1; r < size_; ++r) {
    const std::vector<double> sheets = mpi_->ReceiveDoubles(r, kTagSheetCount);
    for (double s : sheets) {
      const std::vector<double> message = mpi_->ReceiveDoubles(r, kTagSheet);
      TRunOutcome o;
      o.Result = static_cast<RunResult>(message[0]);
      o.Class = static_cast<ErrorClass>(message[1]);
      o.TermErrorIndex = static_cast<int>(message[2]);
      o.EquationErrorIndex = static_cast<int>(message[3]);
      o.Steps = static_cast<long long>(message[4]);
      o.DerivativeEvaluations = static_cast<long long>(message[5]);
      o.Message = mpi_->ReceiveText(r, kTagSheetMessage);
      // The values start after the six outcome fields.
      MergeScanSheet(result, static_cast<int>(s), std::vector<double>(message.begin() + 6, message.end()), o);
    }
  }
}

std::unique_ptr<IRemoteEvaluations> ProcessGroup::RemoteEvaluations() {
  // Only rank 0 of a distributed run deals out batches; a worker or a lone process gets null.
  if (!Distributed() || Worker()) return nullptr;
  return std::make_unique<RemoteEvaluationsOverMpi>(*mpi_, size_);
}

std::unique_ptr<IEvaluationRequests> ProcessGroup::EvaluationRequests() {
  // Exists whenever MPI is open, so the caller decides which rank should answer requests.
  if (!mpi_) return nullptr;
  return std::make_unique<EvaluationRequestsOverMpi>(*mpi_);
}

void ProcessGroup::EndEvaluations() {
  if (!Distributed() || Worker()) return;
  // Sends the end marker that EvaluationRequestsOverMpi::Next reads as the end of the work.
  for (int r = 1; r < size_; ++r) mpi_->SendDoubles({-1, 0, 0}, r, kTagBatch);
}

}  // namespace zymo::cli
