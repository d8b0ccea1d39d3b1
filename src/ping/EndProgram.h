// What a failed network start-up does: the program ends at once, every
// window dropped without its unload handling. The host decides; tests count.
#pragma once

#include <functional>

namespace ping {

using EndProgram = std::function<void()>;
EndProgram endProgramAtOnce();

}  // namespace ping
