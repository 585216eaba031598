#pragma once

/// This process's resident memory in MiB, from /proc/self/statm (0 when it
/// cannot be read).
double residentMiB();
