#pragma once
#include <CLI/CLI.hpp>

namespace zymo::cli {

// Each command registers itself as a subcommand; its callback stores the exit
// code of its work in `exitCode`.
void RegisterInfoCommand(CLI::App& app, int& exitCode);
void RegisterConvertCommand(CLI::App& app, int& exitCode);
void RegisterExprCommand(CLI::App& app, int& exitCode);
void RegisterEquationsCommand(CLI::App& app, int& exitCode);
void RegisterRunCommand(CLI::App& app, int& exitCode);
void RegisterSbmlCommands(CLI::App& app, int& exitCode);
void RegisterMatlabCommand(CLI::App& app, int& exitCode);
class ProcessGroup;
// Scanning and estimation also run across the processes of an MPI run.
void RegisterScanCommand(CLI::App& app, int& exitCode, ProcessGroup& group);
void RegisterEstimateCommand(CLI::App& app, int& exitCode, ProcessGroup& group);

}  // namespace zymo::cli
