// Runs the registered benchmarks against a private session bus on which the
// real Talvero is registered (TALVERO_EXE). Call after benchmark::Initialize
// and after creating the application object.
#pragma once

#include <QString>
#include <benchmark/benchmark.h>
#include <cstdio>

#include "PrivateBus.h"

inline int RunBenchmarksOnPrivateBus() {
  kbustest::PrivateBus bus;
  if (!bus.Start({QStringLiteral(TALVERO_EXE)})) {
    std::fprintf(stderr, "could not start a private session bus\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bus.Stop();
  return 0;
}
