// The sweep of leftovers as an instance runs it once their age bound has passed, for
// tests whose hosts ran in other processes and whose leftovers are only moments old.
#pragma once
#include <string>
#include <vector>

namespace carry::test {

// Sweeps the temporary folder of each directory (each ending with '\') with a fresh
// instance and this process's clock moved past the age bound, then puts the clock back:
// what stays afterwards is held by a program, of another pattern, or no leftover at all.
void SweepAsIfAged(const std::vector<std::string>& dirs);

}  // namespace carry::test
