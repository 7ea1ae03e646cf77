// What several benchmarks share: the process's resident memory, and the example's page reader.
#pragma once

namespace vindral::example {
class PageReader;
}

namespace vindral::bench {

/// Resident memory in kilobytes, from the kernel's account of this process.
double residentKb();

/// The example's reader over its own configurations and set-up's models, made on first use and kept for the
/// process.
example::PageReader& pageReader();

}  // namespace vindral::bench
