// The simulation's fixed step. Race, demo, network and script times count
// tics; every subsystem that turns tics into seconds (or back) uses these.
#pragma once

constexpr int TICS_PER_SECOND = 128;
constexpr double TIC_SECONDS = 1.0 / TICS_PER_SECOND;  // 0.0078125 s
