#pragma once
// The processes of a run started with `mpirun -n N zymo scan|estimate ...`:
// rank 0 reads the inputs, owns the random generator and writes the results;
// the other ranks get the arguments and the input files' bytes from it,
// compute their shares (scan points, the genetic algorithm's evaluations) on
// their own cores and send them back. Without MPI, or started alone, there is
// one process and nothing changes; MPI is not even loaded.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/Fitness.h"
#include "analysis/ScanRun.h"
#include "base/TempFolder.h"

namespace zymo::cli {

class IMessageTransport;

class ProcessGroup {
 public:
  // Throws std::runtime_error when a launcher started the program but MPI cannot start.
  ProcessGroup(int& argc, char**& argv);
  ~ProcessGroup();
  ProcessGroup(const ProcessGroup&) = delete;
  ProcessGroup& operator=(const ProcessGroup&) = delete;

  int Rank() const { return rank_; }
  int Size() const { return size_; }
  bool Distributed() const { return size_ > 1; }
  bool Worker() const { return rank_ > 0; }

  // The arguments the command line was parsed from (main sets them).
  void SetArguments(std::vector<std::string> args) { args_ = std::move(args); }
  // Rank 0: sends the other ranks the arguments (with `extra` appended) and the
  // bytes of the input files named by `files` (argument values).
  void ShareWork(const std::vector<std::string>& files, const std::vector<std::string>& extra);
  // Rank 0 at the end: ranks that got no work are told so.
  void ReleaseWaiting();
  // Other ranks: the arguments to run, the input files written into a scratch
  // folder of their own and the arguments pointing at them; none: no work.
  std::optional<std::vector<std::string>> ReceiveWork();

  // Scan: the ranks' sheets to rank 0 (MergeScanSheet), then FinishScan there.
  void SendScanSheets(const ScanResult& result);
  void GatherScanSheets(ScanResult& result);

  // Estimation: rank 0 shares the batches; the others answer them.
  std::unique_ptr<IRemoteEvaluations> RemoteEvaluations();
  std::unique_ptr<IEvaluationRequests> EvaluationRequests();
  // Rank 0: the end of the batches.
  void EndEvaluations();

 private:
  int rank_ = 0, size_ = 1;
  bool shared_ = false;
  std::unique_ptr<IMessageTransport> mpi_;  // under a launcher only
  std::vector<std::string> args_;
  std::optional<ScratchFolder> inputs_;
};

}  // namespace zymo::cli
