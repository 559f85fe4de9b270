// The MPI side of IMessageTransport, built as zymo_mpi.so.
// The C interface only: the C++ bindings would need libmpi_cxx.
#define OMPI_SKIP_MPICXX 1
#define MPICH_SKIP_MPICXX 1
#include <mpi.h>

#include <algorithm>
#include <type_traits>

#include "cli/MessageTransport.h"

namespace zymo::cli {
namespace {

// IMessageTransport over MPI_COMM_WORLD. Rank and size are read once at construction, so the
// object may only be made after MPI_Init succeeded, which ZymoOpenMpiTransport ensures. The
// destructor calls MPI_Finalize, so no MPI call may follow its deletion.
class MpiTransport final : public IMessageTransport {
 public:
  MpiTransport() {
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
  }
  ~MpiTransport() override { MPI_Finalize(); }

  int Rank() const override { return rank_; }
  int Size() const override { return size_; }

  void SendDoubles(const std::vector<double>& values, int to, int tag) override {
    MPI_Send(values.data(), static_cast<int>(values.size()), MPI_DOUBLE, to, tag, MPI_COMM_WORLD);
  }
  std::vector<double> ReceiveDoubles(int from, int tag) override {
    // The buffer is sized from a probe of the pending message with the same source and tag, so the
    // sender's length need not be known beforehand; the following receive then takes exactly that
    // message.
    std::vector<double> values(static_cast<size_t>(Probe(from, tag, MPI_DOUBLE)));
    MPI_Recv(values.data(), static_cast<int>(values.size()), MPI_DOUBLE, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return values;
  }
  void SendText(const std::string& text, int to, int tag) override {
    MPI_Send(text.data(), static_cast<int>(text.size()), MPI_CHAR, to, tag, MPI_COMM_WORLD);
  }
  std::string ReceiveText(int from, int tag) override {
    std::string text(static_cast<size_t>(Probe(from, tag, MPI_CHAR)), '\0');
    MPI_Recv(text.data(), static_cast<int>(text.size()), MPI_CHAR, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return text;
  }
  void BroadcastText(std::string& text) override {
    // Rank 0's length goes out first as a long long, so every other rank can resize its string
    // before the contents arrive; a non-root rank's own text is overwritten.
    long long size = static_cast<long long>(text.size());
    MPI_Bcast(&size, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
    text.resize(static_cast<size_t>(size));
    // In pieces below the int limit of MPI counts.
    for (long long at = 0; at < size; at += 1 << 30) {
      // Each piece is at most 2^30 characters. For example, a text of 2.5 x 2^30 characters goes
      // out as 2^30, then 2^30, then 2^29.
      const int piece = static_cast<int>(std::min<long long>(size - at, 1 << 30));
      MPI_Bcast(text.data() + at, piece, MPI_CHAR, 0, MPI_COMM_WORLD);
    }
  }

 private:
  static int Probe(int from, int tag, MPI_Datatype type) {
    MPI_Status status;
    MPI_Probe(from, tag, MPI_COMM_WORLD, &status);
    int count = 0;
    MPI_Get_count(&status, type, &count);
    return count;
  }

  int rank_ = 0, size_ = 1;
};

}  // namespace
}  // namespace zymo::cli

// C-linkage entry point of the shared library. MPI_Init may rewrite argc and argv. On failure it
// sets `error` and returns nullptr; otherwise the caller owns the transport allocated with new.
extern "C" __attribute__((visibility("default"))) zymo::cli::IMessageTransport* ZymoOpenMpiTransport(int& argc, char**& argv,
                                                                                                       std::string& error) {
  if (MPI_Init(&argc, &argv) != MPI_SUCCESS) {
    error = "MPI did not start";
    return nullptr;
  }
  return new zymo::cli::MpiTransport();
}
// Fails the build if this function's type ever departs from OpenTransportFunction, the type a
// caller holds for it.
static_assert(std::is_same_v<decltype(&ZymoOpenMpiTransport), zymo::cli::OpenTransportFunction>);
