#pragma once
// The messages between the processes of `mpirun -n N zymo ...`. MPI lives in a
// module of its own (zymo_mpi.so) that is loaded only when a launcher started
// the program, so a plain start never loads the MPI libraries.
#include <string>
#include <vector>

namespace zymo::cli {

class IMessageTransport {
 public:
  virtual ~IMessageTransport() = default;  // ends MPI
  virtual int Rank() const = 0;
  virtual int Size() const = 0;
  virtual void SendDoubles(const std::vector<double>& values, int to, int tag) = 0;
  virtual std::vector<double> ReceiveDoubles(int from, int tag) = 0;
  virtual void SendText(const std::string& text, int to, int tag) = 0;
  virtual std::string ReceiveText(int from, int tag) = 0;
  // Rank 0's text to every rank (any length).
  virtual void BroadcastText(std::string& text) = 0;
};

// The module's entry point: starts MPI; null with `error` set when it could not.
inline constexpr const char* kMpiModuleFile = "zymo_mpi.so";
inline constexpr const char* kMpiEntryPoint = "ZymoOpenMpiTransport";
using OpenTransportFunction = IMessageTransport* (*)(int& argc, char**& argv, std::string& error);

}  // namespace zymo::cli
